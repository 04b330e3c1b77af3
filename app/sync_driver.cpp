#include "app/sync_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/box_text.h"
#include "app/run_failure.h"
#include "app/run_locks.h"
#include "app/settings_store.h"
#include "app/sync_run.h"
#include "app/window_inputs.h"
#include "base/message_pump.h"
#include "base/paths.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "device/device_prep.h"
#include "device/drive_room.h"
#include "formats/drive_layout.h"
#include "platform/platform.h"
#include "resources/control_ids.h"

namespace {

bool runComplete = false;  // the latest run ended with "Sync Complete"

constexpr int kDryRunWouldComplete = 0;
constexpr int kDryRunWouldStop = 1;

// The run's last line, in the log and the status box.
void logRunEnd(const StepsEnd& end) {
    const RunEndLine line = runEndLine(end.outcome, end.counts);
    logLastLine((line.seeTheLog ? line.text + " (see the log)" : line.text).c_str());
    runComplete = line.complete;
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
            logRunEnd({StepsOutcome::Failed, {}, {}});
        } else {
            if (environmentNotCleaned)
                logProgress(false, "   ERROR: Cannot write the player's environment file %s (%s)",
                            environmentNotCleaned->c_str(), environmentFault.c_str());
            StepsEnd end = SyncRun(RunMode::Synchronise, *destination, inputs).run();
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
    logProgress(false, "Dry Run Started...");
    if (destination.empty() || !platform::folderExists(destination)) {
        reportDryRunLine("The run would stop: Destination folder not found: " + destination);
        return kDryRunWouldStop;
    }
    const WindowInputs inputs;  // silent: a question stops the run as it would stop a silent one
    SyncRun run(RunMode::DryRun, destination, inputs);
    const StepsEnd end = run.run();
    const std::string stopped = "The run would stop: " + (end.stopLine.empty() ? "the run failed" : end.stopLine);
    if (!run.treeBuilt()) {
        reportDryRunLine(stopped);
        return kDryRunWouldStop;
    }
    const ConversionForecast& conversions = run.conversions();
    IncrementalSync::Counts counts;
    std::optional<RoomFigures> room;
    if (run.incremental()) {
        counts = run.incremental()->plannedCounts();
        room = run.incremental()->plannedRoom();
        // The MP3s still to be made are new files, copied as well.
        if (room)
            for (const std::uint64_t bytes : conversions.mp3Bytes) room->needed += roomOnDisk(bytes, room->clusterBytes);
    } else if (const std::optional<FullRunPlan>& plan = run.fullPlan()) {
        counts.songsCopied = static_cast<int>(plan->songsCopied.size());
        counts.bytesCopied = plan->bytesCopied;
        counts.songsDeleted = plan->songsDeleted;
        counts.pagesWritten = plan->pagesWritten;
        counts.pagesDeleted = plan->pagesDeleted;
        room = plan->room;
    }
    counts.songsCopied += static_cast<int>(conversions.mp3Bytes.size());
    for (const std::uint64_t bytes : conversions.mp3Bytes) counts.bytesCopied += bytes;
    char line[256];
    if (inputs.convertOtherAudio()) {
        std::snprintf(line, sizeof line, "Convert: %d audio files, %d of them already converted",
                      conversions.audioFiles, conversions.alreadyConverted);
        reportDryRunLine(line);
    }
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
    if (end.counts.songsLeftOff > 0) {
        std::snprintf(line, sizeof line, "Left off for room: %d songs (%s MB)", end.counts.songsLeftOff,
                      megabytes(end.counts.bytesLeftOff).c_str());
        reportDryRunLine(line);
    }
    if (end.outcome != StepsOutcome::Complete) {
        reportDryRunLine(stopped);
        return kDryRunWouldStop;
    }
    if (room && room->needed > room->available) {
        reportDryRunLine("The run would stop: " + roomShortfallLine(*room));
        return kDryRunWouldStop;
    }
    // What the scan and the build could not do, the run will not do either.
    const RunEndLine wouldEnd = runEndLine(StepsOutcome::Complete, end.counts);
    if (!wouldEnd.complete) {
        reportDryRunLine("The run would end: " + wouldEnd.text);
        return kDryRunWouldStop;
    }
    reportDryRunLine("The run would complete");
    return kDryRunWouldComplete;
}
