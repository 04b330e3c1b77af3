/*
 * Sends the window its command and close messages and checks the boxes, settings files and message
 * boxes that result. The fixture's folderPick, pickedFolder and answers decide how dialogs are
 * answered, while questions and okBoxes record what was shown. A test must set its answers before
 * calling command(), which handles the message before it returns. One test uses the real folder
 * browser instead, and another holds the settings folder's lock to see the window refuse.
 */
#include <gtest/gtest.h>

#include "app/box_text.h"
#include "app/main_window.h"
#include "base/paths.h"
#include "app/settings_store.h"
#include "app/version.h"
#include "base/text_file.h"
#include "platform/platform.h"
#include "resources/control_ids.h"
#include "support/changing_library.h"
#include "support/shell_fixture.h"
#include "support/wide_names.h"

namespace {

using WindowCommands = ShellTest;

// Posting only queues the message; without the dispatch the checks after a call would run before
// the handler did.
void command(int control) {
    platform::postMessage(platform::MessageKind::Command, control);
    platform::dispatchPendingMessages();
}

TEST_F(WindowCommands, AddPutsThePickedFolderFirst) {
    // The box is emptied because the defaults put a source folder in it, which would otherwise
    // follow the picked one.
    setBoxText(IDC_SOURCE_FOLDERS, "");
    folderPick = platform::FolderPick::Picked;
    pickedFolder = "C:\\Music";
    command(IDC_ADD_SOURCE);
    EXPECT_EQ(getBoxText(IDC_SOURCE_FOLDERS), "C:\\Music\r\n");
    pickedFolder = "D:\\More";
    command(IDC_ADD_SOURCE);
    EXPECT_EQ(getBoxText(IDC_SOURCE_FOLDERS), "D:\\More\r\nC:\\Music\r\n");
    // A cancelled pick still puts a line end in front, so the list gains an empty first line. The
    // folder left in pickedFolder is not used.
    folderPick = platform::FolderPick::Cancelled;
    command(IDC_ADD_SOURCE);
    EXPECT_EQ(getBoxText(IDC_SOURCE_FOLDERS), "\r\nD:\\More\r\nC:\\Music\r\n");
}

TEST_F(WindowCommands, SetReplacesKeepsOrEmptiesTheDestination) {
    // Unlike Add, Set leaves its box untouched on a cancel. Only a pick that has no path empties
    // it.
    folderPick = platform::FolderPick::Cancelled;
    command(IDC_SET_DESTINATION);
    EXPECT_EQ(getBoxText(IDC_DESTINATION), "E:\\");
    folderPick = platform::FolderPick::Picked;
    pickedFolder = "F:\\";
    command(IDC_SET_DESTINATION);
    EXPECT_EQ(getBoxText(IDC_DESTINATION), "F:\\");
    folderPick = platform::FolderPick::PickedWithoutPath;
    command(IDC_SET_DESTINATION);
    EXPECT_EQ(getBoxText(IDC_DESTINATION), "");
}

TEST_F(WindowCommands, FolderPicksTheCodePageCannotNameGiveTheirShortPaths) {
    if (platform::kPathSeparator == '/') GTEST_SKIP() << "the shell's folder browser is Windows' own";
    if (widenames::textCodePage() != 1252) GTEST_SKIP() << "the names' texts are written for code page 1252";
    const std::string parent = workspace.root().string();
    // The returned text is what both boxes must show for this folder, whose own name code page
    // 1252 cannot spell.
    const std::string folder = widenames::makeFolder(parent, widenames::kRussianFolder);
    platform::setQuestionPolicy({});  // the real browser
    setBoxText(IDC_SOURCE_FOLDERS, "");
    {
        // The answering object must exist before the command, which does not return until the
        // browser has closed. Its block ends it before the second browser gets an answerer of its
        // own.
        const widenames::FolderBrowserAnswer answer(parent, widenames::kRussianFolder);
        command(IDC_ADD_SOURCE);
    }
    // Add ends the folder with a line end because the box is a list; Set, below, stores the bare
    // path.
    EXPECT_EQ(getBoxText(IDC_SOURCE_FOLDERS), folder + "\r\n");
    {
        const widenames::FolderBrowserAnswer answer(parent, widenames::kRussianFolder);
        command(IDC_SET_DESTINATION);
    }
    EXPECT_EQ(getBoxText(IDC_DESTINATION), folder);
}

TEST_F(WindowCommands, DefaultsRestoresTheTemplateOnYes) {
    setBoxText(IDC_MENU_STRUCTURE, "Mine");
    saveTextFile(settingsFile("sorvmenu.txt"), "Mine");
    // The first answer is no, and the box must keep its text.
    answers = {false};
    command(IDC_DEFAULTS);
    EXPECT_EQ(getBoxText(IDC_MENU_STRUCTURE), "Mine");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, "Confirmation");
    EXPECT_EQ(questions[0].text, "Restore default menu structure?");
    // The list is counted from the test's first question, so the leading false stands for the one
    // already asked and the new question gets true.
    answers = {false, true};
    command(IDC_DEFAULTS);
    EXPECT_EQ(readFile(settingsFile("sorvmenu.txt")), std::string(kDefaultMenuTemplate));
    EXPECT_EQ(splitBoxLines(IDC_MENU_STRUCTURE).front(), "All Songs");
}

// While a silent run holds the settings folder, the window reads and writes
// none of its files, and each time says why.
TEST_F(WindowCommands, SettingsStayAsTheRunHoldingTheirFolderHasThem) {
    const std::string busy = "Another synchronisation is running in this settings folder; nothing was changed";
    // Each file gets a text of its own, so a file that is rewritten or mixed up with another shows
    // in the comparison with the snapshot taken next.
    for (const char* file : {"sorvmenu.txt", "sorvsrce.txt", "sorvdest.txt", "sorvoptn.txt"})
        saveTextFile(settingsFile(file), std::string("the run's ") + file);
    const FileTree settings = filesBelow(settingsFolder());
    platform::FileLock runsLock;  // another descriptor's lock, as another process holds it
    // An assertion, because without the lock the window would rightly read and write, and the
    // checks below would mean nothing.
    ASSERT_EQ(platform::lockFile(settingsFile("sorvanel.lck"), runsLock), platform::LockOutcome::Taken);

    // Defaults and closing in a window that had read its settings.
    setBoxText(IDC_MENU_STRUCTURE, "Mine");
    // Even a yes must not restore the template while the lock is held, so the box keeps "Mine".
    answers = {true};
    command(IDC_DEFAULTS);
    EXPECT_EQ(getBoxText(IDC_MENU_STRUCTURE), "Mine");
    platform::postMessage(platform::MessageKind::Close, 0);
    platform::dispatchPendingMessages();
    // A run started from the window: its own refusal.
    command(IDC_SYNCHRONIZE);
    // A window started now reads nothing, and so writes nothing back.
    platform::createMainWindow(mainWindowHandlers());
    EXPECT_FALSE(startReadTheSettings());
    EXPECT_EQ(getBoxText(IDC_MENU_STRUCTURE), "");
    platform::postMessage(platform::MessageKind::Close, 0);
    platform::dispatchPendingMessages();

    // Five actions give four boxes: Defaults, the first close, the synchronisation and the new
    // window's start. The last close is silent, since a window that read nothing has nothing to
    // write.
    ASSERT_EQ(okBoxes.size(), 4u);
    for (const Question& box : okBoxes) {
        EXPECT_EQ(box.title, "Synchonize");
        EXPECT_EQ(box.text, busy);
    }
    // Compares the folder with the snapshot taken before any of the five actions.
    EXPECT_TRUE(filesBelow(settingsFolder()) == settings);

    // The run has gone: the window reads and writes them again.
    runsLock = platform::FileLock();
    // The lock was given up just before by assigning an empty FileLock. A new start is needed, as
    // the refused window never read the files and would not write them.
    platform::createMainWindow(mainWindowHandlers());
    EXPECT_TRUE(startReadTheSettings());
    EXPECT_EQ(getBoxText(IDC_MENU_STRUCTURE), "the run's sorvmenu.txt");
    setBoxText(IDC_MENU_STRUCTURE, "Mine");
    platform::postMessage(platform::MessageKind::Close, 0);
    platform::dispatchPendingMessages();
    EXPECT_EQ(readFile(settingsFile("sorvmenu.txt")), "Mine");
    // Still four: the start and the close after the release brought no further refusal.
    EXPECT_EQ(okBoxes.size(), 4u);
}

TEST_F(WindowCommands, AboutNamesTheProgramVersionAndDate) {
    command(IDC_ABOUT);
    // Asserted so that a missing box ends the test here instead of indexing an empty list below.
    ASSERT_EQ(okBoxes.size(), 1u);
    EXPECT_EQ(okBoxes[0].title, "About");
    EXPECT_NE(okBoxes[0].text.find("Sorvanel"), std::string::npos);
    EXPECT_NE(okBoxes[0].text.find("Version " SORVANEL_VERSION ", May 26, 2006"), std::string::npos);
    EXPECT_NE(okBoxes[0].text.find("May 26, 2006"), std::string::npos);
}

TEST_F(WindowCommands, OtherControlsDoNothing) {
    const std::string before = getBoxText(IDC_MENU_STRUCTURE);
    // One comparison after the loop is enough, since all the commands go to the same window. The
    // two empty lists catch a handler that asks or reports something without touching the box.
    for (int control : {1013, IDC_STATUS, IDC_RECURSE, IDC_SOURCE_FOLDERS, 1, 2}) command(control);
    EXPECT_EQ(getBoxText(IDC_MENU_STRUCTURE), before);
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(okBoxes.empty());
}

}  // namespace
