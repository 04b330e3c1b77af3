// "Fill the drive when not every song fits": whole runs onto a small file
// system of a fixed size, over a library with playlists and three sources
// about three times the drive's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/box_text.h"
#include "app/drive_fill.h"
#include "app/drive_commands.h"
#include "app/sync_driver.h"
#include "base/paths.h"
#include "base/run_flags.h"
#include "device/page_writer.h"
#include "scan/source_scan.h"
#include "formats/library_format.h"
#include "platform/platform.h"
#include "resources/control_ids.h"
#include "support/changing_library.h"
#include "support/fixed_inputs.h"
#include "support/scan_mp3_synth.h"
#include "support/shell_fixture.h"
#include "support/shown_lines.h"
#include "support/small_drive.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr unsigned kDriveKilobytes = 1536;
constexpr unsigned long long kCluster = 4096;   // a tmpfs's page
constexpr unsigned long long kPageRoom = 8192;  // what the room check sets aside for a menu page

const char kTemplate[] =
    "All Songs\n\t<FILES FMT=\"$t\">\nPlaylists\n\t<PLAYLISTS>\n\t\t<FILES FMT=\"$t\">\n"
    "Folders\n\t<FOLDERS>\n\t\t<FILES FMT=\"$t\">\n";

unsigned long long onDisk(unsigned long long bytes) { return (bytes + kCluster - 1) / kCluster * kCluster; }

const std::string& madeFolder(const std::string& folder) {
    fs::create_directories(folder);
    return folder;
}

class FillRun : public ShellTest {
protected:
    FillRun() : small(madeFolder(drive), kDriveKilobytes, SmallDrive::Elsewhere::RoomStandsIn) {
        for (const char* folder : {"A\\Rock", "A\\Jazz", "B\\Old", "C"}) fs::create_directories(workspace.path(folder));
        // Sizes in KB: a large song early in the playlist is passed over once
        // the room is short, and later smaller ones are still taken.
        const std::pair<const char*, int> songs[] = {
            {"A\\a1.mp3", 60}, {"A\\Rock\\r1.mp3", 90}, {"A\\Rock\\r2.mp3", 40}, {"A\\Jazz\\j1.mp3", 120},
            {"A\\Jazz\\j2.mp3", 30}, {"A\\Jazz\\j3.mp3", 70}, {"B\\b1.mp3", 200}, {"B\\b2.mp3", 35},
            {"B\\Old\\o1.mp3", 1300}, {"B\\Old\\o2.mp3", 80}, {"B\\Old\\o3.mp3", 45}, {"C\\c1.mp3", 300},
            {"C\\c2.mp3", 25}, {"C\\c3.mp3", 150}, {"C\\c4.mp3", 55}, {"C\\c5.mp3", 400},
            {"C\\c6.mp3", 20}, {"A\\Rock\\r3.mp3", 500}, {"A\\a2.mp3", 65}, {"B\\b3.mp3", 250},
        };
        for (const auto& [name, kilobytes] : songs) addSong(name, kilobytes);
        // The playlists: the walk meets A's before B's.
        writeFile(workspace.path("A\\Mix.m3u"), "#EXTM3U\r\n" + workspace.path("C\\c3.mp3") + "\r\n../B/Old/o1.mp3\r\n"
                                                   "Rock/r2.mp3\r\n" + workspace.path("C\\c5.mp3") + "\r\ngone.mp3\r\n");
        writeFile(workspace.path("B\\Best.m3u"), "c6.mp3\r\nOld/o3.mp3\r\nr2.mp3\r\n");
        setBoxText(IDC_SOURCE_FOLDERS, workspace.path("A") + "\n" + workspace.path("B") + "\n" + workspace.path("C"));
        setBoxText(IDC_MENU_STRUCTURE, kTemplate);
        setBoxText(IDC_DESTINATION, drive);
        platform::setChecked(IDC_RECURSE, true);
        platform::setChecked(IDC_FILL_DRIVE, true);
    }

    void addSong(const std::string& name, int kilobytes) {
        const std::string path = workspace.path(name);
        writeFile(path, synth::stream(synth::mpeg1Layer3(128, 44100), static_cast<std::size_t>(kilobytes) * 1024));
        sizes[path] = static_cast<unsigned long long>(kilobytes) * 1024;
    }

    Lines run() {
        questions.clear();
        answers = {true, true};
        runSync();
        return logLines();
    }

    // The songs the library holds after a run, by path, in its order.
    static Lines librarySongs() {
        Lines paths;
        const std::string library = readFile(settingsFile("sorvfile.txt"));
        std::size_t at = 0;
        int line = 0;
        while (at < library.size()) {
            std::size_t end = library.find('\n', at);
            if (end == std::string::npos) end = library.size();
            if (line % 9 == 8) paths.push_back(library.substr(at, end - at));
            ++line;
            at = end + 1;
        }
        return paths;
    }

    // The walk's order, as the scan's lines give it.
    static Lines walkOrder(const Lines& log) {
        Lines paths;
        for (const std::string& line : log) {
            const std::string head = "      Scanning ";
            if (line.rfind(head, 0) != 0) continue;
            const std::size_t colon = line.find(": ");
            if (colon != std::string::npos) paths.push_back(line.substr(colon + 2));
        }
        return paths;
    }

    // The order of priority the playlists above give, then the walk's.
    Lines priorityOrder(const Lines& walk) const {
        Lines order;
        for (const char* name : {"C\\c3.mp3", "B\\Old\\o1.mp3", "A\\Rock\\r2.mp3", "C\\c5.mp3", "C\\c6.mp3", "B\\Old\\o3.mp3"})
            order.push_back(workspace.path(name));
        for (const std::string& path : walk)
            if (std::find(order.begin(), order.end(), path) == order.end()) order.push_back(path);
        return order;
    }

    static long pageCount(const std::string& pageFolder) {
        long pages = 0;
        for (const auto& entry : fs::directory_iterator(pageFolder))
            if (entry.is_regular_file()) ++pages;
        return pages;
    }

    std::string drive = "drive";
    SmallDrive small;
    std::map<std::string, unsigned long long> sizes;
};

TEST_F(FillRun, TheSongsThatFitGoInTheirOrderAndTheDriveHoldsWhatTheMenusShow) {
    if (!small.ready()) GTEST_SKIP() << "no small file system can be mounted here";
    platform::setChecked(IDC_VERBOSE_LOG, true);
    const Lines log = run();
    const Lines taken = librarySongs();
    const Lines order = priorityOrder(walkOrder(log));
    ASSERT_EQ(order.size(), sizes.size());
    const std::set<std::string> takenSet(taken.begin(), taken.end());
    ASSERT_FALSE(taken.empty());
    ASSERT_LT(taken.size(), sizes.size());

    // The order rule, song by song: a song left off would not have fitted
    // in the room the songs taken after it share.
    Lines leftOff;
    unsigned long long takenBytes = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (takenSet.count(order[k])) {
            takenBytes += onDisk(sizes.at(order[k]));
            continue;
        }
        leftOff.push_back(order[k]);
        unsigned long long takenLater = 0;
        for (std::size_t later = k + 1; later < order.size(); ++later)
            if (takenSet.count(order[later])) takenLater += onDisk(sizes.at(order[later]));
        EXPECT_GT(onDisk(sizes.at(order[k])), takenLater) << order[k];
    }
    // A large song was passed over and later ones taken.
    EXPECT_FALSE(takenSet.count(workspace.path("B\\Old\\o1.mp3")));
    EXPECT_TRUE(takenSet.count(workspace.path("A\\Rock\\r2.mp3")));
    // What was taken fits with its pages and the margin.
    const unsigned long long driveBytes = kDriveKilobytes * 1024ull;
    EXPECT_LE(takenBytes + static_cast<unsigned long long>(pageCount(joinDestPath(drive, "usr\\db"))) * kPageRoom,
              driveBytes - driveBytes / 100);

    // Told honestly: the lines after the tree, each song left off, the end line.
    unsigned long long leftOffBytes = 0;
    for (const std::string& path : leftOff) leftOffBytes += onDisk(sizes.at(path));
    const std::string summary = "   Left off for room: " + std::to_string(leftOff.size()) + " songs (" +
                                std::to_string((leftOffBytes + 1024 * 1024 - 1) / (1024 * 1024)) +
                                " MB); the first is " + leftOff.front();
    const auto summaryAt = std::find(log.begin(), log.end(), summary);
    ASSERT_NE(summaryAt, log.end());
    EXPECT_LT(std::find(log.begin(), log.end(), "Building Menu Tree..."), summaryAt);
    EXPECT_GT(std::find(log.begin(), log.end(), "Deleting Existing Menu Files..."), summaryAt);
    Lines perSong(summaryAt + 1, summaryAt + 1 + static_cast<std::ptrdiff_t>(leftOff.size()));
    Lines expectedPerSong;
    for (const std::string& path : leftOff) expectedPerSong.push_back("      Left off: " + path);
    EXPECT_EQ(perSong, expectedPerSong);
    EXPECT_EQ(log.back(), "Sync Complete; " + std::to_string(leftOff.size()) +
                              " songs did not fit and were left off (see the log)");
    EXPECT_TRUE(lastRunComplete());

    // The library holds the songs taken in the walk's order; the drive holds
    // one content file for each, and the player finds nothing amiss.
    Lines takenInWalk;
    for (const std::string& path : walkOrder(log))
        if (takenSet.count(path)) takenInWalk.push_back(path);
    EXPECT_EQ(taken, takenInWalk);
    long contentFiles = 0;
    for (const auto& entry : fs::directory_iterator(joinDestPath(drive, "usr\\content")))
        if (entry.path().extension() == ".trm") ++contentFiles;
    EXPECT_EQ(contentFiles, static_cast<long>(taken.size()));
    EXPECT_EQ(runDriveCheck(), 0);
}

// The strongest check: a fill leaves exactly the drive and library files a
// run over a library of just the songs it took leaves.
TEST_F(FillRun, AFillLeavesWhatARunOfOnlyTheTakenSongsLeaves) {
    if (!small.ready()) GTEST_SKIP() << "no small file system can be mounted here";
    const Lines filled = run();
    ASSERT_EQ(filled.back().rfind("Sync Complete; ", 0), 0u) << filled.back();
    const FileTree fill = runOutcome(drive);
    const Lines taken = librarySongs();
    for (const auto& [path, bytes] : sizes)
        if (std::find(taken.begin(), taken.end(), path) == taken.end()) fs::remove(path);
    const Lines plain = run();
    EXPECT_EQ(plain.back(), "Sync Complete");
    EXPECT_EQ(treeDifferences(fill, runOutcome(drive)), Lines{});
}

// When every song fits the option changes nothing: not a byte of the drive,
// the library files or the log.
TEST_F(FillRun, WhenEverythingFitsTheRunIsTheRunWithoutTheOption) {
    if (!small.ready()) GTEST_SKIP() << "no small file system can be mounted here";
    for (const char* name : {"B\\Old\\o1.mp3", "A\\Rock\\r3.mp3", "C\\c5.mp3", "C\\c1.mp3", "B\\b3.mp3", "B\\b1.mp3"})
        fs::remove(workspace.path(name));
    const Lines withFill = run();
    EXPECT_EQ(withFill.back(), "Sync Complete");
    const FileTree fill = runOutcome(drive);
    platform::setChecked(IDC_FILL_DRIVE, false);
    const Lines without = run();
    EXPECT_EQ(treeDifferences(fill, runOutcome(drive)), Lines{});
    EXPECT_EQ(withFill, without);

    // Copying only changes, an unchanged run takes the last tree with the option as without it.
    platform::setChecked(IDC_INCREMENTAL, true);
    run();
    const Lines unchanged = run();
    const FileTree incremental = runOutcome(drive);
    platform::setChecked(IDC_FILL_DRIVE, true);
    EXPECT_EQ(run(), unchanged);
    EXPECT_EQ(treeDifferences(runOutcome(drive), incremental), Lines{});
}

// Without the option a library too large still stops before the drive is touched.
TEST_F(FillRun, WithoutTheOptionATooLargeLibraryStopsAsEver) {
    if (!small.ready()) GTEST_SKIP() << "no small file system can be mounted here";
    platform::setChecked(IDC_FILL_DRIVE, false);
    const Lines log = run();
    EXPECT_EQ(log.back(), "Sync Failed");
    EXPECT_EQ(log[log.size() - 2].rfind("   ERROR: Not enough room on the player's drive: ", 0), 0u);
    EXPECT_FALSE(fs::exists(joinDestPath(drive, "usr\\content\\00000000.trm")));
}

TEST_F(FillRun, TheDryRunTellsWhatWouldBeLeftOff) {
    if (!small.ready()) GTEST_SKIP() << "no small file system can be mounted here";
    const Lines log = run();
    const Lines taken = librarySongs();
    const std::string summary = *std::find_if(log.begin(), log.end(), [](const std::string& line) {
        return line.rfind("   Left off for room: ", 0) == 0;
    });
    const FileTree before = runOutcome(drive);
    const ShownLines shown;
    EXPECT_EQ(runDryRun(), 0);
    silentMode = false;
    const Lines& dry = shown.results;
    // "   Left off for room: N songs (M MB); the first is ..." as "Left off for room: N songs (M MB)".
    const std::string expected = summary.substr(3, summary.find(';') - 3);
    EXPECT_NE(std::find(dry.begin(), dry.end(), expected), dry.end()) << expected;
    EXPECT_EQ(dry.back(), "The run would complete");
    EXPECT_EQ(librarySongs(), taken);
    EXPECT_EQ(treeDifferences(runOutcome(drive), before), Lines{});
}

// The preview is of the menus a run would write: those of the songs taken.
TEST_F(FillRun, ThePreviewShowsTheSongsTaken) {
    if (!small.ready()) GTEST_SKIP() << "no small file system can be mounted here";
    ASSERT_EQ(run().back().rfind("Sync Complete; ", 0), 0u);
    const FileTree pages = filesBelow(joinDestPath(drive, "usr\\db"));
    ASSERT_FALSE(writeMenuPreview(false).index.empty());
    EXPECT_EQ(treeDifferences(filesBelow(joinDestPath(settingsFile("preview"), "usr\\db")), pages), Lines{});
    const Lines log = logLines();
    EXPECT_NE(std::find_if(log.begin(), log.end(),
                           [](const std::string& line) { return line.rfind("   Left off for room: ", 0) == 0; }),
              log.end());
}

// A run that copies only changes keeps the rule that it leaves what a full
// run leaves: here a full run onto a fresh drive of the same size. A song
// taken stays taken while nothing before it in the order grows.
TEST_F(FillRun, IncrementalRunsLeaveWhatAFullFillLeaves) {
    if (!small.ready()) GTEST_SKIP() << "no small file system can be mounted here";
    const std::string fresh = "fresh drive";
    const SmallDrive freshDrive(madeFolder(fresh), kDriveKilobytes, SmallDrive::Elsewhere::RoomStandsIn);
    ASSERT_TRUE(freshDrive.ready());
    auto incrementalMatchesFull = [&](const std::string& what) {
        SCOPED_TRACE(what);
        setBoxText(IDC_DESTINATION, drive);
        platform::setChecked(IDC_INCREMENTAL, true);
        const Lines log = run();
        EXPECT_EQ(log.back().rfind("Sync Complete", 0), 0u) << log.back();
        const FileTree incremental = runOutcome(drive);
        for (const auto& entry : fs::directory_iterator(fresh)) fs::remove_all(entry.path());
        setBoxText(IDC_DESTINATION, fresh);
        platform::setChecked(IDC_INCREMENTAL, false);
        const Lines full = run();
        EXPECT_EQ(full.back(), log.back());
        EXPECT_EQ(treeDifferences(incremental, runOutcome(fresh)), Lines{});
        return log;
    };
    const Lines first = incrementalMatchesFull("the first run");
    const Lines takenFirst = librarySongs();

    // The last song in the order grows: every song before it stays as it was,
    // and at most that song is copied.
    const Lines order = priorityOrder(walkOrder(first));
    const std::string last = order.back();
    addSong(fs::relative(last, workspace.root()).string(), 1400);
    const Lines grown = incrementalMatchesFull("the last song in the order grows");
    Lines takenBefore = takenFirst, takenAfter = librarySongs();
    for (Lines* taken : {&takenBefore, &takenAfter})
        taken->erase(std::remove(taken->begin(), taken->end(), last), taken->end());
    EXPECT_EQ(takenAfter, takenBefore);
    EXPECT_LE(std::count_if(grown.begin(), grown.end(),
                            [](const std::string& line) { return line.rfind("   Copying ", 0) == 0; }),
              1);

    addSong("C\\c7.mp3", 8);
    incrementalMatchesFull("a song added");
    // A song taken goes, which makes room for others; a playlist names one more;
    // a song early in the order grows.
    fs::remove(workspace.path("C\\c3.mp3"));
    incrementalMatchesFull("a song taken removed");
    writeFile(workspace.path("B\\Best.m3u"), "c6.mp3\r\nOld/o3.mp3\r\nr2.mp3\r\nb3.mp3\r\n");
    incrementalMatchesFull("a playlist names one more song");
    addSong("A\\Rock\\r2.mp3", 400);
    incrementalMatchesFull("a song early in the order grows");
}

// The pages the plan counts are those of the tree the run writes, page for
// page, over a library of tagged songs in folders with a playlist and the
// shipped template's menus (artists, albums, genres, playlists, folders).
class FillPages : public ShellTest {};

TEST_F(FillPages, ThePlanCountsThePagesOfTheTreeOfTheSongsTaken) {
    // Relative, so that the songs under the workspace lie off the player's
    // drive on both systems.
    const fs::path drive = "drive";
    fs::create_directories(drive);
    const SmallDrive small(drive.string(), 1024, SmallDrive::Elsewhere::RoomStandsIn);
    ChangingLibrary library(workspace.root() / "sources", drive, 3, 240);
    for (const char* folder : {"usr/db", "usr/content"}) fs::create_directories(drive / folder);
    fs::create_directories(settingsFolder());
    FixedInputs inputs;
    inputs.sources = library.settings().sources;
    inputs.templateLines = FixedInputs::lines(library.settings().menuTemplate);
    inputs.recurse = true;
    inputs.fill = true;
    const std::string libraryPath = settingsFile("sorvfile.txt");
    const std::string playlistIndexPath = settingsFile("sorvplay.txt");
    const std::string folderListPath = settingsFile("sorvfold.txt");
    const std::string treePath = settingsFile("sorvtree.txt");
    RunCounts counts;
    ASSERT_EQ(scanSources(inputs, libraryPath, playlistIndexPath, folderListPath, counts), kStepSuccess);
    const std::string pageFolder = joinDestPath(drive.string(), "usr\\db");
    const std::string contentFolder = joinDestPath(drive.string(), "usr\\content");
    const FillFiles files{libraryPath, playlistIndexPath, folderListPath, treePath, pageFolder, contentFolder,
                          kNoConvertedMp3s};
    DriveFill fill;
    ASSERT_EQ(fillDrive(inputs, files, fill, counts), kStepSuccess);
    ASSERT_TRUE(fill.leftSongsOff);
    EXPECT_GT(fill.leftOff.size(), 20u);
    EXPECT_LT(fill.leftOff.size(), 220u);
    EXPECT_EQ(countMenuPages(treePath), fill.plannedPages);
}

// Past the player's 32768 record numbers the order of priority decides, not
// the walk: the playlist's songs at the walk's end are taken, and the songs
// taken are numbered 0 to 32767 in the walk's order. The library stands as
// the scan leaves it (its numbers come round again past 32767); the drive has
// room for all.
class FillPastTheRecordNumbers : public ShellTest {};

TEST_F(FillPastTheRecordNumbers, TheOrderOfPriorityChoosesTheSongsTaken) {
    constexpr int kSongs = kMaxRecords + 232;
    constexpr int kNamedAtTheEnd = 5;
    const std::string source = workspace.path("lib");
    const std::string drive = workspace.path("drive");
    fs::create_directories(joinDestPath(drive, "usr\\db"));
    fs::create_directories(joinDestPath(drive, "usr\\content"));
    auto songPath = [&](int k) { return joinName(source, "S" + std::to_string(k) + ".mp3"); };
    std::string library;
    for (int k = 0; k < kSongs; ++k) {
        TrackRecord record;
        record.title = "S" + std::to_string(k);
        record.path = songPath(k);
        record.recordNumber = static_cast<std::int16_t>(static_cast<std::uint16_t>(k & 0xFFFF));
        record.fileSize = 1000;
        record.lengthMs = 1000;
        record.bitrate = 128000;
        library += recordText(record);
    }
    std::string playlistIndex;
    for (int k = kSongs - kNamedAtTheEnd; k < kSongs; ++k)
        playlistIndex += playlistIndexLine("S" + std::to_string(k) + ".mp3", "End.m3u") + "\n";
    const std::string libraryPath = settingsFile("sorvfile.txt");
    const std::string playlistIndexPath = settingsFile("sorvplay.txt");
    const std::string folderListPath = settingsFile("sorvfold.txt");
    const std::string treePath = settingsFile("sorvtree.txt");
    writeFile(libraryPath, library);
    writeFile(playlistIndexPath, playlistIndex);
    writeFile(folderListPath, sourceFolderLine(kSingleSource, source));

    FixedInputs inputs;
    inputs.sources = {source};
    inputs.templateLines = FixedInputs::lines("Songs\n\t<FILES>");
    inputs.fill = true;
    const std::string pageFolder = joinDestPath(drive, "usr\\db");
    const std::string contentFolder = joinDestPath(drive, "usr\\content");
    const FillFiles files{libraryPath, playlistIndexPath, folderListPath, treePath, pageFolder, contentFolder,
                          kNoConvertedMp3s};
    DriveFill fill;
    RunCounts counts;
    ASSERT_EQ(fillDrive(inputs, files, fill, counts), kStepSuccess);

    // Taken: the playlist's five, then the walk's first 32763.
    constexpr int kWalkTaken = kMaxRecords - kNamedAtTheEnd;
    Lines leftOff;
    for (int k = kWalkTaken; k < kSongs - kNamedAtTheEnd; ++k) leftOff.push_back(songPath(k));
    EXPECT_EQ(fill.leftOff, leftOff);
    EXPECT_EQ(counts.songsLeftOff, kSongs - kMaxRecords);
    EXPECT_EQ(counts.songsNotWritten, 0);
    Lines expected;
    for (int k = 0; k < kWalkTaken; ++k) expected.push_back(std::to_string(k) + " " + songPath(k));
    for (int k = kSongs - kNamedAtTheEnd; k < kSongs; ++k)
        expected.push_back(std::to_string(k - (kSongs - kMaxRecords)) + " " + songPath(k));
    Lines found;
    const std::string written = readFile(libraryPath);
    for (std::size_t at = 0; (at = written.find("----------\n", at)) != std::string::npos;) {
        at += 11;
        const std::string title = written.substr(at, written.find('\n', at) - at);
        const std::optional<TitleLineValues> values = parseTitleLine(title);
        ASSERT_TRUE(values);
        found.push_back(std::to_string(values->recordNumber) + " " + std::string(values->path));
    }
    EXPECT_EQ(found, expected);
    EXPECT_EQ(readFile(folderListPath), sourceFolderLine(kSingleSource, source));
}

}  // namespace
