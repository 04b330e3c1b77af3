// The POSIX program stopped dead at many moments of a run that copies only
// new and changed songs: whatever it left, the next run makes the drive the
// one a full run makes.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/sync_driver.h"
#include "base/crash_point.h"
#include "base/paths.h"
#include "base/run_flags.h"
#include "device/rename_journal.h"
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
    explicit IncrementalKill(int songs = 40) : library(workspace.root() / "sources", drive, 3, songs, true) {
        fs::create_directories(settingsFolder());
    }

    void writeSettings(bool incremental) {
        writeLibrarySettings(settingsFolder(), library.settings(), drive, incremental);
    }

    FileTree outcome() const {
        return runOutcome(drive);
    }

    // A copy of a folder whose files keep their modification times: the
    // manifest trusts a file only at the time it gives.
    static void save(const fs::path& folder, const fs::path& saved) {
        fs::copy(folder, saved, fs::copy_options::recursive);
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                fs::last_write_time(saved / fs::relative(entry.path(), folder), entry.last_write_time());
    }

    // Puts a folder back as it was saved.
    static void restore(const fs::path& saved, const fs::path& folder) {
        fs::remove_all(folder);
        save(saved, folder);
    }

    // A full run into a fresh drive that holds only the drive's own music.
    FileTree fullRunOutcome() {
        save(drive, "kept drive");
        save(settingsFolder(), "kept settings");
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
        save(drive, "base drive");
        save(settingsFolder(), "base settings");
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

// The renames of one phase as a run stopped dead left them: how many of the
// journal's renames were made, and whether they are the clearing's (content
// files to temporaries) or the filling's.
struct RenamesMade {
    bool clearing = false;
    int made = 0;
    int planned = 0;
};

std::optional<RenamesMade> renamesMade(const fs::path& contentFolder) {
    const fs::path path = contentFolder / std::string(kRenameJournalName);
    if (!fs::exists(path)) return std::nullopt;
    const std::optional<RenameJournal> journal = parseRenameJournal(readFile(path.string()));
    if (!journal || journal->empty()) return std::nullopt;
    RenamesMade renames;
    renames.clearing = !isMoveTemporaryName(journal->begin()->first);
    renames.planned = static_cast<int>(journal->size());
    for (const auto& [from, rename] : *journal)
        if (fs::exists(contentFolder / rename.to)) ++renames.made;
    return renames;
}

// The songs the last incremental run copied, from its log's last line of the copy step.
int songsCopiedByLastRun() {
    std::istringstream log(readFile(settingsFile("sorv_log.txt")));
    int kept = 0, renamed = 0, copied = -1, deleted = 0;
    for (std::string line; std::getline(log, line);)
        std::sscanf(line.c_str(), "   Kept %d songs, renamed %d, copied %d, deleted %d", &kept, &renamed, &copied,
                    &deleted);
    return copied;
}

// A library large enough that a change of 1% of its songs moves many to other
// record numbers.
class RenameKill : public IncrementalKill {
protected:
    RenameKill() : IncrementalKill(300) {}

    // The operation number of the first rename of each phase, found by
    // stopping the run at every stride-th operation until a stop falls among
    // that phase's renames: each rename is one operation, made in turn.
    struct Phase {
        long firstRename = 0;
        int renames = 0;
    };
    std::optional<Phase> findPhase(bool clearing, long from, long stride) {
        for (long failAt = from; failAt < 100000; failAt += stride) {
            restore("base drive", drive);
            restore("base settings", settingsFolder());
            if (runProgram(failAt, Process::Fork) != kCrashExitStatus) return std::nullopt;
            const std::optional<RenamesMade> renames = renamesMade(drive / "usr" / "content");
            if (renames && renames->clearing == clearing && renames->made > 0)
                return Phase{failAt - renames->made, renames->planned};
        }
        return std::nullopt;
    }
};

TEST_F(RenameKill, ARunStoppedWhileItRenamesLeavesNoSongToCopyAgain) {
    writeSettings(false);
    ASSERT_EQ(runProgram(0), 0);
    // The first incremental run leaves the manifest the next one starts from.
    writeSettings(true);
    ASSERT_EQ(runProgram(0, Process::Fork), 0);
    for (const auto kind : {ChangingLibrary::Change::Retag, ChangingLibrary::Change::Add, ChangingLibrary::Change::Remove})
        for (int i = 0; i < 3; ++i) library.change(kind);
    const FileTree full = fullRunOutcome();
    writeSettings(true);
    save(drive, "base drive");
    save(settingsFolder(), "base settings");

    // Undisturbed, the run copies the new and retagged songs and renames many.
    ASSERT_EQ(runProgram(0, Process::Fork), 0);
    const int copies = songsCopiedByLastRun();
    ASSERT_GT(copies, 0);
    const std::optional<Phase> clearing = findPhase(true, 1, 8);
    ASSERT_TRUE(clearing);
    ASSERT_GE(clearing->renames, 40);
    const std::optional<Phase> filling = findPhase(false, clearing->firstRename + clearing->renames,
                                                   clearing->renames / 2);
    ASSERT_TRUE(filling);

    std::mt19937 random(9);
    constexpr int kStops = 50;
    for (int stop = 0; stop < kStops; ++stop) {
        const Phase& phase = stop % 2 == 0 ? *clearing : *filling;
        const int made = std::uniform_int_distribution<int>(0, phase.renames - 1)(random);
        const long failAt = phase.firstRename + made;
        SCOPED_TRACE("stopped at operation " + std::to_string(failAt));
        restore("base drive", drive);
        restore("base settings", settingsFolder());
        ASSERT_EQ(runProgram(failAt, Process::Fork), kCrashExitStatus);
        const std::optional<RenamesMade> renames = renamesMade(drive / "usr" / "content");
        ASSERT_TRUE(renames);
        EXPECT_EQ(renames->clearing, stop % 2 == 0);
        EXPECT_EQ(renames->made, made);
        // Every fifth repair is a full run, which replaces every song anyway;
        // every fifth is stopped too, anywhere, and leaves the next run as
        // little to copy.
        const bool repairFull = stop % 5 == 4;
        writeSettings(!repairFull);
        if (stop % 5 == 2) {
            const long repairStop = std::uniform_int_distribution<long>(1, 400)(random);
            SCOPED_TRACE("the repair stopped at operation " + std::to_string(repairStop));
            const int status = runProgram(repairStop, Process::Fork);
            EXPECT_TRUE(status == kCrashExitStatus || status == 0) << status;
            EXPECT_EQ(runProgram(0, Process::Fork), 0);
            EXPECT_LE(songsCopiedByLastRun(), copies);
        } else {
            EXPECT_EQ(runProgram(0, Process::Fork), 0);
            if (!repairFull) EXPECT_EQ(songsCopiedByLastRun(), copies);
        }
        EXPECT_EQ(treeDifferences(outcome(), full), Lines{});
        writeSettings(true);
        if (HasFailure()) break;
    }
    fs::remove_all("base drive");
    fs::remove_all("base settings");
}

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
