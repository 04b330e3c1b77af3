/*
 * Drives whole sync runs against a folder in a temporary workspace that plays the player's drive,
 * and judges them by what they leave behind: log lines, question boxes, the button's text and
 * files. A test fills the window's boxes, lines up its answers and calls runSync, which has
 * finished its work when it returns. Clicks, timer ticks and closing in mid-run come from a
 * progress observer that posts a message when a chosen line is shown. A quit message stays in the
 * queue after the run, so tests look for it with dispatchPendingMessages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/box_text.h"
#include "device/device_prep.h"
#include "base/paths.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "app/settings_store.h"
#include "app/sync_driver.h"
#include "platform/platform.h"
#include "resources/control_ids.h"
#include "support/shell_fixture.h"
#include "support/wide_names.h"

namespace {

namespace fs = std::filesystem;

// Each test starts with a destination that already holds usr\root.xml, so a run asks just the one
// confirmation, and with no source folders, so there are no songs to copy. A test that removes
// root.xml gets a further question ahead of the confirmation, unless the run is silent.
class SyncDriver : public ShellTest {
protected:
    SyncDriver() {
        drive = workspace.path("drive");
        fs::create_directories(joinDestPath(drive, "usr"));
        writeFile(joinDestPath(drive, "usr\\root.xml"), deviceDescription());
        setBoxText(IDC_DESTINATION, drive);
        setBoxText(IDC_SOURCE_FOLDERS, "");
    }
    std::string drive;
};

// Posts one message when a given progress line is shown, as a click at that moment would.
struct PostAtLine {
    // Static because observe is handed over as a plain function and receives nothing but the shown
    // line. One line can be armed at a time; arming again replaces it.
    static inline std::string line;
    static inline platform::MessageKind kind;
    static inline int id;
    // The whole line must match, leading spaces included. The message is just queued here and
    // takes effect when the run next handles its messages.
    static void observe(const char* shown) {
        if (shown == line) platform::postMessage(kind, id);
    }
    // Must come before runSync, since a line shown earlier is not seen again.
    static void arm(std::string atLine, platform::MessageKind messageKind, int control) {
        line = std::move(atLine);
        kind = messageKind;
        id = control;
        setProgressObserver(observe);
    }
};

// The step lines of a run that gets through, in order and without the closing line. Tests of runs
// that stop early take the first few and add their own ending.
const std::vector<std::string> kAllSteps = {
    "Sync Started...",
    "Scanning for music files...",
    "Building Menu Tree...",
    "Deleting Existing Menu Files...",
    "Writing New Menu Files...",
    "Deleting Existing Music Files...",
    "Copying External Music Files...",
};

// Drops the detail lines, which begin with three spaces. Searching backwards from position 0 can
// match at the very start alone, so spaces further inside a line do not count.
std::vector<std::string> stepLines(const std::vector<std::string>& log) {
    std::vector<std::string> steps;
    for (const std::string& line : log)
        if (line.rfind("   ", 0) != 0) steps.push_back(line);
    return steps;
}

// A drive with and without its separator must give one and the same path: a second separator or a
// missing one would name another place.
TEST(JoinDestPath, AddsSeparatorOnlyWhenMissing) {
    const std::string sep(1, platform::kPathSeparator);
    EXPECT_EQ(joinDestPath("E:" + sep, "usr\\root.xml"), "E:" + sep + platform::nativePath("usr\\root.xml"));
    EXPECT_EQ(joinDestPath("E:", "usr\\root.xml"), "E:" + sep + platform::nativePath("usr\\root.xml"));
    EXPECT_EQ(joinDestPath("E:" + sep + "Music" + sep, "usr\\db"),
              "E:" + sep + "Music" + sep + platform::nativePath("usr\\db"));
}

TEST_F(SyncDriver, ConfirmedRunCallsEveryStepInOrder) {
    answers = {true};
    runSync();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, "Synchonize");
    EXPECT_EQ(questions[0].text, joinDestPath(drive, "usr") +
                                     "\n\nCopy music files, menu structure, and system folders to this "
                                     "destination?\n(any music files in user\\content folder will be deleted)");
    std::vector<std::string> expected = kAllSteps;
    expected.push_back("Sync Complete");
    EXPECT_EQ(stepLines(logLines()), expected);
    EXPECT_EQ(platform::controlText(IDC_SYNCHRONIZE), "&Synchronize");
    EXPECT_FALSE(syncInProgress);
    // The constructor made usr alone, so the run itself created the content folder, even with no
    // song to put there.
    EXPECT_TRUE(fs::is_directory(joinDestPath(drive, "usr\\content")));
}

TEST_F(SyncDriver, EmptyDestinationEndsAtOnce) {
    setBoxText(IDC_DESTINATION, "");
    runSync();
    EXPECT_TRUE(questions.empty());
    // The run ends before its log is begun, so no file is there to read step lines from.
    EXPECT_FALSE(fileExists(settingsFile("sorv_log.txt")));
    EXPECT_EQ(platform::controlText(IDC_SYNCHRONIZE), "&Synchronize");
    EXPECT_FALSE(platform::dispatchPendingMessages());  // not silent: no quit
}

// The log and the db folder both wait for the yes; a refused run leaves neither.
TEST_F(SyncDriver, NoToConfirmationPreparesNothing) {
    answers = {false};
    runSync();
    EXPECT_FALSE(fileExists(settingsFile("sorv_log.txt")));
    EXPECT_FALSE(fileExists(joinDestPath(drive, "usr\\db")));
}

TEST_F(SyncDriver, NoToRootQuestionStillAsksForConfirmation) {
    fs::remove(joinDestPath(drive, "usr\\root.xml"));
    // The first no declines writing root.xml, the second declines the run itself. Declining the
    // file alone does not end the run, hence two questions.
    answers = {false, false};
    runSync();
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_FALSE(fileExists(joinDestPath(drive, "usr\\root.xml")));
}

TEST_F(SyncDriver, RootControlFileFailureEndsTheRunAndAnotherCanStart) {
    const std::string blocked = workspace.path("blocked");
    fs::create_directories(blocked);
    // With a file in the folder's place root.xml cannot be written, so the yes to the root
    // question ends in a message box and the confirmation is never reached.
    writeFile(workspace.path("blocked\\usr"), "a file where the usr folder belongs");
    setBoxText(IDC_DESTINATION, blocked);
    answers = {true};
    runSync();
    EXPECT_EQ(okBoxes.size(), 1u);
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_FALSE(syncInProgress);
    setBoxText(IDC_DESTINATION, drive);
    // Answers go by a question's place among all those asked in the test. The first run used place
    // 0, so this run's confirmation reads the second entry.
    answers = {true, true};
    runSync();
    EXPECT_EQ(stepLines(logLines()).back(), "Sync Complete");
}

TEST_F(SyncDriver, FailingStepStopsTheRun) {
    fs::create_directories(settingsFile("sorvtree.txt"));  // the tree file cannot be created
    answers = {true};
    runSync();
    // The first three lines end with "Building Menu Tree...", the step that fails; the deleting
    // steps after it must not appear.
    std::vector<std::string> expected(kAllSteps.begin(), kAllSteps.begin() + 3);
    expected.push_back("Sync Failed");
    EXPECT_EQ(stepLines(logLines()), expected);
    EXPECT_EQ(platform::controlText(IDC_SYNCHRONIZE), "&Synchronize");
    EXPECT_FALSE(syncInProgress);
}

TEST_F(SyncDriver, AbortDuringScanLeavesThePagesAlone) {
    fs::create_directories(joinDestPath(drive, "usr\\db"));
    writeFile(joinDestPath(drive, "usr\\db\\0.000"), "previous menus");
    // The button that starts a run also aborts it when clicked during one.
    PostAtLine::arm("Scanning for music files...", platform::MessageKind::Command, IDC_SYNCHRONIZE);
    answers = {true};
    runSync();
    // The request is still set after the run has ended.
    EXPECT_TRUE(abortRequested);
    std::vector<std::string> expected(kAllSteps.begin(), kAllSteps.begin() + 2);
    expected.push_back("Sync Aborted");
    EXPECT_EQ(stepLines(logLines()), expected);
    // The scan comes before the step that deletes menus, so an abort there must leave the old page
    // as it was.
    EXPECT_EQ(readFile(joinDestPath(drive, "usr\\db\\0.000")), "previous menus");
    EXPECT_EQ(platform::controlText(IDC_SYNCHRONIZE), "&Synchronize");
}

TEST_F(SyncDriver, AbortDuringCopyEndsWithAborted) {
    PostAtLine::arm("Copying External Music Files...", platform::MessageKind::Command, IDC_SYNCHRONIZE);
    answers = {true};
    runSync();
    // The abort comes in the last step, so every step line is present and just the ending differs.
    // It counts even though there is nothing to copy.
    std::vector<std::string> expected = kAllSteps;
    expected.push_back("Sync Aborted");
    EXPECT_EQ(stepLines(logLines()), expected);
}

// A timer message in mid-run ends it just as a click on the button does.
TEST_F(SyncDriver, TimerDuringRunRequestsAbort) {
    PostAtLine::arm("Building Menu Tree...", platform::MessageKind::Timer, SILENT_MODE_TIMER);
    answers = {true};
    runSync();
    EXPECT_EQ(stepLines(logLines()).back(), "Sync Aborted");
}

TEST_F(SyncDriver, CloseDuringRunEndsTheProgramAfterTheRun) {
    PostAtLine::arm("Building Menu Tree...", platform::MessageKind::Close, 0);
    answers = {true};
    runSync();
    // Closing is no abort: the run goes on to its normal end, and the program quits afterwards.
    EXPECT_EQ(stepLines(logLines()).back(), "Sync Complete");
    EXPECT_TRUE(fileExists(settingsFile("sorvoptn.txt")));
    EXPECT_TRUE(platform::dispatchPendingMessages());  // the quit message is there again
}

TEST_F(SyncDriver, SilentRunAsksNothingSavesAndQuits) {
    // Without root.xml a run with a window would ask about it; a silent one must write it unasked.
    // The options file is removed too, so that finding it later shows this run saved it.
    fs::remove(joinDestPath(drive, "usr\\root.xml"));
    fs::remove(settingsFile("sorvoptn.txt"));
    silentMode = true;
    runSync();
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(readFile(joinDestPath(drive, "usr\\root.xml")), deviceDescription());
    EXPECT_EQ(readFile(settingsFile("sorvoptn.txt")), "STRIPTRACK=yes\nSTRIPARTIST=yes\nRECURSE=yes\n");
    EXPECT_EQ(stepLines(logLines()).back(), "Sync Complete");
    EXPECT_TRUE(platform::dispatchPendingMessages());
}

TEST_F(SyncDriver, SilentRunWithEmptyDestinationSavesAndQuits) {
    setBoxText(IDC_DESTINATION, "");
    fs::remove(settingsFile("sorvdest.txt"));
    silentMode = true;
    runSync();
    EXPECT_EQ(readFile(settingsFile("sorvdest.txt")), "");
    // True means a quit message was taken. The same empty destination without silent mode leaves
    // none.
    EXPECT_TRUE(platform::dispatchPendingMessages());
}

TEST_F(SyncDriver, SynchronizeCommandStartsARun) {
    answers = {true};
    platform::postMessage(platform::MessageKind::Command, IDC_SYNCHRONIZE);
    // The whole run takes place inside this call, so the log is complete on the next line.
    platform::dispatchPendingMessages();
    EXPECT_EQ(stepLines(logLines()).back(), "Sync Complete");
}

// The tree's lines without their songs' payloads: menus and the titles in them.
std::vector<std::string> treeOutline(const std::string& tree) {
    std::vector<std::string> outline;
    std::size_t at = 0;
    while (at < tree.size()) {
        // A last line without a newline gives npos, which min turns into the text's end; at then
        // lands past the end and the loop stops.
        const std::size_t end = std::min(tree.find('\n', at), tree.size());
        const std::string line = tree.substr(at, end - at);
        // Cuts at the first " <", so "FILE: Bjork <x" becomes "FILE: Bjork". A line without it is
        // kept whole, as npos takes everything.
        outline.push_back(line.substr(0, line.find(" <")));
        at = end + 1;
    }
    return outline;
}

TEST_F(SyncDriver, SongsUnderNamesTheCodePageLacksReachTheDrive) {
    if (widenames::textCodePage() != 1252) GTEST_SKIP() << "the names' texts are written for code page 1252";
    const std::string music = workspace.path("music");
    platform::createFolder(music);
    const widenames::Library library = widenames::makeLibrary(music);
    setBoxText(IDC_SOURCE_FOLDERS, music);
    // Relative, so that the songs lie off the player's drive on both systems and are copied.
    setBoxText(IDC_DESTINATION, "drive");
    setBoxText(IDC_MENU_STRUCTURE, "Folders\n\t<FOLDERS>\nPlaylists\n\t<PLAYLISTS>\n\t\t<FILES>\n");
    platform::setChecked(IDC_RECURSE, true);
    answers = {true};
    runSync();
    // Stops here on failure, since the tree and the drive mean nothing after a run that did not
    // complete.
    ASSERT_EQ(stepLines(logLines()).back(), "Sync Complete");

    EXPECT_EQ(treeOutline(readFile(settingsFile("sorvtree.txt"))),
              (std::vector<std::string>{"MENU0001: Folders", "\tMENU0002: ?????\\", "\t\tFILE: ??????",
                                        "\tFILE: ?????", "\tFILE: Bjork", "\tFILE: Plain Song", "\tFILE: Privet",
                                        "MENU0003: Playlists", "\tMENU0004: ????????", "\t\tFILE: Plain Song"}));
    // Every song is on the drive with its own bytes (no two songs' bytes are alike).
    std::vector<std::string> copied;
    for (const auto& entry : fs::directory_iterator(joinDestPath(drive, "usr\\content")))
        copied.push_back(readFile(entry.path().string()));
    std::vector<std::string> songs;
    for (const auto& [path, bytes] : library.songs) songs.push_back(bytes);
    // Directory order is unspecified and the library's order is its own, so both sides are sorted
    // and compared by content, whatever the files are called on the drive.
    std::sort(copied.begin(), copied.end());
    std::sort(songs.begin(), songs.end());
    EXPECT_EQ(copied.size(), songs.size());
    EXPECT_TRUE(copied == songs);  // not printed: a song is kilobytes
}

}  // namespace
