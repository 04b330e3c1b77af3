// Times unattended synchronisations of a synthetic library of N songs, step by
// step, each against `cp -r` of the same music in the same run.
//
//   sync-bench N [WORKFOLDER] [RUNS] [FRAMES]
//
// The library is made once per N (by make-library, next to this program) and
// kept in WORKFOLDER/library-N; the drive and the settings are made afresh for
// each of the RUNS runs (default 1); with more than one, the medians follow.
// FRAMES makes songs of that many 417-byte frames (library-N-FRAMES) instead
// of one or two.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "app/box_text.h"
#include "app/main_window.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "app/sync_driver.h"
#include "platform/platform.h"
#include "resources/control_ids.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kStepLines[] = {
    "Scanning for music files...",     "Building Menu Tree...",           "Deleting Existing Menu Files...",
    "Writing New Menu Files...",       "Deleting Existing Music Files...", "Copying External Music Files...",
};
constexpr int kSteps = 6;

Clock::time_point stepStart[kSteps + 1];
double stepUserStart[kSteps + 1];  // the process's user CPU seconds when each step began
double stepSystemStart[kSteps + 1];
int stepsSeen = 0;

void markAt(int step) {
    stepStart[step] = Clock::now();
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    stepUserStart[step] = static_cast<double>(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec / 1e6;
    stepSystemStart[step] = static_cast<double>(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec / 1e6;
}

void markStep(const char* line) {
    const std::string text = line;
    for (int i = 0; i < kSteps; ++i)
        if (text == kStepLines[i]) markAt(i), stepsSeen = i + 1;
    if (text == "Sync Complete" || text == "Sync Aborted") markAt(kSteps);
}

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

long peakMemoryKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            long kib = 0;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

struct RunFigures {
    double steps[kSteps] = {};
    double user[kSteps] = {};    // CPU time in the program
    double system[kSteps] = {};  // and in the kernel for it
    double sync = 0;
    double copy = 0;
    double ratio = 0;
    double treeAndPagesShare = 0;
};

// One measured run: a fresh drive and settings, `cp -r` of the music, then the
// synchronisation.
RunFigures measureOneRun(const fs::path& work, const fs::path& library) {
    const fs::path run = work / "run";
    fs::current_path(work);
    fs::remove_all(run);
    fs::create_directories(run / "drive");
    fs::create_directories(run / "sorvanel_files");
    fs::current_path(run);
    std::ofstream("sorvanel_files/sorvsrce.txt", std::ios::binary) << library.string();
    std::ofstream("sorvanel_files/sorvdest.txt", std::ios::binary) << (run / "drive").string();
    std::ofstream("sorvanel_files/sorvoptn.txt", std::ios::binary) << "STRIPTRACK=yes\nSTRIPARTIST=yes\nRECURSE=yes\n";

    // Each measured part starts with nothing waiting to be written back: the
    // removal of the last run (with the disk's discards) and the copy's own
    // writes would otherwise land in the next part's time.
    ::sync();

    // The copy that the synchronisation is measured against, on the same disk in the same run.
    RunFigures figures;
    const auto copyStart = Clock::now();
    const std::string copy = "cp -r \"" + library.string() + "\" \"" + (run / "cp-copy").string() + "\"";
    if (std::system(copy.c_str()) != 0) std::fprintf(stderr, "sync-bench: cp -r failed\n");
    figures.copy = seconds(copyStart, Clock::now());
    ::sync();

    // The window reads the settings once; every run has the same ones.
    static bool windowMade = false;
    if (!windowMade) {
        platform::createMainWindow(mainWindowHandlers());
        silentMode = true;
        windowMade = true;
    }
    stepsSeen = 0;
    setProgressObserver(markStep);
    const auto syncStart = Clock::now();
    runSync();
    const auto syncEnd = Clock::now();
    setProgressObserver(nullptr);
    if (stepsSeen != kSteps) std::fprintf(stderr, "sync-bench: only %d steps ran\n", stepsSeen);

    figures.sync = seconds(syncStart, syncEnd);
    for (int i = 0; i < kSteps; ++i) {
        const int next = i + 1 < kSteps ? i + 1 : kSteps;
        figures.steps[i] = seconds(stepStart[i], stepStart[next]);
        figures.user[i] = stepUserStart[next] - stepUserStart[i];
        figures.system[i] = stepSystemStart[next] - stepSystemStart[i];
    }
    figures.ratio = figures.sync / figures.copy;
    figures.treeAndPagesShare = (figures.steps[1] + figures.steps[3]) / figures.sync;
    return figures;
}

void printRun(const RunFigures& figures, long songs, const std::string& heading) {
    std::printf("%ssongs: %ld\n", heading.c_str(), songs);
    for (int i = 0; i < kSteps; ++i)
        std::printf("  %-34s %8.3f s  (user %.3f s, system %.3f s)\n", kStepLines[i], figures.steps[i], figures.user[i],
                    figures.system[i]);
    std::printf("sync total:          %8.3f s\n", figures.sync);
    std::printf("tree + pages:        %8.3f s (%.1f%% of the sync)\n", figures.steps[1] + figures.steps[3],
                100.0 * figures.treeAndPagesShare);
    std::printf("cp -r:               %8.3f s\n", figures.copy);
    std::printf("sync / cp -r:        %8.2f\n", figures.ratio);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sync-bench N [WORKFOLDER] [RUNS] [FRAMES]\n");
        return 2;
    }
    const long songs = std::strtol(argv[1], nullptr, 10);
    const fs::path work = fs::absolute(argc > 2 ? argv[2] : "sync-bench-work");
    const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    const long frames = argc > 4 ? std::max(1L, std::strtol(argv[4], nullptr, 10)) : 1;
    const std::string libraryName =
        "library-" + std::to_string(songs) + (frames > 1 ? "-" + std::to_string(frames) : std::string());
    const fs::path library = work / libraryName;
    const fs::path generator = fs::absolute(argv[0]).parent_path() / "make-library";
    fs::create_directories(work);
    if (!fs::exists(library / ".complete")) {
        fs::remove_all(library);
        const std::string make = "\"" + generator.string() + "\" \"" + library.string() + "\" " +
                                 std::to_string(songs) + " 1 20 200 " + std::to_string(frames) + " >/dev/null";
        if (std::system(make.c_str()) != 0) {
            std::fprintf(stderr, "sync-bench: make-library failed\n");
            return 1;
        }
        std::ofstream(library / ".complete") << "ok\n";
    }

    std::vector<RunFigures> runs;
    for (int i = 0; i < repeats; ++i) {
        runs.push_back(measureOneRun(work, library));
        printRun(runs.back(), songs, "run " + std::to_string(i + 1) + ", ");
    }
    if (repeats > 1) {
        // The disk is shared and noisy: the middle run of each figure says more than any one run.
        RunFigures middle;
        auto median = [&](auto field) {
            std::vector<double> values;
            for (const RunFigures& run : runs) values.push_back(field(run));
            std::sort(values.begin(), values.end());
            return values[values.size() / 2];
        };
        for (int step = 0; step < kSteps; ++step) {
            middle.steps[step] = median([&](const RunFigures& r) { return r.steps[step]; });
            middle.user[step] = median([&](const RunFigures& r) { return r.user[step]; });
            middle.system[step] = median([&](const RunFigures& r) { return r.system[step]; });
        }
        middle.sync = median([](const RunFigures& r) { return r.sync; });
        middle.copy = median([](const RunFigures& r) { return r.copy; });
        middle.ratio = median([](const RunFigures& r) { return r.ratio; });
        middle.treeAndPagesShare = median([](const RunFigures& r) { return r.treeAndPagesShare; });
        printRun(middle, songs, "median of " + std::to_string(repeats) + " runs: ");
    }
    std::printf("peak memory:         %8.1f MiB\n", static_cast<double>(peakMemoryKiB()) / 1024.0);
    return 0;
}
