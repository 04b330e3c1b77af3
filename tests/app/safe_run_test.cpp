// Runs that cannot do their work stop before anything on the player's drive is
// deleted, say how they ended, and never wait for a person when silent.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/box_text.h"
#include "device/device_prep.h"
#include "app/main_window.h"
#include "support/progress_capture.h"
#include "base/paths.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "app/sync_driver.h"
#include "platform/platform.h"
#include "resources/control_ids.h"
#include "support/shown_lines.h"
#include "support/scan_mp3_synth.h"
#include "support/shell_fixture.h"
#include "support/small_drive.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// A whole folder tree: every path below it with the file's bytes, or "<folder>".
using Tree = std::map<std::string, std::string>;
// Keys are relative to the folder and use forward slashes on both systems, such as "usr/db/0.000".
// Folders are entries too, so two equal snapshots mean that no file changed and that no folder,
// not even an empty one, came or went.
Tree snapshot(const std::string& folder) {
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).generic_string();
        tree[name] = entry.is_directory() ? "<folder>" : readFile(entry.path().string());
    }
    return tree;
}

// Which of the songs each file of a content folder is a whole copy of (or
// "another file"): record numbers follow the order the folder lists them in.
std::vector<std::string> copiesIn(const std::string& contentFolder, const std::vector<std::string>& songs) {
    std::vector<std::string> copies;
    for (const auto& entry : fs::directory_iterator(contentFolder)) {
        const std::string bytes = readFile(entry.path().string());
        std::string copyOf = "another file";
        // Whole files are compared, so a song cut short counts as "another file". If two songs had
        // the same bytes, the later one in the list would give its name to both copies; the tests
        // that call this give their songs different sizes.
        for (const std::string& path : songs)
            if (readFile(path) == bytes) copyOf = fs::path(path).filename().string();
        copies.push_back(copyOf);
    }
    // The order of a directory listing is unspecified, so the names are sorted before they are
    // compared. Capitals sort before small letters, which puts "A.mp3" ahead of "another file".
    std::sort(copies.begin(), copies.end());
    return copies;
}

std::string song(std::size_t bytes) { return synth::stream(synth::mpeg1Layer3(128, 44100), bytes); }

const char kNoMusicQuestion[] =
    "No music files were found in the source folders.\n\nRemove every song and menu from the player?";
// The three leading blanks belong to the log's format: they mark a detail under a step, and
// stepLines drops such lines.
const char kNoMusicStop[] = "   ERROR: No music files found; the player's drive was left as it was";
const char kRootControlFailure[] =
    "Could not create root control file.  Make sure destination path exists and is write-enabled.";

// Runs a command when a given progress line is shown.
struct AtLine {
    // The observer is a plain function and can carry no state, so the line and the action are
    // static. Only one pair can be armed at a time; arming again replaces it.
    static inline std::string line;
    static inline void (*action)() = nullptr;
    static void observe(const char* shown) {
        // The whole line must match, by content, since `line` is a std::string. Nothing is
        // disarmed afterwards, so the action runs again whenever the line is shown again.
        if (shown == line && action) action();
    }
    // The observer stays installed until another call of setProgressObserver. A test that goes on
    // to further runs has to clear or replace it, or the action fires in those too.
    static void arm(std::string atLine, void (*then)()) {
        line = std::move(atLine);
        action = then;
        setProgressObserver(observe);
    }
};

// The constructor makes a bare drive with no usr folder and no root.xml. A window run on it first
// asks whether to create the root control file, then asks its own confirmation; after syncedDrive
// only the second question is left.
class SafeRun : public ShellTest {
protected:
    SafeRun() {
        // Relative, so that the songs under the workspace lie off the player's
        // drive on both systems.
        drive = "drive";
        music = workspace.path("music");
        fs::create_directories(drive);
        fs::create_directories(music);
        setBoxText(IDC_DESTINATION, drive);
        setBoxText(IDC_SOURCE_FOLDERS, music);
    }

    // The drive as an earlier run left it: its folders, old pages and songs.
    void syncedDrive(bool pages = true, bool content = true) {
        for (const char* folder : {"usr", "usr\\config", "usr\\tags", "usr\\temp", "usr\\db", "usr\\content"})
            fs::create_directories(joinDestPath(drive, folder));
        writeFile(joinDestPath(drive, "usr\\root.xml"), deviceDescription());
        // Without this file a run that takes the lock and then stops would still add an entry to
        // the drive, and the snapshots taken before and after it would differ.
        writeFile(joinDestPath(drive, "usr\\sorvanel.lck"), "");  // every run leaves its lock file
        if (pages) {
            writeFile(joinDestPath(drive, "usr\\db\\0.000"), "the old root page");
            writeFile(joinDestPath(drive, "usr\\db\\menu0001.000"), "an old menu page");
        }
        if (content) writeFile(joinDestPath(drive, "usr\\content\\00000000.trm"), "an old song");
    }
    // A folder where a page belongs: it survives the deletion of the old pages
    // and no page can be written under its name.
    void blockPage(const char* name) {
        const std::string page = joinDestPath(drive, std::string("usr\\db\\") + name);
        // A folder cannot be created where a file has its name, so the old page goes first.
        // Removing a page that is not there is no error.
        fs::remove(page);
        fs::create_directories(page);
    }
    std::string addSong(const std::string& name, std::size_t bytes) {
        const std::string path = joinDestPath(music, name);
        writeFile(path, song(bytes));
        return path;
    }
    // The lines of the log from the first one that starts with no blank.
    static Lines stepLines(const Lines& log) {
        // For example "   ERROR: Source folder not found: ..." is dropped and "Sync Failed" is
        // kept, which leaves the order of the steps the run reached.
        Lines steps;
        for (const std::string& line : log)
            if (line.rfind("   ", 0) != 0) steps.push_back(line);
        return steps;
    }
    static Lines lastLines(const Lines& log, std::size_t count) {
        // The count is cut to the size of the log: asking for 3 lines of a 2-line log gives both
        // lines, where an unchecked subtraction would step before its beginning.
        return Lines(log.end() - static_cast<std::ptrdiff_t>(std::min(count, log.size())), log.end());
    }

    std::string drive;
    std::string music;
};

TEST_F(SafeRun, MissingSourceStopsTheRunBeforeTheDriveIsTouched) {
    syncedDrive();
    addSong("Song.mp3", 20000);
    const Tree before = snapshot(drive);
    const std::string unplugged = workspace.path("unplugged");
    // One folder is there and holds a song, so the run has something it could copy; a single
    // missing source is still enough to stop it.
    setBoxText(IDC_SOURCE_FOLDERS, music + "\n" + unplugged);
    answers = {true};
    runSync();

    const Lines log = logLines();
    // "Building Menu Tree..." is absent: the run ends with the scan, before any step that could
    // change the drive.
    EXPECT_EQ(stepLines(log), (Lines{"Sync Started...", "Scanning for music files...", "Sync Failed"}));
    // The scan still goes through the folder that is there and reports its one song, so the total
    // does not show that the run was stopped; the error line before it does.
    EXPECT_EQ(lastLines(log, 3), (Lines{"   ERROR: Source folder not found: " + unplugged,
                                        "   Found Total of 1 music files", "Sync Failed"}));
    EXPECT_EQ(platform::controlText(IDC_STATUS), "Sync Failed");
    EXPECT_EQ(snapshot(drive), before);
    EXPECT_FALSE(lastRunComplete());
}

TEST_F(SafeRun, NoMusicAsksBeforeEmptyingThePlayer) {
    // `asked` is whether the no-music question must appear, and `stopped` whether the drive must
    // be left exactly as it was. A "No" gives both, while a silent run stops without asking.
    struct Case {
        const char* name;
        bool silent;
        bool oldPages, oldContent;
        bool yes;             // the answer to the no-music question
        bool asked, stopped;
    };
    // Old pages alone or an old song alone is enough to hold the run back. The last case has
    // neither, so there is nothing to lose and even a silent run goes through.
    const Case cases[] = {
        {"window, No", false, true, true, false, true, true},
        {"window, Yes", false, true, true, true, true, false},
        {"silent", true, true, true, false, false, true},
        {"only old pages", false, true, false, false, true, true},
        {"only an old song, silent", true, false, true, false, false, true},
        {"a fresh drive", true, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(drive);
        fs::create_directories(drive);
        syncedDrive(c.oldPages, c.oldContent);
        // A foreign file in the content folder is not an old song: the fresh drive holds it too
        // and is not stopped by it. It must also survive when the player is emptied.
        writeFile(joinDestPath(drive, "usr\\content\\notes.txt"), "not a song of a run");
        const Tree before = snapshot(drive);
        silentMode = c.silent;
        questions.clear();
        answers = {true, c.yes};  // the window's confirmation, then the no-music question
        runSync();
        // A silent run leaves a quit message behind. The queue is emptied here, or the next case
        // would begin with that message waiting.
        while (platform::dispatchPendingMessages()) {}

        // Built by a lambda called on the spot, so that the list can be const. Title and text are
        // joined to compare both at once.
        const Lines asked = [&] {
            Lines texts;
            for (const Question& question : questions) texts.push_back(question.title + ": " + question.text);
            return texts;
        }();
        // Only the last question counts, because the window's confirmation comes before it. The
        // test for an empty list has to stand first: back() on an empty vector is undefined.
        const bool noMusicAsked = !asked.empty() && asked.back() == std::string("Synchonize: ") + kNoMusicQuestion;
        EXPECT_EQ(noMusicAsked, c.asked);
        const Lines log = logLines();
        if (c.stopped) {
            EXPECT_EQ(lastLines(log, 3), (Lines{"   Found Total of 0 music files", kNoMusicStop, "Sync Failed"}));
            EXPECT_EQ(snapshot(drive), before);
        } else {
            EXPECT_EQ(log.back(), "Sync Complete");
            EXPECT_FALSE(fileExists(joinDestPath(drive, "usr\\content\\00000000.trm")));
            EXPECT_TRUE(fileExists(joinDestPath(drive, "usr\\content\\notes.txt")));
            // These two checks rule out the old text and nothing more. On the fresh drive, which
            // had no old pages, they hold from the start.
            EXPECT_NE(readFile(joinDestPath(drive, "usr\\db\\0.000")), "the old root page");
            EXPECT_NE(readFile(joinDestPath(drive, "usr\\db\\menu0001.000")), "an old menu page");
        }
    }
}

TEST_F(SafeRun, DestinationThatIsNotThereEndsTheRunAndCreatesNothing) {
    const std::string missing = workspace.path("not attached");
    setBoxText(IDC_DESTINATION, missing);
    // No question is expected. The answers are there so that a run that did ask would be told to
    // go on, and the checks below would then show what it did.
    answers = {true, true};
    runSync();
    ASSERT_EQ(okBoxes.size(), 1u);
    EXPECT_EQ(okBoxes[0].title, "Synchonize");
    EXPECT_EQ(okBoxes[0].text, "Destination folder not found: " + missing);
    EXPECT_TRUE(questions.empty());
    EXPECT_FALSE(fileExists(missing));
    EXPECT_FALSE(fileExists(settingsFile("sorv_log.txt")));
    EXPECT_EQ(platform::controlText(IDC_SYNCHRONIZE), "&Synchronize");
    EXPECT_FALSE(syncInProgress);
}

TEST_F(SafeRun, SilentFailuresThatWouldWaitForOkBecomeATwoLineLog) {
    const std::string missing = workspace.path("not attached");
    const std::string blocked = workspace.path("blocked");
    fs::create_directories(blocked);
    // The name is taken by a file, so the usr folder cannot be created under it and the root
    // control file has nowhere to go.
    writeFile(joinDestPath(blocked, "usr"), "a file where the usr folder belongs");
    const std::pair<std::string, std::string> cases[] = {
        {missing, "Destination folder not found: " + missing},
        {blocked, kRootControlFailure},
    };
    for (const auto& [destination, message] : cases) {
        SCOPED_TRACE(destination);
        setBoxText(IDC_DESTINATION, destination);
        silentMode = true;
        testing::internal::CaptureStderr();
        runSync();
        const std::string console = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(okBoxes.empty());
        EXPECT_TRUE(questions.empty());
        EXPECT_EQ(logLines(), (Lines{message, "Sync Failed"}));
        EXPECT_EQ(platform::controlText(IDC_STATUS), "Sync Failed");
        // Only POSIX has a console to tell.
        EXPECT_EQ(console, platform::kPathSeparator == '/' ? message + "\n" : std::string());
        // This also takes the message out of the queue, so that the second destination starts with
        // none pending.
        EXPECT_TRUE(platform::dispatchPendingMessages());  // the quit message: the program ends
        EXPECT_FALSE(fileExists(missing));
    }
}

TEST_F(SafeRun, ARootControlFileThatCannotBeMadeIsToldInAnOkBoxByTheWindow) {
    const std::string blocked = workspace.path("blocked");
    fs::create_directories(blocked);
    writeFile(joinDestPath(blocked, "usr"), "a file where the usr folder belongs");
    setBoxText(IDC_DESTINATION, blocked);
    answers = {true};
    runSync();
    ASSERT_EQ(questions.size(), 1u);  // the root control file's; the run's own comes after it
    ASSERT_EQ(okBoxes.size(), 1u);
    EXPECT_EQ(okBoxes[0].title, "Synchonize");
    EXPECT_EQ(okBoxes[0].text, kRootControlFailure);
    EXPECT_FALSE(fileExists(settingsFile("sorv_log.txt")));
    EXPECT_FALSE(lastRunComplete());
}

TEST_F(SafeRun, SongsAndPagesThatCouldNotBeWrittenAreCountedInTheLastLine) {
    syncedDrive();
    addSong("A.mp3", 20000);
    const std::string b = addSong("B.mp3", 21000);
    blockPage("menu0001.000");
    // The song goes away between the scan and its copy, as an unplugged disk's would.
    static std::string gone;
    // The lambda passed to arm may not capture, so it reads the path from a static. The assignment
    // is separate because a static's initialiser runs only the first time the function is entered,
    // and a repeated test has a new path.
    gone = b;
    // The line is shown after the scan has counted B.mp3 and before the songs are copied, so the
    // copy is what fails and not the scan.
    AtLine::arm("Copying External Music Files...", [] { fs::remove(gone); });
    answers = {true};
    runSync();

    const std::string ending = "Sync Complete, but 1 songs and 1 menu pages could not be written (see the log)";
    const Lines log = logLines();
    EXPECT_EQ(log.back(), ending);
    EXPECT_EQ(platform::controlText(IDC_STATUS), ending);
    EXPECT_EQ(std::count(log.begin(), log.end(), "      ERROR: Could not copy: " + b), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "   ERROR: Could not write menu page '" + joinDestPath(drive, "usr\\db\\menu0001.000") + "'"),
              1);
    EXPECT_FALSE(lastRunComplete());
    // The song that could be copied is whole; the lost one left nothing behind.
    EXPECT_EQ(copiesIn(joinDestPath(drive, "usr\\content"), {joinDestPath(music, "A.mp3")}), Lines{"A.mp3"});
}

// A file the run keeps for the next one that cannot be written: a folder of
// its name, with something in it, stands where it belongs.
void blockWithFolder(const std::string& path) {
    // A folder with something in it can be neither deleted by a plain remove nor replaced by
    // renaming a file onto it, so a writer cannot clear its own way.
    fs::create_directories(path);
    writeFile(joinName(path, "in the way"), "");
}

TEST_F(SafeRun, TroubleWithTheRunsOwnFilesEndsWithErrorsAndTroubleWithASourceDoesNot) {
    struct Case {
        const char* name;
        bool incremental;
        void (*block)();
        std::string errorLine;
        const char* ending;
    };
    // The block functions are plain function pointers without captures, so they reach the two
    // folders through statics that are set again each time the test runs.
    static std::string contentFolder;
    static std::string musicFolder;
    contentFolder = joinDestPath(drive, "usr\\content");
    musicFolder = music;
    // In the first two cases the folder stands at the .tmp name while the error names the .txt
    // file: the text is written under the temporary name first, and the line tells which file the
    // run failed to renew.
    const Case cases[] = {
        {"the scan cache", true, [] { blockWithFolder(settingsFile("sorvcach.tmp")); },
         "   ERROR: Cannot write the scan cache: " + settingsFile("sorvcach.txt"),
         "Sync Complete, with errors (see the log)"},
        {"the record of the last tree", true, [] { blockWithFolder(settingsFile("sorvbilt.tmp")); },
         "   ERROR: Cannot write the record of the last tree build: " + settingsFile("sorvbilt.txt"),
         "Sync Complete, with errors (see the log)"},
        // The manifest of the songs copied, after the one written before the copy.
        {"the manifest", true,
         [] {
             // Blocked from the start, the earlier manifest would be the one to fail. Waiting for
             // this line lets that one through and hits the second.
             AtLine::arm("Copying External Music Files...", [] { blockWithFolder(joinName(contentFolder, "sorvanel.man.new")); });
         },
         "   ERROR: Could not write the manifest '" + joinName(contentFolder, "sorvanel.man") + "'",
         "Sync Complete, with errors (see the log)"},
        {"a level file", false, [] { blockWithFolder(settingsFile("sorvfile.001")); },
         "   ERROR: Cannot write " + settingsFile("sorvfile.001") + "; menus below it are left empty",
         "Sync Complete, with errors (see the log)"},
        {"a song the player cannot play", false,
         [] {
             // Here the fault lies with a source and not with the run's own files. The song is
             // left out with an error line, but the ending stays plain and lastRunComplete stays
             // true.
             writeFile(joinName(musicFolder, "48000.mp3"), synth::stream(synth::mpeg1Layer3(128, 48000), 9000));
         },
         "      ERROR: KX40 cannot play 48000 sample rate", "Sync Complete"},
    };
    addSong("A.mp3", 20000);
    addSong("B.mp3", 21000);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Every case starts without root.xml, which is why each one needs two answers.
        fs::remove_all(joinDestPath(drive, "usr"));
        // Some of these names are folders with a file inside, left by the case before; remove_all
        // clears those as well as plain files.
        for (const char* name : {"sorvcach.txt", "sorvbilt.txt", "sorvcach.tmp", "sorvbilt.tmp", "sorvfile.001"})
            fs::remove_all(settingsFile(name));
        fs::remove(joinName(music, "48000.mp3"));
        platform::setChecked(IDC_INCREMENTAL, test.incremental);
        // The block has to follow the clean-up above, which would otherwise remove it, and the
        // checkbox and the block both have to be in place before the run.
        test.block();
        questions.clear();
        answers = {true, true};  // create the root control file, and go on
        runSync();
        // The manifest case arms an observer that would otherwise block the manifest in the cases
        // after it.
        setProgressObserver(nullptr);
        const Lines log = logLines();
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [&](const std::string& line) { return withoutReason(line) == test.errorLine; }),
                  1)
            << ::testing::PrintToString(log);
        EXPECT_EQ(log.back(), test.ending);
        // Comparing with a std::string compares the text; two char pointers would be compared by
        // address.
        EXPECT_EQ(lastRunComplete(), test.ending == std::string("Sync Complete"));
        // Every song is on the drive all the same.
        const Lines copies = copiesIn(contentFolder, {joinName(music, "A.mp3"), joinName(music, "B.mp3")});
        // The names are counted instead of comparing the whole list, because the folder can hold
        // other files, such as the manifest, that show up as "another file".
        EXPECT_EQ(std::count(copies.begin(), copies.end(), "A.mp3"), 1);
        EXPECT_EQ(std::count(copies.begin(), copies.end(), "B.mp3"), 1);
    }
}

// ---- Room on the drive ----------------------------------------------------------------

class SafeRunOnSmallDrive : public SafeRun {
protected:
    // The base class is constructed first, so the drive folder exists by the time the small drive
    // is set up on it. Destruction goes the other way round, and the small drive goes before the
    // fixture's other members.
    SafeRunOnSmallDrive() : small(drive, 1024) {}
    SmallDrive small;
};

TEST_F(SafeRunOnSmallDrive, NotEnoughRoomStopsBeforeTheOldPagesAreDeleted) {
    if (!small.ready()) GTEST_SKIP() << "no small file system can be mounted here";
    syncedDrive();
    for (const char* name : {"A.mp3", "B.mp3", "C.mp3"}) addSong(name, 600 * 1024);
    const Tree before = snapshot(drive);
    answers = {true};
    runSync();

    const Lines log = logLines();
    // The room needed covers the pages as well as the songs, so the check comes after the menu
    // tree is built. It still comes before any old page is deleted, as the equal snapshots show.
    EXPECT_EQ(stepLines(log), (Lines{"Sync Started...", "Scanning for music files...", "Building Menu Tree...",
                                     "Sync Failed"}));
    EXPECT_EQ(lastLines(log, 2),
              (Lines{"   ERROR: Not enough room on the player's drive: 2 MB needed, 0 MB free", "Sync Failed"}));
    EXPECT_EQ(snapshot(drive), before);
}

// The dry run stops where the run would, with the run's own line.
TEST_F(SafeRunOnSmallDrive, DryRunSaysTheRunWouldStopForRoom) {
    if (!small.ready()) GTEST_SKIP() << "no small file system can be mounted here";
    syncedDrive();
    for (const char* name : {"A.mp3", "B.mp3", "C.mp3"}) addSong(name, 600 * 1024);
    const Tree before = snapshot(drive);
    const ShownLines shown;
    EXPECT_EQ(runDryRun(), 1);
    silentMode = false;
    EXPECT_EQ(lastLines(shown.results, 2),
              (Lines{"Room: 2 MB needed, 0 MB free",
                     "The run would stop: ERROR: Not enough room on the player's drive: 2 MB needed, 0 MB free"}));
    EXPECT_EQ(snapshot(drive), before);
}

// An empty drive has no folders yet: its room is that of the drive itself,
// and the dry run stops as the run does.
TEST_F(SafeRunOnSmallDrive, DryRunOntoAnEmptyDriveMeasuresTheDrive) {
    if (!small.ready()) GTEST_SKIP() << "no small file system can be mounted here";
    for (const char* name : {"A.mp3", "B.mp3", "C.mp3"}) addSong(name, 600 * 1024);
    const Tree before = snapshot(drive);
    Lines dry;
    {
        // The inner block ends the capture before the real run, so that run's lines stay out of
        // it. The results are copied out first because they go with the object.
        const ShownLines shown;
        EXPECT_EQ(runDryRun(), 1);
        dry = shown.results;
    }
    // The run that follows has to be the window's kind, which asks about the root control file and
    // then for its own confirmation; hence the two answers.
    silentMode = false;
    EXPECT_EQ(snapshot(drive), before);
    answers = {true, true};
    runSync();
    const Lines log = logLines();
    ASSERT_EQ(log.back(), "Sync Failed");
    const std::string stop = log[log.size() - 2];
    ASSERT_EQ(stop.rfind("   ERROR: Not enough room on the player's drive: ", 0), 0u) << stop;
    // The same songs and pages needed; the run's free room is after the
    // device's folders and its root control file were made.
    const std::string needed = stop.substr(3, stop.find(" MB needed") + 10 - 3);
    EXPECT_EQ(dry.back().rfind("The run would stop: " + needed, 0), 0u) << dry.back();
}

TEST_F(SafeRunOnSmallDrive, RoomForTheChangesOnlyIsAskedWhenCopyingOnlyNewSongs) {
    if (!small.ready()) GTEST_SKIP() << "no small file system can be mounted here";
    syncedDrive(false, false);
    platform::setChecked(IDC_INCREMENTAL, true);
    // A and B take 710 KB. If the second run asked room for every song again, it would want 860 KB
    // on top of those 710; with the kept songs left out it wants only the 150 KB of C and the
    // pages.
    const std::string a = addSong("A.mp3", 350 * 1024);
    const std::string b = addSong("B.mp3", 360 * 1024);
    questions.clear();
    answers = {true};
    runSync();
    ASSERT_EQ(logLines().back(), "Sync Complete");

    // The two songs kept need no room again; a third one does.
    const std::string c = addSong("C.mp3", 150 * 1024);
    questions.clear();
    answers = {true};
    runSync();
    EXPECT_EQ(logLines().back(), "Sync Complete");
    EXPECT_EQ(copiesIn(joinDestPath(drive, "usr\\content"), {a, b, c}),
              (Lines{"A.mp3", "B.mp3", "C.mp3", "another file"}));  // the manifest

    addSong("D.mp3", 300 * 1024);
    const Tree before = snapshot(drive);
    questions.clear();
    answers = {true};
    runSync();
    const Lines log = logLines();
    // The four songs come to 1160 KB, but only the 300 KB of D and the pages are asked for. The
    // line speaks in whole megabytes, so that need reads as 1 MB.
    EXPECT_EQ(lastLines(log, 2),
              (Lines{"   ERROR: Not enough room on the player's drive: 1 MB needed, 0 MB free", "Sync Failed"}));
    EXPECT_EQ(snapshot(drive), before);
}

TEST_F(SafeRunOnSmallDrive, RoomThatTheOldSongsFreeCounts) {
    if (!small.ready()) GTEST_SKIP() << "no small file system can be mounted here";
    syncedDrive(true, false);
    // The run deletes this song, so its 700 KB have to be added to the free room. Without that,
    // the 610 KB of new songs would need a place beside it, 1310 KB in all.
    writeFile(joinDestPath(drive, "usr\\content\\00000000.trm"), std::string(700 * 1024, 'o'));
    const std::string a = addSong("A.mp3", 300 * 1024);
    const std::string b = addSong("B.mp3", 310 * 1024);
    answers = {true};
    runSync();

    EXPECT_EQ(logLines().back(), "Sync Complete");
    EXPECT_EQ(copiesIn(joinDestPath(drive, "usr\\content"), {a, b}), (Lines{"A.mp3", "B.mp3"}));
}

// ---- Exit status ----------------------------------------------------------------------

// The program as its entry point runs it, with these arguments after its name.
int runProgramWith(const Lines& arguments) {
    std::vector<std::string> words{"sorvanel"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `words`, so they are taken only once that vector is
    // complete: growing it could move the strings. It also has to live until runProgram returns.
    for (std::string& word : words) argv.push_back(word.data());
    platform::setProgramArguments(static_cast<int>(argv.size()), argv.data());
    const int status = runProgram();
    const char* alone[] = {"sorvanel"};
    platform::setProgramArguments(1, const_cast<char**>(alone));
    return status;
}

// A plain function, as AtLine's action must be. During a run the Synchronize button means Abort,
// and the posted command waits until the run dispatches its messages.
void abortNow() { platform::postMessage(platform::MessageKind::Command, IDC_SYNCHRONIZE); }

TEST_F(SafeRun, ExitStatusSaysWhetherTheSilentRunCompleted) {
    if (platform::kPathSeparator != '/') GTEST_SKIP() << "Windows reads its own command line";
    struct Case {
        const char* name;
        Lines arguments;
        std::string destination;
        std::string sources;
        bool blockAPage = false;
        const char* abortAt = nullptr;
        int status;
    };
    addSong("Song.mp3", 20000);
    // The status is 0 for a completed run or the window, 1 for a silent run that stopped or left
    // something unwritten, and 2 for an argument the program does not know, even when it follows a
    // valid /s.
    const Case cases[] = {
        {"complete", {"/s"}, drive, music, false, nullptr, 0},
        {"a source missing", {"/s"}, drive, music + "\r\n" + workspace.path("unplugged"), false, nullptr, 1},
        {"no music on a synced drive", {"/s"}, drive, workspace.path("empty"), false, nullptr, 1},
        {"a page not written", {"/s"}, drive, music, true, nullptr, 1},
        {"aborted", {"/s"}, drive, music, false, "Building Menu Tree...", 1},
        {"empty destination", {"/s"}, "", music, false, nullptr, 1},
        {"destination not found", {"/s"}, workspace.path("not attached"), music, false, nullptr, 1},
        {"the window", {}, drive, music, false, nullptr, 0},
        {"an unknown argument", {"/x"}, drive, music, false, nullptr, 2},
        {"an unknown argument after /s", {"/s", "--quick"}, drive, music, false, nullptr, 2},
    };
    // The folder exists but holds no songs, so its case tests a scan that finds nothing, not a
    // missing source.
    fs::create_directories(workspace.path("empty"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(drive);
        fs::create_directories(drive);
        syncedDrive();
        if (c.blockAPage) blockPage("menu0001.000");
        // The cases go in through the saved settings files and not the boxes, since the program
        // starts from those files. Here sources are separated by "\r\n", while the tests that fill
        // the box use "\n".
        writeFile(settingsFile("sorvdest.txt"), c.destination);
        writeFile(settingsFile("sorvsrce.txt"), c.sources);
        // The else clears the observer of the "aborted" case, which would otherwise stay armed for
        // the cases after it.
        if (c.abortAt) AtLine::arm(c.abortAt, abortNow);
        else setProgressObserver(nullptr);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(runProgramWith(c.arguments), c.status);
        // The text is not needed, but fetching it is what ends the capture; the next case could
        // not start its own before that.
        testing::internal::GetCapturedStdout();
        const std::string console = testing::internal::GetCapturedStderr();
        if (c.status == 2) {
            EXPECT_EQ(console, "sorvanel: unknown argument '" + c.arguments.back() +
                                   "' (run 'sorvanel /s' to synchronise)\n");
        }
        // The flag is global and outlives the program's run, so it is put back before the next
        // case, which may be the window's.
        silentMode = false;
    }
}

}  // namespace
