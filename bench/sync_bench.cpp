// Times one unattended synchronisation of a synthetic library of N songs, step
// by step, against `cp -r` of the same music in the same run.
//
//   sync-bench N [WORKFOLDER]
//
// The library is made once per N (by make-library, next to this program) and
// kept in WORKFOLDER/library-N; the drive and the settings are made afresh.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/box_text.h"
#include "app/main_window.h"
#include "app/progress_log.h"
#include "app/run_flags.h"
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
int stepsSeen = 0;

void markStep(const char* line) {
    const std::string text = line;
    for (int i = 0; i < kSteps; ++i)
        if (text == kStepLines[i]) stepStart[i] = Clock::now(), stepsSeen = i + 1;
    if (text == "Sync Complete" || text == "Sync Aborted") stepStart[kSteps] = Clock::now();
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sync-bench N [WORKFOLDER]\n");
        return 2;
    }
    const long songs = std::strtol(argv[1], nullptr, 10);
    const fs::path work = fs::absolute(argc > 2 ? argv[2] : "sync-bench-work");
    const fs::path library = work / ("library-" + std::to_string(songs));
    const fs::path generator = fs::absolute(argv[0]).parent_path() / "make-library";
    fs::create_directories(work);
    if (!fs::exists(library / ".complete")) {
        fs::remove_all(library);
        const std::string make = "\"" + generator.string() + "\" \"" + library.string() + "\" " +
                                 std::to_string(songs) + " 1 20 200 >/dev/null";
        if (std::system(make.c_str()) != 0) {
            std::fprintf(stderr, "sync-bench: make-library failed\n");
            return 1;
        }
        std::ofstream(library / ".complete") << "ok\n";
    }

    const fs::path run = work / "run";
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
    const auto copyStart = Clock::now();
    const std::string copy = "cp -r \"" + library.string() + "\" \"" + (run / "cp-copy").string() + "\"";
    if (std::system(copy.c_str()) != 0) std::fprintf(stderr, "sync-bench: cp -r failed\n");
    const double copySeconds = seconds(copyStart, Clock::now());
    ::sync();

    platform::createMainWindow(mainWindowHandlers());
    silentMode = true;
    setProgressObserver(markStep);
    const auto syncStart = Clock::now();
    runSync();
    const auto syncEnd = Clock::now();
    setProgressObserver(nullptr);
    if (stepsSeen != kSteps) std::fprintf(stderr, "sync-bench: only %d steps ran\n", stepsSeen);

    std::printf("songs: %ld\n", songs);
    double treeAndPages = 0;
    for (int i = 0; i < kSteps; ++i) {
        const double step = seconds(stepStart[i], i + 1 < kSteps ? stepStart[i + 1] : stepStart[kSteps]);
        if (i == 1 || i == 3) treeAndPages += step;
        std::printf("  %-34s %8.3f s\n", kStepLines[i], step);
    }
    const double syncSeconds = seconds(syncStart, syncEnd);
    std::printf("sync total:          %8.3f s\n", syncSeconds);
    std::printf("tree + pages:        %8.3f s (%.1f%% of the sync)\n", treeAndPages, 100.0 * treeAndPages / syncSeconds);
    std::printf("cp -r:               %8.3f s\n", copySeconds);
    std::printf("sync / cp -r:        %8.2f\n", syncSeconds / copySeconds);
    std::printf("peak memory:         %8.1f MiB\n", static_cast<double>(peakMemoryKiB()) / 1024.0);
    return 0;
}
