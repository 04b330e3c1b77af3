#include <gtest/gtest.h>

#include <cstdio>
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

TEST(TrackRecordText, HeadLeavesPathLineToScan) {
    const TrackRecord record = nightDrive();
    EXPECT_EQ(recordHead(record) + recordPathLine(record.path), recordText(record));
    EXPECT_EQ(recordHead(record).back(), '\n');
    EXPECT_EQ(recordHead(record).find("\n270056\n") + 8, recordHead(record).size());
}

TEST(TitleLine, EmptyTitleStartsWithBlank) {
    TrackRecord record = nightDrive();
    record.title.clear();
    EXPECT_EQ(titleLine(record).substr(0, 6), " <7> <");
}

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

    const TitleLineParts parts = splitTitleLine("a->b <1> <2>");
    EXPECT_EQ(parts.title, "a->b");
    EXPECT_EQ(parts.payload, "<1> <2>");
    EXPECT_FALSE(splitTitleLine("no payload").hasPayload);
    EXPECT_FALSE(parseTitleLine("t <1> <2>").has_value());
}

// The copier (title lines) and the page writer (FILE lines) must find the same
// song in the same payload, whatever the path holds.
TEST(SongPayload, TitleLineAndFileLineReadTheSameValues) {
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
        const std::string fileText = std::string("\tFILE: Some <Text> ") + c.payload + "\n";
        const auto title = parseTitleLine(titleText);
        const auto file = parseFileLine(fileText);
        const auto payload = parseSongPayload(c.payload);
        ASSERT_TRUE(title && file && payload) << c.payload;
        EXPECT_EQ(title->title, "Some Title");
        EXPECT_EQ(file->displayText, "Some <Text>");
        EXPECT_EQ(payload->path, c.path);
        EXPECT_EQ(payload->artist, c.artist);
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

TEST(SongPayload, FileBytesArePlainDigits) {
    EXPECT_EQ(songFileBytes("4321000"), 4321000u);
    EXPECT_EQ(songFileBytes("0"), 0u);
    EXPECT_EQ(songFileBytes("999999999999999999"), 999999999999999999u);
    for (const char* notBytes : {"", "12x", "-5", "+5", " 5", "1000000000000000000"})
        EXPECT_FALSE(songFileBytes(notBytes)) << notBytes;
}

std::string native(const char* backslashPath) { return platform::nativePath(backslashPath); }

TEST(FolderListLine, FourForms) {
    EXPECT_EQ(sourceFolderLine(kSingleSource, native("C:\\Music")), " <" + native("C:\\Music\\") + ">\n");
    EXPECT_EQ(subFolderLine(kSingleSource, "Rock\\Live", native("C:\\Music\\Rock\\Live")),
              "Rock\\Live\\ <" + native("C:\\Music\\Rock\\Live\\") + ">\n");
    EXPECT_EQ(sourceFolderLine(2, native("E:\\Songs")), "C:\\ <" + native("E:\\Songs\\") + ">\n");
    EXPECT_EQ(subFolderLine(2, "Live", native("E:\\Songs\\Live")),
              "C:\\Live\\ <" + native("E:\\Songs\\Live\\") + ">\n");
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

TEST(FolderListLine, TitleIsTheDisplayPathBelowTheParentLevels) {
    EXPECT_EQ(folderLineTitle("Pop\\Gold\\ <C:\\M\\Pop\\Gold\\>", 0), "Pop\\Gold\\");
    EXPECT_EQ(folderLineTitle("Pop\\Gold\\ <C:\\M\\Pop\\Gold\\>", 1), "Gold\\");
    EXPECT_EQ(folderLineTitle("a\\b <x>", 3), "b");   // fewer backslashes: after the last one
    EXPECT_EQ(folderLineTitle("x <y\\ </m/x <y/>", 0), "x");
    EXPECT_EQ(folderLineTitle("Pop\\Gold>", 0), std::nullopt);
}

TEST(PlaylistIndexLine, EntryAndBracketedName) {
    EXPECT_EQ(playlistIndexLine("..\\Music\\Song.MP3", "Road Trip.m3u"), "..\\Music\\Song.MP3 <Road Trip.m3u>\n");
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
    writeFile(path, recordText(nightDrive()) + recordText(second) + "----------\r\nhalf <1>\r\n");
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    ASSERT_TRUE(file);
    RecordLines lines;
    ASSERT_EQ(readRecord(file.get(), 999, lines), RecordRead::Complete);
    EXPECT_EQ(lines.separator, "----------");
    EXPECT_EQ(lines.fields[kFieldTitleLine], titleLine(nightDrive()));
    EXPECT_EQ(lines.fields[kFieldPlaylist], "");
    EXPECT_EQ(lines.fields[kFieldPath], "C:\\Music\\Rock\\03_Night_Drive.mp3");
    ASSERT_EQ(readRecord(file.get(), 999, lines), RecordRead::Complete);
    EXPECT_EQ(lines.fields[kFieldPlaylist], "Road Trip");
    EXPECT_EQ(lines.fields[kFieldTrack], "3");
    EXPECT_EQ(lines.fields[kFieldLength], "270056");
    ASSERT_EQ(readRecord(file.get(), 999, lines), RecordRead::Partial);
    EXPECT_EQ(lines.fields[kFieldTitleLine], "half <1>");
    EXPECT_EQ(lines.fields[kFieldArtist], "");
    EXPECT_EQ(readRecord(file.get(), 999, lines), RecordRead::End);
}

TEST(RecordReader, LongLineArrivesInPieces) {
    Workspace workspace;
    const std::string path = workspace.path("records.txt");
    writeFile(path, "----------\n" + std::string(15, 'x') + "\n1\n2\n3\n4\n5\n6\n7\n");
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    RecordLines lines;
    ASSERT_EQ(readRecord(file.get(), 12, lines), RecordRead::Complete);   // 11 characters to a piece
    EXPECT_EQ(lines.fields[0], "xxxxxxxxxxx");
    EXPECT_EQ(lines.fields[1], "xxxx");
    EXPECT_EQ(lines.fields[7], "6");
}

}  // namespace
