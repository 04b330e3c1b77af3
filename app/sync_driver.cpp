#include "app/sync_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/box_text.h"
#include "app/drive_fill.h"
#include "app/run_failure.h"
#include "app/run_locks.h"
#include "base/message_pump.h"
#include "device/device_prep.h"
#include "base/paths.h"
#include "base/progress_log.h"
#include "base/run_counts.h"
#include "base/run_flags.h"
#include "app/settings_store.h"
#include "app/tree_reuse.h"
#include "app/window_inputs.h"
#include "base/step_status.h"
#include "device/content_transfer.h"
#include "device/drive_room.h"
#include "device/incremental_sync.h"
#include "device/page_writer.h"
#include "device/song_copy.h"
#include "formats/drive_layout.h"
#include "base/text_file.h"
#include "menu/list_extraction.h"
#include "menu/tree_builder.h"
#include "platform/platform.h"
#include "resources/control_ids.h"
#include "scan/source_scan.h"

namespace {

bool runComplete = false;  // the latest run ended with "Sync Complete"

constexpr int kDryRunWouldComplete = 0;
constexpr int kDryRunWouldStop = 1;

enum class StepsOutcome { Complete, Failed, Aborted };

// The library's songs in the order the copy goes through them: as the songs
// list sorts their title lines.
std::optional<std::vector<std::string>> songTitleLines(const std::string& libraryPath) {
    return extractList(libraryPath, kFieldTitleLine, "", false);
}

// The songs of that list; none when the library could not be read.
const std::vector<std::string>& songsOf(const std::optional<std::vector<std::string>>& titleLines) {
    static const std::vector<std::string> kNoSongs;
    return titleLines ? *titleLines : kNoSongs;
}

// The scan, which also keeps an empty library from emptying the player: with
// no music found while the drive holds songs or menus, the run asks before
// going on to delete them (an unattended run stops).
StepStatus scanStep(const RunInputs& inputs, const std::string& libraryPath, const std::string& playlistIndexPath,
                    const std::string& folderListPath, const std::string& pageFolder,
                    const std::string& contentFolder, FileStamps& songStamps, ConvertedMp3s& converted,
                    RunCounts& counts) {
    std::int32_t musicFiles = 0;
    const StepStatus status = scanSources(inputs, libraryPath, playlistIndexPath, folderListPath, counts, &musicFiles,
                                          &songStamps, &converted);
    if (stepFailed(status) || musicFiles > 0 || abortRequested) return status;
    if (!holdsSyncedFiles(pageFolder, contentFolder)) return status;
    const RunQuestion emptyThePlayer{
        "No music files were found in the source folders.\n\nRemove every song and menu from the player?", false};
    if (inputs.confirm(emptyThePlayer)) return status;
    logProgress(false, "   ERROR: No music files found; the player's drive was left as it was");
    return kStepFailure;
}

// The template and the verbose option as they stood when the tree step began:
// the digest of what the tree is made from and the build itself must read the
// same ones, or a box edited in between would file a tree under another key.
class TreeStepInputs final : public RunInputs {
public:
    explicit TreeStepInputs(const RunInputs& window)
        : window_(window), menuTemplate_(window.menuTemplate()), verboseLog_(window.verboseLog()) {}
    std::vector<std::string> sourceFolders() const override { return window_.sourceFolders(); }
    std::vector<std::string> menuTemplate() const override { return menuTemplate_; }
    bool searchSubFolders() const override { return window_.searchSubFolders(); }
    bool stripTrackNumbers() const override { return window_.stripTrackNumbers(); }
    bool stripArtistNames() const override { return window_.stripArtistNames(); }
    bool verboseLog() const override { return verboseLog_; }
    bool incremental() const override { return window_.incremental(); }
    bool convertOtherAudio() const override { return window_.convertOtherAudio(); }
    int conversionKbps() const override { return window_.conversionKbps(); }
    bool fillDrive() const override { return window_.fillDrive(); }
    bool confirm(const RunQuestion& question) const override { return window_.confirm(question); }

private:
    const RunInputs& window_;
    const std::vector<std::string> menuTemplate_;
    const bool verboseLog_;
};

// The tree build, followed by the check that the run's songs and pages fit:
// after it the old pages and songs are deleted. A run that copies only new
// and changed songs plans its changes here, and measures only them; it takes
// the last such run's tree where nothing the tree is made from changed. The
// songs list it takes is the one the copy goes through later: the library
// does not change in between.
StepStatus treeStep(const RunInputs& window, const std::string& libraryPath, const std::string& playlistIndexPath,
                    const std::string& folderListPath, const std::string& treePath,
                    const std::string& pageFolder, const std::string& contentFolder,
                    const FileStamps& songStamps, const ConvertedMp3s& converted,
                    std::optional<std::vector<std::string>>& titleLines, std::optional<IncrementalSync>& incremental,
                    RunCounts& counts) {
    const TreeStepInputs inputs(window);
    const bool onlyChanges = inputs.incremental();
    DriveFill fill;
    if (inputs.fillDrive()) {
        const FillFiles files{libraryPath, playlistIndexPath, folderListPath, treePath, pageFolder, contentFolder, converted};
        const StepStatus filled = fillDrive(inputs, files, fill, counts);
        if (stepFailed(filled) || abortRequested) return filled;
    }
    // The pages hold the device paths of songs on the player's drive: the
    // page folder is part of what they are made from.
    const std::optional<Sha256Digest> madeFrom =
        onlyChanges ? treeInputsDigest(inputs, libraryPath, playlistIndexPath, folderListPath, pageFolder, converted)
                    : std::nullopt;
    std::optional<BuiltTree> built = madeFrom ? reusableTree(*madeFrom) : std::nullopt;
    std::vector<std::string> buildLines;   // said again when the tree is taken
    bool buildTroubled = false;
    if (built) {
        for (const std::string& line : built->progressLines) logProgress(false, "%s", line.c_str());
    } else if (fill.buildLines) {
        // The fill built this run's tree, unshown: its lines are logged as the build logs them.
        for (const std::string& line : *fill.buildLines) logProgress(false, "%s", line.c_str());
        buildLines = *fill.buildLines;
        buildTroubled = fill.buildTroubled;
        counts.songsNotWritten += fill.buildCounts.songsNotWritten;
        counts.pagesNotWritten += fill.buildCounts.pagesNotWritten;
        counts.driveOrSettingsErrors += fill.buildCounts.driveOrSettingsErrors;
    } else {
        forgetBuiltTree();
        const ProgressRecording recording;
        const StepStatus status = buildMenuTree(inputs, libraryPath, playlistIndexPath, folderListPath, treePath,
                                                counts, &buildTroubled);
        if (stepFailed(status) || abortRequested) return status;
        buildLines = recording.lines;
    }
    logSongsLeftOff(fill, inputs.verboseLog());
    titleLines = songTitleLines(libraryPath);
    const std::vector<std::string>& songs = songsOf(titleLines);
    // The songs of a fill were chosen by the room: its check never stops the run.
    if (!onlyChanges)
        return fill.leftSongsOff ? kStepSuccess : checkRoomOnDrive(pageFolder, contentFolder, songs, converted, treePath);
    incremental.emplace(pageFolder, contentFolder, converted, counts);
    const StepStatus status =
        incremental->plan(songs, treePath, built ? &built->pages : nullptr, &songStamps, !fill.leftSongsOff);
    // Making the pages to compare them tells of menus past the page limit;
    // a tree taken again tells it from its record.
    if (!built)
        buildLines.insert(buildLines.end(), incremental->entryLimitLines().begin(),
                          incremental->entryLimitLines().end());
    // A build that met trouble (a level file it could not write, say) made a
    // tree that the same inputs need not make again; limits they meet again.
    if (!built && madeFrom && !abortRequested && !buildTroubled &&
        !keepBuiltTree(*madeFrom, treeBuildFiles(treePath), std::move(buildLines), incremental->pageRecords()))
        ++counts.driveOrSettingsErrors;
    return status;
}

// A full run first removes what an incremental one kept for the next: every
// file the manifest describes is replaced.
StepStatus clearPagesStep(const std::string& pageFolder, const std::string& contentFolder,
                          std::optional<IncrementalSync>& incremental, RunCounts& counts) {
    if (incremental) return incremental->clear();
    removeManifest(contentFolder);
    return deleteMenuPages(pageFolder, counts);
}

// How the steps ended, and what they could not do.
struct StepsEnd {
    StepsOutcome outcome;
    RunCounts counts;
};

// The files a run reads and writes, and a dry run plans it over.
struct RunFiles {
    explicit RunFiles(const std::string& destination)
        : pageFolder(pageFolderOf(destination)), contentFolder(contentFolderOf(destination)) {}
    const std::string libraryPath = settingsFile("sorvfile.txt");
    const std::string playlistIndexPath = settingsFile("sorvplay.txt");
    const std::string folderListPath = settingsFile("sorvfold.txt");
    const std::string treePath = settingsFile("sorvtree.txt");
    const std::string pageFolder;
    const std::string contentFolder;
};

// Runs the six steps in order and stops at the first failure.
StepsEnd runSteps(const std::string& destination, const RunInputs& inputs) {
    const RunFiles files(destination);
    const std::string& libraryPath = files.libraryPath;
    const std::string& playlistIndexPath = files.playlistIndexPath;
    const std::string& folderListPath = files.folderListPath;
    const std::string& treePath = files.treePath;
    const std::string& pageFolder = files.pageFolder;
    const std::string& contentFolder = files.contentFolder;
    std::optional<std::vector<std::string>> titleLines;   // taken by the tree step, used by the copy
    RunCounts counts;
    std::optional<IncrementalSync> incremental;
    FileStamps songStamps;   // taken by the scan, used by the incremental plan
    ConvertedMp3s converted;   // by the scan, for the pages, the room, the copy and the plan

    const std::pair<const char*, std::function<StepStatus()>> steps[] = {
        {"Scanning for music files...",
         [&] {
             return scanStep(inputs, libraryPath, playlistIndexPath, folderListPath, pageFolder, contentFolder,
                             songStamps, converted, counts);
         }},
        {"Building Menu Tree...",
         [&] {
             return treeStep(inputs, libraryPath, playlistIndexPath, folderListPath, treePath, pageFolder, contentFolder,
                             songStamps, converted, titleLines, incremental, counts);
         }},
        {"Deleting Existing Menu Files...", [&] { return clearPagesStep(pageFolder, contentFolder, incremental, counts); }},
        {"Writing New Menu Files...",
         [&] {
             return incremental ? incremental->writePages(treePath)
                                : writeMenuPages(pageFolder, treePath, counts, converted);
         }},
        {"Deleting Existing Music Files...",
         [&] { return incremental ? kStepSuccess : deleteContent(contentFolder, counts); }},
        {"Copying External Music Files...",
         [&] {
             if (!incremental) return copyMusic(contentFolder, titleLines, counts, converted);
             return incremental->fill();
         }},
    };
    for (const auto& [progressLine, step] : steps) {
        // A step started after an abort would replace the player's pages or
        // songs with partial ones: the run stops before it instead.
        if (abortRequested) return {StepsOutcome::Aborted, counts};
        logProgress(false, "%s", progressLine);
        if (stepFailed(step())) return {StepsOutcome::Failed, counts};
    }
    return {abortRequested ? StepsOutcome::Aborted : StepsOutcome::Complete, counts};
}

// The run's last line, in the log and the status box.
void logRunEnd(const StepsEnd& end) {
    const RunCounts& counts = end.counts;
    switch (end.outcome) {
        case StepsOutcome::Failed: logLastLine("Sync Failed"); return;
        case StepsOutcome::Aborted: logLastLine("Sync Aborted"); return;
        case StepsOutcome::Complete: break;
    }
    if (counts.songsNotWritten > 0 || counts.pagesNotWritten > 0) {
        const std::string line = "Sync Complete, but " + std::to_string(counts.songsNotWritten) + " songs and " +
                                 std::to_string(counts.pagesNotWritten) +
                                 " menu pages could not be written (see the log)";
        logLastLine(line.c_str());
        return;
    }
    // Every song and page is there, but what the run keeps for the next (or
    // its flush) failed: a scheduled run must hear of it.
    if (counts.driveOrSettingsErrors > 0) {
        logLastLine("Sync Complete, with errors (see the log)");
        return;
    }
    // The run did what the user chose: not a failure.
    if (counts.songsLeftOff > 0) {
        const std::string line =
            "Sync Complete; " + std::to_string(counts.songsLeftOff) + " songs did not fit and were left off (see the log)";
        logLastLine(line.c_str());
        runComplete = true;
        return;
    }
    logLastLine("Sync Complete");
    runComplete = true;
}

// settingsHeld is false when another run holds the settings folder: its
// files are then that run's.
void endRun(bool settingsHeld = true) {
    syncInProgress = false;
    platform::setControlText(IDC_SYNCHRONIZE, "&Synchronize");
    platform::enableControl(IDC_PREVIEW_MENUS, true);
    if (silentMode) {
        if (settingsHeld) saveSettings();
        platform::postQuit();
    } else if (quitRequestedDuringPump()) {
        // The window was closed during the run (its settings were saved then);
        // the pump swallowed that quit message, so end the program now.
        platform::postQuit();
    }
    clearQuitRequestedDuringPump();
}

// The destination once the run may go on to it: read from its box, there,
// holding a root control file (or the user's No to one) and confirmed.
// Nothing when the run ends here; a failure has been told.
std::optional<std::string> confirmedDestination(const RunInputs& inputs) {
    const std::string destination = getBoxText(IDC_DESTINATION, kDestinationCapacity);
    if (destination.empty()) return std::nullopt;
    // Nothing may be created where the player's drive is not: a drive letter
    // that is not there, a mount point of a drive not attached.
    if (!platform::folderExists(destination)) {
        reportRunFailure("Destination folder not found: " + destination);
        return std::nullopt;
    }
    if (!ensureRootControlFile(destination, inputs)) {
        reportRunFailure(kRootControlFileFailure);
        return std::nullopt;
    }
    const std::string question = joinDestPath(destination, kDeviceFolder) +
        "\n\nCopy music files, menu structure, and system folders to this destination?\n"
        "(any music files in user\\content folder will be deleted)";
    if (!inputs.confirm({question, true})) return std::nullopt;
    return destination;
}

}  // namespace

void runSync() {
    platform::setControlText(IDC_SYNCHRONIZE, "Abort");
    platform::enableControl(IDC_PREVIEW_MENUS, false);
    syncInProgress = true;
    abortRequested = false;
    runComplete = false;
    clearQuitRequestedDuringPump();

    // Held to the run's very end: a silent run saves the settings last.
    const std::optional<platform::FileLock> settingsLock = lockSettingsFolder();
    if (!settingsLock) {
        endRun(false);
        return;
    }
    const WindowInputs inputs;
    const std::optional<std::string> destination = confirmedDestination(inputs);
    if (!destination) {
        endRun();
        return;
    }
    {
        // Taken before the drive's environment file is cleaned: a run that
        // finds the drive busy leaves it as the other run has it.
        const std::optional<platform::FileLock> driveLock = lockPlayerDrive(*destination);
        const std::optional<std::string> environmentNotCleaned =
            driveLock ? createDeviceFolders(*destination) : std::nullopt;
        const std::string environmentFault = platform::lastFileError();
        const ProgressLogHold logHeld;
        logProgress(true, "Sync Started...");
        if (!driveLock) {
            logProgress(false, "   ERROR: Another synchronisation is using the player's drive; nothing was changed");
            logRunEnd({StepsOutcome::Failed, {}});
        } else {
            if (environmentNotCleaned)
                logProgress(false, "   ERROR: Cannot write the player's environment file %s (%s)",
                            environmentNotCleaned->c_str(), environmentFault.c_str());
            StepsEnd end = runSteps(*destination, inputs);
            if (environmentNotCleaned) ++end.counts.driveOrSettingsErrors;
            logRunEnd(end);
        }
    }
    endRun();
}

bool lastRunComplete() { return runComplete; }

namespace {

// A line of the dry run's result, on the console.
void reportDryRunLine(const std::string& line) { reportResultLine(line); }

// The files of a folder that match a pattern: what a full run deletes there.
int filesMatching(const std::string& folder, std::string_view pattern) {
    std::vector<platform::DirEntry> entries;
    if (!platform::listFolder(joinDestPath(folder, pattern), entries)) return 0;
    return static_cast<int>(std::count_if(entries.begin(), entries.end(),
                                          [](const platform::DirEntry& entry) { return !entry.isFolder; }));
}

// What the guard that stopped the run logged: the last ERROR line so far,
// without its indentation.
std::string stoppingLine(const std::vector<std::string>& lines) {
    std::string found = "the run failed";
    for (const std::string& line : lines)
        if (line.find("ERROR:") != std::string::npos) found = line.substr(line.find_first_not_of(' '));
    return found;
}

std::string megabytes(std::uint64_t bytes) {
    constexpr std::uint64_t kMegabyte = 1024ull * 1024;
    return std::to_string((bytes + kMegabyte - 1) / kMegabyte);
}

}  // namespace

int runDryRun() {
    silentMode = true;
    const SideCommandLog terminalOnly;  // the log stays the last run's
    abortRequested = false;
    const std::optional<platform::FileLock> settingsLock = lockSettingsFolder();
    if (!settingsLock) return kDryRunWouldStop;
    const std::string destination = getBoxText(IDC_DESTINATION, kDestinationCapacity);
    const ProgressRecording lines;
    logProgress(false, "Dry Run Started...");
    if (destination.empty() || !platform::folderExists(destination)) {
        reportDryRunLine("The run would stop: Destination folder not found: " + destination);
        return kDryRunWouldStop;
    }
    const RunFiles files(destination);
    std::optional<std::vector<std::string>> titleLines;
    RunCounts notDone;  // the scan's and the build's, which a dry run does not report
    std::optional<IncrementalSync> incremental;
    FileStamps songStamps;
    ConvertedMp3s converted;
    const WindowInputs inputs;  // silent: a question stops the run as it would stop a silent one

    logProgress(false, "Scanning for music files...");
    if (stepFailed(scanStep(inputs, files.libraryPath, files.playlistIndexPath, files.folderListPath,
                            files.pageFolder, files.contentFolder, songStamps, converted, notDone))) {
        reportDryRunLine("The run would stop: " + stoppingLine(lines.lines));
        return kDryRunWouldStop;
    }
    logProgress(false, "Building Menu Tree...");
    const bool fits =
        !stepFailed(treeStep(inputs, files.libraryPath, files.playlistIndexPath, files.folderListPath, files.treePath,
                             files.pageFolder, files.contentFolder, songStamps, converted, titleLines, incremental,
                             notDone));
    if (!titleLines) {
        reportDryRunLine("The run would stop: " + stoppingLine(lines.lines));
        return kDryRunWouldStop;
    }
    IncrementalSync::Counts counts;
    std::optional<RoomFigures> room;
    if (incremental) {
        counts = incremental->plannedCounts();
        room = incremental->plannedRoom();
    } else {
        // A full run deletes every old song and page and copies and writes every new one.
        for (const SongOffDrive& song : songsOffDrive(files.contentFolder, *titleLines, converted)) {
            ++counts.songsCopied;
            counts.bytesCopied += song.listedBytes.value_or(0);
        }
        counts.songsDeleted = filesMatching(files.contentFolder, kContentPattern);
        counts.pagesWritten = static_cast<int>(std::max(0L, countMenuPages(files.treePath)));
        counts.pagesDeleted = filesMatching(files.pageFolder, "*.*");
        room = roomOnDrive(files.pageFolder, files.contentFolder, *titleLines, converted, files.treePath);
    }
    char line[256];
    std::snprintf(line, sizeof line, "Songs: keep %d, rename %d, copy %d (%s MB), delete %d", counts.songsKept,
                  counts.songsRenamed, counts.songsCopied, megabytes(counts.bytesCopied).c_str(), counts.songsDeleted);
    reportDryRunLine(line);
    std::snprintf(line, sizeof line, "Menu pages: keep %d, write %d, delete %d", counts.pagesKept, counts.pagesWritten,
                  counts.pagesDeleted);
    reportDryRunLine(line);
    if (room) {
        std::snprintf(line, sizeof line, "Room: %lld MB needed, %lld MB free", megabytesNeeded(*room), megabytesFree(*room));
        reportDryRunLine(line);
    }
    if (notDone.songsLeftOff > 0) {
        std::snprintf(line, sizeof line, "Left off for room: %d songs (%s MB)", notDone.songsLeftOff,
                      megabytes(notDone.bytesLeftOff).c_str());
        reportDryRunLine(line);
    }
    if (!fits) {
        reportDryRunLine("The run would stop: " + stoppingLine(lines.lines));
        return kDryRunWouldStop;
    }
    reportDryRunLine("The run would complete");
    return kDryRunWouldComplete;
}
