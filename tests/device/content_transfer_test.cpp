#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "formats/drive_layout.h"
#include "device/content_transfer.h"
#include "menu/list_extraction.h"
#include "platform/platform.h"
#include "support/progress_capture.h"
#include "support/small_drive.h"
#include "support/workspace.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace {

namespace fs = std::filesystem;

// A directory listing comes in no particular order, so the names are sorted before a test compares
// them with a fixed list. Sub-folders are listed by name but not entered, and a missing folder
// throws instead of giving an empty list.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class ContentTransfer : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(pageFolder);
        fs::create_directories(contentFolder);
        fs::create_directories("music");
        fs::create_directories(joinDestPath("drive", "Music"));
    }

    // One nine-line track record of the library file.
    void addRecord(const std::string& title, int recordNumber, const std::string& path) {
        const std::string size = std::to_string(readFile(path).size());
        library += "----------\n" + title + " <" + std::to_string(recordNumber) + "> <" + size +
                   "> <00:01> <128000> <" + path + "> <Artist>\n\nArtist\nAlbum\nOther\n0\n1000\n" + path + "\n";
    }
    // A song outside the player's drive, under an absolute path.
    std::string songElsewhere(const std::string& name, const std::string& bytes) {
        const std::string path = workspace.path("music\\" + name);
        writeFile(path, bytes);
        return path;
    }
    void copy() {
        writeFile("library.txt", library);
        EXPECT_EQ(copyMusic(contentFolder, extractList("library.txt", kFieldTitleLine, "", false), counts,
                        kNoConvertedMp3s),
              kStepSuccess);
    }
    std::string content(int recordNumber) const {
        return readFile(joinDestPath(contentFolder, contentFileName(static_cast<std::int16_t>(recordNumber))));
    }

    Workspace workspace;
    // Relative, so that the songs under the workspace lie off the player's
    // drive on both systems; songs under "drive" lie on it.
    std::string pageFolder = joinDestPath("drive", "usr\\db");
    std::string contentFolder = joinDestPath("drive", "usr\\content");
    std::string library;
    RunCounts counts;  // what the copies could not do
    ProgressCapture capture;
    // Bound to the lines held by capture, so capture has to be declared before it: members are
    // initialized in the order of declaration.
    std::vector<std::string>& logLines = capture.lines();
};

TEST(ContentName, RecordNumbersAsEightHexDigits) {
    // The number is shown as 16 unsigned bits padded to eight digits: 42 is 0x2a and gives
    // "0000002a", while -1 gives "0000ffff" and not "ffffffff".
    const std::pair<std::int16_t, const char*> cases[] = {
        {0, "00000000.trm"}, {42, "0000002a.trm"}, {0x7abc, "00007abc.trm"}, {32767, "00007fff.trm"}, {-1, "0000ffff.trm"}};
    for (const auto& [number, name] : cases) EXPECT_EQ(contentFileName(number), name) << number;
}

// ---- Clearing the folders ---------------------------------------------------------

TEST_F(ContentTransfer, DeleteMenuPagesKeepsSubFolders) {
    writeFile(joinDestPath(pageFolder, "0.000"), "page");
    writeFile(joinDestPath(pageFolder, "menu0001.000"), "page");
    writeFile(joinDestPath(pageFolder, "notes"), "any file");
    fs::create_directories(joinDestPath(pageFolder, "keep\\deeper"));
    writeFile(joinDestPath(pageFolder, "keep\\0.000"), "kept");

    EXPECT_EQ(deleteMenuPages(pageFolder, counts), kStepSuccess);
    EXPECT_EQ(namesIn(pageFolder), std::vector<std::string>{"keep"});
    EXPECT_EQ(namesIn(joinDestPath(pageFolder, "keep")), (std::vector<std::string>{"0.000", "deeper"}));
}

TEST_F(ContentTransfer, DeleteContentRemovesOnlyContentFiles) {
    writeFile(joinDestPath(contentFolder, "00000000.trm"), "a");
    writeFile(joinDestPath(contentFolder, "0000002A.TRM"), "b");
    writeFile(joinDestPath(contentFolder, "notes.txt"), "c");
    writeFile(joinDestPath(contentFolder, "x.trm.bak"), "d");
    fs::create_directories(joinDestPath(contentFolder, "old.trm"));

    EXPECT_EQ(deleteContent(contentFolder, counts), kStepSuccess);
    EXPECT_EQ(namesIn(contentFolder), (std::vector<std::string>{"notes.txt", "old.trm", "x.trm.bak"}));
}

TEST_F(ContentTransfer, MissingFoldersAreNoFailure) {
    EXPECT_EQ(deleteMenuPages(joinDestPath("nowhere", "usr\\db"), counts), kStepSuccess);
    EXPECT_EQ(deleteContent(joinDestPath("nowhere", "usr\\content"), counts), kStepSuccess);
    EXPECT_EQ(copyMusic(contentFolder, extractList("no-library.txt", kFieldTitleLine, "", false), counts,
                        kNoConvertedMp3s),
              kStepSuccess);
    EXPECT_TRUE(namesIn(contentFolder).empty());
    EXPECT_TRUE(logLines.empty());
}

TEST_F(ContentTransfer, AbortStopsClearingAfterTheCurrentEntry) {
    // Sorted or not, the listing holds no "." or ".." for "*.trm": the first
    // entry is a file, and it is still deleted.
    for (const char* name : {"00000001.trm", "00000002.trm", "00000003.trm"})
        writeFile(joinDestPath(contentFolder, name), "x");
    abortRequested = true;
    EXPECT_EQ(deleteContent(contentFolder, counts), kStepSuccess);
    EXPECT_EQ(namesIn(contentFolder).size(), 2u);
}

TEST_F(ContentTransfer, ReadOnlyContentFileSurvivesAndIsNotOverwritten) {
    // Only Windows refuses to delete a read-only file; POSIX asks the folder.
    if (platform::kPathSeparator != '\\') GTEST_SKIP() << "read-only files are deletable here";
    const std::string kept = joinDestPath(contentFolder, "00000000.trm");
    writeFile(kept, "old copy");
    fs::permissions(kept, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    EXPECT_EQ(deleteContent(contentFolder, counts), kStepSuccess);
    ASSERT_TRUE(fileExists(kept));

    addRecord("Song", 0, songElsewhere("Song.mp3", "new song"));
    copy();
    EXPECT_EQ(readFile(kept), "old copy");
    fs::permissions(kept, fs::perms::owner_write, fs::perm_options::add);
}

// ---- Copying --------------------------------------------------------------------------

TEST_F(ContentTransfer, SongsAreCopiedInTitleOrderUnderTheirRecordNumbers) {
    const std::string b = songElsewhere("b.mp3", "bytes of b");
    const std::string a = songElsewhere("A.mp3", "bytes of A");
    addRecord("b", 42, b);
    addRecord("A", 0, a);
    copy();

    EXPECT_EQ(namesIn(contentFolder), (std::vector<std::string>{"00000000.trm", "0000002a.trm"}));
    EXPECT_EQ(content(42), "bytes of b");
    EXPECT_EQ(content(0), "bytes of A");
    // The logged numbers are places in the sorted title list, counted from 0, and not record
    // numbers: "A" is 0 and "b", with record number 42, is 1, although the library holds "b"
    // first.
    EXPECT_EQ(logLines, (std::vector<std::string>{"   Copying 0: '" + a + "'", "   Copying 1: '" + b + "'"}));
}

TEST_F(ContentTransfer, SongsOnThePlayerDriveStayWhereTheyLie) {
    const std::string onDrive = joinDestPath("drive", "Music\\Rock & Roll.mp3");
    writeFile(onDrive, "on the drive");
    const std::string elsewhere = songElsewhere("Z.mp3", "elsewhere");
    addRecord("A", 1, onDrive);
    addRecord("Z", 2, elsewhere);
    copy();

    EXPECT_EQ(namesIn(contentFolder), std::vector<std::string>{"00000002.trm"});
    // The song on the drive is not logged, but it keeps its place in the numbering.
    EXPECT_EQ(logLines, std::vector<std::string>{"   Copying 1: '" + elsewhere + "'"});
}

// Records what a terminal would be shown of the copy.
struct RecordedProgress : ProgressDisplay {
    std::vector<std::string> events;
    void showLine(std::string_view line) override { events.push_back(std::string(line)); }
    void showCopyProgress(const CopyProgress& progress) override {
        events.push_back(std::to_string(progress.songsDone) + "/" + std::to_string(progress.songsTotal) + " " +
                         std::to_string(progress.bytesDone) + "/" + std::to_string(progress.bytesTotal));
    }
};

TEST_F(ContentTransfer, CopyReportsSongsAndBytesOfTheSongsOffTheDrive) {
    const std::string onDrive = joinDestPath("drive", "Music\\On Drive.mp3");
    writeFile(onDrive, "on the drive, not counted");
    const std::string a = songElsewhere("A.mp3", "12345");
    const std::string b = songElsewhere("b.mp3", "1234567");
    addRecord("A", 1, a);
    // The song on the drive is left out of both totals: 2 songs of 5 and 7 bytes make "0/2 0/12"
    // at the start, "1/2 5/12" after A and "2/2 12/12" after b. Its title sorts last, so the
    // copied songs are numbered 0 and 1.
    addRecord("Z on drive", 2, onDrive);
    addRecord("b", 3, b);
    RecordedProgress display;
    setProgressDisplay(&display);
    copy();
    // The display is a local object, so it is unset before it goes out of scope.
    setProgressDisplay(nullptr);
    EXPECT_EQ(display.events, (std::vector<std::string>{"0/2 0/12", "   Copying 0: '" + a + "'", "1/2 5/12",
                                                        "   Copying 1: '" + b + "'", "2/2 12/12"}));
    EXPECT_EQ(logLines.size(), 2u);  // the log is the same as without a display
}

TEST_F(ContentTransfer, ExistingContentFileIsNotOverwritten) {
    writeFile(joinDestPath(contentFolder, "0000002a.trm"), "survivor");
    const std::string song = songElsewhere("Song.mp3", "new song");
    const std::string other = songElsewhere("Other.mp3", "other song");
    addRecord("Song", 42, song);
    addRecord("Other", 7, other);
    copy();
    EXPECT_EQ(content(42), "survivor");
    EXPECT_EQ(content(7), "other song");
    // The refused copy is told and counted; the file that was there stays.
    EXPECT_EQ(logLines, (std::vector<std::string>{"   Copying 0: '" + other + "'", "   Copying 1: '" + song + "'",
                                                  "      ERROR: Could not copy: " + song}));
    EXPECT_EQ(counts.songsNotWritten, 1);
}

TEST_F(ContentTransfer, FullDriveLeavesNoCutCopyBehind) {
    fs::create_directories("small");
    const SmallDrive small("small", 1024);
    if (!small.ready()) GTEST_SKIP() << "no small file system can be mounted here";
    const std::string smallContent = joinDestPath("small", "usr\\content");
    fs::create_directories(smallContent);
    std::vector<std::string> songs;
    for (int i = 0; i < 3; ++i) {
        const std::string name = std::string(1, static_cast<char>('A' + i));
        songs.push_back(songElsewhere(name + ".mp3", std::string(400 * 1024 + static_cast<std::size_t>(i), name[0])));
        addRecord(name, i, songs.back());
    }
    writeFile("library.txt", library);
    EXPECT_EQ(copyMusic(smallContent, extractList("library.txt", kFieldTitleLine, "", false), counts,
                        kNoConvertedMp3s),
              kStepSuccess);

    // Two songs fit; the third ran out of room and left nothing a page could name.
    EXPECT_EQ(namesIn(smallContent), (std::vector<std::string>{"00000000.trm", "00000001.trm"}));
    EXPECT_TRUE(readFile(joinDestPath(smallContent, "00000000.trm")) == readFile(songs[0]));
    EXPECT_TRUE(readFile(joinDestPath(smallContent, "00000001.trm")) == readFile(songs[1]));
    EXPECT_EQ(logLines, (std::vector<std::string>{"   Copying 0: '" + songs[0] + "'", "   Copying 1: '" + songs[1] + "'",
                                                  "   Copying 2: '" + songs[2] + "'",
                                                  "      ERROR: Could not copy: " + songs[2]}));
    EXPECT_EQ(counts.songsNotWritten, 1);
}

TEST_F(ContentTransfer, CopiesAreWholeAtEverySize) {
    // Sizes about the copier's 1 MiB piece, where it changes how it copies.
    const std::size_t sizes[] = {0, 1, (1u << 20) - 1, 1u << 20, (1u << 20) + 1, 3u * (1u << 20) + 5};
    std::vector<std::string> songs;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        std::string bytes(sizes[i], '\0');
        // The pattern repeats after 251 bytes, which does not divide 1 MiB, so a piece written
        // twice or out of place shows. With i = 5, byte 0 gets the value 5 but byte 1048576, the
        // first of the second piece, gets 197.
        for (std::size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<char>((at * 131 + i) % 251);
        songs.push_back(bytes);
        addRecord("Song " + std::to_string(i), static_cast<int>(i), songElsewhere("s" + std::to_string(i) + ".mp3", bytes));
    }
    copy();
    for (std::size_t i = 0; i < songs.size(); ++i) EXPECT_TRUE(content(static_cast<int>(i)) == songs[i]) << sizes[i];
}

TEST_F(ContentTransfer, PosixSongReplacedByFifoIsNotCopiedAndDoesNotHang) {
#if defined(_WIN32)
    GTEST_SKIP() << "no FIFOs in the Windows tests";
#else
    // The record is of a plain song; then a FIFO takes its place.
    const std::string fifo = songElsewhere("Fifo.mp3", "");
    // The record is made while the path is still a plain file: addRecord reads the file, and
    // opening a FIFO that has no writer would block.
    addRecord("Fifo", 4, fifo);
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    copy();
    EXPECT_TRUE(namesIn(contentFolder).empty());
#endif
}

TEST_F(ContentTransfer, PosixSongWhosePathHoldsAClosingBracketIsCopied) {
#if defined(_WIN32)
    GTEST_SKIP() << "no \">\" in Windows names";
#else
    const std::string song = songElsewhere("Live >> Studio.mp3", "bytes");
    // The path is written between angle brackets in the title line, so a reader that ended it at
    // the first ">" would look for a file named "Live ".
    addRecord("Live", 3, song);
    copy();
    EXPECT_EQ(content(3), "bytes");
    EXPECT_EQ(logLines, std::vector<std::string>{"   Copying 0: '" + song + "'"});
#endif
}

TEST_F(ContentTransfer, UnreadableTitleLinesAndMissingSongsArePassedOver) {
    // This assignment replaces library, so it comes before the addRecord calls. The record has the
    // usual nine lines, but its title line holds no values in angle brackets.
    library = "----------\nNo values at all\n\n\n\n\n0\n0\n\n";
    addRecord("Gone", 5, songElsewhere("Gone.mp3", ""));
    fs::remove(workspace.path("music\\Gone.mp3"));
    const std::string song = songElsewhere("Song.mp3", "song");
    addRecord("Song", 6, song);
    copy();
    EXPECT_EQ(namesIn(contentFolder), std::vector<std::string>{"00000006.trm"});
    // In title order "Gone" is 0, "No values at all" is 1 and "Song" is 2. Place 1 is passed over
    // without a line, so the log goes from 0 to 2.
    EXPECT_EQ(logLines, (std::vector<std::string>{"   Copying 0: '" + workspace.path("music\\Gone.mp3") + "'",
                                                  "      ERROR: Could not copy: " + workspace.path("music\\Gone.mp3"),
                                                  "   Copying 2: '" + song + "'"}));
}

TEST_F(ContentTransfer, AbortStopsCopyingBeforeTheNextSong) {
    addRecord("A", 1, songElsewhere("A.mp3", "a"));
    addRecord("B", 2, songElsewhere("B.mp3", "b"));
    // The abort is requested while the line for A is being logged; A is still copied, and B is
    // neither copied nor logged.
    capture.abortAtLineStarting("   Copying ");
    copy();
    EXPECT_EQ(namesIn(contentFolder), std::vector<std::string>{"00000001.trm"});
    EXPECT_EQ(logLines.size(), 1u);
}

}  // namespace
