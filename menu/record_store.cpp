/*
 * Loads a record file into one string, keeps each record as views into it, and answers match
 * values by comparing small group numbers instead of texts. Loading numbers the folded value of
 * each grouped field, and records added for a playlist go through the same numbering, so equal
 * values share a number whichever way they came in. A scope's records are then sorted by that
 * number, and a match value is folded, looked up once and turned into a range of that sorted list.
 * Loading has to come first, since the other steps index the records it made.
 */
#include "menu/record_store.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "base/ascii_case.h"
#include "base/file_handle.h"
#include "base/text_file.h"
#include "base/text_lines.h"
#include "platform/platform.h"

namespace {

constexpr std::size_t kFoldBlockSize = 1 << 16;
// A record is its separator line followed by one line per field.
constexpr std::size_t kLinesPerRecord = 1 + kRecordFieldCount;

bool hasUpperCase(std::string_view text) { return std::any_of(text.begin(), text.end(), isAsciiUpper); }

// The separator stays on the result, so with '/' as separator "a/b/c.mp3" gives "a/b/", the same
// form as a match value that names a folder. A path without a separator gives an empty folder.
std::string_view folderOf(std::string_view path) {
    const std::size_t separator = path.rfind(platform::kPathSeparator);
    return separator == std::string_view::npos ? std::string_view() : path.substr(0, separator + 1);
}

std::string foldedCopy(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) c = lowerAscii(c);
    return folded;
}

}  // namespace

// Folded texts live here; blocks never move, so views into them stay valid.
struct RecordStore::Groups {
    std::array<std::unordered_map<std::string_view, GroupNumber>, kGroupedFields> numbers;
    std::vector<std::unique_ptr<char[]>> blocks;
    std::size_t blockSize = 0;
    std::size_t blockUsed = 0;
    std::string scratch;
    std::string lookup;

    // When the text doesn't fit, the rest of the current block is given up and a new one started.
    // A text longer than kFoldBlockSize gets a block of its own size.
    std::string_view keep(std::string_view text) {
        if (blocks.empty() || blockUsed + text.size() > blockSize) {
            blockSize = std::max(kFoldBlockSize, text.size());
            blocks.push_back(std::make_unique<char[]>(blockSize));
            blockUsed = 0;
        }
        char* const start = blocks.back().get() + blockUsed;
        std::copy(text.begin(), text.end(), start);
        blockUsed += text.size();
        return std::string_view(start, text.size());
    }
};

RecordStore::RecordStore() : groups_(std::make_unique<Groups>()) {}
RecordStore::~RecordStore() = default;

// Numbers run from 0 in order of first appearance, separately for each slot: "Rock" gets 0, "Jazz"
// 1, and a later "ROCK" folds to "rock" and gets 0 again. A value without capitals may become the
// map's key as it stands, so the caller must pass text that outlives the store.
GroupNumber RecordStore::groupFor(std::size_t slot, std::string_view value) {
    auto& numbers = groups_->numbers[slot];
    std::string_view key = value;
    if (hasUpperCase(value)) {
        groups_->scratch = foldedCopy(value);
        key = groups_->scratch;
    }
    const auto found = numbers.find(key);
    if (found != numbers.end()) return found->second;
    // A value without capitals is its own folded text and lives as long as the store.
    if (key.data() == groups_->scratch.data()) key = groups_->keep(key);
    const auto number = static_cast<GroupNumber>(numbers.size());
    numbers.emplace(key, number);
    return number;
}

// Adds nothing to the map, so a value no record has can't create a group. Though const, it
// overwrites the shared lookup buffer, so two threads must not call it on one store at once.
GroupNumber RecordStore::groupOf(std::int16_t fieldIndex, std::string_view value) const {
    const auto& numbers = groups_->numbers[slotOf(fieldIndex)];
    std::string_view key = value;
    if (hasUpperCase(value)) {
        groups_->lookup.assign(value.begin(), value.end());
        for (char& c : groups_->lookup) c = lowerAscii(c);
        key = groups_->lookup;
    }
    const auto found = numbers.find(key);
    return found == numbers.end() ? kNoGroup : found->second;
}

bool RecordStore::load(const std::string& path, RecordIds& records) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    // The records' fields and many map keys point into text_, so it must stay unchanged while they
    // are in use.
    text_ = readRestOfFile(file.get());
    file.reset();

    records_.clear();
    records.clear();
    const std::string_view text = text_;
    records_.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) / kLinesPerRecord + 1);
    std::size_t lineInRecord = 0;
    Stored record;
    for (std::size_t start = 0; start < text.size();) {
        const void* const lineFeed = std::memchr(text.data() + start, '\n', text.size() - start);
        const std::size_t end =
            lineFeed ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - text.data()) : text.size();
        // Measured before the line ends are trimmed and without the line feed. On false, the
        // records read so far are not handed out.
        if (end - start > kStableLineLength) return false;
        const std::string_view line = trimmedLineEnds(text.substr(start, end - start));
        if (lineInRecord == 0) {
            record = Stored();
            record.separator = line;
        } else {
            record.fields[lineInRecord - 1] = line;
        }
        // A line feed at the very end of the file starts no further line, and an empty file loads
        // as zero records.
        if (++lineInRecord == kLinesPerRecord) {
            records_.push_back(record);
            lineInRecord = 0;
        }
        start = end + 1;
    }
    // A record cut short by the end of the file keeps its missing fields empty.
    if (lineInRecord > 0) records_.push_back(record);

    for (std::size_t id = 0; id < records_.size(); ++id) {
        Stored& stored = records_[id];
        // Slots 0 to 3 take fields 1 to 4, matching slotOf; the last slot is left for the folder.
        for (std::size_t slot = 0; slot + 1 < kGroupedFields; ++slot)
            stored.groups[slot] = groupFor(slot, stored.fields[slot + 1]);
        stored.groups[kGroupedFields - 1] = groupFor(kGroupedFields - 1, folderOf(stored.fields[kFieldPath]));
        stored.origin = static_cast<RecordId>(id);
        records.push_back(static_cast<RecordId>(id));
    }
    loadedCount_ = records_.size();
    return true;
}

RecordId RecordStore::addWithPlaylist(RecordId record, std::string_view playlistName) {
    // Copied by value because push_back may move the records, which also ends any reference got
    // from fields(). The copy keeps its origin, so a record made from an added one still leads
    // back to the loaded record.
    Stored copy = records_[record];
    copy.fields[kFieldPlaylist] = playlistName;
    copy.groups[slotOf(kFieldPlaylist)] = groupFor(slotOf(kFieldPlaylist), playlistName);
    records_.push_back(copy);
    return static_cast<RecordId>(records_.size() - 1);
}

std::string RecordStore::recordText(const RecordIds& records) const {
    std::size_t size = 0;
    for (const RecordId id : records) {
        const Stored& stored = records_[id];
        // kLinesPerRecord here counts the line feeds, one for each line written below.
        size += stored.separator.size() + kLinesPerRecord;
        for (const std::string_view field : stored.fields) size += field.size();
    }
    std::string text;
    text.reserve(size);
    for (const RecordId id : records) {
        const Stored& stored = records_[id];
        text.append(stored.separator).push_back('\n');
        for (const std::string_view field : stored.fields) text.append(field).push_back('\n');
    }
    return text;
}

// ---- FieldGroups -------------------------------------------------------------

FieldGroups::FieldGroups(const RecordStore& store, const RecordIds& scope, std::int16_t fieldIndex)
    : store_(store), scope_(scope), fieldIndex_(fieldIndex) {
    // Group in the high half, position in the low half: group 2 at position 5 becomes
    // 0x0000000200000005. Sorting thus orders by group and, within a group, by scope order. The
    // scope is kept by reference and must neither change nor go away while this object is used.
    sorted_.reserve(scope.size());
    for (std::size_t position = 0; position < scope.size(); ++position)
        sorted_.push_back(static_cast<std::uint64_t>(store.group(scope[position], fieldIndex)) << 32 | position);
    std::sort(sorted_.begin(), sorted_.end());
}

void FieldGroups::collect(GroupNumber group, std::vector<std::uint32_t>& positions) const {
    if (group == kNoGroup) return;
    const std::uint64_t low = static_cast<std::uint64_t>(group) << 32;
    // Starts at the group's lowest possible entry, position 0, and stops at the next group, so the
    // positions are appended in ascending order.
    for (auto it = std::lower_bound(sorted_.begin(), sorted_.end(), low); it != sorted_.end() && (*it >> 32) == group; ++it)
        positions.push_back(static_cast<std::uint32_t>(*it));
}

void FieldGroups::matching(std::string_view matchValue, RecordIds& records) const {
    // `records` must not be the scope's own list, which this would empty.
    records.clear();
    const MatchValue match = parseMatchValue(matchValue);
    std::vector<std::uint32_t> positions;
    if (fieldIndex_ == kFieldPath) {
        // A folder path ending in a separator takes the songs whose folder is
        // that path; any other value is tried on every record.
        const bool folderPath = !match.value.empty() && match.value.back() == platform::kPathSeparator &&
                                match.value.find('\0') == std::string_view::npos;
        if (folderPath) {
            collect(store_.groupOf(kFieldPath, match.value), positions);
        } else {
            positions.resize(scope_.size());
            for (std::size_t k = 0; k < positions.size(); ++k) positions[k] = static_cast<std::uint32_t>(k);
        }
        for (const std::uint32_t position : positions) {
            const RecordId id = scope_[position];
            // Needed on both ways in: the folder group only narrows the candidates, and
            // fieldMatches makes the decision.
            if (fieldMatches(store_.fields(id)[kFieldPath], kFieldPath, match)) records.push_back(id);
        }
        return;
    }
    // A field matches the value, the key or the whole match value, each
    // without regard to case: three groups at most, merged in scope order.
    GroupNumber groups[3] = {store_.groupOf(fieldIndex_, match.value),
                             match.hasKey ? store_.groupOf(fieldIndex_, match.key) : kNoGroup,
                             store_.groupOf(fieldIndex_, match.whole)};
    // Equal groups are taken once, or their records would appear twice: {4, none, 4} becomes {4,
    // none, none}.
    if (groups[1] == groups[0]) groups[1] = kNoGroup;
    if (groups[2] == groups[0] || groups[2] == groups[1]) groups[2] = kNoGroup;
    std::size_t found = 0;
    for (const GroupNumber group : groups) {
        const std::size_t before = positions.size();
        collect(group, positions);
        if (positions.size() > before) ++found;
    }
    // One group is already in scope order. Two are not: positions 1, 6 and then 3 must become 1,
    // 3, 6. Sorting positions rather than record ids keeps a record that occurs twice in the scope
    // at both its places.
    if (found > 1) std::sort(positions.begin(), positions.end());
    records.reserve(positions.size());
    for (const std::uint32_t position : positions) records.push_back(scope_[position]);
}
