// A run that meets another's lock, held here by the test as the other run
// would hold it: on the settings folder it changes nothing there, on the
// drive it logs why and changes nothing on the drive.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "app/box_text.h"
#include "app/run_locks.h"
#include "app/sync_driver.h"
#include "base/paths.h"
#include "base/run_flags.h"
#include "device/device_prep.h"
#include "platform/platform.h"
#include "resources/control_ids.h"
#include "support/shell_fixture.h"

namespace {

namespace fs = std::filesystem;

const char kSettingsBusy[] = "Another synchronisation is running in this settings folder; nothing was changed";

TEST(FileLock, OneHolderAtATimeAndNoneLeftBehind) {
    Workspace workspace;
    platform::FileLock first;
    ASSERT_EQ(platform::lockFile("run.lck", first), platform::LockOutcome::Taken);
    EXPECT_TRUE(first.held());
    platform::FileLock second;
    EXPECT_EQ(platform::lockFile("run.lck", second), platform::LockOutcome::HeldElsewhere);
    EXPECT_FALSE(second.held());
    platform::FileLock moved = std::move(first);
    EXPECT_EQ(platform::lockFile("run.lck", second), platform::LockOutcome::HeldElsewhere);
    moved = platform::FileLock();
    EXPECT_EQ(platform::lockFile("run.lck", second), platform::LockOutcome::Taken);
    EXPECT_EQ(readFile("run.lck"), "");
    platform::FileLock nowhere;
    EXPECT_EQ(platform::lockFile(workspace.path("missing/run.lck"), nowhere), platform::LockOutcome::Unavailable);
}

class RunLocks : public ShellTest {
protected:
    RunLocks() {
        drive = workspace.path("drive");
        for (const char* folder : {"usr", "usr\\db", "usr\\content"}) fs::create_directories(joinDestPath(drive, folder));
        writeFile(joinDestPath(drive, "usr\\root.xml"), deviceDescription());
        writeFile(joinDestPath(drive, "usr\\env"), "CP_ENV_PRESET=1\r\nKEPT=1\r\n");
        writeFile(joinDestPath(drive, "usr\\db\\0.000"), "the other run's root page");
        setBoxText(IDC_DESTINATION, drive);
        setBoxText(IDC_SOURCE_FOLDERS, "");
        writeFile(settingsFile("sorv_log.txt"), "Sync Started...\r\nthe other run's log\r\n");
    }

    std::map<std::string, std::string> driveFiles() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(drive))
            if (entry.is_regular_file())
                files[fs::relative(entry.path(), drive).generic_string()] = readFile(entry.path().string());
        return files;
    }

    std::string drive;
};

TEST_F(RunLocks, ABusySettingsFolderIsLeftAsItWas) {
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent" : "window");
        okBoxes.clear();
        const std::optional<platform::FileLock> other = lockSettingsFolder();
        ASSERT_TRUE(other && other->held());
        const std::string savedSources = readFile(settingsFile("sorvsrce.txt"));
        setBoxText(IDC_SOURCE_FOLDERS, "edited meanwhile");
        const auto before = driveFiles();
        silentMode = silent;
        answers = {true};
        runSync();
        // No question, no log line, no saved settings, nothing on the drive.
        EXPECT_TRUE(questions.empty());
        EXPECT_EQ(readFile(settingsFile("sorv_log.txt")), "Sync Started...\r\nthe other run's log\r\n");
        EXPECT_EQ(readFile(settingsFile("sorvsrce.txt")), savedSources);
        EXPECT_EQ(driveFiles(), before);
        EXPECT_FALSE(lastRunComplete());
        EXPECT_EQ(platform::controlText(IDC_SYNCHRONIZE), "&Synchronize");
        // The window tells its user; a silent run has only its console.
        if (silent) {
            EXPECT_TRUE(okBoxes.empty());
        } else {
            ASSERT_EQ(okBoxes.size(), 1u);
            EXPECT_EQ(okBoxes[0].title, "Synchonize");
            EXPECT_EQ(okBoxes[0].text, kSettingsBusy);
        }
        EXPECT_EQ(platform::dispatchPendingMessages(), silent);  // a silent run ends the program
    }
}

TEST_F(RunLocks, ABusyDriveIsLeftAsItWasAndTheLogSaysWhy) {
    platform::FileLock other;
    ASSERT_EQ(platform::lockFile(joinDestPath(drive, "usr\\sorvanel.lck"), other), platform::LockOutcome::Taken);
    const auto before = driveFiles();
    silentMode = true;
    runSync();
    EXPECT_EQ(readFile(settingsFile("sorv_log.txt")),
              "Sync Started...\r\n"
              "   ERROR: Another synchronisation is using the player's drive; nothing was changed\r\n"
              "Sync Failed\r\n");
    // Not even the environment file's presets were cleaned.
    EXPECT_EQ(driveFiles(), before);
    EXPECT_FALSE(lastRunComplete());

    // Once the other run has ended, a run goes through (with no music, once
    // the drive holds no page it would lose).
    other = platform::FileLock();
    fs::remove(joinDestPath(drive, "usr\\db\\0.000"));
    runSync();
    EXPECT_EQ(logLines().back(), "Sync Complete");
    EXPECT_EQ(readFile(joinDestPath(drive, "usr\\env")), "KEPT=1\r\n");
    EXPECT_TRUE(lastRunComplete());
}

}  // namespace
