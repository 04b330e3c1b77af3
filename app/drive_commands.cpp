#include "app/drive_commands.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "app/box_text.h"
#include "app/run_locks.h"
#include "app/sync_run.h"
#include "app/window_inputs.h"
#include "base/paths.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "device/drive_check.h"
#include "device/menu_preview.h"
#include "device/song_copy.h"
#include "formats/drive_layout.h"
#include "formats/library_format.h"
#include "menu/list_extraction.h"
#include "platform/platform.h"
#include "resources/control_ids.h"

namespace {

constexpr int kExitNoProblem = 0;
constexpr int kExitProblems = 1;
constexpr int kExitUnreadable = 2;

bool hasWord(const std::string& commandLine, std::string_view word) {
    std::size_t at = 0;
    while ((at = commandLine.find(word, at)) != std::string::npos) {
        const std::size_t end = at + word.size();
        if (at > 0 && commandLine[at - 1] == ' ' && (end == commandLine.size() || commandLine[end] == ' ')) return true;
        at = end;
    }
    return false;
}

constexpr std::string_view kDriveBusy = "Another synchronisation is using the player's drive; nothing was checked";

// The preview's own folder is emptied of the last preview's files first:
// stale pages would show menus that are gone.
void removeFilesIn(const std::string& folder) {
    std::vector<platform::DirEntry> entries;
    if (!platform::listFolder(joinName(folder, "*.*"), entries)) return;
    for (const platform::DirEntry& entry : entries)
        if (!entry.isFolder) platform::removeFile(joinName(folder, entry.name));
}


// Where an item's song is on this system: a song on the drive where it lies;
// one copied to the drive by its content file there, or in the preview of a
// run to come, by the source file it will be copied from.
class SongFiles {
public:
    SongFiles(std::string destination, const std::string* libraryPath, const ConvertedMp3s& converted)
        : destination_(std::move(destination)) {
        if (!libraryPath) return;
        if (const auto titleLines = extractList(*libraryPath, kFieldTitleLine, "", false))
            for (const std::string& line : *titleLines)
                if (const auto values = parseTitleLine(line)) {
                    // A converted song plays the MP3 the copy would take.
                    const PlayedFile played = playedFile(values->path, destination_, converted);
                    sources_[static_cast<std::uint16_t>(values->recordNumber)] = std::string(played.file);
                }
        fromLibrary_ = true;
    }

    std::string operator()(const PageItem& item) const {
        if (fromLibrary_ && namesContentFile(item.resource)) {
            const auto source = sources_.find(static_cast<std::uint16_t>(std::strtoul(item.id.c_str(), nullptr, 16)));
            return source == sources_.end() ? "" : source->second;
        }
        return resourceFile(item.resource, destination_);
    }

private:
    std::string destination_;
    std::map<std::uint16_t, std::string> sources_;  // by record number
    bool fromLibrary_ = false;
};

MenuPreviewEnd previewAborted() {
    logProgress(false, "Preview Aborted");
    return {};
}

MenuPreviewEnd previewFailed() {
    logProgress(false, "Preview Failed");
    return {};
}

}  // namespace

ProgramCommand programCommand(const std::string& commandLine) {
    if (hasWord(commandLine, "--check") || hasWord(commandLine, "/check")) return ProgramCommand::Check;
    if (hasWord(commandLine, "--preview") || hasWord(commandLine, "/preview")) return ProgramCommand::Preview;
    if (hasWord(commandLine, "--preview-drive")) return ProgramCommand::PreviewDrive;
    if (hasWord(commandLine, "--dry-run") || (hasWord(commandLine, "/s") && hasWord(commandLine, "/n")))
        return ProgramCommand::DryRun;
    if (commandLine.find(" /s") != std::string::npos) return ProgramCommand::Sync;
    return ProgramCommand::Window;
}

int runDriveCheck() {
    silentMode = true;  // nothing here asks, and nothing may wait for a person
    const SideCommandLog terminalOnly;
    // The settings are read as a run reads them, under their folder's lock.
    const std::optional<platform::FileLock> settingsLock = lockSettingsFolder();
    if (!settingsLock) return kExitUnreadable;
    const std::string destination = getBoxText(IDC_DESTINATION, kDestinationCapacity);
    // A drive a run is writing would show half its pages.
    const std::optional<platform::FileLock> driveHeld = holdPlayerDriveForReading(destination);
    if (!driveHeld) {
        reportFailureLine(kDriveBusy);
        return kExitUnreadable;
    }
    logProgress(false, "Checking the player's drive...");
    const DriveCheck check = checkDrive(destination);
    if (!check.readable) {
        reportFailureLine("ERROR: The destination folder cannot be read: " + destination);
        return kExitUnreadable;
    }
    for (const std::string& problem : check.problems) reportResultLine(problem);
    reportResultLine(driveCheckSummary(check));
    return check.problems.empty() ? kExitNoProblem : kExitProblems;
}

MenuPreviewEnd writeMenuPreview(bool ofDrive) {
    const SideCommandLog terminalOnly;
    const std::string destination = getBoxText(IDC_DESTINATION, kDestinationCapacity);
    const std::string destinationPages = pageFolderOf(destination);
    const std::string previewFolder = settingsFile("preview");
    const std::string previewPages = pageFolderOf(previewFolder);
    const std::string libraryPath = settingsFile("sorvfile.txt");
    platform::createFolder(settingsFolder());
    // A preview writes the library files, as a run does.
    const std::optional<platform::FileLock> settingsLock = lockSettingsFolder();
    if (!settingsLock) return {};
    // The drive's pages are read only while no run writes them.
    std::optional<platform::FileLock> driveHeld;
    if (ofDrive && !(driveHeld = holdPlayerDriveForReading(destination))) {
        reportFailureLine(kDriveBusy);
        MenuPreviewEnd busy;
        busy.driveBusy = true;
        return busy;
    }
    platform::createFolder(previewFolder);
    removeFilesIn(previewFolder);
    removeFilesIn(previewPages);  // the pages of an earlier preview are no run's now
    logProgress(false, "Preview Started...");
    std::string pageFolder = destinationPages;
    const WindowInputs inputs;
    // The scan, the build and the pages as a run would make them, the pages into the preview's folder.
    SyncRun run(RunMode::Preview, destination, inputs, previewPages);
    if (!ofDrive) {
        platform::createFolder(joinDestPath(previewFolder, kDeviceFolder));
        platform::createFolder(previewPages);
        const StepsEnd end = run.run();
        if (end.outcome == StepsOutcome::Aborted) return previewAborted();
        if (end.outcome == StepsOutcome::Failed) return previewFailed();
        pageFolder = previewPages;
    }
    logProgress(false, "Writing Preview...");
    const SongFiles songFiles(destination, ofDrive ? nullptr : &libraryPath, run.converted());
    const PreviewOutcome outcome = renderMenuPreview(pageFolder, previewFolder, songFiles);
    if (!outcome.written) {
        logProgress(false, "   ERROR: %s", outcome.problem.c_str());
        return previewFailed();
    }
    MenuPreviewEnd written;
    written.index = platform::absolutePath(joinName(previewFolder, "index.html"));
    logProgress(false, "Preview of %ld menu pages: %s", outcome.pages, written.index.c_str());
    return written;
}

int runPreviewCommand(bool ofDrive) {
    silentMode = true;
    const MenuPreviewEnd end = writeMenuPreview(ofDrive);
    if (end.driveBusy) return kExitUnreadable;
    if (end.index.empty()) {
        reportFailureLine("sorvanel: the preview could not be written");
        return kExitProblems;
    }
    reportResultLine(end.index);
    reportResultLine(platform::fileUrl(end.index));
    return kExitNoProblem;
}
