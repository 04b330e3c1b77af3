#include "menu/list_extraction.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/progress_log.h"
#include "app/text_lines.h"
#include "menu/template_language.h"
#include "scan/library_format.h"

namespace {

// An entry and where its formatted text ends: a song entry carries the song
// payload behind it, which the trimming of leading zeros and blanks must not
// reach (the blank before the payload keeps the FILE line readable).
struct ListEntry {
    std::string text;
    std::size_t formattedLength = 0;
};

std::string_view textOfEntry(const ListEntry& entry) { return entry.text; }

constexpr std::string_view kVariousGroup = "<Various";
constexpr std::string_view kAlbumSongsFormat = "$n $t";

bool isNameList(std::int16_t listIndex) { return listIndex >= kListPlaylists && listIndex <= kListGenres; }
bool isSongList(std::int16_t listIndex) { return listIndex == kListSongs || listIndex == kListAlbumSongs; }

// The decimal value at the start of a field, as atol reads it, held to 32 bits.
std::int32_t decimalValue(const std::string& field) {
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
    const std::int32_t seconds = lengthMs / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
    return text;
}

ListEntry formattedEntry(const RecordLines& record, std::int16_t listIndex, std::string_view format) {
    ListEntry entry;
    entry.text = std::string(formatText(format));
    const TitleLineParts title = splitTitleLine(record.fields[kFieldTitleLine]);
    const bool titleFound = substituteCode(entry.text, "$t", title.title, false, false);

    const bool brackets = isNameList(listIndex);
    substituteCode(entry.text, "$p", record.fields[kFieldPlaylist], listIndex == kListPlaylists, brackets);
    substituteCode(entry.text, "$a", record.fields[kFieldArtist], listIndex == kListArtists, brackets);
    substituteCode(entry.text, "$l", record.fields[kFieldAlbum], listIndex == kListAlbums, brackets);
    substituteCode(entry.text, "$g", record.fields[kFieldGenre], listIndex == kListGenres, brackets);

    substituteCode(entry.text, "$n", trackText(decimalValue(record.fields[kFieldTrack])), false, false);
    substituteCode(entry.text, "$d", durationText(decimalValue(record.fields[kFieldLength])), false, false);

    // The payload goes behind the finished text: a path holding "$l" must not
    // have the album written into it.
    entry.formattedLength = entry.text.size();
    if (titleFound && isSongList(listIndex) && title.hasPayload) {
        entry.text.push_back(' ');
        entry.text.append(title.payload);
    }
    return entry;
}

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
        bGroup = b.find('<', bGroup + 1);
    }
}

bool sameKey(const std::string& a, const std::string& b, std::size_t& aKeyEnd, std::size_t& bKeyEnd) {
    aKeyEnd = a.find('>');
    bKeyEnd = b.find('>');
    if (aKeyEnd == std::string::npos || bKeyEnd == std::string::npos || aKeyEnd != bKeyEnd) return false;
    return compareNoCase(std::string_view(a).substr(0, aKeyEnd), std::string_view(b).substr(0, bKeyEnd)) == 0;
}

void sortEntries(std::vector<ListEntry>& entries) {
    if (entries.size() > 1)
        sortTable(entries, 0, static_cast<std::int32_t>(entries.size() - 1), textOfEntry);
}

// Entries of one key collapse into the last of their run; a group that
// differed anywhere in the run shows "Various".
void mergeByKey(std::vector<ListEntry>& entries) {
    sortEntries(entries);
    std::vector<ListEntry> merged;
    for (ListEntry& next : entries) {
        std::size_t survivorKeyEnd = 0, nextKeyEnd = 0;
        if (!merged.empty() && sameKey(merged.back().text, next.text, survivorKeyEnd, nextKeyEnd)) {
            if (merged.back().text != next.text)
                markDifferingGroups(merged.back().text, survivorKeyEnd, next.text, nextKeyEnd);
            merged.back() = std::move(next);
        } else {
            merged.push_back(std::move(next));
        }
    }
    // Only the key prefix keeps its brackets.
    for (ListEntry& entry : merged) {
        const std::size_t keyEnd = entry.text.find('>');
        if (keyEnd == std::string::npos) continue;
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
    std::vector<ListEntry> distinct;
    for (ListEntry& next : entries) {
        if (!distinct.empty() && compareNoCase(distinct.back().text, next.text) == 0)
            distinct.back() = std::move(next);
        else
            distinct.push_back(std::move(next));
    }
    entries = std::move(distinct);
}

void trimLeadingZerosAndBlanks(ListEntry& entry, bool zeros) {
    std::size_t cut = 0;
    if (zeros)
        while (cut < entry.formattedLength && entry.text[cut] == '0') ++cut;
    while (cut < entry.formattedLength && entry.text[cut] == ' ') ++cut;
    entry.text.erase(0, cut);
    entry.formattedLength -= cut;
}

}  // namespace

bool substituteCode(std::string& entry, std::string_view code, std::string_view value, bool keyFlag,
                    bool bracketFlag) {
    std::size_t position = entry.find(code);
    if (position == std::string::npos) return false;
    std::string shaped(trimmedLineEnds(value));

    // The key carries the full value, before any width.
    if (keyFlag) {
        const std::string key = "<" + shaped + "> ";
        entry.insert(0, key);
        position += key.size();
    }

    std::size_t codeLength = code.size();
    unsigned long width = 0;
    const std::size_t digits = readWidthDigits(std::string_view(entry).substr(position + code.size()), width);
    if (digits > 0 && width != 0) {
        applyWidth(shaped, width, entry[position + code.size()] == '0');
        codeLength += digits;
    }
    entry.replace(position, codeLength, bracketFlag ? "<" + shaped + ">" : shaped);
    return true;
}

std::optional<StringList> extractList(const std::string& recordFilePath, std::int16_t listIndex,
                                      std::string_view templateBody, bool verbose) {
    if (listIndex < kListSongs || listIndex > kListAlbumSongs) return std::nullopt;

    std::optional<std::string_view> format = formatAttribute(templateBody);
    if (!format && listIndex == kListAlbumSongs) format = kAlbumSongsFormat;

    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(recordFilePath.c_str(), "rb"));
    if (!file) return std::nullopt;

    std::vector<ListEntry> entries;
    RecordLines record;
    while (readRecord(file.get(), kListLineCapacity, record) != RecordRead::End)
        entries.push_back(format ? formattedEntry(record, listIndex, *format) : plainEntry(record, listIndex));
    file.reset();

    if (format && isNameList(listIndex)) mergeByKey(entries);
    sortEntries(entries);
    removeDuplicates(entries);

    if (format) {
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
