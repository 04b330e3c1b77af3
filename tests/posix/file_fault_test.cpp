// Runs in which one file operation fails, at every operation in turn, with
// the errors of a full disk, a read-only file system and an I/O error: a run
// that says "Sync Complete" left what a clean run leaves, every page on the
// drive reads, nothing but the drive and the settings folder changed, and
// one clean run afterwards repairs the drive and leaves no temporary file.
// A sample runs by default; SORVANEL_LONG_TESTS=1 (scripts/test --long) tries
// every operation.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/sync_driver.h"
#include "base/paths.h"
#include "base/run_flags.h"
#include "device/page_reader.h"
#include "platform/platform.h"
#include "support/audio_sources.h"
#include "support/changing_library.h"
#include "support/workspace.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

constexpr int kParallelRuns = 4;
constexpr long kMostPointsSpread = 2000;   // a longer run is tried at so many, spread evenly,
constexpr long kEndPoints = 50;            // and always at so many first and last operations
constexpr long kSamplePoints = 40;         // the default sample of a run, spread the same way
constexpr long kSampleEndPoints = 8;

bool longRun() {
    const char* value = std::getenv("SORVANEL_LONG_TESTS");
    return value != nullptr && std::string(value) == "1";
}

// The operations tried of a run of so many.
std::vector<long> faultPoints(long operations) {
    const long spread = longRun() ? kMostPointsSpread : kSamplePoints;
    const long ends = longRun() ? kEndPoints : kSampleEndPoints;
    std::set<long> points;
    if (operations <= spread + 2 * ends) {
        for (long n = 1; n <= operations; ++n) points.insert(n);
    } else {
        for (long n = 1; n <= ends; ++n) {
            points.insert(n);
            points.insert(operations + 1 - n);
        }
        for (long k = 0; k < spread; ++k) points.insert(1 + k * (operations - 1) / (spread - 1));
    }
    return {points.begin(), points.end()};
}

platform::FileFault faultOf(long point) {
    static const platform::FileFault kFaults[] = {platform::FileFault::DiskFull, platform::FileFault::ReadOnly,
                                                  platform::FileFault::InputOutput};
    return kFaults[point % 3];
}

const char* nameOf(platform::FileFault fault) {
    switch (fault) {
        case platform::FileFault::ReadOnly: return "EROFS";
        case platform::FileFault::InputOutput: return "EIO";
        case platform::FileFault::DiskFull: break;
    }
    return "ENOSPC";
}

// Copies a folder with its files' modification times: the drive's files are
// trusted by their size and time.
void copyWithTimes(const fs::path& from, const fs::path& to) {
    fs::create_directories(to);
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
        const fs::path target = to / fs::relative(entry.path(), from);
        if (entry.is_directory()) {
            fs::create_directories(target);
        } else if (entry.is_regular_file()) {
            fs::copy_file(entry.path(), target);
            fs::last_write_time(target, fs::last_write_time(entry.path()));
        }
    }
}

// Puts a folder back as it was saved.
void restore(const fs::path& saved, const fs::path& folder) {
    fs::remove_all(folder);
    copyWithTimes(saved, folder);
}

// One silent run in this process's working directory, as the program's /s
// makes it; the exit status it would give.
int silentRun() {
    platform::createMainWindow(mainWindowHandlers());
    while (platform::dispatchPendingMessages()) {}
    silentMode = true;
    runSync();
    return lastRunComplete() ? 0 : 1;
}

void appendLine(const fs::path& file, const std::string& line) {
    std::ofstream(file, std::ios::app) << line << '\n';
}

Lines linesOf(const fs::path& file) {
    Lines lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The names of every file below the drive and the settings folder.
std::set<std::string> fileNames() {
    std::set<std::string> names;
    for (const char* folder : {"drive", "sorvanel_files"})
        for (const auto& [name, bytes] : filesBelow(folder))
            if (name.find(".lck") == std::string::npos) names.insert(std::string(folder) + "/" + name);
    return names;
}

// A file in the page folder that the player reads as a page: "menuXXXX.NNN".
bool isPageName(const std::string& name) {
    return name.size() == 12 && name.compare(0, 4, "menu") == 0 && name[8] == '.';
}

Lines malformedPages() {
    Lines malformed;
    const fs::path pages = "drive/usr/db";
    if (!fs::is_directory(pages)) return malformed;
    for (const auto& entry : fs::directory_iterator(pages)) {
        const std::string name = entry.path().filename().string();
        if (!isPageName(name)) continue;
        const PageRead read = readMenuPage(readFile(entry.path().string()));
        if (!read.wellFormed) malformed.push_back(name + ": " + read.fault);
    }
    return malformed;
}

// What a run leaves for the player, without the run's lock files: a run on a
// drive where no lock file can be made goes on unlocked, as on a drive that
// cannot be written but for its songs' folders.
FileTree outcomeOf(const fs::path& drive) {
    FileTree files = runOutcome(drive);
    files.erase("drive/usr/sorvanel.lck");
    return files;
}

// What one scenario's runs start from and what a clean run leaves.
struct Scenario {
    fs::path base;                  // "drive" and "sorvanel_files" as each run finds them
    FileTree clean;                 // what a clean run leaves (outcomeOf)
    // What a second clean run leaves: the environment file's backup is
    // taken of the file the first one stripped.
    FileTree cleanTwice;
    std::set<std::string> cleanNames;
    long operations = 0;            // the file operations of a clean run
};

class FileFaults : public ::testing::Test {
protected:
    FileFaults() : library(workspace.root() / "sources", "drive", 11, 5) {
        fs::create_directories(settingsFolder());
        fs::create_directories("drive/usr");
        // An environment file with a preset line, which every run strips.
        writeFile("drive/usr/env", "VOLUME=7\r\nCP_ENV_PRESET1=radio\r\nLANGUAGE=en\r\n");
    }

    void writeSettings(bool incremental, bool convert = false) {
        writeLibrarySettings(settingsFolder(), library.settings(), "drive", incremental);
        if (convert) appendLine(fs::path(settingsFolder()) / "sorvoptn.txt", "CONVERT=yes");
    }

    // A clean run in a child process in the folder; its exit status. With
    // count, the child writes how many file operations the run passed there.
    static int runIn(const fs::path& folder, const fs::path& count = {}) {
        const pid_t child = fork();
        if (child < 0) return -1;
        if (child == 0) {
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            if (chdir(folder.c_str()) != 0) _exit(127);
            const long before = platform::fileOperationsPassed();
            const int status = silentRun();
            if (!count.empty()) appendLine(count, std::to_string(platform::fileOperationsPassed() - before));
            _exit(status);
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Keeps the current drive and settings as a scenario's start, and runs
    // it once cleanly for what it must leave.
    Scenario keepScenario(const std::string& name) {
        Scenario scenario;
        scenario.base = workspace.root() / ("base " + name);
        fs::create_directories(scenario.base);
        copyWithTimes("drive", scenario.base / "drive");
        copyWithTimes(settingsFolder(), scenario.base / "sorvanel_files");
        const fs::path clean = workspace.root() / ("clean " + name);
        restoreInto(scenario, clean);
        EXPECT_EQ(runIn(clean, clean / "count"), 0);
        const Lines count = linesOf(clean / "count");
        fs::remove(clean / "count");
        scenario.operations = count.empty() ? 0 : std::stol(count.front());
        const fs::path here = fs::current_path();
        fs::current_path(clean);
        scenario.clean = outcomeOf("drive");
        scenario.cleanNames = fileNames();
        fs::current_path(here);
        EXPECT_EQ(runIn(clean), 0);
        fs::current_path(clean);
        scenario.cleanTwice = outcomeOf("drive");
        fs::current_path(here);
        fs::remove_all(clean);
        return scenario;
    }

    static void restoreInto(const Scenario& scenario, const fs::path& folder) {
        fs::create_directories(folder);
        restore(scenario.base / "drive", folder / "drive");
        restore(scenario.base / "sorvanel_files", folder / "sorvanel_files");
    }

    // What went wrong at one point: the faulted run, its checks, the repair.
    // Run in a child of its own, so that the repair starts as a new program does.
    static void checkAfterFault(const Scenario& scenario, const FileTree& sources, const fs::path& sourceFolder,
                                int faultedStatus, const fs::path& report) {
        const pid_t child = fork();
        if (child < 0) return;
        if (child == 0) {
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            if (chdir(report.parent_path().c_str()) != 0) _exit(127);
            const fs::path reportFile = report.filename();
            const auto problem = [&](const std::string& text) { appendLine(reportFile, text); };
            if (faultedStatus != 0 && faultedStatus != 1) problem("the run ended with status " + std::to_string(faultedStatus));
            if (faultedStatus == 0) {
                const std::vector<std::string> differences = treeDifferences(outcomeOf("drive"), scenario.clean);
                for (const std::string& name : differences) problem("\"Sync Complete\", but " + name);
            }
            for (const std::string& page : malformedPages()) problem("malformed page " + page);
            for (const auto& entry : fs::directory_iterator("."))
                if (entry.path().filename() != "drive" && entry.path().filename() != "sorvanel_files" &&
                    entry.path().filename() != reportFile)
                    problem("made outside the drive and the settings folder: " + entry.path().filename().string());
            if (filesBelow(sourceFolder) != sources) problem("the sources changed");
            // The repair, as a new program.
            const pid_t repair = fork();
            if (repair == 0) _exit(silentRun());
            int status = 0;
            while (waitpid(repair, &status, 0) < 0 && errno == EINTR) {}
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) problem("the clean run after it did not complete");
            const FileTree repaired = outcomeOf("drive");
            if (repaired != scenario.clean)
                for (const std::string& name : treeDifferences(repaired, scenario.cleanTwice))
                    problem("after the clean run, " + name);
            const std::set<std::string> names = fileNames();
            for (const std::string& name : names)
                if (!scenario.cleanNames.count(name)) problem("left after the clean run: " + name);
            _exit(0);
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) appendLine(report, "the check ended abnormally");
    }

    // Every chosen point of a scenario, kParallelRuns at a time; the points tried.
    long tryEveryPoint(const Scenario& scenario, const std::string& name) {
        EXPECT_GT(scenario.operations, 0);
        const fs::path sourceFolder = workspace.root() / "sources";
        const FileTree sources = filesBelow(sourceFolder);
        const std::vector<long> points = faultPoints(scenario.operations);
        struct Slot {
            pid_t pid = 0;
            long point = 0;
            fs::path folder;
        };
        std::vector<Slot> slots(kParallelRuns);
        for (int k = 0; k < kParallelRuns; ++k) slots[k].folder = workspace.root() / (name + " " + std::to_string(k));
        std::size_t next = 0;
        int running = 0;
        const auto finish = [&](Slot& slot, int faultedStatus) {
            const fs::path report = slot.folder / "report";
            checkAfterFault(scenario, sources, sourceFolder, faultedStatus, report);
            for (const std::string& line : linesOf(report))
                ADD_FAILURE() << name << " run, " << nameOf(faultOf(slot.point)) << " at operation " << slot.point
                              << " of " << scenario.operations << ": " << line;
            fs::remove_all(slot.folder);
            slot.pid = 0;
            --running;
        };
        while (next < points.size() || running > 0) {
            for (Slot& slot : slots) {
                if (slot.pid != 0 || next >= points.size()) continue;
                slot.point = points[next++];
                restoreInto(scenario, slot.folder);
                const pid_t child = fork();
                if (child == 0) {
                    const int quiet = open("/dev/null", O_WRONLY);
                    dup2(quiet, STDOUT_FILENO);
                    dup2(quiet, STDERR_FILENO);
                    if (chdir(slot.folder.c_str()) != 0) _exit(127);
                    platform::failFileOperation(platform::fileOperationsPassed() + slot.point, faultOf(slot.point));
                    _exit(silentRun());
                }
                slot.pid = child;
                ++running;
            }
            int status = 0;
            const pid_t ended = waitpid(-1, &status, 0);
            if (ended < 0) {
                if (errno == EINTR) continue;
                break;
            }
            for (Slot& slot : slots)
                if (slot.pid == ended) finish(slot, WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            if (HasFailure() && !longRun()) {
                // Let the runs under way end, and stop: one fault's report is enough.
                next = points.size();
            }
        }
        return static_cast<long>(points.size());
    }

    Workspace workspace;
    ChangingLibrary library;
};

TEST_F(FileFaults, AFullRunAndAnIncrementalRunSurviveAFaultAtAnyOperation) {
    // Onto a drive that holds no menus yet, and onto one that holds the
    // menus and songs of the library before a change.
    writeSettings(false);
    const Scenario first = keepScenario("first");
    long tried = tryEveryPoint(first, "first full");
    ASSERT_EQ(runIn("."), 0);
    library.change(ChangingLibrary::Change::Remove);
    library.change(ChangingLibrary::Change::Template);
    const Scenario full = keepScenario("full");
    tried += tryEveryPoint(full, "full");

    // An incremental run after a change, from the drive and records a clean
    // incremental run left.
    writeSettings(true);
    ASSERT_EQ(runIn("."), 0);
    ASSERT_EQ(runIn("."), 0);
    library.change(ChangingLibrary::Change::Add);
    library.change(ChangingLibrary::Change::Retag);
    library.change(ChangingLibrary::Change::Remove);
    const Scenario incremental = keepScenario("incremental");
    tried += tryEveryPoint(incremental, "incremental");
    // A change the tree is not made from: the run takes the last tree's record.
    ASSERT_EQ(runIn("."), 0);
    library.change(ChangingLibrary::Change::Touch);
    const Scenario reuse = keepScenario("reuse");
    tried += tryEveryPoint(reuse, "reusing incremental");
    std::printf("[ file faults ] %ld, %ld, %ld and %ld operations, %ld fault points tried\n", first.operations,
                full.operations, incremental.operations, reuse.operations, tried);
}

TEST_F(FileFaults, AConvertingRunSurvivesAFaultAtAnyOperation) {
    ASSERT_FALSE(audio::ffmpeg().empty()) << "the conversion tests need ffmpeg (scripts/setup installs it)";
    const fs::path music = workspace.root() / "sources" / "music" / "converted";
    fs::create_directories(music);
    ASSERT_TRUE(audio::makeTone((music / "a.flac").string(), {"Tone", "Artist", "Album", "Rock", "1"}, 0.5));
    ASSERT_TRUE(audio::makeTone((music / "b.ogg").string(), {"Other", "Artist", "Album", "Rock", "2"}, 0.5));
    writeSettings(false, true);
    const Scenario converting = keepScenario("converting");
    long tried = tryEveryPoint(converting, "converting");
    // An incremental run that converts one new file and takes the others
    // from the cache, whose index it writes anew.
    writeSettings(true, true);
    ASSERT_EQ(runIn("."), 0);
    ASSERT_TRUE(audio::makeTone((music / "c.opus").string(), {"Third", "Artist", "Album", "Rock", "3"}, 0.5));
    const Scenario incremental = keepScenario("converting incremental");
    tried += tryEveryPoint(incremental, "converting incremental");
    std::printf("[ file faults ] %ld and %ld operations, %ld fault points tried\n", converting.operations,
                incremental.operations, tried);
}

}  // namespace
