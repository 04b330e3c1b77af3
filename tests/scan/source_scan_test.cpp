/*
 * Builds small music folders in a workspace, runs the folder scan over them and compares the
 * library, playlist and folder files and the progress lines with the expected text. Most tests go
 * through the fixture's scan(), which hands the text of the source box to scanSources; two start a
 * walk near the library's number limit, and the last group calls readTrack on single files. The
 * fixture owns the workspace, the inputs and the captured progress, and its readers parse the
 * library file back into numbers, paths and titles. Folders are listed in no fixed order, so
 * results are sorted or matched against the progress before they are compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/file_handle.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "base/text_lines.h"
#include "platform/platform.h"
#include "scan/source_scan.h"
#include "scan/tag_reader.h"
#include "support/fixed_inputs.h"
#include "support/progress_capture.h"
#include "support/scan_mp3_synth.h"
#include "support/wide_names.h"
#include "support/workspace.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using Lines = std::vector<std::string>;

// One frame at 128 kbps and 44100 Hz has 144 * 128000 / 44100 = 417 bytes, so the default song is
// 30 * 417 = 12510 bytes long, the size the records below expect.
std::string song(int frames = 30) { return synth::frames(synth::mpeg1Layer3(128, 44100), frames); }
// Well-formed frames whose 48000 Hz sample rate the reader turns down, so the file is announced
// and numbered but gives no record.
std::string refusedSong() { return synth::frames(synth::mpeg1Layer3(128, 48000), 30); }

// Shared state for one test: GoogleTest builds a fresh fixture for each, so files, progress lines
// and counts don't leak from one test into the next.
class ScanTest : public ::testing::Test {
protected:
    ScanTest() {
        // The three output files lie in this folder, and opening a file for writing does not
        // create its folder, so it has to exist before any scan.
        platform::createFolder(workspace.path("sorvanel_files"));
        // A folder that is removed once its listing is announced.
        capture.onLine([this](const std::string& line) {
            // The scan announces a folder before it lists it, so removing the folder on that line
            // falls exactly between the two. The path is read when the line arrives, which lets a
            // test set it after construction; it must carry no trailing separator, or the text
            // never matches.
            if (!vanishing.empty() && line == "   Scanning " + vanishing + platform::kPathSeparator + "*.*")
                std::filesystem::remove_all(vanishing);
        });
    }
    // The switch for short names outlives the fixture, so it is set back here even when a test
    // ends early on a failed assertion.
    ~ScanTest() override { platform::setShortNamesAvailable(true); }

    Lines& progress() { return capture.lines(); }
    const Lines& progress() const { return capture.lines(); }

    // A folder below the workspace, with its parents.
    std::string folder(const std::string& relative) {
        // Creates one level per round, parents first. For "Music\\Rock" the cuts fall at 5 and 10:
        // "Music" is made, then "Music\\Rock", and the next start, 11, lies past the end and stops
        // the loop.
        std::string path;
        std::size_t from = 0;
        while (from <= relative.size()) {
            std::size_t cut = relative.find('\\', from);
            if (cut == std::string::npos) cut = relative.size();
            platform::createFolder(workspace.path(relative.substr(0, cut)));
            from = cut + 1;
        }
        return workspace.path(relative);
    }
    // Makes the parent folders first, so a test can name a deep file in one call. A name without a
    // backslash goes straight into the workspace. The returned full path is what records and
    // progress lines are compared with.
    std::string file(const std::string& relative, const std::string& bytes) {
        const std::size_t cut = relative.rfind('\\');
        if (cut != std::string::npos) folder(relative.substr(0, cut));
        writeFile(workspace.path(relative), bytes);
        return workspace.path(relative);
    }
    static std::string slash(std::string path) { return path + platform::kPathSeparator; }

    // The box holds one source per line, empty lines included. The counts start from zero on each
    // call, so a second scan in a test would not add to the first.
    StepStatus scan(const std::string& box) {
        inputs.sources = FixedInputs::lines(box);
        counts = RunCounts();
        return scanSources(inputs, library, playlists, folders, counts);
    }
    RunCounts counts;  // of the latest scan
    std::string libraryText() const { return readFile(library); }
    std::string folderText() const { return readFile(folders); }
    std::string playlistText() const { return readFile(playlists); }

    // One folder of four songs walked after 32766 others, into the library
    // file: two of them past the library's limit.
    void walkFourSongsAfter32766() {
        // Starting the count at 32766 reaches the limit with four small files instead of some
        // thirty thousand. The returned count, 32766 + 4 = 32770, includes the songs that found no
        // room. A failed ASSERT leaves just this helper, and the calling test runs on.
        const std::string music = folder("Music");
        for (const char* name : {"Music\\a.mp3", "Music\\b.mp3", "Music\\c.mp3", "Music\\d.mp3"}) file(name, song());
        std::vector<std::string> libraryRecords;
        std::unique_ptr<std::FILE, FileCloser> playlistFile(std::fopen(playlists.c_str(), "wb"));
        std::unique_ptr<std::FILE, FileCloser> folderFile(std::fopen(folders.c_str(), "wb"));
        const LibraryFiles files{&libraryRecords, playlistFile.get(), folderFile.get()};
        EXPECT_EQ(scanFolder(inputs, -1, music, music, false, files, 32766), 32770);
        ASSERT_TRUE(writeLibraryFile(library, libraryRecords));
    }
    // Counts the lines instead of looking for one, so a test can tell a single report from one per
    // song that was turned away.
    long libraryFullLines() const {
        return std::count_if(progress().begin(), progress().end(),
                             [](const std::string& line) { return line.find("ERROR: Library is full") != std::string::npos; });
    }

    // The record numbers and paths of the library file, as "n path".
    Lines records() const {
        Lines found;
        const std::string text = libraryText();
        std::size_t at = 0;
        while ((at = text.find("----------\n", at)) != std::string::npos) {
            // Steps over the separator, ten dashes and a newline, to the title line.
            at += 11;
            const std::size_t lineEnd = text.find('\n', at);
            const std::string title = text.substr(at, lineEnd - at);
            // The number stands in the first angle brackets after the title: "Song <0> <12510>"
            // gives "0". A title that itself held \" <\" would be cut too early.
            const std::size_t number = title.find(" <") + 2;
            std::size_t pathLine = lineEnd;
            // Starting from the newline that ends the title line, seven more newlines lead to the
            // end of the path line; the search backwards from there finds where that line starts.
            for (int i = 0; i < 7; ++i) pathLine = text.find('\n', pathLine + 1);
            const std::size_t pathStart = text.rfind('\n', pathLine - 1) + 1;
            found.push_back(title.substr(number, title.find('>', number) - number) + " " +
                            text.substr(pathStart, pathLine - pathStart));
        }
        // This is an order of text, not of numbers: "10 x" comes before "2 x", and a minus sign
        // before any digit.
        std::sort(found.begin(), found.end());
        return found;
    }

    // Each record's title by its path (the record's last line).
    std::map<std::string, std::string> titles() const {
        std::map<std::string, std::string> found;
        const std::string text = libraryText();
        std::size_t at = 0;
        while ((at = text.find("----------\n", at)) != std::string::npos) {
            at += 11;
            std::size_t pathLine = text.find('\n', at);
            for (int i = 0; i < 7; ++i) pathLine = text.find('\n', pathLine + 1);
            const std::size_t pathStart = text.rfind('\n', pathLine - 1) + 1;
            found[text.substr(pathStart, pathLine - pathStart)] = text.substr(at, text.find(" <", at) - at);
        }
        return found;
    }
    // Takes error lines of every indentation, sorted, so a test can state the full set and notice
    // an extra one.
    Lines errorLines() const {
        Lines found;
        for (const std::string& line : progress())
            if (line.find("ERROR:") != std::string::npos) found.push_back(line);
        std::sort(found.begin(), found.end());
        return found;
    }

    // Must stay ahead of the three output paths below: members are initialised in the order of
    // their declaration, and those paths are made by calling this one.
    Workspace workspace;
    FixedInputs inputs;
    ProgressCapture capture;
    // The folder to remove in mid-scan; empty means that none is.
    std::string vanishing;
    const std::string library = workspace.path("sorvanel_files\\sorvfile.txt");
    const std::string playlists = workspace.path("sorvanel_files\\sorvplay.txt");
    const std::string folders = workspace.path("sorvanel_files\\sorvfold.txt");
};

// Nothing to scan is still a success: the three files are created, empty, so later readers find
// them, and the total is reported as 0.
TEST_F(ScanTest, EmptyBoxGivesThreeEmptyFiles) {
    EXPECT_EQ(scan(""), kStepSuccess);
    EXPECT_TRUE(fileExists(library) && fileExists(playlists) && fileExists(folders));
    EXPECT_EQ(libraryText(), "");
    EXPECT_EQ(playlistText(), "");
    EXPECT_EQ(folderText(), "");
    EXPECT_EQ(progress(), Lines{"   Found Total of 0 music files"});
}

// A single source gets an empty label, so its folder line starts with a space and the folders
// below it are named without a letter. Progress counts songs from 1 while the record number starts
// at 0. The song lasts under a second, hence <00:00>.
TEST_F(ScanTest, SingleSourceWritesRecordFolderLinesAndProgress) {
    inputs.recurse = true;
    const std::string music = folder("Music");
    const std::string songPath = file("Music\\Rock\\Song.mp3", song());
    ASSERT_EQ(scan(music), kStepSuccess);
    EXPECT_EQ(folderText(), " <" + slash(music) + ">\n" + "Rock\\ <" + slash(slash(music) + "Rock") + ">\n");
    EXPECT_EQ(libraryText(),
              "----------\n"
              "Song <0> <12510> <00:00> <128000> <" + songPath + "> <Unknown>\n"
              "\nUnknown\nUnknown\nOther\n0\n776\n" + songPath + "\n");
    EXPECT_EQ(progress(), (Lines{"   Scanning " + slash(music) + "*.*",
                                 "   Scanning " + slash(slash(music) + "Rock") + "*.*",
                                 "      Scanning 1: " + songPath,
                                 "   Found Total of 1 music files"}));
}

// The letter follows the line's place in the box, not the count of sources: the empty second line
// uses up B, so the third line is C. The record numbers ignore the letters and run on from one
// source to the next.
TEST_F(ScanTest, MultiSourceLettersCountEmptyLines) {
    inputs.recurse = true;
    const std::string first = folder("One");
    const std::string second = folder("Two");
    const std::string a = file("One\\a.mp3", song());
    const std::string b = file("Two\\Live\\b.mp3", song());
    ASSERT_EQ(scan(first + "\n\n" + second), kStepSuccess);
    EXPECT_EQ(folderText(), "A:\\ <" + slash(first) + ">\n" + "C:\\ <" + slash(second) + ">\n" + "C:\\Live\\ <" +
                                slash(slash(second) + "Live") + ">\n");
    EXPECT_EQ(records(), (Lines{"0 " + a, "1 " + b}));
}

// A folder line stays if a song was found in the folder or below it. Lists has just a playlist and
// the Deep chain no song at all, so their lines go, but the playlist read on the way is still
// kept, without its #EXTM3U line.
TEST_F(ScanTest, FoldersWithoutMusicAreRolledBack) {
    inputs.recurse = true;
    const std::string music = folder("Music");
    file("Music\\Lists\\road.m3u", "#EXTM3U\r\nSong.mp3\r\n");
    folder("Music\\Deep\\Deeper\\Deepest");
    file("Music\\Deep\\notes.txt", "x");
    file("Music\\Rock\\Song.mp3", song());
    ASSERT_EQ(scan(music), kStepSuccess);
    EXPECT_EQ(folderText(), " <" + slash(music) + ">\n" + "Rock\\ <" + slash(slash(music) + "Rock") + ">\n");
    EXPECT_EQ(playlistText(), "Song.mp3 <road.m3u>\n");
}

// The dropped lines are longer than the kept one and no later folder writes over them, so the file
// itself has to be shortened; otherwise their remains would stand behind the last kept line.
TEST_F(ScanTest, FolderListEndsAfterLastKeptLine) {
    inputs.recurse = true;
    const std::string music = folder("Music");
    file("Music\\a.mp3", song());
    folder("Music\\Empty With A Long Name\\And Another Level");
    ASSERT_EQ(scan(music), kStepSuccess);
    EXPECT_EQ(folderText(), " <" + slash(music) + ">\n");
}

// A refused song still counts as music found: it keeps its folder's line, even where it is the
// sole file as in Bad, and it uses up a number. The gaps it leaves in the library are intended,
// and the numbers of the songs after it depend on them.
TEST_F(ScanTest, RefusedSongsKeepFolderLineAndUseTheirNumbers) {
    inputs.recurse = true;
    const std::string music = folder("Music");
    const std::string bad = file("Music\\Bad\\bad.mp3", refusedSong());
    const std::string good1 = file("Music\\Mixed\\good1.mp3", song());
    const std::string refused = file("Music\\Mixed\\refused.mp3", refusedSong());
    const std::string good2 = file("Music\\Mixed\\good2.mp3", song());
    ASSERT_EQ(scan(music), kStepSuccess);
    const std::string text = folderText();
    EXPECT_NE(text.find("Bad\\ <" + slash(slash(music) + "Bad") + ">\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Mixed\\ <" + slash(slash(music) + "Mixed") + ">\n"), std::string::npos) << text;
    EXPECT_EQ(progress().back(), "   Found Total of 4 music files");
    // The numbers of the refused files are missing from the library.
    Lines expected;
    // Where the refused files fall depends on the listing, so the expected numbers are taken from
    // the progress. A good song announced as "Scanning 3:" must have record number 2; a number
    // that belongs to a refused file adds nothing here.
    for (int n = 0; n < 4; ++n) {
        for (const std::string& path : {good1, good2}) {
            if (std::find(progress().begin(), progress().end(),
                          "      Scanning " + std::to_string(n + 1) + ": " + path) != progress().end())
                expected.push_back(std::to_string(n) + " " + path);
        }
    }
    EXPECT_EQ(records(), expected);
    EXPECT_EQ(std::count(progress().begin(), progress().end(), "      ERROR: KX40 cannot play 48000 sample rate"), 2);
    (void)bad;
    (void)refused;
}

// The source's own songs are read but Rock is neither entered nor given a folder line, since the
// recurse option was not switched on.
TEST_F(ScanTest, WithoutRecurseOnlySourceFolders) {
    const std::string music = folder("Music");
    const std::string top = file("Music\\top.mp3", song());
    file("Music\\Rock\\Song.mp3", song());
    ASSERT_EQ(scan(music), kStepSuccess);
    EXPECT_EQ(folderText(), " <" + slash(music) + ">\n");
    EXPECT_EQ(records(), Lines{"0 " + top});
}

// The ending alone decides, in any case: Song.MP3 and list.M3U are taken, while Song.mp3.bak and a
// file called just mp3 are not. A folder called Folder.mp3 is walked as a folder and not opened as
// a song.
TEST_F(ScanTest, ExtensionsInAnyCaseAndFoldersNamedLikeFiles) {
    inputs.recurse = true;
    const std::string music = folder("Music");
    const std::string upper = file("Music\\Song.MP3", song());
    file("Music\\Song.mp3.bak", song());
    file("Music\\mp3", song());
    const std::string inner = file("Music\\Folder.mp3\\inner.mp3", song());
    const std::string list = file("Music\\list.M3U", "x.mp3\n");
    ASSERT_EQ(scan(music), kStepSuccess);
    Lines found = records();
    // The number depends on the listing order, so it is cut off up to the first space. The lines
    // were sorted by number and must be sorted again by path.
    for (std::string& line : found) line = line.substr(line.find(' ') + 1);
    std::sort(found.begin(), found.end());
    Lines expected{upper, inner};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    EXPECT_NE(folderText().find("Folder.mp3\\ <"), std::string::npos);
    EXPECT_NE(std::find(progress().begin(), progress().end(), "      Got Playlist: " + list), progress().end());
    EXPECT_EQ(playlistText(), "x.mp3 <list.M3U>\n");
}

TEST_F(ScanTest, SourcesPastLetterZAreSkippedWithError) {
    // 'A' + 27 would be a backslash, which the folder menus count as a level.
    const std::string first = folder("One");
    const std::string late = folder("Late");
    file("Late\\a.mp3", song());
    std::string box = first;
    // Adds 26 line ends, which puts the late folder on the 27th line, one past Z.
    for (int line = 1; line < 27; ++line) box += "\n";
    box += late;
    ASSERT_EQ(scan(box), kStepSuccess);
    EXPECT_EQ(folderText(), "A:\\ <" + slash(first) + ">\n");
    // The skipped source is not even announced as scanned, and its song is missing from the total,
    // yet the scan as a whole succeeds.
    EXPECT_EQ(progress(), (Lines{"   Scanning " + slash(first) + "*.*",
                                 "   ERROR: Only the first 26 lines can name sources, skipped: " + late,
                                 "   Found Total of 0 music files"}));
}

// The missing source keeps its folder line and its letter A, so Music remains B. The failure is
// held back until the other sources are done: the song in Music is still recorded, as number 0,
// and the total is still written.
TEST_F(ScanTest, MissingSourceKeepsItsLineAndFailsTheScanAfterTheOthers) {
    const std::string missing = workspace.path("Missing");
    const std::string music = folder("Music");
    const std::string path = file("Music\\a.mp3", song());
    EXPECT_EQ(scan(missing + "\n" + music), kStepFailure);
    EXPECT_EQ(folderText(), "A:\\ <" + slash(missing) + ">\nB:\\ <" + slash(music) + ">\n");
    EXPECT_EQ(progress(), (Lines{"   Scanning " + slash(missing) + "*.*", "   ERROR: Source folder not found: " + missing,
                                 "   Scanning " + slash(music) + "*.*", "      Scanning 1: " + path,
                                 "   Found Total of 1 music files"}));
    EXPECT_EQ(records(), Lines{"0 " + path});
}

// Unlike a missing source, a subfolder that disappears does not fail the scan. It loses its folder
// line, and the songs beside it are read as usual.
TEST_F(ScanTest, SubFolderThatCannotBeListedIsReportedAndTheScanGoesOn) {
    inputs.recurse = true;
    const std::string music = folder("Music");
    file("Music\\Gone\\lost.mp3", song());
    const std::string kept = file("Music\\Kept\\a.mp3", song());
    const std::string top = file("Music\\top.mp3", song());
    vanishing = workspace.path("Music\\Gone");
    ASSERT_EQ(scan(music), kStepSuccess);
    const auto announced = std::find(progress().begin(), progress().end(), "   Scanning " + slash(vanishing) + "*.*");
    // Both checks must be fatal: the line after the announcement is read through the iterator
    // below, which would be invalid at the end of the list.
    ASSERT_NE(announced, progress().end());
    ASSERT_NE(announced + 1, progress().end());
    EXPECT_EQ(*(announced + 1), "   ERROR: Cannot read folder: " + vanishing);
    Lines found = records();
    for (std::string& line : found) line = line.substr(line.find(' ') + 1);
    std::sort(found.begin(), found.end());
    Lines expected{kept, top};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    EXPECT_EQ(folderText().find("Gone\\"), std::string::npos);
    EXPECT_EQ(progress().back(), "   Found Total of 2 music files");
}

// The separator the user typed is used as it is; a doubled one would show up in the folder line,
// in the search pattern and in the song's path.
TEST_F(ScanTest, SourceEndingInSeparatorGetsNoSecond) {
    const std::string music = slash(folder("Music"));
    const std::string path = file("Music\\a.mp3", song());
    ASSERT_EQ(scan(music), kStepSuccess);
    EXPECT_EQ(folderText(), " <" + music + ">\n");
    EXPECT_EQ(progress().front(), "   Scanning " + music + "*.*");
    EXPECT_EQ(records(), Lines{"0 " + path});
}

TEST_F(ScanTest, AbortEndsEveryListingAfterItsEntryInHand) {
    const std::string first = folder("One");
    const std::string second = folder("Two");
    for (const char* name : {"One\\a.mp3", "One\\b.mp3", "One\\c.mp3", "Two\\a.mp3", "Two\\b.mp3"}) file(name, song());
    // The abort is raised while the first song is announced. That song is still finished, so the
    // library never holds half a record.
    capture.abortAtLineStarting("      Scanning 1:");
    EXPECT_EQ(scan(first + "\n" + second), kStepSuccess);
    // The first source stops after its first song; the second is still entered and reads one.
    EXPECT_EQ(records().size(), 2u);
    EXPECT_EQ(progress().back(), "   Found Total of 2 music files");
}

// The library file is written once, after the walk: a file that takes no
// byte (a full drive) fails the scan with its own line, counted.
TEST_F(ScanTest, LibraryThatCannotBeWrittenFailsTheScan) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no full device to write to";
    const std::string music = folder("Music");
    file("Music\\a.mp3", song());
    // scanSources is called directly because scan() would write to the fixture's own library file.
    inputs.sources = FixedInputs::lines(music);
    EXPECT_EQ(scanSources(inputs, "/dev/full", playlists, folders, counts), kStepFailure);
    EXPECT_EQ(counts.driveOrSettingsErrors, 1);
    EXPECT_NE(std::find(progress().begin(), progress().end(), "   ERROR: Cannot write the library file /dev/full (No space left on device)"),
              progress().end());
}

// Record numbers are 16-bit and signed, so 32767 is the last one. Of the four songs the first two
// take 32766 and 32767; the other two are left out, and the error is reported once, not once for
// each.
TEST_F(ScanTest, LibraryFullAfter32768Songs) {
    walkFourSongsAfter32766();
    const Lines found = records();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].substr(0, 6), "32766 ");
    EXPECT_EQ(found[1].substr(0, 6), "32767 ");
    EXPECT_EQ(libraryFullLines(), 1);
}

// A run that fills the drive chooses among every song: the walk reads on,
// its numbers coming round again, and the fill numbers the songs it takes.
TEST_F(ScanTest, AFillReadsPastTheLibraryLimit) {
    inputs.fill = true;
    walkFourSongsAfter32766();
    Lines numbers;
    for (const std::string& record : records()) numbers.push_back(record.substr(0, record.find(' ')));
    // After 32767 the 16-bit number wraps: the third song gets -32768 and the fourth -32767. The
    // list is in text order, which puts "-32767" ahead of "-32768".
    EXPECT_EQ(numbers, (Lines{"-32767", "-32768", "32766", "32767"}));
    EXPECT_EQ(libraryFullLines(), 0);
}

TEST_F(ScanTest, TooLongPathsAreSkippedWithError) {
    if (platform::kPathSeparator != '/') GTEST_SKIP() << "Windows cannot create such paths";
    inputs.recurse = true;
    const std::string music = folder("Music");
    // Single names may have up to 255 bytes on common POSIX file systems, so the long paths are
    // built from several names of 200.
    const std::string a(200, 'a');
    const std::string b(200, 'b');
    const std::string c(200, 'c');
    const std::string kept = file("Music\\" + a + "\\" + b + "\\short.mp3", song());
    const std::string tooLongFile = file("Music\\" + a + "\\" + b + "\\" + std::string(120, 's') + ".mp3", song());
    file("Music\\" + a + "\\" + b + "\\" + c + "\\deep.mp3", song());
    // Guards the test itself: in a workspace with a very long path even the file meant to be kept
    // would pass the limit.
    ASSERT_LT(kept.size(), 512u);
    ASSERT_EQ(scan(music), kStepSuccess);
    // The skipped file and folder use up no number, so the kept song is number 0 wherever it comes
    // in the listing.
    EXPECT_EQ(records(), Lines{"0 " + kept});
    const std::string tooLongFolder = slash(slash(slash(music) + a) + b) + c;
    EXPECT_NE(std::find(progress().begin(), progress().end(), "      ERROR: Path too long, skipped: " + tooLongFile),
              progress().end());
    EXPECT_NE(std::find(progress().begin(), progress().end(), "      ERROR: Path too long, skipped: " + tooLongFolder),
              progress().end());
    // The two outer folders keep their lines because of the one short song, while the folder that
    // is too long has none.
    EXPECT_EQ(folderText(), " <" + slash(music) + ">\n" + a + "\\ <" + slash(slash(music) + a) + ">\n" + a + "\\" + b +
                                "\\ <" + slash(slash(slash(music) + a) + b) + ">\n");
}

// The library files put paths between angle brackets, separate folder levels with backslashes and
// hold one item per line, so a name with such a character or a control character would garble
// them. Such a folder is skipped with all it holds.
TEST_F(ScanTest, PosixNamesTheFilesCannotCarryAreSkipped) {
    if (platform::kPathSeparator != '/') GTEST_SKIP() << "Windows never lists such names";
    inputs.recurse = true;
    const std::string music = folder("Music");
    folder("Music\\a<b");
    writeFile(workspace.path("Music/a<b/in.mp3"), song());
    // This name is appended to the finished path because elsewhere in these tests a backslash
    // passed to workspace.path separates folders.
    writeFile(workspace.path("Music") + "/x\\y.mp3", song());
    writeFile(workspace.path("Music") + "/tab\t.mp3", song());
    ASSERT_EQ(scan(music), kStepSuccess);
    EXPECT_EQ(libraryText(), "");
    EXPECT_EQ(folderText(), " <" + slash(music) + ">\n");
    EXPECT_EQ(progress().back(), "   Found Total of 0 music files");
    // The tab appears as a question mark in the progress line, while the other two names are shown
    // as they are.
    for (const std::string& name : {std::string("a<b"), std::string("x\\y.mp3"), std::string("tab?.mp3")})
        EXPECT_NE(std::find(progress().begin(), progress().end(),
                            "      ERROR: Name cannot be kept in the library files, skipped: " + slash(music) + name),
                  progress().end())
            << name;
}

// A link to a folder is walked and a link to a file is read, and both are recorded under the path
// of the link, inside the source, not under the path of the target.
TEST_F(ScanTest, PosixLinksAreFollowedLikeWhatTheyName) {
#if defined(_WIN32)
    GTEST_SKIP() << "no links in the Windows tests";
#else
    inputs.recurse = true;
    const std::string music = folder("Music");
    file("Elsewhere\\Album\\in.mp3", song());
    file("Elsewhere\\one.mp3", song());
    ASSERT_EQ(symlink(workspace.path("Elsewhere/Album").c_str(), workspace.path("Music/Linked").c_str()), 0);
    ASSERT_EQ(symlink(workspace.path("Elsewhere/one.mp3").c_str(), workspace.path("Music/one.mp3").c_str()), 0);
    ASSERT_EQ(scan(music), kStepSuccess);
    Lines found = records();
    for (std::string& line : found) line = line.substr(line.find(' ') + 1);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (Lines{slash(music) + "Linked/in.mp3", slash(music) + "one.mp3"}));
    EXPECT_NE(folderText().find("Linked\\ <"), std::string::npos);
#endif
}

TEST_F(ScanTest, PosixOnlyRegularFilesAreSongsAndPlaylists) {
#if defined(_WIN32)
    GTEST_SKIP() << "no FIFOs or device links in the Windows tests";
#else
    const std::string music = folder("Music");
    const std::string songPath = file("Music\\a.mp3", song());
    // A FIFO would block its open for ever, /dev/zero never ends.
    const std::string fifoSong = slash(music) + "x.mp3";
    const std::string fifoList = slash(music) + "list.m3u";
    const std::string zeroSong = slash(music) + "zero.mp3";
    const std::string zeroList = slash(music) + "zero.m3u";
    ASSERT_EQ(mkfifo(fifoSong.c_str(), 0644), 0);
    ASSERT_EQ(mkfifo(fifoList.c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", zeroSong.c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", zeroList.c_str()), 0);
    ASSERT_EQ(scan(music), kStepSuccess);
    // The four skipped entries take no number, so the song is number 0 in whatever order the
    // folder is listed.
    EXPECT_EQ(records(), Lines{"0 " + songPath});
    EXPECT_EQ(playlistText(), "");
    Lines skipped;
    for (const std::string& line : progress())
        if (line.find("ERROR:") != std::string::npos) skipped.push_back(line);
    std::sort(skipped.begin(), skipped.end());
    EXPECT_EQ(skipped, (Lines{"      ERROR: Not a regular file, skipped: " + fifoList,
                              "      ERROR: Not a regular file, skipped: " + fifoSong,
                              "      ERROR: Not a regular file, skipped: " + zeroList,
                              "      ERROR: Not a regular file, skipped: " + zeroSong}));
    EXPECT_EQ(progress().back(), "   Found Total of 1 music files");

    // The readers refuse them too, should one appear after the listing.
    std::unique_ptr<std::FILE, FileCloser> libraryFile(std::fopen(library.c_str(), "wb"));
    // The earlier skip lines are cleared so that the comparison below sees just what the two
    // direct calls report.
    progress().clear();
    EXPECT_EQ(readTrack(fifoSong, "x.mp3", libraryFile.get(), 0, false, false, false), kStepFailure);
    EXPECT_EQ(readTrack(zeroSong, "zero.mp3", libraryFile.get(), 1, false, false, false), kStepFailure);
    EXPECT_EQ(progress(), (Lines{"      ERROR: Cannot open file for read", "      ERROR: Cannot open file for read"}));
#endif
}

// Without this check the link Back would lead from Music/A to Music and round again, with a longer
// path each time. Self is the shortest such loop, a folder that links to itself.
TEST_F(ScanTest, PosixFolderLinkBackToTheWalkedPathIsNotFollowed) {
#if defined(_WIN32)
    GTEST_SKIP() << "no links in the Windows tests";
#else
    inputs.recurse = true;
    const std::string music = folder("Music");
    const std::string songPath = file("Music\\A\\song.mp3", song());
    const std::string otherSong = file("Music\\Other\\x.mp3", song());
    const std::string back = workspace.path("Music/A/Back");
    const std::string self = workspace.path("Music/A/Self");
    const std::string twin = workspace.path("Music/A/Twin");
    ASSERT_EQ(symlink(music.c_str(), back.c_str()), 0);
    ASSERT_EQ(symlink(workspace.path("Music/A").c_str(), self.c_str()), 0);
    // A second way into a folder that is not on the path is no loop.
    ASSERT_EQ(symlink(workspace.path("Music/Other").c_str(), twin.c_str()), 0);
    ASSERT_EQ(scan(music), kStepSuccess);
    Lines found = records();
    for (std::string& line : found) line = line.substr(line.find(' ') + 1);
    std::sort(found.begin(), found.end());
    // Other is reached twice, directly and through Twin, so its song is recorded twice under two
    // paths. The loop check compares with the folders above the current one, not with every folder
    // seen so far.
    Lines expected{songPath, slash(twin) + "x.mp3", otherSong};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    Lines errors;
    for (const std::string& line : progress())
        if (line.find("ERROR:") != std::string::npos) errors.push_back(line);
    std::sort(errors.begin(), errors.end());
    EXPECT_EQ(errors, (Lines{"   ERROR: Folder loop, not scanned: " + back, "   ERROR: Folder loop, not scanned: " + self}));
    EXPECT_EQ(folderText().find("Back\\"), std::string::npos);
    EXPECT_EQ(folderText().find("Self\\"), std::string::npos);
#endif
}

// Three treatments meet here. Paths keep their UTF-8 bytes, or the files could not be opened
// again; the folder label and the playlist's name become Windows-1252, so the two bytes C3 A9 turn
// into E9; the entry inside the playlist is copied as it stands in the file.
TEST_F(ScanTest, PosixUtf8NamesBecomeWindows1252Text) {
    if (platform::kPathSeparator != '/') GTEST_SKIP() << "names are already ANSI on Windows";
    inputs.recurse = true;
    const std::string music = folder("Music");
    const std::string cafe = slash(music) + "Caf\xC3\xA9";
    platform::createFolder(cafe);
    const std::string songPath = slash(cafe) + "Bj\xC3\xB6rk.mp3";
    writeFile(songPath, song());
    writeFile(slash(cafe) + "Liste \xC3\xA9t\xC3\xA9.m3u", "Bj\xC3\xB6rk.mp3\n");
    ASSERT_EQ(scan(music), kStepSuccess);
    EXPECT_EQ(folderText(), " <" + slash(music) + ">\n" + "Caf\xE9\\ <" + slash(cafe) + ">\n");
    // The 23 characters are the separator line with its newline, 11, and "Bjork <0> <1", 12, which
    // ends at the first digit of the size. The title has lost its umlaut.
    EXPECT_EQ(libraryText().substr(0, 23), "----------\nBjork <0> <1");
    EXPECT_NE(libraryText().find("\n" + songPath + "\n"), std::string::npos);
    EXPECT_EQ(playlistText(), "Bj\xC3\xB6rk.mp3 <Liste \xE9t\xE9.m3u>\n");
}

// A character the code page lacks becomes one question mark in titles, labels and playlist names,
// but the path between the brackets still leads to the real file. That is why all five songs are
// read without an error.
TEST_F(ScanTest, NamesTheCodePageLacksAreReadAndShownWithQuestionMarks) {
    if (widenames::textCodePage() != 1252) GTEST_SKIP() << "the names' texts are written for code page 1252";
    inputs.recurse = true;
    const std::string music = folder("Music");
    const widenames::Library songs = widenames::makeLibrary(music);
    ASSERT_EQ(scan(music), kStepSuccess);
    EXPECT_EQ(titles(), (std::map<std::string, std::string>{{songs.plain, "Plain Song"},
                                                           {songs.bjork, "Bjork"},
                                                           {songs.japanese, "?????"},
                                                           {songs.russian, "Privet"},
                                                           {songs.greek, "??????"}}));
    EXPECT_EQ(folderText(), " <" + slash(music) + ">\n" + "?????\\ <" + slash(songs.folder) + ">\n");
    EXPECT_EQ(playlistText(), "plain.mp3 <????????.m3u>\n");
    EXPECT_EQ(errorLines(), Lines{});
    EXPECT_EQ(progress().back(), "   Found Total of 5 music files");
}

TEST_F(ScanTest, NamesTheCodePageLacksWithoutShortNameAreSkippedWithError) {
    if (platform::kPathSeparator == '/') GTEST_SKIP() << "POSIX paths keep every name's bytes";
    if (widenames::textCodePage() != 1252) GTEST_SKIP() << "the names' texts are written for code page 1252";
    inputs.recurse = true;
    const std::string music = folder("Music");
    const widenames::Library songs = widenames::makeLibrary(music);
    // Set after the library is made and before the scan; the fixture's destructor sets it back.
    platform::setShortNamesAvailable(false);
    ASSERT_EQ(scan(music), kStepSuccess);
    EXPECT_EQ(titles(), (std::map<std::string, std::string>{{songs.plain, "Plain Song"}, {songs.bjork, "Bjork"}}));
    EXPECT_EQ(folderText(), " <" + slash(music) + ">\n");
    EXPECT_EQ(playlistText(), "");
    const std::string skipped = "      ERROR: Name cannot be kept in the library files, skipped: " + slash(music);
    EXPECT_EQ(errorLines(), (Lines{skipped + "?????", skipped + "?????.mp3", skipped + "??????.mp3"}));
    EXPECT_EQ(progress().back(), "   Found Total of 2 music files");
}

// --- readTrack at the edge ---------------------------------------------------------

TEST_F(ScanTest, ReadTrackWritesRecordHeadOfFileOnDisk) {
    const std::string path = file("03_Night_Drive.mp3", synth::stream(synth::mpeg1Layer3(128, 44100), 4321000));
    {
        // The inner block closes the file, which flushes it, before its text is read back.
        std::unique_ptr<std::FILE, FileCloser> libraryFile(std::fopen(library.c_str(), "wb"));
        EXPECT_EQ(readTrack(path, "03_Night_Drive.mp3", libraryFile.get(), 7, false, false, false), kStepSuccess);
    }
    EXPECT_EQ(libraryText(), "----------\n"
                             "Night-Drive <7> <4321000> <04:30> <128000> <" + path + "> <Unknown>\n"
                             "\nUnknown\nUnknown\nOther\n3\n270056\n");
}

// The title stands behind a picture of 300000 bytes, so the reader has to get past it to find both
// title and first frame. The size 1300041 is the whole file, tag of 300041 bytes included, while
// the time counts the audio alone: 1000000 / 16000 = 62 seconds.
TEST_F(ScanTest, ReadTrackReadsOnBehindLargeCover) {
    const std::string tag = synth::id3v2({synth::pictureFrame(300000), synth::textFrame("TIT2", "Cover Song")});
    const std::string path = file("cover.mp3", tag + synth::stream(synth::mpeg1Layer3(128, 44100), 1000000));
    {
        std::unique_ptr<std::FILE, FileCloser> libraryFile(std::fopen(library.c_str(), "wb"));
        EXPECT_EQ(readTrack(path, "cover.mp3", libraryFile.get(), 0, false, false, false), kStepSuccess);
    }
    const std::string expected = "----------\nCover Song <0> <1300041> <01:02> <128000> <" + path + ">";
    EXPECT_EQ(libraryText().substr(0, expected.size()), expected);
}

// Reading from disk must give the same status, progress and record as reading the same bytes from
// memory, so the result of readTrackBytes serves as the expected value and any difference points
// at how the file is read in pieces.
TEST_F(ScanTest, ReadTrackOnDiskGivesTheRecordOfTheWholeBytes) {
    const synth::Frame frame = synth::mpeg1Layer3(128, 44100);
    std::vector<synth::Id3Frame> manyFrames;
    // Forty frames of 1500 characters put some 60 KB of text ahead of the title, a long way in
    // through many small steps where the cover is one big step.
    for (int i = 0; i < 40; ++i) manyFrames.push_back(synth::textFrame(i % 2 ? "TXXX" : "TALB", std::string(1500, 'q')));
    manyFrames.push_back(synth::textFrame("TIT2", "After Many"));
    const std::string files[] = {
        synth::id3v2({synth::pictureFrame(300000), synth::textFrame("TIT2", "Cover")}) + synth::frames(frame, 100),
        synth::id3v2(manyFrames) + synth::frames(frame, 100),
        synth::frames(frame, 100) + synth::id3v2({synth::textFrame("TIT2", "At the end")}) + synth::junk(300),
        synth::id3v2({synth::pictureFrame(30000)}) + synth::frames(synth::mpeg1Layer3(128, 48000), 100),
    };
    int number = 0;
    for (const std::string& bytes : files) {
        const std::string name = "f" + std::to_string(number) + ".mp3";
        const std::string path = file(name, bytes);
        // Opening with "wb" empties the library file, so each round compares just its own record.
        std::unique_ptr<std::FILE, FileCloser> libraryFile(std::fopen(library.c_str(), "wb"));
        progress().clear();
        const StepStatus status = readTrack(path, name, libraryFile.get(), static_cast<std::int16_t>(number), false,
                                            false, true);
        // Closes the file early, still inside the loop, because the text is read back below and
        // would otherwise sit in the buffer.
        libraryFile.reset();
        // The options must match the last three arguments of the readTrack call above, or the two
        // readings would differ for that reason alone.
        const TrackReading whole = readTrackBytes(FileBytes(bytes), path, name, static_cast<std::int16_t>(number),
                                                  TrackOptions{false, false, true});
        EXPECT_EQ(status, whole.accepted ? kStepSuccess : kStepFailure) << name;
        EXPECT_EQ(progress(), whole.progressLines) << name;
        EXPECT_EQ(libraryText(), whole.accepted ? recordHead(whole.record) : "") << name;
        ++number;
    }
}

// The recorded size stops at 2147483647, the largest signed 32-bit number, but the time is worked
// out from the true size: about 201326 seconds, or 3355 minutes and 26 seconds.
TEST_F(ScanTest, ReadTrackOfThreeGigabyteFileRecordsTheLargestSize) {
    // A sparse file: a tagged song at the start, then nothing but a hole.
    const std::string path = file("big.mp3", synth::id3v2({synth::textFrame("TIT2", "Big")}) +
                                                 synth::frames(synth::mpeg1Layer3(128, 44100), 100));
    std::error_code error;
    // The suffix makes the product 64-bit; in plain int, 3 * 1024 * 1024 * 1024 would overflow.
    std::filesystem::resize_file(path, 3ull * 1024 * 1024 * 1024, error);
    if (error) GTEST_SKIP() << "no room for a sparse file of 3 GB: " << error.message();
    {
        std::unique_ptr<std::FILE, FileCloser> libraryFile(std::fopen(library.c_str(), "wb"));
        EXPECT_EQ(readTrack(path, "big.mp3", libraryFile.get(), 0, false, false, false), kStepSuccess);
    }
    // The length: (3 GB less the 24 bytes of the tag) at 128 kbps.
    EXPECT_EQ(libraryText(), "----------\n"
                             "Big <0> <2147483647> <3355:26> <128000> <" + path + "> <Unknown>\n"
                             "\nUnknown\nUnknown\nOther\n0\n201326584\n");
    EXPECT_TRUE(progress().empty());
}

// A file that was listed but is gone by the time it is read gives a failure and one error line.
TEST_F(ScanTest, ReadTrackReportsFileThatCannotBeOpened) {
    std::unique_ptr<std::FILE, FileCloser> libraryFile(std::fopen(library.c_str(), "wb"));
    EXPECT_EQ(readTrack(workspace.path("none.mp3"), "none.mp3", libraryFile.get(), 0, false, false, true), kStepFailure);
    EXPECT_EQ(progress(), Lines{"      ERROR: Cannot open file for read"});
}

}  // namespace
