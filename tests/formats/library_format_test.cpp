/*
 * Fixes the bytes of the library's text formats and how their readers take them apart: song
 * records, title and FILE lines, folder list lines and playlist index lines. Most tests start from
 * nightDrive(), change one field and compare the text written or the values read back. The record
 * writers are also run against printf formulas kept here, on thousands of records made by
 * RecordDice from a fixed seed. The last tests write a file and read it record by record, down to
 * an unfinished record and a line longer than the limit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/file_handle.h"
#include "base/text_lines.h"
#include "platform/platform.h"
#include "formats/library_format.h"
#include "formats/tree_file.h"
#include "support/workspace.h"

namespace {

// The expected texts below rest on these values. A length of 270056 ms is 270 whole seconds, shown
// as 04:30, while the record's own length line keeps the milliseconds. The playlist name stays
// empty, which gives the blank third line of the record.
TrackRecord nightDrive() {
    TrackRecord record;
    record.title = "Night-Drive";
    record.recordNumber = 7;
    record.fileSize = 4321000;
    record.lengthMs = 270056;
    record.bitrate = 128000;
    record.path = "C:\\Music\\Rock\\03_Night_Drive.mp3";
    record.artist = "Unknown";
    record.album = "Unknown";
    record.genre = "Other";
    record.trackNumber = 3;
    return record;
}

TEST(TrackRecordText, WorkedExampleIsNineLines) {
    EXPECT_EQ(recordText(nightDrive()),
              "----------\n"
              "Night-Drive <7> <4321000> <04:30> <128000> <C:\\Music\\Rock\\03_Night_Drive.mp3> <Unknown>\n"
              "\n"
              "Unknown\n"
              "Unknown\n"
              "Other\n"
              "3\n"
              "270056\n"
              "C:\\Music\\Rock\\03_Night_Drive.mp3\n");
}

// Read back whole, the records keep their bytes and the walk's numbers,
// which count on past the 16 bits of a record number; renumbered, only the
// number in the title line changes.
TEST(LibrarySongs, ReadBackInTheWalksOrderAndRenumbered) {
    TrackRecord record = nightDrive();
    std::string library;
    // The stored number wraps after 32767, so the reader has to rebuild the count from the order
    // of the records. -32768 follows 32767 and stands for 32768; the 5 after it is lower again in
    // 16 bits, so it belongs to the next round: 65536 + 5.
    for (const std::int16_t number : {std::int16_t{32767}, std::int16_t{-32768}, std::int16_t{5}}) {
        record.recordNumber = number;
        library += recordText(record);
    }
    // A separator followed by a line without bracketed values makes no song, and its text must not
    // be added to the record before it.
    const std::string text = library + "----------\nno title line\n";
    const std::vector<LibrarySong> songs = librarySongs(text);
    ASSERT_EQ(songs.size(), 3u);
    std::string again;
    for (const LibrarySong& song : songs) again += song.record;
    EXPECT_EQ(again, library);
    EXPECT_EQ(songs[0].walkNumber, 32767);
    EXPECT_EQ(songs[1].walkNumber, 32768);
    EXPECT_EQ(songs[2].walkNumber, 65536 + 5);
    EXPECT_EQ(songs[1].path, record.path);
    // The middle song is stored as -32768, so the new number is also shorter than the old one and
    // the rest of the line has to move.
    record.recordNumber = 12;
    EXPECT_EQ(renumberedRecord(songs[1], 12), recordText(record));
}

TEST(TrackRecordText, HeadLeavesPathLineToScan) {
    const TrackRecord record = nightDrive();
    EXPECT_EQ(recordHead(record) + recordPathLine(record.path), recordText(record));
    EXPECT_EQ(recordHead(record).back(), '\n');
    // The 8 is the length of the searched text: two line ends and six digits. The head therefore
    // ends right after the length line, and adding the path line completes the record.
    EXPECT_EQ(recordHead(record).find("\n270056\n") + 8, recordHead(record).size());
}

TEST(TitleLine, EmptyTitleStartsWithBlank) {
    TrackRecord record = nightDrive();
    record.title.clear();
    // The blank before the first "<" is written even without a title, because the readers part
    // title and payload at " <".
    EXPECT_EQ(titleLine(record).substr(0, 6), " <7> <");
}

// Parts of a second are dropped, not rounded: 59999 ms stays at 00:59. Minutes are not carried
// into hours, so 6000000 ms gives three digits, 100:00.
TEST(TitleLine, PlayingTimeHasTwoDigitsEach) {
    EXPECT_EQ(playingTime(0), "00:00");
    EXPECT_EQ(playingTime(59999), "00:59");
    EXPECT_EQ(playingTime(185000), "03:05");
    EXPECT_EQ(playingTime(6000000), "100:00");
}

TEST(TitleLine, ValuesAreFoundAgain) {
    const std::string line = titleLine(nightDrive());
    const auto values = parseTitleLine(line);
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(values->title, "Night-Drive");
    EXPECT_EQ(values->recordNumber, 7);
    EXPECT_EQ(values->fileSize, "4321000");
    EXPECT_EQ(values->playingTime, "04:30");
    EXPECT_EQ(values->bitrate, "128000");
    EXPECT_EQ(values->path, "C:\\Music\\Rock\\03_Night_Drive.mp3");
    EXPECT_EQ(values->artist, "Unknown");

    // The ">" inside the title must not be taken for a bracket; the cut is at the first " <".
    const TitleLineParts parts = splitTitleLine("a->b <1> <2>");
    EXPECT_EQ(parts.title, "a->b");
    EXPECT_EQ(parts.payload, "<1> <2>");
    EXPECT_FALSE(splitTitleLine("no payload").hasPayload);
    // Splitting needs only a payload, but parsing needs its values too, and two brackets are too
    // few.
    EXPECT_FALSE(parseTitleLine("t <1> <2>").has_value());
}

// ---- The record writers against the printf forms they replace ------------

// The formulas the writers used when printf made them, kept as the reference
// for their bytes: "%s" ends at a zero byte, the numbers in their printf forms.
std::string printfText(const char* pattern, ...) {
    // The arguments are walked twice, first to measure and then to write. A va_list can't be used
    // again after vsnprintf has gone through it, so the measuring pass gets its own copy.
    va_list arguments;
    va_start(arguments, pattern);
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, pattern, measuring);
    va_end(measuring);
    std::string text;
    if (length > 0) {
        // vsnprintf also writes a closing zero, which needs one byte more than the measured
        // length; the second resize takes it off again.
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(&text[0], text.size(), pattern, arguments);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(arguments);
    return text;
}

std::string printfPlayingTime(std::int32_t lengthMs) {
    // Widened to long to match "%ld". Division rounds toward zero, so negative lengths put a sign
    // on both parts: -61000 ms gives minute -1 and second -1, printed as "-1:-1", while -999 ms
    // gives "00:00".
    const long length = lengthMs;
    return printfText("%02ld:%02ld", length / 60000, (length / 1000) % 60);
}

// Title, path and artist go through "%s", so each ends at its first zero byte here, and the text
// after that byte is missing from the title line.
std::string printfTitleLine(const TrackRecord& record) {
    const long length = record.lengthMs;
    const std::string path(record.path);
    return printfText("%s <%hd> <%ld> <%02ld:%02ld> <%ld> <%s> <%s>", record.title.c_str(),
                      record.recordNumber, static_cast<long>(record.fileSize), length / 60000,
                      (length / 1000) % 60, static_cast<long>(record.bitrate), path.c_str(),
                      record.artist.c_str());
}

// Unlike the title line, the lines below it are appended as whole strings, zero bytes included. An
// artist with a zero byte is thus cut in the title line and complete on its own line, and the
// writers have to keep that difference.
std::string printfRecordHead(const TrackRecord& record) {
    std::string text;
    text.reserve(1024);
    text.append(kRecordSeparator).push_back('\n');
    text.append(printfTitleLine(record)).push_back('\n');
    text.append(record.playlistName).push_back('\n');
    text.append(record.artist).push_back('\n');
    text.append(record.album).push_back('\n');
    text.append(record.genre).push_back('\n');
    text.append(printfText("%hd\n", record.trackNumber));
    text.append(printfText("%ld\n", static_cast<long>(record.lengthMs)));
    return text;
}

// The path is written whole here as well, although the title line cuts it at a zero byte.
std::string printfRecordPathLine(std::string_view path) {
    std::string line(path);
    line.push_back('\n');
    return line;
}

// A seeded xorshift, so that a failing case comes back on every platform.
class RecordDice {
public:
    // Shifts and xors turn a state other than zero into another one that is not zero, so the
    // sequence doesn't get stuck as long as the seed isn't zero.
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // The bound must not be zero, since it is the divisor. The slight unevenness of the remainder
    // doesn't matter for picking test values.
    std::size_t below(std::size_t bound) { return next() % bound; }
    template <typename T, std::size_t N>
    T pick(const T (&values)[N]) { return values[below(N)]; }

    // A field of the given length from bytes that trip printf-minded code:
    // zero bytes, "%", brackets, separators, 8-bit and control bytes.
    std::string text(std::size_t length) {
        // '\x80' and above are negative where char is signed, which shows up code that compares or
        // widens bytes carelessly. '\xC3' and '\xA9' can also meet in an order that forms a valid
        // UTF-8 letter.
        static const char kBytes[] = {'a', 'Z', '0', '9', ' ', '<', '>', '%', 's', 'n', '\\', '/', '-', '\0',
                                      '\t', '\r', '\x01', '\x7f', '\x80', '\xC3', '\xA9', '\xFF'};
        std::string bytes(length, ' ');
        for (char& c : bytes) c = pick(kBytes);
        return bytes;
    }

private:
    std::uint32_t state_ = 2463534242u;
};

// Each side of a change in the number of digits, with and without a sign, and the ends of the
// 16-bit range.
constexpr std::int16_t kShortEdges[] = {0, 1, -1, 9, 10, -9, -10, 99, 100, 999, 1000, 9999, 10000,
                                        32767, -32768, -32767};
// The lowest value is written as a difference because 2147483648 alone doesn't fit a 32-bit int,
// and the minus sign would be applied only afterwards.
constexpr std::int32_t kLongEdges[] = {0, 1, -1, 9, 10, -10, 128000, 999999999, 1000000000,
                                       -999999999, -1000000000, 2147483647, -2147483647 - 1};
// Each side of every minute and second boundary, and of each added minute digit.
constexpr std::int32_t kLengthEdges[] = {0, 1, 999, 1000, 9999, 10000, 59999, 60000, 60999, 61000,
                                         599999, 600000, 5999999, 6000000, 59999999, 60000000,
                                         -1, -999, -1000, -9999, -10000, -59999, -60000, -61000,
                                         -600000, -6000000, 2147483647, -2147483647 - 1};

// The order of the draws is part of the test data: one draw added, removed or moved changes each
// record after it, and a failing record number then means another record.
TrackRecord awkwardRecord(RecordDice& dice) {
    // Each side of each capacity, and empty.
    static const std::size_t kLengths[] = {0, 1, 2, kGenreCapacity - 1, kGenreCapacity, kGenreCapacity + 1,
                                           kTitleCapacity - 1, kTitleCapacity, kTitleCapacity + 1,
                                           kPathCapacity - 1, kPathCapacity, kPathCapacity + 1, 998, 999, 1200};
    TrackRecord record;
    record.title = dice.text(dice.pick(kLengths));
    // An empty playlist name is the plain case of a song without a playlist, so it gets a third of
    // the draws on top of the length 0 in the table.
    record.playlistName = dice.below(3) == 0 ? std::string() : dice.text(dice.pick(kLengths));
    record.artist = dice.text(dice.pick(kLengths));
    record.album = dice.text(dice.pick(kLengths));
    record.genre = dice.text(dice.pick(kLengths));
    record.path = dice.text(dice.pick(kLengths));
    // One toss decides for all five numbers, so edge values meet in the same record instead of
    // being scattered among random ones.
    const bool edges = dice.below(2) == 0;
    auto anyLong = [&] { return static_cast<std::int32_t>(dice.next()); };
    record.recordNumber = edges ? dice.pick(kShortEdges) : static_cast<std::int16_t>(dice.next());
    record.trackNumber = edges ? dice.pick(kShortEdges) : static_cast<std::int16_t>(dice.next());
    record.fileSize = edges ? dice.pick(kLongEdges) : anyLong();
    record.lengthMs = edges ? dice.pick(kLengthEdges) : anyLong();
    record.bitrate = edges ? dice.pick(kLongEdges) : anyLong();
    return record;
}

TEST(TrackRecordText, WritersKeepThePrintfBytes) {
    RecordDice dice;
    std::vector<TrackRecord> records;
    for (int k = 0; k < 3000; ++k) records.push_back(awkwardRecord(dice));
    // Fields cut by a zero byte at their first, a middle and their last byte.
    for (std::string TrackRecord::*field : {&TrackRecord::title, &TrackRecord::path, &TrackRecord::artist,
                                            &TrackRecord::album, &TrackRecord::genre, &TrackRecord::playlistName}) {
        const std::size_t size = (nightDrive().*field).size();
        // The position 3 is a middle byte for the filled fields. The playlist name is empty, so
        // min() puts the zero byte at its start each time.
        for (const std::size_t at : {std::size_t{0}, std::size_t{3}, size}) {
            TrackRecord record = nightDrive();
            std::string& text = record.*field;
            text.insert(std::min(at, text.size()), 1, '\0');
            // Text after the zero byte shows whether a writer stops there or goes on. The genre
            // "Other" cut at 3 becomes "Oth", a zero byte, "er" and this tail.
            text += "\xFFtail";
            records.push_back(record);
        }
    }

    int failures = 0;
    // Stops after five failures, because one wrong formula would otherwise print thousands of
    // records.
    for (std::size_t k = 0; k < records.size() && failures < 5; ++k) {
        const TrackRecord& record = records[k];
        const std::string expected = printfRecordHead(record);
        if (titleLine(record) != printfTitleLine(record) || recordHead(record) != expected ||
            recordPathLine(record.path) != printfRecordPathLine(record.path) ||
            recordText(record) != expected + printfRecordPathLine(record.path)) {
            ++failures;
            // PrintToString shows zero and control bytes as escapes, which would be lost or
            // unreadable in plain output.
            ADD_FAILURE() << "record " << k << ": " << ::testing::PrintToString(recordHead(record))
                          << "\n  printf: " << ::testing::PrintToString(expected);
        }
    }
    for (const std::int32_t lengthMs : kLengthEdges)
        EXPECT_EQ(playingTime(lengthMs), printfPlayingTime(lengthMs)) << lengthMs;
    // Random lengths cover the whole 32-bit range, negative ones included, beyond the chosen
    // edges.
    for (int k = 0; k < 1000; ++k) {
        const auto lengthMs = static_cast<std::int32_t>(dice.next());
        EXPECT_EQ(playingTime(lengthMs), printfPlayingTime(lengthMs)) << lengthMs;
    }
}

// The copier (title lines) and the page writer (FILE lines) must find the same
// song in the same payload, whatever the path holds.
TEST(SongPayload, TitleLineAndFileLineReadTheSameValues) {
    // The artist runs to the last ">", so "<a>b>" gives "a>b", and without a closing bracket it
    // runs to the end of the line. The number 32768 is past the 16-bit range: the line must still
    // be read, and the three readers must agree on the number, but no value is set for it here.
    const struct {
        const char* payload;
        const char* path;
        const char* artist;
    } cases[] = {
        {"<7> <4321000> <04:30> <128000> <C:\\Music\\a.mp3> <Unknown>", "C:\\Music\\a.mp3", "Unknown"},
        // A POSIX name may hold ">": the path runs to the "> <" before the artist.
        {"<3> <10> <00:01> <64000> </m/a>b.mp3> <Art>", "/m/a>b.mp3", "Art"},
        {"<3> <10> <00:01> <64000> </m/>> <Art>", "/m/>", "Art"},
        {"<-1> <2> <3> <4> <p> <a>b>", "p", "a>b"},
        {"<32768> <2> <3> <4> <p> <open artist", "p", "open artist"},
    };
    for (const auto& c : cases) {
        const std::string titleText = std::string("Some Title ") + c.payload;
        // The shown text has brackets of its own, so the FILE line can't be parted at its first "
        // <" as a title line is; the payload has to be found behind "<Text>".
        const std::string fileText = std::string("\tFILE: Some <Text> ") + c.payload + "\n";
        const auto title = parseTitleLine(titleText);
        const auto file = parseFileLine(fileText);
        const auto payload = parseSongPayload(c.payload);
        // The checks below dereference all three results, so the test has to end here if one of
        // them is empty.
        ASSERT_TRUE(title && file && payload) << c.payload;
        EXPECT_EQ(title->title, "Some Title");
        EXPECT_EQ(file->displayText, "Some <Text>");
        EXPECT_EQ(payload->path, c.path);
        EXPECT_EQ(payload->artist, c.artist);
        // Numbers and texts are gathered into one list of strings, so that a difference in any of
        // the six values shows in a single comparison.
        const auto values = [](const SongPayload& song) {
            return std::vector<std::string>{std::to_string(song.recordNumber), std::string(song.fileSize),
                                            std::string(song.playingTime), std::string(song.bitrate),
                                            std::string(song.path), std::string(song.artist)};
        };
        EXPECT_EQ(values(*title), values(*payload)) << c.payload;
        EXPECT_EQ(values(*file), values(*payload)) << c.payload;
    }
    // Without a record number there is no song to copy or to show.
    EXPECT_FALSE(parseSongPayload("<x> <1> <2> <3> <p> <a>"));
    EXPECT_FALSE(parseTitleLine("t <x> <1> <2> <3> <p> <a>"));
}

// Up to 18 digits are taken and 19 are refused, which keeps the value well inside 64 bits without
// an overflow check. "0" is a size of its own and differs from no result. Signs and blanks are
// refused, though the usual C conversions would accept them.
TEST(SongPayload, FileBytesArePlainDigits) {
    EXPECT_EQ(songFileBytes("4321000"), 4321000u);
    EXPECT_EQ(songFileBytes("0"), 0u);
    EXPECT_EQ(songFileBytes("999999999999999999"), 999999999999999999u);
    for (const char* notBytes : {"", "12x", "-5", "+5", " 5", "1000000000000000000"})
        EXPECT_FALSE(songFileBytes(notBytes)) << notBytes;
}

// Lets one expected text serve each platform: the path in the brackets follows the platform's
// separator, while the display path before them keeps its backslashes.
std::string native(const char* backslashPath) { return platform::nativePath(backslashPath); }

TEST(FolderListLine, FourForms) {
    EXPECT_EQ(sourceFolderLine(kSingleSource, native("C:\\Music")), " <" + native("C:\\Music\\") + ">\n");
    EXPECT_EQ(subFolderLine(kSingleSource, "Rock\\Live", native("C:\\Music\\Rock\\Live")),
              "Rock\\Live\\ <" + native("C:\\Music\\Rock\\Live\\") + ">\n");
    EXPECT_EQ(sourceFolderLine(2, native("E:\\Songs")), "C:\\ <" + native("E:\\Songs\\") + ">\n");
    EXPECT_EQ(subFolderLine(2, "Live", native("E:\\Songs\\Live")),
              "C:\\Live\\ <" + native("E:\\Songs\\Live\\") + ">\n");
    // Where the native separator is the backslash, the lines are also compared with plain
    // literals, so these checks don't depend on nativePath().
    if (platform::kPathSeparator == '\\') {
        EXPECT_EQ(sourceFolderLine(kSingleSource, "C:\\Music"), " <C:\\Music\\>\n");
        EXPECT_EQ(subFolderLine(kSingleSource, "Rock\\Live", "C:\\Music\\Rock\\Live"),
                  "Rock\\Live\\ <C:\\Music\\Rock\\Live\\>\n");
        EXPECT_EQ(sourceFolderLine(2, "E:\\Songs"), "C:\\ <E:\\Songs\\>\n");
        EXPECT_EQ(subFolderLine(2, "Live", "E:\\Songs\\Live"), "C:\\Live\\ <E:\\Songs\\Live\\>\n");
    }
}

TEST(FolderListLine, SourceEndingInSeparatorGetsNoSecond) {
    EXPECT_EQ(sourceFolderLine(kSingleSource, native("D:\\")), " <" + native("D:\\") + ">\n");
    if (platform::kPathSeparator == '\\') {
        EXPECT_EQ(sourceFolderLine(kSingleSource, "D:\\"), " <D:\\>\n");
    }
}

// Backslashes inside the brackets don't count: " <C:\Music\>" is level 0, while "A:\Pop\Rock\" has
// three before its bracket and is level 3.
TEST(FolderListLine, LevelIsBackslashesBeforeBracket) {
    const auto single = parseFolderLine(" <C:\\Music\\>");
    ASSERT_TRUE(single);
    EXPECT_EQ(single->level, 0);
    EXPECT_EQ(single->fullPath, "C:\\Music\\");
    const auto deep = parseFolderLine("A:\\Pop\\Rock\\ <D:\\x\\Pop\\Rock\\>");
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->level, 3);
    EXPECT_EQ(deep->displayPath, "A:\\Pop\\Rock\\");
    EXPECT_EQ(deep->fullPath, "D:\\x\\Pop\\Rock\\");
}

// The folder menus read every line of the sorted list this way, odd ones too.
TEST(FolderListLine, OddLinesAreReadByTheirFirstBracketAndLastOpening) {
    struct Case {
        const char* line;
        bool isFolder;
        const char* displayPath;
        const char* fullPath;
        bool hasFullPath;
        int level;
    };
    const Case cases[] = {
        {"Pop\\Gold\\ <C:\\M\\Pop\\Gold\\>", true, "Pop\\Gold\\", "C:\\M\\Pop\\Gold\\", true, 2},
        // A display path holding ">": no full path to take.
        {"a>b\\ </m/a>b/>", true, "a>b\\", "", false, 1},
        {"a\\ <>", true, "a\\", "", true, 1},
        // A name holding " <": the bracket opens inside the display path, the
        // level counts up to the last "<".
        {"x <y\\ </m/x <y/>", true, "x", "y\\ </m/x <y/", true, 1},
        {"Pop\\ <C:\\M\\Pop\\", false, "", "", false, 1},   // no ">"
        {"a\\b\\<c>", false, "", "", false, 2},             // no " <"
        {"Pop\\Gold>", false, "", "", false, 0},
    };
    for (const Case& c : cases) {
        // The level is counted even for lines that are no folder, so it is checked before the
        // parse result is looked at.
        EXPECT_EQ(folderLineLevel(c.line), c.level) << c.line;
        const auto folder = parseFolderLine(c.line);
        ASSERT_EQ(folder.has_value(), c.isFolder) << c.line;
        if (!folder) continue;
        EXPECT_EQ(folder->displayPath, c.displayPath) << c.line;
        EXPECT_EQ(folder->fullPath, c.fullPath) << c.line;
        EXPECT_EQ(folder->hasFullPath, c.hasFullPath) << c.line;
        EXPECT_EQ(folder->level, c.level) << c.line;
    }
}

// The number is how many leading levels to drop: with 1, "Pop\Gold\" loses "Pop\" and leaves
// "Gold\". A line without " <" has no title at all, which is not the same as an empty one.
TEST(FolderListLine, TitleIsTheDisplayPathBelowTheParentLevels) {
    EXPECT_EQ(folderLineTitle("Pop\\Gold\\ <C:\\M\\Pop\\Gold\\>", 0), "Pop\\Gold\\");
    EXPECT_EQ(folderLineTitle("Pop\\Gold\\ <C:\\M\\Pop\\Gold\\>", 1), "Gold\\");
    EXPECT_EQ(folderLineTitle("a\\b <x>", 3), "b");   // fewer backslashes: after the last one
    EXPECT_EQ(folderLineTitle("x <y\\ </m/x <y/>", 0), "x");
    EXPECT_EQ(folderLineTitle("Pop\\Gold>", 0), std::nullopt);
}

TEST(PlaylistIndexLine, EntryAndBracketedName) {
    EXPECT_EQ(playlistIndexLine("..\\Music\\Song.MP3", "Road Trip.m3u"), "..\\Music\\Song.MP3 <Road Trip.m3u>\n");
    // An entry may itself hold " <", so the cut is at the last one: "a <b.mp3" stays whole and
    // "List.m3u" is the name.
    const auto entry = parsePlaylistIndexLine("a <b.mp3 <List.m3u>\n");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->entry, "a <b.mp3");
    EXPECT_EQ(entry->playlistName, "List.m3u");
    EXPECT_FALSE(parsePlaylistIndexLine("no bracket"));
}

TEST(RecordReader, ReadsRecordsThenPartialThenEnd) {
    Workspace workspace;
    const std::string path = workspace.path("records.txt");
    TrackRecord second = nightDrive();
    second.recordNumber = 9;
    second.playlistName = "Road Trip";
    // The third record has only two of its nine lines, and they end in "\r\n"; both characters
    // must be gone from the values.
    writeFile(path, recordText(nightDrive()) + recordText(second) + "----------\r\nhalf <1>\r\n");
    // Binary mode keeps the C library from translating line ends, so the reader sees the same
    // bytes on each platform.
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    ASSERT_TRUE(file);
    RecordLines lines;
    ASSERT_EQ(readRecord(file.get(), lines, 998), RecordRead::Complete);
    EXPECT_EQ(lines.separator, "----------");
    EXPECT_EQ(lines.fields[kFieldTitleLine], titleLine(nightDrive()));
    EXPECT_EQ(lines.fields[kFieldPlaylist], "");
    EXPECT_EQ(lines.fields[kFieldPath], "C:\\Music\\Rock\\03_Night_Drive.mp3");
    ASSERT_EQ(readRecord(file.get(), lines, 998), RecordRead::Complete);
    EXPECT_EQ(lines.fields[kFieldPlaylist], "Road Trip");
    EXPECT_EQ(lines.fields[kFieldTrack], "3");
    EXPECT_EQ(lines.fields[kFieldLength], "270056");
    ASSERT_EQ(readRecord(file.get(), lines, 998), RecordRead::Partial);
    EXPECT_EQ(lines.fields[kFieldTitleLine], "half <1>");
    // The same RecordLines is used for each read. The artist of the record before was "Unknown",
    // so an empty field here shows that lines not reached are cleared and don't keep old text.
    EXPECT_EQ(lines.fields[kFieldArtist], "");
    EXPECT_EQ(readRecord(file.get(), lines, 998), RecordRead::End);
}

TEST(RecordReader, LongLineArrivesInPieces) {
    Workspace workspace;
    const std::string path = workspace.path("records.txt");
    writeFile(path, "----------\n" + std::string(15, 'x') + "\n1\n2\n3\n4\n5\n6\n7\n");
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    RecordLines lines;
    // Each piece takes a field of its own: 15 characters give one of 11 and one of 4, which pushes
    // the rest down by one. The eight fields are then full at "6", and the "7" is left unread in
    // the file.
    ASSERT_EQ(readRecord(file.get(), lines, 11), RecordRead::Complete);   // 11 characters to a piece
    EXPECT_EQ(lines.fields[0], "xxxxxxxxxxx");
    EXPECT_EQ(lines.fields[1], "xxxx");
    EXPECT_EQ(lines.fields[7], "6");
}

}  // namespace
