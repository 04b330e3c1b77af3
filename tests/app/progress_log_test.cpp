/*
 * Checks what one call of logProgress leaves in the log file of the settings folder and in the
 * status box, and how pumpMessages records a quit. A first argument of true empties the log and
 * starts it again; false appends, and writes to no file when none exists yet, so the box can show
 * a line that no file holds. In the file "\r\n" follows each line, which the box text lacks.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "app/box_text.h"
#include "base/message_pump.h"
#include "base/paths.h"
#include "base/progress_log.h"
#include "platform/platform.h"
#include "resources/control_ids.h"
#include "support/shell_fixture.h"

namespace {

using ProgressLog = ShellTest;

TEST_F(ProgressLog, ResetStartsANewLogAndLinesAreAppended) {
    writeFile(settingsFile("sorv_log.txt"), "old run\r\n");
    logProgress(true, "Sync Started...");
    EXPECT_EQ(readFile(settingsFile("sorv_log.txt")), "Sync Started...\r\n");
    logProgress(false, "   Found Total of %hd music files", static_cast<short>(3));
    EXPECT_EQ(readFile(settingsFile("sorv_log.txt")), "Sync Started...\r\n   Found Total of 3 music files\r\n");
    EXPECT_EQ(getBoxText(IDC_STATUS), "   Found Total of 3 music files");
}

TEST_F(ProgressLog, WithoutLogFileTheLineReachesTheStatusBoxOnly) {
    logProgress(false, "%s", "no file");
    EXPECT_FALSE(fileExists(settingsFile("sorv_log.txt")));
    EXPECT_EQ(getBoxText(IDC_STATUS), "no file");
}

TEST_F(ProgressLog, LineFeedIsConvertedInTheBoxOnly) {
    logProgress(true, "a\nb");
    EXPECT_EQ(readFile(settingsFile("sorv_log.txt")), "a\nb\r\n");
    EXPECT_EQ(platform::controlText(IDC_STATUS).find('\n') != std::string::npos, true);
}

TEST_F(ProgressLog, LongLinesAreCutToTheLineBuffer) {
    // The cut applies to the text before its line end is added: 3000 characters become 1999, and
    // "\r\n" still follows, so the next line would start on its own.
    logProgress(true, "%s", std::string(3000, 'x').c_str());
    EXPECT_EQ(readFile(settingsFile("sorv_log.txt")), std::string(1999, 'x') + "\r\n");
}

TEST_F(ProgressLog, HeldLogIsCompleteOnDiskAfterEveryLineAndClosedAfterwards) {
    const std::string log = settingsFile("sorv_log.txt");
    {
        // The hold lasts until the inner block ends. Reading the file back inside the block shows
        // that a line is on disk at once, not just when the log is closed.
        const ProgressLogHold held;
        logProgress(false, "%s", "before the run");  // no log yet: the status box only
        EXPECT_FALSE(fileExists(log));
        writeFile(log, "old run\r\n");
        logProgress(true, "Sync Started...");
        EXPECT_EQ(readFile(log), "Sync Started...\r\n");
        logProgress(false, "   Scanning %s", "a");
        EXPECT_EQ(readFile(log), "Sync Started...\r\n   Scanning a\r\n");
        logProgress(true, "%s", "again");  // a second start empties it as before
        logProgress(false, "%s", "b");
        EXPECT_EQ(readFile(log), "again\r\nb\r\n");
    }
    // Closed: the file can go (Windows refuses to delete an open file), and the
    // next line goes back to opening the file by name.
    ASSERT_EQ(std::remove(log.c_str()), 0);
    logProgress(false, "%s", "after");
    EXPECT_FALSE(fileExists(log));
}

TEST_F(ProgressLog, PumpDispatchesPendingMessagesAndRemembersQuit) {
    pumpMessages(0);
    EXPECT_FALSE(quitRequestedDuringPump());
    platform::postMessage(platform::MessageKind::Close, 0);  // saves the settings and posts quit
    pumpMessages(0);
    EXPECT_TRUE(quitRequestedDuringPump());
    // The flag outlasts the pump that set it, so it is cleared before another test asks for it.
    clearQuitRequestedDuringPump();
}

}  // namespace
