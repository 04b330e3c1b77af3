// A literal copy of the menu tree build as it was first written (see
// menu_oracle.h). Only the names live in namespace oracle; the helpers it
// shares with the product (template language, record reading, tree lines)
// are not part of what was made fast.
#include "base/file_handle.h"
#include "base/text_file.h"
#include "support/menu_oracle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/box_text.h"
#include "base/paths.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "app/settings_store.h"
#include "base/text_lines.h"
#include "formats/tree_file.h"
#include "menu/template_language.h"
#include "platform/platform.h"
#include "resources/control_ids.h"
#include "formats/library_format.h"

namespace oracle {

// Marks the song list of an album. plainEntry maps it back to the title line and extractList gives
// it a format of its own, so it is a kind of list and not the index of a field to read.
constexpr std::int16_t kListAlbumSongs = 8;
constexpr std::size_t kListLineCapacity = 1997;
constexpr std::size_t kFilterLineCapacity = 997;

// Written means that at least one record was read, not that one matched: a filter that matches
// nothing still reports Written and leaves an empty file. NoRecords comes from an empty input or
// from an abort before the first record was handled.
enum class FilterOutcome { Written, NoRecords, InputUnreadable, OutputNotCreatable };
using RecordSet = std::vector<RecordLines>;

// The state of one build, passed by reference through the whole recursion, so that menu numbers
// run on across all levels. Each reported flag holds an error message to one per build, however
// many entries run into the same trouble.
struct TreeBuild {
    std::vector<std::string> templateLines;
    // Borrowed: buildMenuTree owns the file, checks it for errors and closes it.
    std::FILE* tree = nullptr;
    std::string playlistIndexPath;
    std::string folderListPath;
    // The next number to give out. It starts at 1 because writeMenuPages takes 0 for the top
    // level, which has no menu line of its own.
    unsigned menuCounter = 1;
    bool verbose = false;
    // Once set, interpretLevel returns at its next line on every level, so the recursion unwinds
    // without further output.
    bool menuLimitReached = false;
    bool deepTemplateReported = false;
    bool deepFoldersReported = false;
    bool levelFileReported = false;
};

// Folds the ASCII letters and nothing else, so the bytes of UTF-8 letters compare as they are. The
// sign gives the order, and of two texts with a common start the shorter comes first: "Abba"
// equals "ABBA", and "abb" comes before "ABBA".
int compareNoCase(std::string_view a, std::string_view b) {
    const auto fold = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        const int difference = fold(static_cast<unsigned char>(a[i])) - fold(static_cast<unsigned char>(b[i]));
        if (difference != 0) return difference;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool substituteCode(std::string& entry, std::string_view code, std::string_view value, bool keyFlag,
                    bool bracketFlag);
std::optional<RecordSet> readRecordSet(const std::string& path);
FilterOutcome filterRecordSet(const std::optional<RecordSet>& input, const std::string& outputPath,
                              std::int16_t fieldIndex, std::string_view matchValue);
// Declared ahead because interpretLevel and interpretNameTag call each other, one round for each
// template level.
void interpretLevel(TreeBuild& build, std::size_t firstLine, int level, const std::string& recordFilePath,
                    bool albumChild);

// ---- list extraction ----



namespace {

// An entry and where its formatted text ends: a song entry carries the song
// payload behind it, which the trimming of leading zeros and blanks must not
// reach (the blank before the payload keeps the FILE line readable).
struct ListEntry {
    std::string text;
    std::size_t formattedLength = 0;
};

std::string_view textOfEntry(const ListEntry& entry) { return entry.text; }

// Has no ">" because markDifferingGroups replaces a group up to its ">" and leaves that one
// standing.
constexpr std::string_view kVariousGroup = "<Various";
constexpr std::string_view kAlbumSongsFormat = "$n $t";

// Relies on the name fields having consecutive indexes with the playlist first and the genre last.
// A field put between them would be merged by key as well.
bool isNameList(std::int16_t listIndex) { return listIndex >= kFieldPlaylist && listIndex <= kFieldGenre; }
bool isSongList(std::int16_t listIndex) { return listIndex == kFieldTitleLine || listIndex == kListAlbumSongs; }

// The decimal value at the start of a field, as atol reads it, held to 32 bits.
std::int32_t decimalValue(const std::string& field) {
    // Text that starts with no number gives 0, and "7/12" gives 7. Reading into 64 bits first lets
    // a huge number stop at the 32-bit limit and not wrap to a wrong value.
    long long value = std::strtoll(field.c_str(), nullptr, 10);
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    return static_cast<std::int32_t>(value);
}

// "%02d": 5 gives "05", no track number "00".
std::string trackText(std::int32_t track) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", static_cast<int>(track));
    return text;
}

// "%02d:%02d"; the minutes are not held to two digits.
std::string durationText(std::int32_t lengthMs) {
    // Fractions of a second are dropped: 59999 gives "00:59", and 3725000 gives "62:05", as there
    // is no hour part.
    const std::int32_t seconds = lengthMs / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
    return text;
}

// Fills the codes in one after the other, each searched for in the text the calls before it left,
// so their order is part of the result. In a name list the listed field also goes in front as the
// key: for albums, "$l ($a)" with Blue and Ann becomes "<Blue> <Blue> (<Ann>)". mergeByKey needs
// those brackets to tell the groups apart and takes them out afterwards.
ListEntry formattedEntry(const RecordLines& record, std::int16_t listIndex, std::string_view format) {
    ListEntry entry;
    entry.text = std::string(formatText(format));
    const TitleLineParts title = splitTitleLine(record.fields[kFieldTitleLine]);
    const bool titleFound = substituteCode(entry.text, "$t", title.title, false, false);

    const bool brackets = isNameList(listIndex);
    substituteCode(entry.text, "$p", record.fields[kFieldPlaylist], listIndex == kFieldPlaylist, brackets);
    substituteCode(entry.text, "$a", record.fields[kFieldArtist], listIndex == kFieldArtist, brackets);
    substituteCode(entry.text, "$l", record.fields[kFieldAlbum], listIndex == kFieldAlbum, brackets);
    substituteCode(entry.text, "$g", record.fields[kFieldGenre], listIndex == kFieldGenre, brackets);

    substituteCode(entry.text, "$n", trackText(decimalValue(record.fields[kFieldTrack])), false, false);
    substituteCode(entry.text, "$d", durationText(decimalValue(record.fields[kFieldLength])), false, false);

    // The payload goes behind the finished text: a path holding "$l" must not
    // have the album written into it.
    entry.formattedLength = entry.text.size();
    // A format without "$t" gives entries without payload, and so do the name lists, whose entries
    // become menu titles.
    if (titleFound && isSongList(listIndex) && title.hasPayload) {
        entry.text.push_back(' ');
        entry.text.append(title.payload);
    }
    return entry;
}

// Takes the field as it stands, a title line with its payload included. formattedLength then
// covers the payload too, which does no harm because extractList trims entries when there is a
// format and not otherwise.
ListEntry plainEntry(const RecordLines& record, std::int16_t listIndex) {
    // The songs of an album always have a format; their field is the title line.
    const int field = listIndex == kListAlbumSongs ? kFieldTitleLine : listIndex;
    ListEntry entry;
    entry.text = record.fields[static_cast<std::size_t>(field)];
    entry.formattedLength = entry.text.size();
    return entry;
}

// Pairs the bracketed groups after the two keys; a group of b that differs
// from a's becomes "<Various>".
void markDifferingGroups(const std::string& a, std::size_t aKeyEnd, std::string& b, std::size_t bKeyEnd) {
    // Starting behind the keys leaves the key itself out of the comparison. With a as "<Blue>
    // <Blue> (<Ann>)" and b as "<Blue> <Blue> (<Bob>)", the first pair agrees and the second turns
    // b into "<Blue> <Blue> (<Various>)".
    std::size_t aGroup = a.find('<', aKeyEnd);
    std::size_t bGroup = b.find('<', bKeyEnd);
    while (aGroup != std::string::npos && bGroup != std::string::npos) {
        const std::size_t aEnd = a.find('>', aGroup);
        const std::size_t bEnd = b.find('>', bGroup);
        if (aEnd != std::string::npos && bEnd != std::string::npos) {
            const std::string_view aText(a.data() + aGroup, aEnd - aGroup);
            const std::string_view bText(b.data() + bGroup, bEnd - bGroup);
            if (aText.size() != bText.size() || compareNoCase(aText, bText) != 0)
                b.replace(bGroup, bEnd - bGroup, kVariousGroup);
        }
        aGroup = a.find('<', aGroup + 1);
        // bGroup still points at the "<" of its group after a replacement of another length, so
        // the search goes on to the next group. aEnd and bEnd would be stale here.
        bGroup = b.find('<', bGroup + 1);
    }
}

// The key is everything before the first ">", compared without regard to case. Entries without a
// ">" never share a key, so they are not merged. The two positions are handed back for
// markDifferingGroups and mean something when the result is true.
bool sameKey(const std::string& a, const std::string& b, std::size_t& aKeyEnd, std::size_t& bKeyEnd) {
    aKeyEnd = a.find('>');
    bKeyEnd = b.find('>');
    if (aKeyEnd == std::string::npos || bKeyEnd == std::string::npos || aKeyEnd != bKeyEnd) return false;
    return compareNoCase(std::string_view(a).substr(0, aKeyEnd), std::string_view(b).substr(0, bKeyEnd)) == 0;
}

void sortEntries(std::vector<ListEntry>& entries) {
    // sortTable gets the index of the last entry, which an empty list does not have: size() - 1
    // would wrap around.
    if (entries.size() > 1)
        sortTable(entries, 0, static_cast<std::int32_t>(entries.size() - 1), textOfEntry);
}

// Entries of one key collapse into the last of their run; a group that
// differed anywhere in the run shows "Various".
void mergeByKey(std::vector<ListEntry>& entries) {
    // Each entry is compared with the last survivor and no other, so entries of one key must be
    // neighbours before the loop starts.
    sortEntries(entries);
    std::vector<ListEntry> merged;
    for (ListEntry& next : entries) {
        std::size_t survivorKeyEnd = 0, nextKeyEnd = 0;
        if (!merged.empty() && sameKey(merged.back().text, next.text, survivorKeyEnd, nextKeyEnd)) {
            if (merged.back().text != next.text)
                markDifferingGroups(merged.back().text, survivorKeyEnd, next.text, nextKeyEnd);
            // The newer entry takes the survivor's place together with its marks. A group once
            // marked differs from the next entry's real name, so that entry is marked in its turn
            // and the mark reaches the end of the run.
            merged.back() = std::move(next);
        } else {
            merged.push_back(std::move(next));
        }
    }
    // Only the key prefix keeps its brackets.
    for (ListEntry& entry : merged) {
        const std::size_t keyEnd = entry.text.find('>');
        if (keyEnd == std::string::npos) continue;
        // Closes the gaps in place; kept never passes k, so no character is overwritten before it
        // is read. "<Blue> <Blue> (<Various>)" becomes "<Blue> Blue (Various)". The key keeps its
        // brackets because parseMatchValue later finds the records of the entry by it.
        std::size_t kept = keyEnd + 1;
        for (std::size_t k = keyEnd + 1; k < entry.text.size(); ++k)
            if (entry.text[k] != '<' && entry.text[k] != '>') entry.text[kept++] = entry.text[k];
        entry.text.resize(kept);
        entry.formattedLength = entry.text.size();
    }
    entries = std::move(merged);
}

// Of two neighbours equal without regard to case, the later one stays.
void removeDuplicates(std::vector<ListEntry>& entries) {
    // Looks at neighbours alone, so the list must be sorted first.
    std::vector<ListEntry> distinct;
    for (ListEntry& next : entries) {
        if (!distinct.empty() && compareNoCase(distinct.back().text, next.text) == 0)
            distinct.back() = std::move(next);
        else
            distinct.push_back(std::move(next));
    }
    entries = std::move(distinct);
}

// Zeros go before blanks: "05 Song" becomes "5 Song", and "00 Song" becomes "Song" because both
// zeros and then the blank fall away. The limit at formattedLength keeps the blank before the
// payload even when nothing is left of the formatted text.
void trimLeadingZerosAndBlanks(ListEntry& entry, bool zeros) {
    std::size_t cut = 0;
    if (zeros)
        while (cut < entry.formattedLength && entry.text[cut] == '0') ++cut;
    while (cut < entry.formattedLength && entry.text[cut] == ' ') ++cut;
    entry.text.erase(0, cut);
    entry.formattedLength -= cut;
}

}  // namespace

// Replaces the first occurrence of the code and tells whether there was one; a second occurrence
// stays in the text. The key is added when the code is found and not otherwise, so a format that
// leaves out the listed field gets no key in front.
bool substituteCode(std::string& entry, std::string_view code, std::string_view value, bool keyFlag,
                    bool bracketFlag) {
    std::size_t position = entry.find(code);
    if (position == std::string::npos) return false;
    std::string shaped(trimmedLineEnds(value));

    // The key carries the full value, before any width.
    if (keyFlag) {
        const std::string key = "<" + shaped + "> ";
        entry.insert(0, key);
        // The insertion moved the code to the right: with the value Blue the key "<Blue> " is 7
        // characters long. Without the shift the width would be read, and the text replaced, at
        // the wrong place.
        position += key.size();
    }

    std::size_t codeLength = code.size();
    unsigned long width = 0;
    const std::size_t digits = readWidthDigits(std::string_view(entry).substr(position + code.size()), width);
    // Digits behind the code belong to it when they make a width other than 0. Digits that come to
    // 0 set no width and stay in the text as they are.
    if (digits > 0 && width != 0) {
        applyWidth(shaped, width, entry[position + code.size()] == '0');
        codeLength += digits;
    }
    entry.replace(position, codeLength, bracketFlag ? "<" + shaped + ">" : shaped);
    return true;
}

// Turns a record file into the sorted entries of one list. The steps build on one another: merging
// needs the brackets, removing duplicates needs the final order, and trimming comes last. No value
// means a bad index or an unreadable file, while a readable file without records gives an empty
// list.
std::optional<StringList> extractList(const std::string& recordFilePath, std::int16_t listIndex,
                                      std::string_view templateBody, bool verbose) {
    // Keeps the index within what plainEntry can look up, since it reads the field without a check
    // of its own.
    if (listIndex < kFieldTitleLine || listIndex > kListAlbumSongs) return std::nullopt;

    std::optional<std::string_view> format = formatAttribute(templateBody);
    if (!format && listIndex == kListAlbumSongs) format = kAlbumSongsFormat;

    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(recordFilePath.c_str(), "rb"));
    if (!file) return std::nullopt;

    std::vector<ListEntry> entries;
    RecordLines record;
    while (readRecord(file.get(), record, kListLineCapacity) != RecordRead::End)
        entries.push_back(format ? formattedEntry(record, listIndex, *format) : plainEntry(record, listIndex));
    file.reset();

    if (format && isNameList(listIndex)) mergeByKey(entries);
    // Needed even after mergeByKey has sorted: marking groups and taking out brackets changes the
    // texts, and with them possibly their order.
    sortEntries(entries);
    removeDuplicates(entries);

    if (format) {
        // Trimmed after sorting, so that track "02" still stands before "10"; as "2" it would come
        // after it.
        const bool zeros = format->substr(0, 2) == "$n";
        for (ListEntry& entry : entries) trimLeadingZerosAndBlanks(entry, zeros);
    }

    StringList list;
    list.reserve(entries.size());
    for (ListEntry& entry : entries) list.push_back(std::move(entry.text));

    if (verbose) {
        logProgress(false, "         Found %d songs in index %d", static_cast<int>(list.size()),
                    static_cast<int>(listIndex));
        for (std::size_t k = 0; k < list.size(); ++k)
            logProgress(false, "            %d) %s", static_cast<int>(k + 1), list[k].c_str());
    }
    return list;
}

// ---- record filter and playlist join ----



namespace {

using File = std::unique_ptr<std::FILE, FileCloser>;

// Lines of the sorted folder list are read as the list's line buffer takes them.
constexpr std::size_t kSortedLineCapacity = 1997;

// The three parts are views into the caller's text, which must outlive the match.
struct MatchValue {
    std::string_view whole;   // as given
    std::string_view value;   // after the "<" of a key form
    std::string_view key;     // between that "<" and the first ">" after it
    bool hasKey = false;
};

// "<Blue> Blue (Ann)" gives the key "Blue" and the value "Blue> Blue (Ann)". A text without a
// leading "<" is its own value and has no key.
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

// Decides whether a record belongs to a menu entry. Path matching takes the value as a folder and
// needs it to end in a separator: with "/" between names, "/music/" takes "/music/a.mp3" but not
// "/music/pop/b.mp3", and "/music" takes neither, as the rest then begins with a separator.
bool fieldMatches(const RecordLines& record, std::int16_t fieldIndex, const MatchValue& match) {
    if (fieldIndex < 0 || fieldIndex >= kRecordFieldCount) return false;
    const std::string_view field = record.fields[static_cast<std::size_t>(fieldIndex)];
    if (fieldIndex == kFieldPath) {
        // Only the songs lying directly in the folder, not in its sub-folders.
        return platform::pathStartsWith(field, match.value) &&
               field.size() >= match.value.size() &&
               field.substr(match.value.size()).find(platform::kPathSeparator) == std::string_view::npos;
    }
    // Three readings are tried because an entry may be a bare field value, a key form made by a
    // format, or a value that has a "<" of its own.
    if (compareNoCase(field, match.value) == 0) return true;
    if (match.hasKey && field.size() == match.key.size() && compareNoCase(field, match.key) == 0) return true;
    // A value that itself begins with "<" (an artist '<Live>' listed without a
    // format) must still find its own records.
    return compareNoCase(field, match.whole) == 0;
}

// Writes the record in the layout readRecord takes, separator line first and then one line for
// each field in order, as the result is read again as a record file. A playlistName stands in for
// the playlist field; the record itself is not changed.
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
    std::fwrite(text.data(), 1, text.size(), output);
}

// The common loop of both filters; nextRecord yields records until the end.
template <typename NextRecord>
FilterOutcome filterInto(NextRecord nextRecord, const std::string& outputPath, std::int16_t fieldIndex,
                         std::string_view matchValue) {
    // Opened as the program opens it, so that its error line gives the same reason.
    File output(platform::openFileForWriting(outputPath, "wb"));
    if (!output) return FilterOutcome::OutputNotCreatable;
    const MatchValue match = parseMatchValue(matchValue);
    // Counts the records looked at, matching or not. An empty result is therefore no failure, and
    // the levels below simply find no songs.
    long recordsRead = 0;
    const RecordLines* record = nullptr;
    while ((record = nextRecord()) != nullptr) {
        // Leaves the loop with the records written so far still in the file.
        if (abortRequested) break;
        if (fieldMatches(*record, fieldIndex, match)) writeRecord(output.get(), *record);
        ++recordsRead;
    }
    return recordsRead > 0 ? FilterOutcome::Written : FilterOutcome::NoRecords;
}

// Callers that get a plain status see an input without records as a failure.
StepStatus statusOf(FilterOutcome outcome) {
    return outcome == FilterOutcome::Written ? kStepSuccess : kStepFailure;
}

// The song's file name: after the path's last separator, else after its last
// colon, else the whole path.
std::string_view songFileName(std::string_view path) {
    // "/music/a.mp3" gives "a.mp3" with "/" as the separator. A path that ends in the separator
    // gives an empty name, which joinPlaylists passes over.
    std::size_t cut = path.rfind(platform::kPathSeparator);
    if (cut == std::string_view::npos) cut = path.rfind(':');
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace

// Filters from file to file, holding one record at a time. The two paths must name different
// files, because opening the output empties it before the first record is read.
StepStatus filterRecords(const std::string& inputPath, const std::string& outputPath,
                         std::int16_t fieldIndex, std::string_view matchValue) {
    File input(std::fopen(inputPath.c_str(), "rb"));
    if (!input) return kStepFailure;
    RecordLines record;
    // Hands out the same record each time, so the pointer is good until the next call.
    const auto nextRecord = [&]() -> const RecordLines* {
        return readRecord(input.get(), record, kFilterLineCapacity) == RecordRead::End ? nullptr : &record;
    };
    return statusOf(filterInto(nextRecord, outputPath, fieldIndex, matchValue));
}

// No value means that the file could not be opened, and an empty set that it held no records.
// filterRecordSet tells these two cases apart.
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
    // Tested before the output is opened, so the output file keeps its old content in this case.
    if (!input) return FilterOutcome::InputUnreadable;
    std::size_t next = 0;
    const auto nextRecord = [&]() -> const RecordLines* {
        return next < input->size() ? &(*input)[next++] : nullptr;
    };
    return filterInto(nextRecord, outputPath, fieldIndex, matchValue);
}

// Writes a copy of a record for each playlist line that names its song, with the playlist's name
// filled in: a song on three such lines comes out three times, and one on none is left out. Every
// path returns success, so a caller learns nothing about failures from the status.
StepStatus joinPlaylists(const std::string& inputPath, const std::string& outputPath,
                         const std::string& playlistIndexPath) {
    File input(std::fopen(inputPath.c_str(), "rb"));
    if (!input) return kStepSuccess;
    File output(std::fopen(outputPath.c_str(), "wb"));
    if (!output) return kStepSuccess;
    // Loaded after the output has been opened and so emptied: without a playlist index the file
    // holds no songs, and none of an earlier join either.
    const std::optional<std::string> playlistIndex = loadTextFile(playlistIndexPath, nullptr);
    if (!playlistIndex) return kStepSuccess;
    const std::string_view index = *playlistIndex;

    RecordLines record;
    while (readRecord(input.get(), record, kFilterLineCapacity) != RecordRead::End) {
        if (abortRequested) break;
        const std::string_view fileName = songFileName(record.fields[kFieldPath]);
        // An empty name would be found everywhere in the index.
        if (fileName.empty()) continue;
        // Every line whose entry holds the name, in the index's order.
        for (std::size_t start = 0; start < index.size();) {
            // The piece includes its line feed, and a last line without one ends at the end of the
            // text.
            std::size_t end = index.find('\n', start);
            end = end == std::string_view::npos ? index.size() : end + 1;
            const auto line = parsePlaylistIndexLine(index.substr(start, end - start));
            // Moves on before the test below, whose continue would otherwise look at the same line
            // for ever.
            start = end;
            if (!line || line->entry.find(fileName) == std::string_view::npos) continue;
            const std::string playlistName(playlistNameOf(line->playlistName));
            writeRecord(output.get(), record, &playlistName);
        }
    }
    return kStepSuccess;
}

// The folder menus depend on this order, because FolderMenus decides from neighbouring lines where
// a folder ends.
std::optional<StringList> readSortedLines(const std::string& path) {
    File input(std::fopen(path.c_str(), "rb"));
    if (!input) return std::nullopt;
    StringList lines;
    std::string piece;
    while (readLinePiece(input.get(), piece, kSortedLineCapacity)) {
        trimLineEnds(piece);
        lines.push_back(piece);
    }
    if (lines.size() > 1)
        sortTable(lines, 0, static_cast<std::int32_t>(lines.size() - 1),
                  [](const std::string& text) -> std::string_view { return text; });
    return lines;
}

// ---- tree builder ----



namespace {

// One file for each level: level 2 uses "sorvfile.002". Entries of the same level overwrite it in
// turn, while the file of the level above, still in use there, stays as it is.
std::string levelFilePath(int level) {
    char name[32];
    std::snprintf(name, sizeof name, "sorvfile.%03d", level);
    return settingsFile(name);
}

// A single file for all levels, unlike the level files, so a nested playlist tag replaces what an
// outer one wrote.
std::string playlistTrackFilePath() { return settingsFile("sorvtemp.txt"); }

// Takes the next menu number; once they are used up, nothing more is written
// so that the file stays a well-formed tree.
bool writeMenu(TreeBuild& build, int depth, std::string_view title) {
    // The highest number itself is still given out. A false result tells the caller to write
    // nothing below this menu either, since those lines would hang under the wrong one.
    if (build.menuCounter > kMaxMenuNumber) {
        if (!build.menuLimitReached)
            logProgress(false, "   ERROR: More than %u menus; the menu tree ends after menu %04x",
                        kMaxMenuNumber, kMaxMenuNumber);
        build.menuLimitReached = true;
        return false;
    }
    writeMenuLine(build.tree, depth, build.menuCounter++, title);
    return true;
}

void reportLevelFileTrouble(TreeBuild& build, const std::string& levelFile) {
    if (build.levelFileReported) return;
    build.levelFileReported = true;
    logProgress(false, "   ERROR: Cannot write %s; menus below it are left empty (%s)", levelFile.c_str(),
                platform::lastFileError().c_str());
}

struct NameTag {
    std::int16_t listIndex;
    const char* menuWord;   // of the verbose "Writing ... menu" line
};

// The default stands for genres; interpretLevel sends no other kind here beyond the three named
// above.
NameTag nameTagOf(LineKind kind) {
    switch (kind) {
    case LineKind::Albums: return {kFieldAlbum, "Album"};
    case LineKind::Playlists: return {kFieldPlaylist, "Playlist"};
    case LineKind::Artists: return {kFieldArtist, "Artist"};
    default: return {kFieldGenre, "Genre"};
    }
}

// Writes one menu for each name in the records. For each it filters the records to that name and
// runs the template lines below the tag on the result, so with artists at level 0 and albums at
// level 1 the album lines are worked through once per artist, each time on that artist's songs.
void interpretNameTag(TreeBuild& build, std::size_t line, int level, const std::string& recordFilePath,
                      LineKind kind, std::string_view body) {
    const NameTag tag = nameTagOf(kind);
    std::string source = recordFilePath;
    if (kind == LineKind::Playlists) {
        source = playlistTrackFilePath();
        joinPlaylists(recordFilePath, source, build.playlistIndexPath);
    }
    const std::optional<StringList> entries = extractList(source, tag.listIndex, body, build.verbose);
    if (!entries) return;
    // Every entry is filtered from the records as they are now: a nested
    // playlist tag rewrites the playlist track file under our feet.
    const std::optional<RecordSet> records = readRecordSet(source);
    const std::string levelFile = levelFilePath(level);
    for (const std::string& entry : *entries) {
        if (build.verbose) logProgress(false, "      Writing %s menu %s", tag.menuWord, entry.c_str());
        if (!writeMenu(build, level, entry)) return;
        const FilterOutcome outcome = filterRecordSet(records, levelFile, tag.listIndex, entry);
        // NoRecords is let through: the level file was emptied, so the template lines below still
        // run and their plain menus appear without songs.
        if (outcome == FilterOutcome::OutputNotCreatable || outcome == FilterOutcome::InputUnreadable) {
            // The level file would still hold another entry's records.
            reportLevelFileTrouble(build, levelFile);
            continue;
        }
        // The same template lines are used again for each entry. The last argument gives the file
        // tag directly below an album tag its track number format.
        interpretLevel(build, line + 1, level + 1, levelFile, kind == LineKind::Albums);
    }
}

// Below an album the songs are listed as "$n $t" when the tag has no format; elsewhere the title
// line is then taken as it is. The entries carry the payload, so each one can go into the tree as
// a FILE line directly.
void interpretFiles(TreeBuild& build, int level, const std::string& recordFilePath, bool albumChild,
                    std::string_view body) {
    const std::optional<StringList> entries =
        extractList(recordFilePath, albumChild ? kListAlbumSongs : kFieldTitleLine, body, build.verbose);
    if (!entries) return;
    for (const std::string& entry : *entries) {
        if (build.verbose) logProgress(false, "      Writing File menu %s", entry.c_str());
        writeFileLine(build.tree, level, entry);
    }
}

// ---- Folder menus ----------------------------------------------------------

// D plus the backslashes of the display path (those with a "<" after them).
int folderLevel(std::string_view folderLine, int baseLevel) {
    // With a base level of 2, "x\y <p>" has one backslash before its last "<" and gives level 3. A
    // line without "<" gets the base level.
    const std::size_t lastOpen = folderLine.rfind('<');
    int level = baseLevel;
    if (lastOpen == std::string_view::npos) return level;
    for (std::size_t k = 0; k < lastOpen; ++k)
        if (folderLine[k] == '\\') ++level;
    return level;
}

// The line from just after its (level - D - 1)-th backslash.
std::string_view ownName(std::string_view folderLine, int level, int baseLevel) {
    // With a base level of 2, "x\y\z <p>" lies at level 4, so one backslash is passed over and
    // "y\z <p>" is left. A line with fewer backslashes than asked for is cut after its last one.
    int skip = level - baseLevel - 1;
    std::size_t start = 0;
    while (skip > 0) {
        const std::size_t backslash = folderLine.find('\\', start);
        if (backslash == std::string_view::npos) break;
        start = backslash + 1;
        --skip;
    }
    return folderLine.substr(start);
}

// Two lists side by side: levels[i] belongs to lines[i], so entries must be added to both
// together.
struct FolderLines {
    StringList lines;
    std::vector<int> levels;
};

// Turns the flat, sorted folder list into nested menus. A folder's menu line is written when the
// walk reaches it and its songs when the walk leaves it, so sub-folders stand before the songs.
// With base level 0 and levels 1, 2, 1, the second folder's songs and then the first's are written
// before the third menu begins.
class FolderMenus {
public:
    FolderMenus(TreeBuild& build, int baseLevel, const std::string& recordFilePath)
        : build_(build), baseLevel_(baseLevel), records_(readRecordSet(recordFilePath)),
          levelFile_(levelFilePath(baseLevel)) {}

    void write(FolderLines folders) {
        folders_ = std::move(folders);
        const std::size_t count = folders_.lines.size();
        for (std::size_t j = 0; j < count; ++j) {
            const int cur = folders_.levels[j];
            // A folder at the base level gets no menu line; its songs go directly into the menu
            // that holds the folder tag.
            if (cur > baseLevel_) {
                const std::string_view own = ownName(folders_.lines[j], cur, baseLevel_);
                const std::size_t titleEnd = own.find(" <");
                if (titleEnd != std::string_view::npos && !writeMenu(build_, cur - 1, own.substr(0, titleEnd)))
                    return;
            }
            // No line follows that could end the open folders, so all levels down to and including
            // the base are closed here.
            if (j + 1 == count) {
                for (int k = cur; k >= baseLevel_; --k) closeLevel(j, k);
            } else {
                const int next = folders_.levels[j + 1];
                // A deeper next folder leaves the current one open. Going from level 3 to level 2
                // closes 3 first and then 2, so each folder's songs land under their own menu.
                if (next > baseLevel_ && next <= cur)
                    for (int k = cur; k >= next; --k) closeLevel(j, k);
            }
        }
    }

private:
    // Writes the songs of the nearest folder of level k not closed yet.
    void closeLevel(std::size_t j, int k) {
        // Goes from j down to 0; testing before the decrement keeps the unsigned counter from
        // wrapping below 0.
        for (std::size_t m = j + 1; m-- > 0;) {
            std::string& line = folders_.lines[m];
            const std::size_t close = line.find('>');
            const std::size_t open = line.find(" <");
            if (folders_.levels[m] != k || close == std::string::npos || open == std::string::npos) continue;
            // Cutting off the ">" marks the folder as closed, since the test above passes over
            // lines without one. What remains behind " <" is the bare path.
            line.resize(close);   // never closed again
            const std::string path = line.substr(open + 2);
            if (filterRecordSet(records_, levelFile_, kFieldPath, path) != FilterOutcome::Written) return;
            const std::optional<StringList> songs = extractList(levelFile_, kFieldTitleLine, "", build_.verbose);
            if (!songs) return;
            for (const std::string& song : *songs) writeFileLine(build_.tree, k, song);
            return;
        }
    }

    TreeBuild& build_;
    const int baseLevel_;
    // Read once and kept, as every folder is filtered from the same records. If they could not be
    // read, the menus are still written, but without songs.
    const std::optional<RecordSet> records_;
    const std::string levelFile_;
    FolderLines folders_;
};

void interpretFolders(TreeBuild& build, int baseLevel, const std::string& recordFilePath) {
    // The list is the same whatever records are given, so a folder tag below an artist shows all
    // the folders, also those that hold none of the artist's songs.
    const std::optional<StringList> lines = readSortedLines(build.folderListPath);
    if (!lines || lines->empty()) return;

    // A folder whose songs would need more TABs than the tree file holds is
    // left out, with its sub-folders; the others keep their places.
    FolderLines folders;
    int tooDeep = 0;
    for (const std::string& line : *lines) {
        const int level = folderLevel(line, baseLevel);
        // The songs of a folder stand at the folder's own level, one TAB deeper than its menu
        // line, so it is this level that must fit.
        if (level > kMaxTreeDepth) {
            ++tooDeep;
            continue;
        }
        folders.lines.push_back(line);
        folders.levels.push_back(level);
    }
    if (tooDeep > 0 && !build.deepFoldersReported) {
        build.deepFoldersReported = true;
        logProgress(false, "   ERROR: %d folders lie deeper than %d menu levels; they are left out of the folder menus",
                    tooDeep, kMaxTreeDepth);
    }
    // Returns before FolderMenus is made, as its constructor reads the whole record file.
    if (folders.lines.empty()) return;
    FolderMenus(build, baseLevel, recordFilePath).write(std::move(folders));
}

}  // namespace

// Works through the template lines of one level and hands each to the writer for its kind, which
// comes back here for the lines below. recordFilePath names the songs that this level may show:
// the whole library at the top, and the level file of the entry above further down.
void interpretLevel(TreeBuild& build, std::size_t firstLine, int level, const std::string& recordFilePath,
                    bool albumChild) {
    for (std::size_t i = firstLine; i < build.templateLines.size(); ++i) {
        if (build.menuLimitReached) return;
        const std::string& line = build.templateLines[i];
        // An empty line has no TABs and would otherwise end each level below the top.
        if (line.empty()) continue;
        const int tabs = lineLevel(line);
        // A line with fewer TABs belongs to a level above, whose own loop gets to it.
        if (tabs < level) return;
        // Deeper lines were already handled by the recursion from the line above them.
        if (tabs > level) continue;
        if (level > kMaxTemplateLevel) {
            if (!build.deepTemplateReported)
                logProgress(false, "   ERROR: The menu structure is nested deeper than %d levels; '%s' and the lines below it are left out",
                            kMaxTemplateLevel, line.c_str());
            build.deepTemplateReported = true;
            return;
        }
        if (level == 0) logProgress(false, "   Building Menu '%s'", line.c_str());

        const std::string_view body = lineBody(line);
        const LineKind kind = lineKind(body);
        switch (kind) {
        case LineKind::Albums:
        case LineKind::Playlists:
        case LineKind::Artists:
        case LineKind::Genres:
            interpretNameTag(build, i, level, recordFilePath, kind, body);
            break;
        case LineKind::Files:
            interpretFiles(build, level, recordFilePath, albumChild, body);
            break;
        case LineKind::Folders:
            interpretFolders(build, level, recordFilePath);
            break;
        case LineKind::Plain:
            // A plain menu narrows nothing, so the lines below it work on the same record file. If
            // its number could not be given out, they are passed over.
            if (writeMenu(build, level, line)) interpretLevel(build, i + 1, level + 1, recordFilePath, false);
            break;
        }
    }
}

// Builds the whole tree in one pass from the template. Failure means that the tree file could not
// be opened or written in full; trouble with single menus is logged and the build goes on.
StepStatus buildMenuTree(const RunInputs& inputs, const std::string& libraryPath, const std::string& playlistIndexPath,
                         const std::string& folderListPath, const std::string& treePath) {
    TreeBuild build;
    build.verbose = inputs.verboseLog();
    build.playlistIndexPath = playlistIndexPath;
    build.folderListPath = folderListPath;

    std::unique_ptr<std::FILE, FileCloser> tree(std::fopen(treePath.c_str(), "wb"));
    if (!tree) return kStepFailure;
    build.tree = tree.get();
    build.templateLines = inputs.menuTemplate();
    interpretLevel(build, 0, 0, libraryPath, false);

    // A tree cut short by a full disk must not pass for a complete one.
    const bool writeFailed = std::ferror(tree.get()) != 0;
    // Closing writes out what is still buffered, so a full disk may show here and not before.
    // release() gives up ownership, so that the file is not closed a second time.
    const bool closeFailed = std::fclose(tree.release()) != 0;
    if (writeFailed || closeFailed) {
        logProgress(false, "   ERROR: Cannot write the menu tree file %s (%s)", treePath.c_str(), platform::lastFileError().c_str());
        return kStepFailure;
    }
    return kStepSuccess;
}

}  // namespace oracle
