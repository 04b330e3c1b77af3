// A run that copies only new and changed songs leaves the player's drive and
// the library files exactly as a full run into a fresh drive would, whatever
// changed since the run before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/box_text.h"
#include "app/sync_driver.h"
#include "app/tree_reuse.h"
#include "base/paths.h"
#include "base/progress_log.h"
#include "formats/drive_manifest.h"
#include "formats/sealed_text.h"
#include "platform/platform.h"
#include "resources/control_ids.h"
#include "support/changing_library.h"
#include "support/damaged_text.h"
#include "support/shell_fixture.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;


class IncrementalRun : public ShellTest {
protected:
    // Relative, so that the songs under the workspace lie off the player's
    // drive on both systems and the drive's own Music folder on it.
    IncrementalRun() : drive("drive"), library(workspace.root() / "sources", drive, 14, kSongs) {}

    // Wine takes seconds where POSIX takes tenths: the Windows build runs a
    // shorter sequence over fewer songs.
    static bool underWindows() { return platform::kPathSeparator == '\\'; }
    static inline const int kSongs = underWindows() ? 60 : 240;
    static inline const int kRandomSteps = underWindows() ? 0 : 11;

    void applySettings() {
        const LibrarySettings& settings = library.settings();
        std::string sources;
        for (const std::string& source : settings.sources) sources += (sources.empty() ? "" : "\n") + source;
        setBoxText(IDC_SOURCE_FOLDERS, sources);
        setBoxText(IDC_MENU_STRUCTURE, settings.menuTemplate);
        setBoxText(IDC_DESTINATION, drive.string());
        platform::setChecked(IDC_RECURSE, settings.recurse);
        platform::setChecked(IDC_STRIP_TRACK, settings.stripTrack);
        platform::setChecked(IDC_STRIP_ARTIST, settings.stripArtist);
    }

    // One run as the user starts it, answering Yes to every question.
    Lines run(bool incremental) {
        applySettings();
        platform::setChecked(IDC_INCREMENTAL, incremental);
        questions.clear();
        answers = {true, true};
        runSync();
        return logLines();
    }

    // What a run leaves: the drive (without the manifest, which only an
    // incremental run keeps) and the library files.
    FileTree outcome() const {
        return runOutcome(drive);
    }

    // A full run into a fresh drive that holds only the drive's own music;
    // the kept drive and the settings folder are put back afterwards.
    FileTree fullRunOutcome() {
        const fs::path kept = "kept drive";
        const fs::path keptSettings = "kept settings";
        fs::rename(drive, kept);
        fs::copy(settingsFolder(), keptSettings, fs::copy_options::recursive);
        fs::create_directories(drive);
        fs::copy(kept / "Music", drive / "Music", fs::copy_options::recursive);
        const Lines log = run(false);
        EXPECT_EQ(log.back(), "Sync Complete");
        FileTree files = outcome();
        fs::remove_all(drive);
        fs::rename(kept, drive);
        fs::remove_all(settingsFolder());
        fs::rename(keptSettings, settingsFolder());
        return files;
    }

    static std::string randomBytes(std::size_t count) {
        std::mt19937 random(5);
        std::string bytes(count, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        return bytes;
    }

    static Lines summaryLines(const Lines& log) {
        Lines kept;
        for (const std::string& line : log)
            if (line.rfind("   Kept ", 0) == 0 || line.find("manifest") != std::string::npos) kept.push_back(line);
        return kept;
    }

    fs::path drive;
    ChangingLibrary library;
};

TEST_F(IncrementalRun, EveryChangeEndsWithTheDriveAFullRunMakes) {
    EXPECT_EQ(run(true).back(), "Sync Complete");
    int step = 0;
    auto check = [&](const std::string& what) {
        SCOPED_TRACE("step " + std::to_string(step++) + ": " + what);
        const Lines log = run(true);
        EXPECT_EQ(log.back(), "Sync Complete");
        const FileTree incremental = outcome();
        const FileTree full = fullRunOutcome();
        EXPECT_EQ(treeDifferences(incremental, full), Lines{});
        EXPECT_TRUE(incremental == full);
    };
    // Each kind of change once, then two at a time at random.
    for (int kind = 0; kind < ChangingLibrary::kChangeKinds; ++kind) {
        check(library.change(static_cast<ChangingLibrary::Change>(kind)));
        if (HasFailure()) return;
    }
    for (int i = 0; i < kRandomSteps; ++i) {
        std::string what = library.changeAtRandom();
        what += ", " + library.changeAtRandom();
        check(what);
        if (HasFailure()) return;
    }
}

// Presses Abort when a progress line that starts with the given text is shown.
struct AbortAt {
    static inline std::string start;
    static inline bool pressed = false;
    static void observe(const char* shown) {
        if (pressed || std::string(shown).rfind(start, 0) != 0) return;
        pressed = true;
        platform::postMessage(platform::MessageKind::Command, IDC_SYNCHRONIZE);
    }
    static void arm(std::string lineStart) {
        start = std::move(lineStart);
        pressed = false;
        setProgressObserver(observe);
    }
};

TEST_F(IncrementalRun, AbortedRunIsRepairedByTheNext) {
    run(true);
    for (const char* at : {"Deleting Existing Menu Files...", "Writing New Menu Files...", "   Copying "}) {
        SCOPED_TRACE(at);
        library.change(ChangingLibrary::Change::Add);
        library.change(ChangingLibrary::Change::Remove);
        library.change(ChangingLibrary::Change::Retag);
        AbortAt::arm(at);
        EXPECT_EQ(run(true).back(), "Sync Aborted");
        EXPECT_TRUE(AbortAt::pressed);
        setProgressObserver(nullptr);
        EXPECT_EQ(run(true).back(), "Sync Complete");
        EXPECT_EQ(treeDifferences(outcome(), fullRunOutcome()), Lines{});
    }
}

TEST_F(IncrementalRun, UnchangedLibraryChangesNothingOnTheDrive) {
    run(true);
    std::map<std::string, fs::file_time_type> stamps;
    for (const auto& entry : fs::recursive_directory_iterator(drive))
        if (entry.is_regular_file()) stamps[entry.path().generic_string()] = entry.last_write_time();
    const Lines log = run(true);

    const auto kept = std::find(log.begin(), log.end(), "Copying External Music Files...");
    ASSERT_NE(kept, log.end());
    EXPECT_EQ(Lines(kept, log.end()),
              (Lines{"Copying External Music Files...",
                     "   Kept " + std::to_string(kSongs) + " songs, renamed 0, copied 0, deleted 0", "Sync Complete"}));
    const auto pages = std::find(log.begin(), log.end(), "Writing New Menu Files...");
    ASSERT_NE(pages, log.end());
    ASSERT_NE(pages + 1, log.end());
    EXPECT_EQ(pages[1].rfind("   Kept ", 0), 0u) << pages[1];
    EXPECT_NE(pages[1].find(" menu pages, wrote 0, deleted 0"), std::string::npos) << pages[1];
    for (const auto& entry : fs::recursive_directory_iterator(drive)) {
        if (!entry.is_regular_file()) continue;
        EXPECT_EQ(entry.last_write_time(), stamps[entry.path().generic_string()]) << entry.path();
    }
}

std::int64_t modifiedTime(const std::string& path) {
    platform::FileStamp stamp;
    EXPECT_TRUE(platform::fileStamp(path, stamp)) << path;
    return stamp.modified;
}

// The lines of the tree step, from its first line to the next step's.
Lines treeStepLines(const Lines& log) {
    const auto first = std::find(log.begin(), log.end(), "Building Menu Tree...");
    const auto next = std::find(first, log.end(), "Deleting Existing Menu Files...");
    return Lines(first, next);
}

TEST_F(IncrementalRun, UnchangedInputsTakeTheLastTreeAndOnlyThose) {
    run(true);
    const fs::path tree = settingsFile("sorvtree.txt");
    const fs::path record = settingsFile("sorvbilt.txt");
    ASSERT_TRUE(fs::exists(record));
    const std::string kept = readFile(record.string());
    struct Case {
        const char* what;
        std::function<void()> change;
        bool treeTaken;
    };
    const Case cases[] = {
        {"a song touched", [&] { library.change(ChangingLibrary::Change::Touch); }, true},
        {"nothing changed", [] {}, true},
        {"the template edited", [&] { library.change(ChangingLibrary::Change::Template); }, false},
        {"a song retagged", [&] { library.change(ChangingLibrary::Change::Retag); }, false},
        {"the tree file changed", [&] { writeFile(tree.string(), readFile(tree.string()) + "MENU"); }, false},
        {"a level file gone", [&] { fs::remove(settingsFile("sorvfile.001")); }, false},
        {"the record cut short", [&] { writeFile(record.string(), kept.substr(0, kept.size() / 2)); }, false},
        {"the record damaged", [&] { writeFile(record.string(), withOneByteChanged(readFile(record.string()), 3, 1).front()); }, false},
        {"the record gone", [&] { fs::remove(record); }, false},
    };
    Lines before = treeStepLines(run(true));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(fs::exists(settingsFile("sorvfile.001")));
        c.change();
        // The platform's own time: the Windows build's library gives whole seconds.
        const std::int64_t treeTime = modifiedTime(tree.string());
        const Lines log = run(true);
        EXPECT_EQ(log.back(), "Sync Complete");
        EXPECT_EQ(modifiedTime(tree.string()) == treeTime, c.treeTaken);
        // A tree taken says what its build said.
        if (c.treeTaken) {
            EXPECT_EQ(treeStepLines(log), before);
        }
        before = treeStepLines(log);
        // The full run puts the settings folder back with new file times:
        // the next run builds again, which the cases above expect anyway.
        EXPECT_EQ(treeDifferences(outcome(), fullRunOutcome()), Lines{});
        run(true);
        before = treeStepLines(run(true));
    }
}

// The texts of a kind of element on the pages of a menu, "0" for the root.
Lines pageTitles(const fs::path& pageFolder, const std::string& parentId, const std::string& element) {
    Lines titles;
    for (int page = 0;; ++page) {
        char name[32];
        std::snprintf(name, sizeof name, "%s.%03d", parentId.c_str(), page);
        const fs::path path = pageFolder / name;
        if (!fs::exists(path)) return titles;
        const std::string text = readFile(path.string());
        for (std::size_t at = text.find("<" + element + " "); at != std::string::npos;
             at = text.find("<" + element + " ", at + 1)) {
            const std::size_t start = text.find("<dc:title>", at) + 10;
            titles.push_back(text.substr(start, text.find("</dc:title>", start) - start));
        }
    }
}

// Past the player's menu numbers, every top-level menu and every song of "All
// Songs" still reach it; the tree is kept, and taken again with its lines.
TEST_F(IncrementalRun, TreeOverTheMenuLimitReachesThePlayerAndIsTakenAgain) {
    library.multiplyMenus();
    const Lines first = run(true);
    EXPECT_EQ(first.back(), "Sync Complete");
    EXPECT_TRUE(lastRunComplete());
    const Lines gaveWay = {"   ERROR: Too many menus for the player; 'One' lists its songs without its sub-menus",
                           "   ERROR: Too many menus for the player; 'Two' lists its songs without its sub-menus"};
    Lines collapsed;
    for (const std::string& line : first)
        if (line.find("ERROR:") != std::string::npos) collapsed.push_back(line);
    ASSERT_EQ(collapsed.size() % 2, 0u);
    for (std::size_t k = 0; k < collapsed.size(); ++k) EXPECT_EQ(collapsed[k], gaveWay[k % 2]);
    EXPECT_GE(collapsed.size(), 8u);   // two for each artist

    const fs::path pages = drive / "usr" / "db";
    EXPECT_EQ(pageTitles(pages, "0", "container"),
              (Lines{"All Songs", "Artist / Albums", "Genres / Songs", "Playlists", "Folders", "Information", "Many"}));
    EXPECT_EQ(pageTitles(pages, "menu0001", "item").size(), static_cast<std::size_t>(kSongs) + 1);

    ASSERT_TRUE(fs::exists(settingsFile("sorvbilt.txt")));
    // Built again with a manifest on the drive, then taken: the same lines.
    fs::remove(settingsFile("sorvbilt.txt"));
    const Lines built = run(true);
    ASSERT_TRUE(fs::exists(settingsFile("sorvbilt.txt")));
    const std::int64_t treeTime = modifiedTime(settingsFile("sorvtree.txt"));
    const Lines taken = run(true);
    EXPECT_EQ(taken.back(), "Sync Complete");
    EXPECT_EQ(modifiedTime(settingsFile("sorvtree.txt")), treeTime);
    EXPECT_EQ(treeStepLines(taken), treeStepLines(built));
    EXPECT_EQ(treeDifferences(outcome(), fullRunOutcome()), Lines{});
}

TEST_F(IncrementalRun, EveryChangeOverTheMenuLimitEndsWithTheDriveAFullRunMakes) {
    // Under Wine the run above shows the limit; this one would take minutes.
    if (underWindows()) GTEST_SKIP();
    library.multiplyMenus();
    EXPECT_EQ(run(true).back(), "Sync Complete");
    for (int kind = 0; kind < ChangingLibrary::kChangeKinds; ++kind) {
        SCOPED_TRACE(library.change(static_cast<ChangingLibrary::Change>(kind)));
        EXPECT_EQ(run(true).back(), "Sync Complete");
        EXPECT_EQ(treeDifferences(outcome(), fullRunOutcome()), Lines{});
        if (HasFailure()) return;
    }
}

TEST_F(IncrementalRun, TreeBuiltWithTroubleIsNotTakenAgain) {
    // A folder where a level file goes: the build cannot write it.
    const fs::path blocked = settingsFile("sorvfile.001");
    fs::create_directories(blocked);
    const Lines troubled = run(true);
    EXPECT_NE(std::find_if(troubled.begin(), troubled.end(),
                           [](const std::string& line) { return line.find("ERROR: Cannot write") != std::string::npos; }),
              troubled.end());
    EXPECT_FALSE(fs::exists(settingsFile("sorvbilt.txt")));
    fs::remove(blocked);
    EXPECT_EQ(run(true).back(), "Sync Complete");
    EXPECT_TRUE(fs::exists(settingsFile("sorvbilt.txt")));
    EXPECT_EQ(treeDifferences(outcome(), fullRunOutcome()), Lines{});
}

// A file changed on the drive at its own size is written again, as rsync's
// quick check finds it by its time: a page edited in place (as sed -i does
// it) and a content file holding other bytes of its size.
TEST_F(IncrementalRun, DriveFileChangedAtItsSizeIsWrittenAgain) {
    run(true);
    const fs::path pages = drive / "usr" / "db";
    const fs::path content = drive / "usr" / "content";
    fs::path page;
    for (const auto& entry : fs::directory_iterator(pages))
        if (page.empty() || entry.path() < page) page = entry.path();
    const std::string song = (content / "00000003.trm").string();
    ASSERT_FALSE(page.empty());
    ASSERT_TRUE(fileExists(song));

    std::string edited;
    std::string pageBytes = readFile(page.string());
    for (std::size_t at = 0; at < pageBytes.size();) {
        std::size_t end = pageBytes.find('\n', at);
        end = end == std::string::npos ? pageBytes.size() : end + 1;
        std::string line = pageBytes.substr(at, end - at);
        const std::size_t a = line.find('a');
        if (a != std::string::npos) line[a] = 'b';
        edited += line;
        at = end;
    }
    ASSERT_NE(edited, pageBytes);
    std::string songBytes = readFile(song);
    std::reverse(songBytes.begin(), songBytes.end());
    ASSERT_NE(songBytes, readFile(song));
    for (const auto& [path, bytes] : {std::pair<std::string, std::string>{page.string(), edited}, {song, songBytes}}) {
        const fs::file_time_type before = fs::last_write_time(path);
        writeFile(path, bytes);
        // Written later than the run: on a clock as coarse as the drive's, the
        // edit could otherwise take the very time the run left.
        fs::last_write_time(path, before + std::chrono::seconds(2));
    }

    const Lines log = run(true);
    EXPECT_EQ(log.back(), "Sync Complete");
    const Lines summary = summaryLines(log);
    ASSERT_EQ(summary.size(), 2u);
    EXPECT_NE(summary[0].find(" menu pages, wrote 1, deleted 0"), std::string::npos) << summary[0];
    EXPECT_EQ(summary[1], "   Kept " + std::to_string(kSongs - 1) + " songs, renamed 0, copied 1, deleted 1");
    EXPECT_EQ(treeDifferences(outcome(), fullRunOutcome()), Lines{});
    // The manifest holds the repaired files as the run left them.
    const Lines again = summaryLines(run(true));
    ASSERT_EQ(again.size(), 2u);
    EXPECT_NE(again[0].find(" menu pages, wrote 0, deleted 0"), std::string::npos) << again[0];
    EXPECT_EQ(again[1], "   Kept " + std::to_string(kSongs) + " songs, renamed 0, copied 0, deleted 0");
}

TEST_F(IncrementalRun, FullRunRemovesTheManifest) {
    run(true);
    const std::string manifest = joinDestPath(drive.string(), "usr\\content\\" + std::string(kManifestFileName));
    ASSERT_TRUE(fileExists(manifest));
    writeFile(joinDestPath(drive.string(), "usr\\content\\sorvmove-3.tmp"), "a song on its way");
    const Lines log = run(false);
    EXPECT_EQ(log.back(), "Sync Complete");
    EXPECT_FALSE(fileExists(manifest));
    EXPECT_FALSE(fileExists(joinDestPath(drive.string(), "usr\\content\\sorvmove-3.tmp")));
    EXPECT_TRUE(summaryLines(log).empty());
}

TEST_F(IncrementalRun, DamagedManifestIsTrustedForNothing) {
    run(true);
    const std::string manifest = joinDestPath(drive.string(), "usr\\content\\" + std::string(kManifestFileName));
    const std::string written = readFile(manifest);
    const FileTree full = fullRunOutcome();
    const std::string damaged = "   The manifest on the player's drive is damaged or of another version: "
                                "every song and menu page is written anew";
    struct Case {
        const char* name;
        std::string bytes;
    };
    // What version 1 wrote of the same drive, whole and sealed: its lines
    // without the times this version keeps.
    std::string versionOne;
    const std::size_t bodyStart = written.find('\n') + 1;
    const std::size_t bodyEnd = written.rfind("sha256\t");
    for (std::size_t at = bodyStart; at < bodyEnd;) {
        const std::size_t end = written.find('\n', at);
        const std::string line = written.substr(at, end - at);
        versionOne += line.substr(0, line.rfind('\t')) + "\n";
        at = end + 1;
    }
    versionOne = sealedText("sorvanel-manifest 1", versionOne);
    const Case cases[] = {
        {"cut short", written.substr(0, written.size() / 2)},
        {"one byte changed", withOneByteChanged(written, 7, 1).front()},
        {"random bytes", randomBytes(written.size())},
        {"version 1", versionOne},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(manifest, c.bytes);
        // The content files hold other songs now: a manifest trusted in part
        // would keep them.
        for (const auto& entry : fs::directory_iterator(joinDestPath(drive.string(), "usr\\content")))
            if (entry.path().extension() == ".trm") writeFile(entry.path().string(), std::string(fs::file_size(entry.path()), 'x'));
        const Lines log = run(true);
        EXPECT_EQ(log.back(), "Sync Complete");
        EXPECT_EQ(std::count(log.begin(), log.end(), damaged), 1);
        EXPECT_EQ(treeDifferences(outcome(), full), Lines{});
    }
    fs::remove(manifest);
    const Lines log = run(true);
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "   No manifest on the player's drive: every song and menu page is written anew"),
              1);
    EXPECT_EQ(treeDifferences(outcome(), full), Lines{});
}

}  // namespace
