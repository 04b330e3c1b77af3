/*
 * Copies chosen records from one record file to another, and reads the sorted folder list. Both
 * filters run the same loop, filterInto, which pulls records through a callback, so a file read on
 * the fly and a RecordSet in memory give the same output for the same records. The join uses
 * PlaylistSearch instead of a match value and writes a record once per playlist found. Success
 * depends on the closing of the output as well as on the reading, since write errors only show
 * there.
 */
#include "menu/record_filter.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "base/file_handle.h"
#include "base/paths.h"
#include "base/run_flags.h"
#include "base/text_file.h"
#include "base/text_lines.h"
#include "menu/playlist_search.h"
#include "platform/platform.h"

namespace {

using File = std::unique_ptr<std::FILE, FileCloser>;

// Lines of the sorted folder list are read as the list's line buffer (1998
// bytes) takes them: in pieces of at most 1997 characters.
constexpr std::size_t kSortedLineCapacity = 1997;

}  // namespace

// Splits "<abba>ABBA" into the key "abba" and the value "abba>ABBA", with whole keeping the full
// text; "<Live" has no closing bracket and gives the value "Live" without a key. The parts are
// views into the argument, which must outlive them.
MatchValue parseMatchValue(std::string_view matchValue) {
    MatchValue match;
    match.whole = matchValue;
    match.value = matchValue;
    if (!matchValue.empty() && matchValue.front() == '<') {
        match.value = matchValue.substr(1);
        const std::size_t keyEnd = match.value.find('>');
        if (keyEnd != std::string_view::npos) {
            match.key = match.value.substr(0, keyEnd);
            match.hasKey = true;
        }
    }
    return match;
}

bool fieldMatches(std::string_view field, std::int16_t fieldIndex, const MatchValue& match) {
    // The value has to end with the separator: for a folder "Music/", "Music/a.mp3" leaves "a.mp3"
    // and matches, while "Music/Live/b.mp3" leaves a separator and does not. The size test comes
    // before substr, which throws when its start lies past the end.
    if (fieldIndex == kFieldPath) {
        // Only the songs lying directly in the folder, not in its sub-folders.
        return platform::pathStartsWith(field, match.value) &&
               field.size() >= match.value.size() &&
               field.substr(match.value.size()).find(platform::kPathSeparator) == std::string_view::npos;
    }
    if (compareNoCase(field, match.value) == 0) return true;
    // hasKey tells an empty key from none, so "<>" still finds records whose field is empty.
    if (match.hasKey && field.size() == match.key.size() && compareNoCase(field, match.key) == 0) return true;
    // A value that itself begins with "<" (an artist '<Live>' listed without a
    // format) must still find its own records.
    return compareNoCase(field, match.whole) == 0;
}

namespace {

bool recordMatches(const RecordLines& record, std::int16_t fieldIndex, const MatchValue& match) {
    // An index outside the fields matches nothing, yet the records still count as read.
    if (fieldIndex < 0 || fieldIndex >= kRecordFieldCount) return false;
    return fieldMatches(record.fields[static_cast<std::size_t>(fieldIndex)], fieldIndex, match);
}

// Writes the separator line and then one line per field, in field order; a playlistName, when
// given, replaces only the playlist field.
void writeRecord(std::FILE* output, const RecordLines& record, const std::string* playlistName = nullptr) {
    std::string text;
    text.reserve(1024);
    text.append(record.separator).push_back('\n');
    for (int field = 0; field < kRecordFieldCount; ++field) {
        if (field == kFieldPlaylist && playlistName)
            text.append(*playlistName);
        else
            text.append(record.fields[static_cast<std::size_t>(field)]);
        text.push_back('\n');
    }
    // A failed write marks the stream, whose close then fails.
    platform::writeToFile(output, text);
}

// The common loop of both filters; nextRecord yields records until the end.
template <typename NextRecord>
FilterOutcome filterInto(NextRecord nextRecord, const std::string& outputPath, std::int16_t fieldIndex,
                         std::string_view matchValue) {
    File output(platform::openFileForWriting(outputPath, "wb"));
    if (!output) return FilterOutcome::OutputNotCreatable;
    const MatchValue match = parseMatchValue(matchValue);
    long recordsRead = 0;
    const RecordLines* record = nullptr;
    while ((record = nextRecord()) != nullptr) {
        if (abortRequested) break;
        if (recordMatches(*record, fieldIndex, match)) writeRecord(output.get(), *record);
        // Counts records read, not matched: ten records without a match give Written and an empty
        // file.
        ++recordsRead;
    }
    // The stream is released first so that the result of the close can be seen and the file is not
    // closed twice.
    if (!platform::closeFile(output.release())) return FilterOutcome::OutputNotWritten;
    return recordsRead > 0 ? FilterOutcome::Written : FilterOutcome::NoRecords;
}

// NoRecords becomes a failure here too.
StepStatus statusOf(FilterOutcome outcome) {
    return outcome == FilterOutcome::Written ? kStepSuccess : kStepFailure;
}

}  // namespace

StepStatus filterRecords(const std::string& inputPath, const std::string& outputPath,
                         std::int16_t fieldIndex, std::string_view matchValue) {
    File input(std::fopen(inputPath.c_str(), "rb"));
    if (!input) return kStepFailure;
    RecordLines record;
    const auto nextRecord = [&]() -> const RecordLines* {
        return readRecord(input.get(), record, kFilterLineCapacity) == RecordRead::End ? nullptr : &record;
    };
    return statusOf(filterInto(nextRecord, outputPath, fieldIndex, matchValue));
}

// An unreadable file gives no set, while an empty one gives an empty set; filterRecordSet reports
// these as InputUnreadable and NoRecords.
std::optional<RecordSet> readRecordSet(const std::string& path) {
    File input(std::fopen(path.c_str(), "rb"));
    if (!input) return std::nullopt;
    RecordSet records;
    RecordLines record;
    while (readRecord(input.get(), record, kFilterLineCapacity) != RecordRead::End) records.push_back(record);
    return records;
}

FilterOutcome filterRecordSet(const std::optional<RecordSet>& input, const std::string& outputPath,
                              std::int16_t fieldIndex, std::string_view matchValue) {
    // Tested before filterInto opens the output, so an existing output file stays untouched.
    if (!input) return FilterOutcome::InputUnreadable;
    std::size_t next = 0;
    const auto nextRecord = [&]() -> const RecordLines* {
        return next < input->size() ? &(*input)[next++] : nullptr;
    };
    return filterInto(nextRecord, outputPath, fieldIndex, matchValue);
}

// A song in three playlists is written three times, and one in none is dropped. An unreadable
// index leaves an empty output.
StepStatus joinPlaylists(const std::string& inputPath, const std::string& outputPath,
                         const std::string& playlistIndexPath) {
    File input(std::fopen(inputPath.c_str(), "rb"));
    if (!input) return kStepSuccess;
    File output(platform::openFileForWriting(outputPath, "wb"));
    if (!output) return kStepSuccess;
    const std::optional<std::string> playlistIndex = loadTextFile(playlistIndexPath, nullptr);
    if (!playlistIndex) return platform::closeFile(output.release()) ? kStepSuccess : kStepFailure;

    // The search and the names it returns point into playlistIndex, which therefore has to live
    // through the loop.
    const PlaylistSearch search(*playlistIndex);
    std::vector<std::string_view> names;
    RecordLines record;
    while (readRecord(input.get(), record, kFilterLineCapacity) != RecordRead::End) {
        if (abortRequested) break;
        search.namesFor(fileNameOf(record.fields[kFieldPath]), names);
        for (const std::string_view name : names) {
            const std::string playlistName(name);
            writeRecord(output.get(), record, &playlistName);
        }
    }
    return platform::closeFile(output.release()) ? kStepSuccess : kStepFailure;
}

std::optional<StringList> readSortedLines(const std::string& path) {
    File input(std::fopen(path.c_str(), "rb"));
    if (!input) return std::nullopt;
    StringList lines;
    std::string piece;
    while (readLinePiece(input.get(), piece, kSortedLineCapacity)) {
        // Line ends go before the sort, so they cannot affect the order.
        trimLineEnds(piece);
        lines.push_back(piece);
    }
    sortStringsExactly(lines);
    return lines;
}
