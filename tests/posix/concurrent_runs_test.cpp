// Two silent runs started together, as a cron job meets the window's run or
// two settings folders sync one drive: one completes, the other gives up
// before it changes anything, and the drive is the one a full run makes.
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/sync_driver.h"
#include "base/paths.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "formats/drive_manifest.h"
#include "platform/platform.h"
#include "support/changing_library.h"
#include "support/workspace.h"

namespace {

namespace fs = std::filesystem;

constexpr int kTrials = 12;  // per arrangement; who wins each is left to the scheduler

const char kSettingsBusy[] = "Another synchronisation is running in this settings folder; nothing was changed\n";
const char kDriveBusyLog[] =
    "Sync Started...\r\n"
    "   ERROR: Another synchronisation is using the player's drive; nothing was changed\r\n"
    "Sync Failed\r\n";

// The winner waits at its first step, its locks taken, until the loser has
// gone: the runs surely overlap, however the two processes are scheduled.
int heldSignal = -1;
int goAhead = -1;
void pauseAtFirstStep(const char* line) {
    if (heldSignal < 0 || std::strcmp(line, "Scanning for music files...") != 0) return;
    char byte = 1;
    if (write(heldSignal, &byte, 1) != 1 || read(goAhead, &byte, 1) != 1) _exit(99);
    heldSignal = -1;
}

struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(ends), 0); }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (ends[0] >= 0) close(ends[0]);
        ends[0] = -1;
    }
    void closeWrite() {
        if (ends[1] >= 0) close(ends[1]);
        ends[1] = -1;
    }
};

// A silent run in a settings folder, in a forked copy of this process that
// opens the window from that folder's settings. With a start pipe it waits
// for the pipe to close before it runs, and pauses at its first step.
pid_t startRun(const fs::path& folder, const fs::path& errorFile, Pipe* start = nullptr, Pipe* held = nullptr,
               Pipe* go = nullptr) {
    const pid_t child = fork();
    if (child != 0) return child;
    const int quiet = open("/dev/null", O_WRONLY);
    const int errors = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(quiet, STDOUT_FILENO);
    dup2(errors, STDERR_FILENO);
    if (chdir(folder.c_str()) != 0) _exit(98);
    // As the program starts /s: the settings are read under the lock the run keeps.
    silentMode = true;
    platform::createMainWindow(mainWindowHandlers());
    if (!startReadTheSettings()) _exit(1);
    while (platform::dispatchPendingMessages()) {}
    if (start) {
        start->closeWrite();
        heldSignal = held->ends[1];
        goAhead = go->ends[0];
        setProgressObserver(pauseAtFirstStep);
        char byte = 0;
        while (read(start->ends[0], &byte, 1) < 0 && errno == EINTR) {}
    }
    runSync();
    _exit(lastRunComplete() ? 0 : 1);
}

int exitStatusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

int waitFor(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return exitStatusOf(status);
}

struct Race {
    int winner = -1;  // index into the folders
    int winnerStatus = -1;
    int loserStatus = -1;
};

// Starts a run in each folder at once; the one that takes the locks first
// holds them until the other has ended.
Race race(const fs::path (&folders)[2], const fs::path (&errorFiles)[2]) {
    Pipe start, held, go;
    pid_t children[2];
    for (int k = 0; k < 2; ++k) children[k] = startRun(folders[k], errorFiles[k], &start, &held, &go);
    held.closeWrite();
    go.closeRead();
    start.closeWrite();  // both go
    Race result;
    char byte = 0;
    if (read(held.ends[0], &byte, 1) != 1) {
        // Neither came to its first step: no lock was held.
        for (const pid_t child : children) waitFor(child);
        return result;
    }
    // The other meets the held locks and ends; should it come to its first
    // step as well, both took the locks.
    int status = 0;
    pid_t first = 0;
    for (;;) {
        first = waitpid(-1, &status, WNOHANG);
        if (first != 0 && !(first < 0 && errno == EINTR)) break;
        pollfd second{held.ends[0], POLLIN, 0};
        if (poll(&second, 1, 5) == 1 && read(held.ends[0], &byte, 1) == 1) {
            ADD_FAILURE() << "both runs took the locks";
            const char both[2] = {1, 1};
            if (write(go.ends[1], both, 2) != 2) ADD_FAILURE() << "the runs went away";
            for (const pid_t child : children) waitFor(child);
            return result;
        }
    }
    const int loser = first == children[0] ? 0 : 1;
    result.winner = 1 - loser;
    result.loserStatus = exitStatusOf(status);
    if (write(go.ends[1], &byte, 1) != 1) ADD_FAILURE() << "the winner went away";
    result.winnerStatus = waitFor(children[result.winner]);
    return result;
}

class ConcurrentRuns : public ::testing::Test {
protected:
    ConcurrentRuns() : library(workspace.root() / "sources", workspace.root() / "drive", 7, 30) {
        for (const char* folder : {"one", "two", "reference"}) fs::create_directories(fs::path(folder) / "sorvanel_files");
    }

    fs::path settingsOf(const fs::path& folder) const { return folder / "sorvanel_files"; }
    void writeSettings(const fs::path& folder, bool incremental) {
        writeLibrarySettings(settingsOf(folder), library.settings(), drive(), incremental);
    }
    fs::path drive() const { return workspace.root() / "drive"; }
    std::string logOf(const fs::path& folder) const { return readFile((settingsOf(folder) / "sorv_log.txt").string()); }

    // The drive without its manifest, which records how a run got there.
    FileTree driveFiles() const {
        FileTree files = filesBelow(drive());
        files.erase("usr/content/" + std::string(kManifestFileName));
        return files;
    }

    // What a full run makes of the current library on a drive that holds
    // only its own music.
    FileTree fullRunDrive() {
        fs::rename(drive(), "kept drive");
        fs::create_directories(drive());
        fs::copy("kept drive/Music", drive() / "Music", fs::copy_options::recursive);
        writeSettings("reference", false);
        EXPECT_EQ(waitFor(startRun("reference", workspace.root() / "reference.err")), 0);
        FileTree files = driveFiles();
        fs::remove_all(drive());
        fs::rename("kept drive", drive());
        return files;
    }

    // Races runs in the two folders kTrials times, the library changed
    // between them. loserSays checks the run that gave up.
    template <typename LoserCheck>
    void raceRepeatedly(const fs::path (&folders)[2], LoserCheck loserSays) {
        const fs::path errorFiles[2] = {workspace.root() / "first.err", workspace.root() / "second.err"};
        int wins[2] = {0, 0};
        for (int trial = 0; trial < kTrials && !HasFailure(); ++trial) {
            SCOPED_TRACE("trial " + std::to_string(trial) + " after " + library.changeAtRandom());
            const FileTree full = fullRunDrive();
            for (const fs::path& folder : folders) writeSettings(folder, true);
            const Race result = race(folders, errorFiles);
            ASSERT_GE(result.winner, 0) << "not one run and then the other";
            ++wins[result.winner];
            EXPECT_EQ(result.winnerStatus, 0);
            EXPECT_EQ(result.loserStatus, 1);
            EXPECT_EQ(readFile(errorFiles[result.winner].string()), "");
            const std::string winnerLog = logOf(folders[result.winner]);
            EXPECT_EQ(winnerLog.rfind("Sync Started...\r\n", 0), 0u);
            EXPECT_EQ(winnerLog.find("Sync Started...", 1), std::string::npos) << winnerLog;
            EXPECT_EQ(winnerLog.substr(winnerLog.size() - std::min<std::size_t>(winnerLog.size(), 15)),
                      "Sync Complete\r\n");
            loserSays(folders[1 - result.winner], readFile(errorFiles[1 - result.winner].string()));
            EXPECT_EQ(treeDifferences(driveFiles(), full), std::vector<std::string>{});
        }
        // Which run wins is the scheduler's choice; either may.
        RecordProperty("first folder won", wins[0]);
    }

    Workspace workspace;
    ChangingLibrary library;
};

TEST_F(ConcurrentRuns, InOneSettingsFolderTheSecondRunChangesNothing) {
    writeSettings("one", true);
    ASSERT_EQ(waitFor(startRun("one", workspace.root() / "first.err")), 0);
    const fs::path folders[2] = {"one", "one"};
    raceRepeatedly(folders, [](const fs::path&, const std::string& errors) {
        // Not even the log: it is the other run's, and stays whole.
        EXPECT_EQ(errors, kSettingsBusy);
    });
}

TEST_F(ConcurrentRuns, TwoSettingsFoldersOntoOneDriveTakeTurns) {
    writeSettings("one", true);
    ASSERT_EQ(waitFor(startRun("one", workspace.root() / "first.err")), 0);
    const fs::path folders[2] = {"one", "two"};
    raceRepeatedly(folders, [this](const fs::path& loser, const std::string& errors) {
        EXPECT_EQ(errors, "");
        EXPECT_EQ(logOf(loser), kDriveBusyLog);
    });
}

struct CommandEnd {
    int status = -1;
    std::string output;  // standard output
    std::string errors;  // standard error
};

// The shipped program, run in a folder with its output and errors apart.
CommandEnd runProgramIn(const fs::path& folder, const char* argument, const fs::path& scratch) {
    const fs::path out = scratch / "command.out";
    const fs::path err = scratch / "command.err";
    const pid_t child = fork();
    if (child == 0) {
        const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int errors = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(output, STDOUT_FILENO);
        dup2(errors, STDERR_FILENO);
        if (chdir(folder.c_str()) != 0) _exit(98);
        execl(SORVANEL_PROGRAM, SORVANEL_PROGRAM, argument, static_cast<char*>(nullptr));
        _exit(127);
    }
    CommandEnd end;
    end.status = waitFor(child);
    end.output = readFile(out.string());
    end.errors = readFile(err.string());
    return end;
}

// The commands that only read the drive wait for no run and read nothing
// while one writes it; they never make its lock file.
TEST_F(ConcurrentRuns, CheckAndDrivePreviewReadNoDriveARunHolds) {
    writeSettings("one", true);
    writeSettings("two", true);
    ASSERT_EQ(waitFor(startRun("one", workspace.root() / "first.err")), 0);
    const std::string driveLock = (drive() / "usr" / "sorvanel.lck").string();
    ASSERT_TRUE(fs::exists(driveLock));

    Pipe start, held, go;
    const pid_t run = startRun("one", workspace.root() / "held.err", &start, &held, &go);
    held.closeWrite();
    go.closeRead();
    start.closeWrite();
    char byte = 0;
    ASSERT_EQ(read(held.ends[0], &byte, 1), 1) << "the run did not come to its first step";
    const FileTree during = filesBelow(drive());
    for (const char* command : {"--check", "--preview-drive"}) {
        SCOPED_TRACE(command);
        const CommandEnd end = runProgramIn("two", command, workspace.root());
        EXPECT_EQ(end.status, 2);
        EXPECT_EQ(end.errors, "Another synchronisation is using the player's drive; nothing was checked\n");
        EXPECT_EQ(end.output, "");
        EXPECT_FALSE(fs::exists(settingsOf("two") / "preview" / "index.html"));
    }
    EXPECT_TRUE(filesBelow(drive()) == during);
    ASSERT_EQ(write(go.ends[1], &byte, 1), 1);
    EXPECT_EQ(waitFor(run), 0);

    // Once the run has gone, and with no lock file at all, both read the drive.
    fs::remove(driveLock);
    for (const char* command : {"--check", "--preview-drive"}) {
        SCOPED_TRACE(command);
        const CommandEnd end = runProgramIn("two", command, workspace.root());
        EXPECT_EQ(end.status, 0) << end.errors;
        EXPECT_EQ(end.errors, "");
        EXPECT_FALSE(fs::exists(driveLock));
    }
}

}  // namespace
