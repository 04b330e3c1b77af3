// The POSIX program stopped dead at many moments of a run that copies only
// new and changed songs: whatever it left, the next run makes the drive the
// one a full run makes.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/sync_driver.h"
#include "base/crash_point.h"
#include "base/paths.h"
#include "base/run_flags.h"
#include "platform/platform.h"
#include "formats/drive_manifest.h"
#include "support/changing_library.h"
#include "support/workspace.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;


enum class Process { Program, Fork };

// One silent run in the working directory, stopped at its failAt-th
// file-changing operation unless failAt is 0; its exit status. The program
// itself waits a second before its run; a forked copy of this process opens
// the window from the same settings and runs at once, for the many stops.
int runProgram(long failAt, Process process = Process::Program) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        if (failAt > 0) setenv("SORVANEL_FAIL_AT", std::to_string(failAt).c_str(), 1);
        else unsetenv("SORVANEL_FAIL_AT");
        if (process == Process::Fork) {
            platform::createMainWindow(mainWindowHandlers());
            while (platform::dispatchPendingMessages()) {}
            silentMode = true;
            runSync();
            _exit(lastRunComplete() ? 0 : 1);
        }
        char program[] = SORVANEL_PROGRAM;
        char silent[] = "/s";
        char* argv[] = {program, silent, nullptr};
        execv(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class IncrementalKill : public ::testing::Test {
protected:
    IncrementalKill() : library(workspace.root() / "sources", drive, 3, 40, true) { fs::create_directories(settingsFolder()); }

    void writeSettings(bool incremental) {
        writeLibrarySettings(settingsFolder(), library.settings(), drive, incremental);
    }

    FileTree outcome() const {
        return runOutcome(drive);
    }

    // Puts a folder back as it was saved.
    static void restore(const fs::path& saved, const fs::path& folder) {
        fs::remove_all(folder);
        fs::copy(saved, folder, fs::copy_options::recursive);
    }

    // A full run into a fresh drive that holds only the drive's own music.
    FileTree fullRunOutcome() {
        fs::copy(drive, "kept drive", fs::copy_options::recursive);
        fs::copy(settingsFolder(), "kept settings", fs::copy_options::recursive);
        fs::remove_all(drive);
        fs::create_directories(drive);
        fs::copy("kept drive/Music", drive / "Music", fs::copy_options::recursive);
        writeSettings(false);
        EXPECT_EQ(runProgram(0), 0);
        FileTree files = outcome();
        restore("kept drive", drive);
        restore("kept settings", settingsFolder());
        fs::remove_all("kept drive");
        fs::remove_all("kept settings");
        return files;
    }

    // Stops the incremental run (or the full one) of the current library at
    // every stride-th operation until one runs to its end; after each stop one
    // more run must repair the drive (every fifth a full run, the others
    // incremental). The first stop and its repair are the program's own. The
    // number of stops made.
    int killEverywhere(long stride, bool killFullRuns = false) {
        const FileTree full = fullRunOutcome();
        writeSettings(!killFullRuns);
        fs::copy(drive, "base drive", fs::copy_options::recursive);
        fs::copy(settingsFolder(), "base settings", fs::copy_options::recursive);
        int stops = 0;
        for (long failAt = 1;; failAt += stride) {
            restore("base drive", drive);
            restore("base settings", settingsFolder());
            const Process process = failAt == 1 ? Process::Program : Process::Fork;
            const int status = runProgram(failAt, process);
            if (status == 0) break;
            SCOPED_TRACE("stopped at operation " + std::to_string(failAt));
            EXPECT_EQ(status, kCrashExitStatus);
            ++stops;
            const bool repairFull = stops % 5 == 0;
            writeSettings(!repairFull);
            EXPECT_EQ(runProgram(0, process), 0);
            EXPECT_EQ(treeDifferences(outcome(), full), Lines{});
            writeSettings(!killFullRuns);
            if (HasFailure() || failAt > 100000) break;
        }
        fs::remove_all("base drive");
        fs::remove_all("base settings");
        // Leaves the drive as the last repair made it: the next change starts there.
        return stops;
    }

    Workspace workspace;
    fs::path drive = "drive";
    ChangingLibrary library;
};

TEST_F(IncrementalKill, EveryStopIsRepairedByTheNextRun) {
    writeSettings(false);
    ASSERT_EQ(runProgram(0), 0);
    int stops = 0;
    // The first run after a full one: no manifest yet, every file replaced.
    stops += killEverywhere(8);
    for (const auto kind : {ChangingLibrary::Change::Add, ChangingLibrary::Change::Retag,
                            ChangingLibrary::Change::Remove, ChangingLibrary::Change::Template}) {
        library.change(kind);
        if (HasFailure()) return;
    }
    stops += killEverywhere(3);
    library.change(ChangingLibrary::Change::OntoDrive);
    library.change(ChangingLibrary::Change::Playlist);
    stops += killEverywhere(3);
    // A full run stopped half-way leaves no manifest that could vouch for
    // what it has not yet replaced.
    library.change(ChangingLibrary::Change::Rename);
    stops += killEverywhere(10, true);
    EXPECT_GE(stops, 50);
}

// Over the player's menu numbers the tree is written twice: a stop in
// either pass, or after, is repaired as well.
TEST_F(IncrementalKill, StopsOverTheMenuLimitAreRepairedToo) {
    library.multiplyMenus();
    writeSettings(false);
    ASSERT_EQ(runProgram(0), 0);
    library.change(ChangingLibrary::Change::Add);
    library.change(ChangingLibrary::Change::Retag);
    EXPECT_GE(killEverywhere(23), 4);
}

}  // namespace
