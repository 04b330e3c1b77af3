#include "app/sync_driver.h"

#include <functional>
#include <string>
#include <utility>

#include "app/box_text.h"
#include "app/device_prep.h"
#include "app/paths.h"
#include "app/progress_log.h"
#include "app/run_flags.h"
#include "app/settings_store.h"
#include "app/step_status.h"
#include "device/content_transfer.h"
#include "device/page_writer.h"
#include "menu/tree_builder.h"
#include "platform/platform.h"
#include "resources/control_ids.h"
#include "scan/source_scan.h"

namespace {

constexpr std::size_t kDestinationCapacity = 999;  // the destination holds at most 998 characters

enum class StepsOutcome { Complete, Failed, Aborted };

// Runs the six steps in order and stops at the first failure.
StepsOutcome runSteps(const std::string& destination) {
    const std::string libraryPath = settingsFile("sorvfile.txt");
    const std::string playlistIndexPath = settingsFile("sorvplay.txt");
    const std::string folderListPath = settingsFile("sorvfold.txt");
    const std::string treePath = settingsFile("sorvtree.txt");
    const std::string pageFolder = joinDestPath(destination, "usr\\db");
    const std::string contentFolder = joinDestPath(destination, "usr\\content");

    const std::pair<const char*, std::function<StepStatus()>> steps[] = {
        {"Scanning for music files...", [&] { return scanSources(libraryPath, playlistIndexPath, folderListPath); }},
        {"Building Menu Tree...",
         [&] { return buildMenuTree(libraryPath, playlistIndexPath, folderListPath, treePath); }},
        {"Deleting Existing Menu Files...", [&] { return deleteMenuPages(pageFolder); }},
        {"Writing New Menu Files...", [&] { return writeMenuPages(pageFolder, treePath); }},
        {"Deleting Existing Music Files...", [&] { return deleteContent(contentFolder); }},
        {"Copying External Music Files...", [&] { return copyMusic(contentFolder, libraryPath); }},
    };
    for (const auto& [progressLine, step] : steps) {
        // A step started after an abort would replace the player's pages or
        // songs with partial ones: the run stops before it instead.
        if (abortRequested) return StepsOutcome::Aborted;
        logProgress(false, "%s", progressLine);
        if (stepFailed(step())) return StepsOutcome::Failed;
    }
    return abortRequested ? StepsOutcome::Aborted : StepsOutcome::Complete;
}

void endRun() {
    syncInProgress = false;
    platform::setControlText(IDC_SYNCHRONIZE, "&Synchronize");
    if (silentMode) {
        saveSettings();
        platform::postQuit();
    } else if (quitRequestedDuringPump()) {
        // The window was closed during the run (its settings were saved then);
        // the pump swallowed that quit message, so end the program now.
        platform::postQuit();
    }
    clearQuitRequestedDuringPump();
}

}  // namespace

void runSync() {
    platform::setControlText(IDC_SYNCHRONIZE, "Abort");
    syncInProgress = true;
    abortRequested = false;
    clearQuitRequestedDuringPump();

    const std::string destination = getBoxText(IDC_DESTINATION, kDestinationCapacity);
    if (destination.empty() || !ensureRootControlFile(destination)) {
        endRun();
        return;
    }
    if (!silentMode) {
        const std::string question = joinDestPath(destination, "usr") +
            "\n\nCopy music files, menu structure, and system folders to this destination?\n"
            "(any music files in user\\content folder will be deleted)";
        if (!platform::askYesNo("Synchonize", question)) {
            endRun();
            return;
        }
    }
    createDeviceFolders(destination);
    {
        const ProgressLogHold logHeld;
        logProgress(true, "Sync Started...");
        switch (runSteps(destination)) {
            case StepsOutcome::Complete: logProgress(false, "Sync Complete"); break;
            case StepsOutcome::Aborted: logProgress(false, "Sync Aborted"); break;
            case StepsOutcome::Failed: break;
        }
    }
    endRun();
}
