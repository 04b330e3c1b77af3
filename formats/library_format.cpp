/*
 * Writes and reads the text forms of the song library: song records with their title lines, folder
 * lines and playlist index lines. A title line is built from a TrackRecord and taken apart again
 * in steps, first title from payload, then the payload at its "> <" marks, so the writers and
 * parsers here must change together. Records can be read one at a time from a stream, or all at
 * once from a text by librarySongs, whose results are views that renumberedRecord uses to replace
 * a song's number and keep every other byte.
 */
#include "formats/library_format.h"

#include <cstdio>

#include "base/ascii_case.h"
#include "base/decimal_text.h"
#include "base/text_format.h"
#include "base/text_lines.h"
#include "formats/sealed_text.h"
#include "platform/platform.h"

namespace {

// An empty path counts as having no separator, so sourceFolderLine gives it one.
bool endsWithSeparator(std::string_view path) {
    return !path.empty() && path.back() == platform::kPathSeparator;
}

std::string_view separatorUnlessPresent(std::string_view path) {
    // Static, because the returned view points at it after the function has ended.
    static const char separator[2] = {platform::kPathSeparator, '\0'};
    return endsWithSeparator(path) ? std::string_view() : std::string_view(separator, 1);
}

// Index 0 gives 'A' and 2 gives 'C'; only 0 to 25 give a letter from A to Z.
char sourceLetter(std::int16_t sourceIndex) {
    return static_cast<char>('A' + sourceIndex);
}

// The record number at the start of a text (an optional sign and digits), kept
// to 16 bits as a "%hd" read keeps it. No value when no digit follows the sign.
std::optional<std::int16_t> leadingRecordNumber(std::string_view text) {
    std::size_t at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
    const std::size_t digitsStart = at;
    std::uint32_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        // Masking after each digit keeps the value below 65536, so no length of digits can
        // overflow the multiplication. "70000" ends as 4464, which is 70000 - 65536.
        value = (value * 10u + static_cast<std::uint32_t>(text[at] - '0')) & 0xffffu;
        ++at;
    }
    if (at == digitsStart) return std::nullopt;
    // Negates within 16 bits: "-5" becomes 65531, which the cast below turns into -5. The mask
    // matters for "-0", where 65536 must become 0.
    if (negative) value = (0x10000u - value) & 0xffffu;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

// The title line and the head were once made by printf; these keep its bytes.
// "%s" of a C string: up to its first zero byte.
void appendCString(std::string& text, std::string_view value) {
    text.append(value.substr(0, value.find('\0')));
}

// "%02ld:%02ld": minutes and seconds, each truncated toward zero.
void appendPlayingTime(std::string& text, std::int32_t lengthMs) {
    // 200500 ms gives 3 minutes and 20 seconds, "03:20"; the half second is dropped. Hours are not
    // split off, so an hour reads "60:00".
    appendTwoDigits(text, lengthMs / 60000);
    text.push_back(':');
    appendTwoDigits(text, (lengthMs / 1000) % 60);
}

// "%s <%hd> <%ld> <%02ld:%02ld> <%ld> <%s> <%s>"
void appendTitleLine(std::string& text, const TrackRecord& record) {
    // The "> <" between values is what parseSongPayload searches for, and the " <" after the title
    // is where splitTitleLine cuts. The order of the values is fixed by position alone.
    appendCString(text, record.title);
    text.append(" <");
    appendDecimal(text, record.recordNumber);
    text.append("> <");
    appendDecimal(text, record.fileSize);
    text.append("> <");
    appendPlayingTime(text, record.lengthMs);
    text.append("> <");
    appendDecimal(text, record.bitrate);
    text.append("> <");
    appendCString(text, record.path);
    text.append("> <");
    appendCString(text, record.artist);
    text.push_back('>');
}

// The other fields of the head go in whole; the two numbers as "%hd\n" and "%ld\n".
void appendRecordHead(std::string& text, const TrackRecord& record) {
    // The line order is the order in which readers index the fields after the separator. The path
    // line is missing here: recordText and recordPathLine supply it.
    text.append(kRecordSeparator).push_back('\n');
    appendTitleLine(text, record);
    text.push_back('\n');
    text.append(record.playlistName).push_back('\n');
    text.append(record.artist).push_back('\n');
    text.append(record.album).push_back('\n');
    text.append(record.genre).push_back('\n');
    appendDecimal(text, record.trackNumber);
    text.push_back('\n');
    appendDecimal(text, record.lengthMs);
    text.push_back('\n');
}

}  // namespace

std::string playingTime(std::int32_t lengthMs) {
    std::string text;
    appendPlayingTime(text, lengthMs);
    return text;
}

std::string titleLine(const TrackRecord& record) {
    std::string line;
    line.reserve(record.title.size() + record.path.size() + record.artist.size() + 64);
    appendTitleLine(line, record);
    return line;
}

// Followed by recordPathLine of the record's path, this gives the same bytes as recordText.
std::string recordHead(const TrackRecord& record) {
    std::string text;
    text.reserve(2 * record.artist.size() + record.title.size() + record.path.size() +
                 record.playlistName.size() + record.album.size() + record.genre.size() + 96);
    appendRecordHead(text, record);
    return text;
}

std::string recordPathLine(std::string_view path) {
    std::string line;
    line.reserve(path.size() + 1);
    line.append(path).push_back('\n');
    return line;
}

std::string recordText(const TrackRecord& record) {
    std::string text;
    text.reserve(2 * record.artist.size() + record.title.size() + 2 * record.path.size() +
                 record.playlistName.size() + record.album.size() + record.genre.size() + 96);
    appendRecordHead(text, record);
    text.append(record.path).push_back('\n');
    return text;
}

// Cuts at the first " <", so a title must not hold that pair itself. "Song <5> <900>" gives the
// title "Song" and the payload "<5> <900>", with its opening bracket kept; without a " <" the
// whole line is the title and hasPayload is not set.
TitleLineParts splitTitleLine(std::string_view line) {
    TitleLineParts parts;
    const std::size_t cut = line.find(" <");
    if (cut == std::string_view::npos) {
        parts.title = line;
        return parts;
    }
    parts.title = line.substr(0, cut);
    parts.payload = line.substr(cut + 1);
    parts.hasPayload = true;
    return parts;
}

std::optional<SongPayload> parseSongPayload(std::string_view payload) {
    if (payload.empty()) return std::nullopt;
    SongPayload values;
    // Skips the payload's opening "<" to reach the number.
    const auto recordNumber = leadingRecordNumber(payload.substr(1));
    if (!recordNumber) return std::nullopt;
    values.recordNumber = *recordNumber;

    // ends[k] is the "> <" that closes the k-th value; the path is the fifth.
    std::size_t ends[5];
    // Counts the marks found, at most five. Four are the least that close the number, file size,
    // playing time and bitrate; a fifth means an artist follows the path.
    std::size_t found = 0;
    for (std::size_t from = 0; found < 5; ++found) {
        ends[found] = payload.find("> <", from);
        if (ends[found] == std::string_view::npos) break;
        from = ends[found] + 1;
    }
    if (found < 4) return std::nullopt;
    auto between = [&](std::size_t start, std::size_t end) {
        // A missing end takes the rest of the payload, as a subtraction from npos would give a
        // meaningless length.
        return payload.substr(start, end == std::string_view::npos ? end : end - start);
    };
    // Each value starts three characters after its mark, past "> <". In "<5> <900> <03:20>" the
    // first mark is at 2, so the size starts at 5 and runs to the next mark at 8: "900".
    values.fileSize = between(ends[0] + 3, ends[1]);
    values.playingTime = between(ends[1] + 3, ends[2]);
    values.bitrate = between(ends[2] + 3, ends[3]);
    const std::size_t pathStart = ends[3] + 3;
    // With only four marks there is no artist: the path ends at the next ">", or at the end of the
    // payload when there is none.
    if (found < 5) {
        values.path = between(pathStart, payload.find('>', pathStart));
        return values;
    }
    values.path = between(pathStart, ends[4]);
    // The artist is the last value: it ends at the payload's last ">", since
    // a cleaned artist may hold one ("Rock >> Roll" is cleaned to "Rock -> Roll").
    const std::size_t artistStart = ends[4] + 3;
    // If the artist has no closing ">", the last one found belongs to the fifth mark and lies
    // before artistStart; the artist then runs to the end.
    const std::size_t artistEnd = payload.rfind('>');
    values.artist = between(artistStart, artistEnd >= artistStart && artistEnd != std::string_view::npos
                                              ? artistEnd : std::string_view::npos);
    return values;
}

std::optional<std::uint64_t> songFileBytes(std::string_view fileSize) {
    // Eighteen digits stay below 10^18, which fits 64 bits, so the sum below cannot overflow. A
    // longer text gives no value even if it is only leading zeros.
    if (fileSize.empty() || fileSize.size() > 18) return std::nullopt;
    std::uint64_t bytes = 0;
    for (const char c : fileSize) {
        if (c < '0' || c > '9') return std::nullopt;
        bytes = bytes * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return bytes;
}

std::optional<TitleLineValues> parseTitleLine(std::string_view line) {
    const TitleLineParts parts = splitTitleLine(line);
    if (!parts.hasPayload) return std::nullopt;
    const std::optional<SongPayload> payload = parseSongPayload(parts.payload);
    if (!payload) return std::nullopt;
    TitleLineValues values;
    // Fills the payload part of the result in one assignment; the title is set apart from it.
    static_cast<SongPayload&>(values) = *payload;
    values.title = parts.title;
    return values;
}

RecordRead readRecord(std::FILE* file, RecordLines& record, std::size_t lineCapacity) {
    // Clears everything first, so that after End or Partial no field still holds text of the
    // record read before.
    record.separator.clear();
    for (std::string& field : record.fields) field.clear();
    // No separator line at all is the normal end of the file, while a field missing after it is a
    // cut-short record. The separator's text is not compared here; that is left to the caller.
    if (!readLinePiece(file, record.separator, lineCapacity)) return RecordRead::End;
    trimLineEnds(record.separator);
    for (std::string& field : record.fields) {
        if (!readLinePiece(file, field, lineCapacity)) return RecordRead::Partial;
        trimLineEnds(field);
    }
    return RecordRead::Complete;
}

std::string sourceFolderLine(std::int16_t sourceIndex, std::string_view sourcePath) {
    // The formatter takes zero-terminated strings, which a view does not promise, hence the
    // copies.
    const std::string path(sourcePath);
    const std::string suffix(separatorUnlessPresent(sourcePath));
    if (sourceIndex == kSingleSource) return formattedText(" <%s%s>\n", path.c_str(), suffix.c_str());
    return formattedText("%c:\\ <%s%s>\n", sourceLetter(sourceIndex), path.c_str(), suffix.c_str());
}

std::string subFolderLine(std::int16_t sourceIndex, std::string_view displayPath,
                          std::string_view subFolderPath) {
    // The separator is added here without a check, unlike in sourceFolderLine, so subFolderPath
    // must come without one at its end.
    const std::string display(displayPath);
    const std::string path(subFolderPath);
    const char separator[2] = {platform::kPathSeparator, '\0'};
    if (sourceIndex == kSingleSource)
        return formattedText("%s\\ <%s%s>\n", display.c_str(), path.c_str(), separator);
    return formattedText("%c:\\%s\\ <%s%s>\n", sourceLetter(sourceIndex), display.c_str(), path.c_str(),
                  separator);
}

int folderLineLevel(std::string_view line) {
    const std::size_t lastOpen = line.rfind('<');
    if (lastOpen == std::string_view::npos) return 0;
    int level = 0;
    for (std::size_t k = 0; k < lastOpen; ++k)
        if (line[k] == '\\') ++level;
    return level;
}

std::optional<FolderLine> parseFolderLine(std::string_view line) {
    const std::size_t open = line.find(" <");
    const std::size_t close = line.find('>');
    if (open == std::string_view::npos || close == std::string_view::npos) return std::nullopt;
    FolderLine folder;
    folder.displayPath = line.substr(0, open);
    // The first ">" may stand before the " <", as in a folder name that holds one; the length
    // below would then wrap round, so such a line keeps its display path only. An empty "<>" still
    // counts as a full path.
    folder.hasFullPath = close >= open + 2;
    if (folder.hasFullPath) folder.fullPath = line.substr(open + 2, close - open - 2);
    folder.level = folderLineLevel(line);
    return folder;
}

std::optional<std::string_view> folderLineTitle(std::string_view line, int parentLevels) {
    std::size_t start = 0;
    for (int skip = parentLevels; skip > 0; --skip) {
        const std::size_t backslash = line.find('\\', start);
        if (backslash == std::string_view::npos) break;
        start = backslash + 1;
    }
    const std::size_t end = line.find(" <", start);
    if (end == std::string_view::npos) return std::nullopt;
    return line.substr(start, end - start);
}

std::string playlistIndexLine(std::string_view entry, std::string_view playlistName) {
    std::string line;
    line.reserve(entry.size() + playlistName.size() + 4);
    line.append(entry).append(" <").append(playlistName).append(">\n");
    return line;
}

std::string_view playlistNameOf(std::string_view playlistFileName) {
    constexpr std::string_view kUtf8Extension = ".m3u8";
    // Any other name loses this many characters without a look at what they are. A name no longer
    // than its extension gives an empty result.
    std::size_t extensionLength = kPlaylistExtensionLength;
    if (endsWithNoCase(playlistFileName, kUtf8Extension)) extensionLength = kUtf8Extension.size();
    return playlistFileName.substr(
        0, playlistFileName.size() > extensionLength ? playlistFileName.size() - extensionLength : 0);
}

std::optional<PlaylistIndexEntry> parsePlaylistIndexLine(std::string_view line) {
    line = trimmedLineEnds(line);
    // Searches from the end, since the entry may hold " <" itself. In "a <5> <Mix>" the cut is at
    // 5, the entry is "a <5>", and 11 - 5 - 3 leaves the three characters of "Mix".
    const std::size_t cut = line.rfind(" <");
    if (cut == std::string_view::npos || line.empty() || line.back() != '>') return std::nullopt;
    PlaylistIndexEntry entry;
    entry.entry = line.substr(0, cut);
    entry.playlistName = line.substr(cut + 2, line.size() - cut - 3);
    return entry;
}

bool writeLibraryFile(const std::string& path, const std::vector<std::string>& records) {
    std::FILE* file = platform::openFileForWriting(path, "wb");
    if (!file) return false;
    // A few hundred bytes a song: in the system's default pieces of a block
    // that would be a write call every dozen songs.
    constexpr std::size_t kWriteBuffer = 1 << 16;
    // The buffer has to be set before the first write to the stream; with a null pointer the C
    // library provides the memory itself.
    std::setvbuf(file, nullptr, _IOFBF, kWriteBuffer);
    for (const std::string& record : records)
        if (!record.empty()) platform::writeToFile(file, record);
    // A failed write marks the stream; the last bytes reach the system only as it closes.
    return platform::closeFile(file);
}

std::string_view withoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

// The songs hold views into the text, which must outlive them. Blocks without a leading separator,
// with too few lines or with a title line that can't be parsed are left out.
std::vector<LibrarySong> librarySongs(std::string_view text) {
    std::vector<LibrarySong> songs;
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        // Each line keeps its line feed, so the lines cover the text without gaps and a record can
        // be cut from it by the addresses of its first and last line.
        end = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    std::int32_t round = 0;
    std::int32_t last = -1;
    for (std::size_t line = 0; line < lines.size();) {
        std::size_t next = line + 1;
        while (next < lines.size() && withoutLineEnd(lines[next]) != kRecordSeparator) ++next;
        // Needs the separator and every field up to the path; without this the indexing below
        // could run into the next record or past the last line.
        if (withoutLineEnd(lines[line]) == kRecordSeparator && next - line > 1 + kFieldPath) {
            LibrarySong song;
            const std::size_t from = static_cast<std::size_t>(lines[line].data() - text.data());
            const std::size_t to = static_cast<std::size_t>(lines[next - 1].data() + lines[next - 1].size() - text.data());
            song.record = text.substr(from, to - from);
            song.titleLine = withoutLineEnd(lines[line + 1 + kFieldTitleLine]);
            song.path = withoutLineEnd(lines[line + 1 + kFieldPath]);
            if (const std::optional<TitleLineValues> values = parseTitleLine(song.titleLine)) {
                // Record numbers have 16 bits and start again after 65535, read here as unsigned:
                // -1 counts as 65535. A number not above the last one starts a new round, so 0
                // after 65535 becomes 65536 and walk numbers always rise.
                std::int32_t number = round + static_cast<std::uint16_t>(values->recordNumber);
                if (number <= last) {
                    round += 0x10000;
                    number += 0x10000;
                }
                song.walkNumber = last = number;
                songs.push_back(song);
            }
        }
        line = next;
    }
    return songs;
}

std::string renumberedRecord(const LibrarySong& song, std::int32_t recordNumber) {
    const TitleLineParts parts = splitTitleLine(song.titleLine);
    // Works only if the title line is a view into the record and has a payload, as in the songs
    // librarySongs returns. The offset is that of the "<" before the number.
    const std::size_t open = static_cast<std::size_t>(parts.payload.data() - song.record.data());
    // Starting at the bracket passes over any ">" in the title. In "Song <5> <900>" only the "5"
    // is replaced.
    const std::size_t close = song.record.find('>', open);
    return std::string(song.record.substr(0, open + 1)) + std::to_string(recordNumber) +
           std::string(song.record.substr(close));
}
