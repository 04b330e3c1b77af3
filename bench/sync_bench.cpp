// Times unattended synchronisations of a synthetic library of N songs, step by
// step, each against `cp -r` of the same music in the same run.
//
//   sync-bench [--genre-per-song] N [WORKFOLDER] [RUNS] [FRAMES]
//   sync-bench --incremental [--genre-per-song] N [WORKFOLDER] [FRAMES]
//   sync-bench --convert N [WORKFOLDER]
//   sync-bench --fill N [WORKFOLDER]
//   sync-bench --dry-run N [WORKFOLDER]
//
// The library is made once per N (by make-library, next to this program) and
// kept in WORKFOLDER/library-N; the drive and the settings are made afresh for
// each of the RUNS runs (default 1); with more than one, the medians follow.
// FRAMES makes songs of that many 417-byte frames (library-N-FRAMES) instead
// of one or two. --genre-per-song draws each song's genre on its own
// (library-N-genres): at 32768 songs the default template then gives more
// menus than the player numbers. The incremental mode times, with "Copy only new and changed
// songs" on, a first run onto an empty drive, an unchanged second run, and a
// run after 1% of the songs were retagged, 1% added and 1% removed, against
// `rsync -a` of the unchanged music onto a copy made before. The convert mode
// makes N FLAC files of 30 s once (with ffmpeg, in WORKFOLDER/flac-N) and
// times the program's conversion of them in a first run against `xargs -P
// <cores>` running the same ffmpeg command over the same files, then an
// unchanged second run (nothing converted) against an unchanged run over the
// MP3 library that xargs made. The fill mode (as root: it mounts a tmpfs)
// sizes a drive to hold about half of the songs, and times in turn a run with
// "Fill the drive when not every song fits" over the library and a full run
// over a library of just the songs that run took (hard links), three times
// each, each onto the drive emptied. The dry-run mode times a dry run over the
// convert mode's FLAC files, none of them converted yet, against the
// conversions of the run that follows.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include "app/box_text.h"
#include "app/main_window.h"
#include "device/drive_check.h"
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
    // "Sync Complete; N songs did not fit ..." ends a fill that left songs off.
    if (text.rfind("Sync Complete", 0) == 0 || text == "Sync Aborted") markAt(kSteps);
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

// ---- Incremental mode -----------------------------------------------------------

double timed(const std::string& command) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "sync-bench: '%s' failed\n", command.c_str());
    return seconds(start, Clock::now());
}

std::string inQuotes(const fs::path& path) { return "\"" + path.string() + "\""; }

std::vector<fs::path> songsIn(const fs::path& music) {
    std::vector<fs::path> songs;
    for (const auto& entry : fs::recursive_directory_iterator(music))
        if (entry.is_regular_file() && entry.path().extension() == ".mp3") songs.push_back(entry.path());
    std::sort(songs.begin(), songs.end());
    return songs;
}

// One unattended run with the window's settings as they stand; its wall time.
double syncOnce(const char* what) {
    stepsSeen = 0;
    setProgressObserver(markStep);
    ::sync();
    const auto start = Clock::now();
    runSync();
    const double took = seconds(start, Clock::now());
    setProgressObserver(nullptr);
    if (stepsSeen != kSteps) std::fprintf(stderr, "sync-bench: only %d steps ran in the %s run\n", stepsSeen, what);
    std::printf("%-34s %8.3f s  (", what, took);
    for (int i = 0; i < kSteps; ++i) {
        const int next = i + 1 < kSteps ? i + 1 : kSteps;
        std::printf("%s%.2f", i ? " / " : "", seconds(stepStart[i], stepStart[next]));
    }
    std::printf(" s by step)\n");
    return took;
}

int measureIncremental(const fs::path& work, const fs::path& library, const fs::path& generator) {
    if (std::system("command -v rsync >/dev/null 2>&1") != 0) {
        std::fprintf(stderr, "sync-bench: rsync is needed (apt-get install rsync)\n");
        return 1;
    }
    const fs::path run = work / "incremental";
    fs::current_path(work);
    fs::remove_all(run);
    fs::create_directories(run / "drive");
    fs::create_directories(run / "sorvanel_files");
    fs::current_path(run);
    const fs::path music = run / "music";
    timed("cp -a " + inQuotes(library) + " " + inQuotes(music));
    // The copy that rsync brings up to date, made before the music is synchronised.
    timed("cp -a " + inQuotes(music) + " " + inQuotes(run / "rsync-copy"));

    platform::createMainWindow(mainWindowHandlers());
    silentMode = true;
    setBoxText(IDC_SOURCE_FOLDERS, music.string());
    setBoxText(IDC_DESTINATION, (run / "drive").string());
    for (int box : {IDC_STRIP_TRACK, IDC_STRIP_ARTIST, IDC_RECURSE, IDC_INCREMENTAL}) platform::setChecked(box, true);
    platform::setChecked(IDC_VERBOSE_LOG, false);

    const std::vector<fs::path> songs = songsIn(music);
    const std::size_t onePercent = std::max<std::size_t>(1, songs.size() / 100);
    std::printf("songs: %zu, 1%% = %zu\n", songs.size(), onePercent);

    const double full = syncOnce("first run (empty drive)");
    const double unchanged = syncOnce("unchanged second run");
    ::sync();
    const double rsync = timed("rsync -a " + inQuotes(music.string() + "/") + " " + inQuotes(run / "rsync-copy"));
    std::printf("%-34s %8.3f s\n", "rsync -a of the unchanged music", rsync);

    // 1% retagged (a new title, so a new size and time), 1% added, 1% removed,
    // spread over the library.
    const std::size_t stride = songs.size() / onePercent;
    std::vector<fs::path> changed;
    for (std::size_t i = 0; i < onePercent; ++i) {
        const fs::path& retagged = songs[i * stride];
        timed("\"" + generator.string() + "\" --song " + inQuotes(retagged) + " \"Retagged " + std::to_string(i) +
              "\" \"Bench Artist\" \"Bench Album\" Rock " + std::to_string(1 + i % 20));
        changed.push_back(retagged);
        const fs::path added = music / "Added" / ("Added " + std::to_string(i) + ".mp3");
        fs::create_directories(added.parent_path());
        timed("\"" + generator.string() + "\" --song " + inQuotes(added) + " \"Added " + std::to_string(i) +
              "\" \"New Artist\" \"New Album\" Pop " + std::to_string(1 + i % 20));
        changed.push_back(added);
        fs::remove(songs[i * stride + stride / 2]);
    }
    const fs::path changedCopy = run / "changed-copy";
    fs::create_directories(changedCopy);
    std::string cpChanged = "cp";
    for (const fs::path& song : changed) cpChanged += " " + inQuotes(song);
    cpChanged += " " + inQuotes(changedCopy);
    ::sync();
    const double cpTime = timed(cpChanged);
    std::printf("%-34s %8.3f s\n", "cp of the changed songs", cpTime);
    const double onePercentRun = syncOnce("run after 1% changed");

    // 1% retagged and nothing added or removed: no record number moves, so
    // only the pages that show those songs change. What a user who edits tags
    // pays; the run above also pays for every later song's new number.
    const std::vector<fs::path> kept = songsIn(music);
    const std::size_t keptStride = kept.size() / onePercent;
    std::vector<fs::path> retaggedOnly;
    for (std::size_t i = 0; i < onePercent; ++i) {
        const fs::path& retagged = kept[i * keptStride + keptStride / 3];
        timed("\"" + generator.string() + "\" --song " + inQuotes(retagged) + " \"Edited " + std::to_string(i) +
              "\" \"Bench Artist\" \"Bench Album\" Rock " + std::to_string(1 + i % 20));
        retaggedOnly.push_back(retagged);
    }
    const fs::path retaggedCopy = run / "retagged-copy";
    fs::create_directories(retaggedCopy);
    std::string cpRetagged = "cp";
    for (const fs::path& song : retaggedOnly) cpRetagged += " " + inQuotes(song);
    cpRetagged += " " + inQuotes(retaggedCopy);
    ::sync();
    const double cpRetaggedTime = timed(cpRetagged);
    std::printf("%-34s %8.3f s\n", "cp of the retagged songs", cpRetaggedTime);
    const double retaggedRun = syncOnce("run after 1% retagged only");
    // What a user without the option pays for the same drive: a full run onto it.
    platform::setChecked(IDC_INCREMENTAL, false);
    const double fullAgain = syncOnce("full run onto the filled drive");

    std::printf("unchanged / first:   %8.3f (target at most 1/4, 1/20 with 250 KB songs)\n", unchanged / full);
    std::printf("unchanged / full run onto the filled drive: %.3f; 1%% run / that: %.3f\n", unchanged / fullAgain,
                onePercentRun / fullAgain);
    std::printf("unchanged / rsync:   %8.2f (target at most 1.25)\n", unchanged / rsync);
    std::printf("1%% run - unchanged:  %8.3f s, %.2f x the cp of the changed songs (target at most 1.5)\n",
                onePercentRun - unchanged, (onePercentRun - unchanged) / cpTime);
    std::printf("1%% retagged only - unchanged: %8.3f s, %.2f x the cp of the retagged songs\n",
                retaggedRun - unchanged, (retaggedRun - unchanged) / cpRetaggedTime);
    std::printf("peak memory:         %8.1f MiB\n", static_cast<double>(peakMemoryKiB()) / 1024.0);
    return 0;
}

// ---- Convert mode -------------------------------------------------------------

Clock::time_point conversionsStart;
Clock::time_point conversionsEnd;
bool conversionsSeen = false;

void markConversions(const char* line) {
    const std::string text = line;
    if (text.rfind("   Found Total of ", 0) == 0) conversionsEnd = Clock::now();
    markStep(line);
}

// The conversions start at their first report: their lines are logged as they end.
struct ConversionStart final : ProgressDisplay {
    void showLine(std::string_view) override {}
    void showCopyProgress(const CopyProgress&) override {}
    void showConversionProgress(const ConversionProgress& progress) override {
        if (progress.filesDone > 0 || conversionsSeen) return;
        conversionsSeen = true;
        conversionsStart = Clock::now();
    }
};

// The README's command, as a shell word list for xargs' sh -c: $0 the source, $1 the MP3.
const char kShellCommand[] =
    "ffmpeg -nostdin -hide_banner -loglevel error -protocol_whitelist file -i \"file:$0\" -map 0:a:0 "
    "-map_metadata 0:s:a:0 -map_metadata 0:g -c:a libmp3lame -b:a 256k -ar 44100 "
    "-af \"aformat=channel_layouts=mono|stereo\" -id3v2_version 3 -write_id3v1 0 -f mp3 -y \"file:$1\"";

bool ffmpegThere() {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") == 0) return true;
    std::fprintf(stderr, "sync-bench: ffmpeg is needed (apt-get install ffmpeg)\n");
    return false;
}

// WORKFOLDER/name made afresh with an empty drive and settings folder, and made the working folder.
fs::path freshRunFolder(const fs::path& work, const char* name) {
    const fs::path run = work / name;
    fs::current_path(work);
    fs::remove_all(run);
    fs::create_directories(run / "drive");
    fs::create_directories(run / "sorvanel_files");
    fs::current_path(run);
    return run;
}

long benchCores() { return std::max(1L, std::min(16L, sysconf(_SC_NPROCESSORS_ONLN))); }

// N FLAC files of 30 s, made once (with ffmpeg) in WORKFOLDER/flac-N.
fs::path flacLibrary(const fs::path& work, long songs) {
    const long cores = benchCores();
    const fs::path flac = work / ("flac-" + std::to_string(songs));
    if (!fs::exists(flac / ".complete")) {
        fs::remove_all(flac);
        std::ofstream list(work / "flac-list.txt");
        for (long i = 0; i < songs; ++i) {
            const fs::path folder = flac / ("Artist " + std::to_string(i / 20)) / "Album";
            fs::create_directories(folder);
            list << (folder / ("Song " + std::to_string(i) + ".flac")).string() << "\n";
        }
        list.close();
        std::printf("making %ld FLAC files of 30 s...\n", songs);
        timed("xargs -d '\\n' -P " + std::to_string(cores) + " -I{} ffmpeg -nostdin -loglevel error -f lavfi " +
              "-i anoisesrc=duration=30:amplitude=0.3 -ac 2 -metadata title=Bench -metadata artist=Bench " +
              "-y \"file:{}\" < " + inQuotes(work / "flac-list.txt"));
        std::ofstream(flac / ".complete") << "ok\n";
    }
    return flac;
}

int measureConversion(const fs::path& work, long songs) {
    if (!ffmpegThere()) return 1;
    const long cores = benchCores();
    const fs::path flac = flacLibrary(work, songs);
    const fs::path run = freshRunFolder(work, "convert");
    fs::create_directories(run / "mp3-drive");

    // xargs over the same files with the same command, into an MP3 library of the same shape.
    const fs::path mp3 = run / "mp3";
    std::ofstream pairs(run / "pairs.txt", std::ios::binary);
    for (const auto& entry : fs::recursive_directory_iterator(flac)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".flac") continue;
        fs::path target = mp3 / fs::relative(entry.path(), flac);
        target.replace_extension(".mp3");
        fs::create_directories(target.parent_path());
        pairs << entry.path().string() << '\0' << target.string() << '\0';
    }
    pairs.close();
    platform::createMainWindow(mainWindowHandlers());
    silentMode = true;
    ConversionStart conversionStart;
    setProgressDisplay(&conversionStart);
    for (int box : {IDC_STRIP_TRACK, IDC_STRIP_ARTIST, IDC_RECURSE, IDC_INCREMENTAL}) platform::setChecked(box, true);
    platform::setChecked(IDC_VERBOSE_LOG, false);

    // xargs and the program in turn, each round from nothing (no MP3s, an
    // empty cache, an empty drive): on a shared machine the load moves
    // between two runs, so each round gives its own ratio.
    constexpr int kRounds = 2;
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
        fs::remove_all(mp3);
        for (const auto& entry : fs::recursive_directory_iterator(flac))
            if (entry.is_directory()) fs::create_directories(mp3 / fs::relative(entry.path(), flac));
        ::sync();
        const double xargs = timed("xargs -0 -n 2 -P " + std::to_string(cores) + " sh -c '" + kShellCommand +
                                   "' < " + inQuotes(run / "pairs.txt"));
        std::printf("%-34s %8.3f s\n", ("xargs -P " + std::to_string(cores) + " ffmpeg").c_str(), xargs);

        fs::remove_all(run / "sorvanel_files" / "converted");
        fs::remove_all(run / "drive");
        fs::create_directories(run / "drive");
        setBoxText(IDC_SOURCE_FOLDERS, flac.string());
        setBoxText(IDC_DESTINATION, (run / "drive").string());
        platform::setChecked(IDC_CONVERT, true);
        conversionsSeen = false;
        stepsSeen = 0;
        setProgressObserver(markConversions);
        ::sync();
        const auto firstStart = Clock::now();
        runSync();
        const double first = seconds(firstStart, Clock::now());
        setProgressObserver(nullptr);
        const double converting = conversionsSeen ? seconds(conversionsStart, conversionsEnd) : 0;
        std::printf("%-34s %8.3f s  (conversions %.3f s)\n", "first run, converting", first, converting);
        ratios.push_back(converting / xargs);
    }
    // The unchanged runs take milliseconds on a shared machine: the middle of
    // several, the FLAC library's and the MP3 library's taken in turn.
    constexpr int kUnchangedRuns = 7;
    std::vector<double> unchangedFlac, unchangedMp3Runs;
    for (int i = 0; i <= kUnchangedRuns; ++i) {
        platform::setChecked(IDC_CONVERT, true);
        setBoxText(IDC_SOURCE_FOLDERS, flac.string());
        setBoxText(IDC_DESTINATION, (run / "drive").string());
        conversionsSeen = false;
        stepsSeen = 0;
        setProgressObserver(markConversions);
        ::sync();
        const auto start = Clock::now();
        runSync();
        unchangedFlac.push_back(seconds(start, Clock::now()));
        setProgressObserver(nullptr);
        if (conversionsSeen) std::fprintf(stderr, "sync-bench: an unchanged run converted\n");
        // The same library as MP3 files, synchronised without conversion
        // (its first run fills its drive).
        platform::setChecked(IDC_CONVERT, false);
        setBoxText(IDC_SOURCE_FOLDERS, mp3.string());
        setBoxText(IDC_DESTINATION, (run / "mp3-drive").string());
        unchangedMp3Runs.push_back(syncOnce(i == 0 ? "first run (MP3 library)" : "unchanged run (MP3)"));
    }
    unchangedMp3Runs.erase(unchangedMp3Runs.begin());
    unchangedFlac.erase(unchangedFlac.begin() + kUnchangedRuns);   // the one before the MP3 library's first
    const auto middle = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const double unchanged = middle(unchangedFlac);
    const double unchangedMp3 = middle(unchangedMp3Runs);
    std::printf("%-34s %8.3f s (middle of %d)\n", "unchanged run (FLAC)", unchanged, kUnchangedRuns);
    std::printf("%-34s %8.3f s (middle of %d)\n", "unchanged run (MP3)", unchangedMp3, kUnchangedRuns);

    std::printf("conversions / xargs:          ");
    for (const double ratio : ratios) std::printf("%6.2f", ratio);
    std::printf(" (one a round; target at most 1.15)\n");
    std::printf("unchanged FLAC / MP3 library: %6.2f (target at most 1.25)\n", unchanged / unchangedMp3);
    std::printf("peak memory:         %8.1f MiB\n", static_cast<double>(peakMemoryKiB()) / 1024.0);
    setProgressDisplay(nullptr);
    return 0;
}

// ---- Dry-run mode --------------------------------------------------------------

// A dry run over the FLAC library with nothing converted yet (it converts
// nothing, and reckons each MP3's room from its source's length), the middle
// of three, against the conversions of the converting run that follows.
int measureDryRun(const fs::path& work, long songs) {
    if (!ffmpegThere()) return 1;
    const fs::path flac = flacLibrary(work, songs);
    const fs::path run = freshRunFolder(work, "dry-run");
    platform::createMainWindow(mainWindowHandlers());
    for (int box : {IDC_STRIP_TRACK, IDC_STRIP_ARTIST, IDC_RECURSE}) platform::setChecked(box, true);
    platform::setChecked(IDC_INCREMENTAL, false);
    platform::setChecked(IDC_VERBOSE_LOG, false);
    platform::setChecked(IDC_CONVERT, true);
    setBoxText(IDC_SOURCE_FOLDERS, flac.string());
    setBoxText(IDC_DESTINATION, (run / "drive").string());

    constexpr int kDryRuns = 3;
    std::vector<double> dryRuns;
    for (int i = 0; i < kDryRuns; ++i) {
        ::sync();
        const auto start = Clock::now();
        runDryRun();
        dryRuns.push_back(seconds(start, Clock::now()));
        if (fs::exists(run / "sorvanel_files" / "converted")) std::fprintf(stderr, "sync-bench: the dry run converted\n");
    }
    std::sort(dryRuns.begin(), dryRuns.end());
    const double dry = dryRuns[dryRuns.size() / 2];

    silentMode = true;
    conversionsSeen = false;
    stepsSeen = 0;
    setProgressObserver(markConversions);
    ::sync();
    runSync();
    setProgressObserver(nullptr);
    const double converting = conversionsSeen ? seconds(conversionsStart, conversionsEnd) : 0;
    std::printf("%-34s %8.3f s (middle of %d)\n", "dry run, nothing converted", dry, kDryRuns);
    std::printf("%-34s %8.3f s\n", "the run's conversions", converting);
    std::printf("dry run / conversions:        %6.3f (target at most 0.05)\n", converting > 0 ? dry / converting : 0.0);
    return 0;
}

// ---- Fill mode ------------------------------------------------------------------

// The songs of the library file the last run left, by path.
std::vector<std::string> librarySongPaths(const fs::path& libraryFile) {
    std::vector<std::string> paths;
    std::ifstream in(libraryFile, std::ios::binary);
    std::string line;
    for (int k = 0; std::getline(in, line); ++k)
        if (k % 9 == 8) paths.push_back(line);
    return paths;
}

void emptyFolder(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
}

int measureFill(const fs::path& work, const fs::path& library) {
    const fs::path run = work / "fill";
    const fs::path drive = run / "drive";
    fs::current_path(work);
    if (fs::exists(drive)) umount2(drive.c_str(), MNT_DETACH);
    fs::remove_all(run);
    fs::create_directories(drive);
    fs::create_directories(run / "sorvanel_files");
    fs::current_path(run);
    auto mountDrive = [&](unsigned long long bytes) {
        umount2(drive.c_str(), MNT_DETACH);
        const std::string options = "size=" + std::to_string(bytes / 1024) + "k";
        return mount("tmpfs", drive.c_str(), "tmpfs", 0, options.c_str()) == 0;
    };
    platform::createMainWindow(mainWindowHandlers());
    silentMode = true;
    setBoxText(IDC_DESTINATION, drive.string());
    for (int box : {IDC_STRIP_TRACK, IDC_STRIP_ARTIST, IDC_RECURSE}) platform::setChecked(box, true);
    for (int box : {IDC_INCREMENTAL, IDC_VERBOSE_LOG}) platform::setChecked(box, false);
    auto fillRun = [&](const fs::path& sources, bool fill, const char* what) {
        emptyFolder(drive);
        setBoxText(IDC_SOURCE_FOLDERS, sources.string());
        platform::setChecked(IDC_FILL_DRIVE, fill);
        return syncOnce(what);
    };

    // The drive's size: the pages a fill of every song it can number writes,
    // on a drive with room for all, and half the songs' room beside them.
    if (!mountDrive(4096ull << 20)) {
        std::fprintf(stderr, "sync-bench: --fill mounts a tmpfs, which needs root\n");
        return 1;
    }
    fillRun(library, true, "sizing run (room for all)");
    unsigned long long pageBytes = 0;
    for (const auto& entry : fs::directory_iterator(drive / "usr" / "db")) (void)entry, pageBytes += 8192;
    unsigned long long songBytes = 0;
    for (const fs::path& song : songsIn(library)) songBytes += (fs::file_size(song) + 4095) / 4096 * 4096;
    const unsigned long long driveBytes = (pageBytes + songBytes / 2) * 100 / 99 + (1u << 20);
    if (!mountDrive(driveBytes)) return 1;
    std::printf("drive: %.1f MiB (songs %.1f MiB on disk, pages %.1f MiB)\n", driveBytes / 1048576.0,
                songBytes / 1048576.0, pageBytes / 1048576.0);

    // The library of just the songs the fill takes, with the playlists.
    fillRun(library, true, "fill run, to see what it takes");
    const std::vector<std::string> taken = librarySongPaths(run / "sorvanel_files" / "sorvfile.txt");
    const fs::path takenLibrary = run / "taken";
    for (const std::string& song : taken) {
        const fs::path to = takenLibrary / fs::relative(song, library);
        fs::create_directories(to.parent_path());
        fs::create_hard_link(song, to);
    }
    for (const auto& entry : fs::recursive_directory_iterator(library)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".m3u") continue;
        const fs::path to = takenLibrary / fs::relative(entry.path(), library);
        fs::create_directories(to.parent_path());
        fs::create_hard_link(entry.path(), to);
    }
    std::printf("songs taken: %zu of %zu\n", taken.size(), songsIn(library).size());

    std::vector<double> fills;
    std::vector<double> alone;
    for (int turn = 0; turn < 3; ++turn) {
        fills.push_back(fillRun(library, true, "fill run"));
        alone.push_back(fillRun(takenLibrary, false, "full run of the taken songs alone"));
    }
    std::sort(fills.begin(), fills.end());
    std::sort(alone.begin(), alone.end());
    std::printf("fill run:   median %.3f s (fastest %.3f s)\n", fills[1], fills[0]);
    std::printf("taken only: median %.3f s (fastest %.3f s)\n", alone[1], alone[0]);
    std::printf("fill / taken only, medians: %.2f (target at most 1.1)\n", fills[1] / alone[1]);
    std::printf("peak memory:         %8.1f MiB\n", static_cast<double>(peakMemoryKiB()) / 1024.0);
    fs::current_path(work);
    umount2(drive.c_str(), MNT_DETACH);
    return 0;
}

}  // namespace

// The check of the drive a full run filled, against `ls -lR` of it: both
// look at every file of it, the check also reads every page. Taken in turns,
// five times each, with the drive in the system's cache for both.
int measureCheck(const fs::path& work, const fs::path& library) {
    measureOneRun(work, library);
    const fs::path drive = work / "run" / "drive";
    std::vector<double> checks;
    std::vector<double> listings;
    DriveCheck check;
    for (int turn = 0; turn < 5; ++turn) {
        const auto checkStart = Clock::now();
        check = checkDrive(drive.string());
        checks.push_back(seconds(checkStart, Clock::now()));
        const auto listStart = Clock::now();
        const std::string list = "ls -lR \"" + drive.string() + "\" >/dev/null";
        if (std::system(list.c_str()) != 0) std::fprintf(stderr, "sync-bench: ls -lR failed\n");
        listings.push_back(seconds(listStart, Clock::now()));
    }
    std::printf("%s\n", driveCheckSummary(check).c_str());
    std::sort(checks.begin(), checks.end());
    std::sort(listings.begin(), listings.end());
    std::printf("check:    median %.3f s (fastest %.3f s)\n", checks[2], checks[0]);
    std::printf("ls -lR:   median %.3f s (fastest %.3f s)\n", listings[2], listings[0]);
    std::printf("check / ls -lR, medians: %.2f (target: under 2)\n", checks[2] / listings[2]);
    std::printf("peak memory:         %8.1f MiB\n", static_cast<double>(peakMemoryKiB()) / 1024.0);
    return check.problems.empty() ? 0 : 1;
}

int main(int argc, char** argv) {
    const fs::path generator = fs::absolute(argv[0]).parent_path() / "make-library";
    const bool incremental = argc > 1 && std::string(argv[1]) == "--incremental";
    const bool convert = argc > 1 && std::string(argv[1]) == "--convert";
    const bool checking = argc > 1 && std::string(argv[1]) == "--check";
    const bool filling = argc > 1 && std::string(argv[1]) == "--fill";
    const bool dryRunning = argc > 1 && std::string(argv[1]) == "--dry-run";
    if (incremental || convert || checking || filling || dryRunning) {
        --argc;
        ++argv;
    }
    const bool genrePerSong = argc > 1 && std::string(argv[1]) == "--genre-per-song";
    if (genrePerSong) {
        --argc;
        ++argv;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: sync-bench [--genre-per-song] N [WORKFOLDER] [RUNS] [FRAMES]\n"
                             "       sync-bench --incremental [--genre-per-song] N [WORKFOLDER] [FRAMES]\n"
                             "       sync-bench --convert N [WORKFOLDER]\n"
                             "       sync-bench --check N [WORKFOLDER]\n"
                             "       sync-bench --fill N [WORKFOLDER]\n"
                             "       sync-bench --dry-run N [WORKFOLDER]\n");
        return 2;
    }
    const long songs = std::strtol(argv[1], nullptr, 10);
    const fs::path work = fs::absolute(argc > 2 ? argv[2] : "sync-bench-work");
    if (convert || dryRunning) {
        fs::create_directories(work);
        return convert ? measureConversion(work, songs) : measureDryRun(work, songs);
    }
    const int repeats = incremental ? 1 : argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
    const int framesArgument = incremental ? 3 : 4;
    const long frames = argc > framesArgument ? std::max(1L, std::strtol(argv[framesArgument], nullptr, 10)) : 1;
    const std::string libraryName =
        "library-" + std::to_string(songs) + (frames > 1 ? "-" + std::to_string(frames) : std::string()) +
        (genrePerSong ? "-genres" : "");
    const fs::path library = work / libraryName;
    fs::create_directories(work);
    if (!fs::exists(library / ".complete")) {
        fs::remove_all(library);
        const std::string make = "\"" + generator.string() + "\" \"" + library.string() + "\" " +
                                 std::to_string(songs) + " 1 20 200 " + std::to_string(frames) +
                                 (genrePerSong ? " song" : " album") + " >/dev/null";
        if (std::system(make.c_str()) != 0) {
            std::fprintf(stderr, "sync-bench: make-library failed\n");
            return 1;
        }
        std::ofstream(library / ".complete") << "ok\n";
    }

    if (incremental) return measureIncremental(work, library, generator);
    if (checking) return measureCheck(work, library);
    if (filling) return measureFill(work, library);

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
