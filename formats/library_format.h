// The three library files that the scan leaves for the menu builder and the
// copier: the library file of nine-line track records, the folder list and the
// playlist index. Every writer and reader of these formats goes through here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ---- Limits that show in the files ---------------------------------------
// A capacity is the most characters a text keeps, never counting the
// terminator of the C buffer it once was; a kMax is the most of a count.

constexpr std::size_t kTitleCapacity = 100;   // the player's title field
constexpr std::size_t kArtistCapacity = 100;
constexpr std::size_t kAlbumCapacity = 100;
constexpr std::size_t kGenreCapacity = 50;
constexpr std::size_t kPathCapacity = 511;    // a path must fit a 512-byte path buffer
// The most songs a library holds: record numbers are 16-bit and name the
// content files "%08hx.trm", 0 to 32767.
constexpr std::int32_t kMaxRecords = 32768;

// ---- Track record ----------------------------------------------------------

constexpr std::string_view kRecordSeparator = "----------";

// The eight lines after the separator, addressed by field index.
constexpr int kFieldTitleLine = 0;
constexpr int kFieldPlaylist = 1;
constexpr int kFieldArtist = 2;
constexpr int kFieldAlbum = 3;
constexpr int kFieldGenre = 4;
constexpr int kFieldTrack = 5;
constexpr int kFieldLength = 6;
constexpr int kFieldPath = 7;
constexpr int kRecordFieldCount = 8;

struct TrackRecord {
    std::string title;
    std::string playlistName;   // empty in the library file
    std::string artist;
    std::string album;
    std::string genre;
    std::string path;
    std::int16_t recordNumber = 0;
    std::int16_t trackNumber = 0;
    std::int32_t fileSize = 0;
    std::int32_t lengthMs = 0;
    std::int32_t bitrate = 0;   // bits per second
};

// "%02ld:%02ld": minutes and seconds of a length in milliseconds.
std::string playingTime(std::int32_t lengthMs);

// Field 0: "%s <%hd> <%ld> <%02ld:%02ld> <%ld> <%s> <%s>" (title, record number,
// file size, playing time, bitrate, path, artist), without a line end.
std::string titleLine(const TrackRecord& record);

// The separator and fields 0 to 6, each ended by a line feed: what the tag
// reader writes in one piece once a file has been read.
std::string recordHead(const TrackRecord& record);

// Field 7 with its line feed; appended by the scan after a successful read.
std::string recordPathLine(std::string_view path);

// All nine lines.
std::string recordText(const TrackRecord& record);

// The library file, written once and whole by its one writer: the records
// in the walk's order, each its nine lines as recordHead and recordPathLine
// give them; an empty one is a place the walk kept for a song that never
// came (a conversion that failed) and takes no bytes. False, with the file
// holding anything, when a byte could not be written or the file not closed.
bool writeLibraryFile(const std::string& path, const std::vector<std::string>& records);

// The library file read back whole, as a fill that keeps only some of its
// songs does: each record in file order, which is the walk's; the views point
// into the file's text.
struct LibrarySong {
    std::string_view record;      // its lines, line ends and all
    std::string_view titleLine;   // without its line end
    std::string_view path;
    std::int32_t walkNumber = 0;  // the number the walk gave it, counted on past the 16 bits of a record number
};
// A record whose title line cannot be taken apart is passed over. Past 32767
// the walk's numbers come round again (a fill reads on to see every song):
// they only grow.
std::vector<LibrarySong> librarySongs(std::string_view text);
// The record with another record number in its title line.
std::string renumberedRecord(const LibrarySong& song, std::int32_t recordNumber);

// A line without its line end ("\n", and a "\r" before it).
std::string_view withoutLineEnd(std::string_view line);

// The song payload: the six values that follow a song's text, in the title
// line and, copied from it, in a FILE line of the menu tree:
// "<n> <size> <mm:ss> <bitrate> <path> <artist>". The copier and the page
// writer read it through parseSongPayload; only where the payload begins is
// the rule of each line (splitTitleLine here, parseFileLine in tree_file.h).
struct SongPayload {
    std::int16_t recordNumber = 0;
    std::string_view fileSize;
    std::string_view playingTime;
    std::string_view bitrate;
    std::string_view path;
    std::string_view artist;
};

// Takes a payload apart from its first "<" on; the views point into it. The
// values are separated by "> <". The record number is an optional sign and
// digits, kept to 16 bits as a "%hd" read keeps it. The path runs to the
// next "> <" after the bitrate, so it may hold ">" (a POSIX name can); the
// artist, which never holds ">", runs to its ">" or to the end. A payload
// cut off inside the path keeps its path up to a ">" or the end and no
// artist. No values without a record number or without the four "> <" that
// precede the path.
std::optional<SongPayload> parseSongPayload(std::string_view payload);

// A payload's file size in bytes: no value unless it is plain digits (at most
// 18, so that the sum of a library's sizes cannot overflow).
std::optional<std::uint64_t> songFileBytes(std::string_view fileSize);

// The parts of a title line. The title ends at the first " <" (a cleaned title
// never holds a blank before "<"); the payload is the rest after that blank.
struct TitleLineParts {
    std::string_view title;
    std::string_view payload;   // "<n> <size> <mm:ss> <bitrate> <path> <artist>"
    bool hasPayload = false;
};
TitleLineParts splitTitleLine(std::string_view line);

// The title and the payload's values of a title line. No result when the line
// lacks its " <" or its payload cannot be taken apart.
struct TitleLineValues : SongPayload {
    std::string_view title;
};
std::optional<TitleLineValues> parseTitleLine(std::string_view line);

// One record as read back: the separator line and the eight field lines, each
// with its line ends removed. Lines are read as readLinePiece reads them with
// the given capacity (a longer line arrives as several lines).
struct RecordLines {
    std::string separator;
    std::array<std::string, kRecordFieldCount> fields;
};
enum class RecordRead {
    End,        // nothing was left to read
    Complete,   // the separator and all eight fields
    Partial,    // the file ended inside the record; the missing fields are empty
};
RecordRead readRecord(std::FILE* file, RecordLines& record, std::size_t lineCapacity);

// ---- Folder list -----------------------------------------------------------

// Source index -1 is single-source mode; otherwise the source letter is
// 'A' + index.
constexpr std::int16_t kSingleSource = -1;

// The line of a source folder: " <%s%s>" or "%c:\ <%s%s>", the bracketed path
// ending in one separator.
std::string sourceFolderLine(std::int16_t sourceIndex, std::string_view sourcePath);

// The line of a sub-folder: "%s\ <%s%s>" or "%c:\%s\ <%s%s>". displayPath is the
// path below the source as the player shows it, levels joined by backslashes.
std::string subFolderLine(std::int16_t sourceIndex, std::string_view displayPath,
                          std::string_view subFolderPath);

// A line of the folder list as the folder menus read it. The bracket opens at
// the first " <"; the full path ends at the line's first ">", so a display
// path holding ">" leaves no full path to take. The level counts the
// backslashes before the line's last "<": those of the display path, and on
// POSIX those of a name in the full path that holds "\\" before a "<".
struct FolderLine {
    std::string_view displayPath;   // before the " <"
    std::string_view fullPath;      // between the "<" and the ">"
    bool hasFullPath = false;       // false when the ">" stands before the "<"
    int level = 0;
};
// No line (and so no folder whose songs are listed) when the line holds no
// " <" or no ">".
std::optional<FolderLine> parseFolderLine(std::string_view line);

// The level of any line, a folder line or not: the backslashes before its
// last "<", 0 without one.
int folderLineLevel(std::string_view line);

// The title of a folder's own menu: the line from just after its
// `parentLevels`-th backslash (from after the last one when it holds fewer)
// to the next " <". No title when no " <" follows.
std::optional<std::string_view> folderLineTitle(std::string_view line, int parentLevels);

// ---- Playlist index --------------------------------------------------------

// "%s <%s>": the entry as the playlist holds it and the playlist's file name.
std::string playlistIndexLine(std::string_view entry, std::string_view playlistName);

// The playlist's name as the menus show it and the records carry it: its
// file name without its extension, ".m3u8" in any case or else the last four
// characters (".m3u"); a file name no longer than that leaves an empty name.
constexpr std::size_t kPlaylistExtensionLength = 4;
std::string_view playlistNameOf(std::string_view playlistFileName);

struct PlaylistIndexEntry {
    std::string_view entry;
    std::string_view playlistName;   // with its extension
};
// The bracket is the last " <" of the line, so an entry may itself hold " <".
std::optional<PlaylistIndexEntry> parsePlaylistIndexLine(std::string_view line);
