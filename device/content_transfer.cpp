#include "device/content_transfer.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "base/crash_point.h"
#include "base/message_pump.h"
#include "base/paths.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "formats/content_name.h"
#include "platform/platform.h"
#include "formats/library_format.h"

namespace {

enum class Pumping { EveryEntry, Never };

void clearFolder(const std::string& folder, const char* pattern, Pumping pumping) {
    std::vector<platform::DirEntry> entries;
    if (!platform::listFolder(joinDestPath(folder, pattern), entries)) return;

    // A file is deleted only once the listing has moved past it; an abort
    // still deletes the file already picked.
    std::string waitingForDeletion;
    for (const platform::DirEntry& entry : entries) {
        if (pumping == Pumping::EveryEntry) pumpMessages(0);
        if (!waitingForDeletion.empty()) {
            crashPoint();
            std::remove(waitingForDeletion.c_str());
            waitingForDeletion.clear();
        }
        if (entry.name != "." && entry.name != ".." && !entry.isFolder)
            waitingForDeletion = joinName(folder, entry.name);
        if (abortRequested) break;
    }
    if (!waitingForDeletion.empty()) {
        crashPoint();
        std::remove(waitingForDeletion.c_str());
    }
}

// A title line's file size in bytes, for the progress report; 0 when it
// holds no number.
std::uint64_t songBytes(std::string_view fileSize) { return songFileBytes(fileSize).value_or(0); }

// The songs the copy will handle and their bytes, for the progress report.
CopyProgress copyPlan(const std::string& contentFolder, const std::vector<std::string>& titleLines) {
    CopyProgress plan;
    for (std::size_t i = 0; i < titleLines.size(); ++i) {
        const auto song = parseTitleLine(titleLines[i]);
        if (!song || platform::onDestinationDrive(contentFolder, song->path)) continue;
        ++plan.songsTotal;
        plan.bytesTotal += songBytes(song->fileSize);
    }
    return plan;
}

}  // namespace

bool holdsSyncedFiles(const std::string& pageFolder, const std::string& contentFolder) {
    std::vector<platform::DirEntry> entries;
    const auto anyFile = [&entries] {
        return std::any_of(entries.begin(), entries.end(), [](const platform::DirEntry& entry) {
            return !entry.isFolder && entry.name != "." && entry.name != "..";
        });
    };
    if (platform::listFolder(joinDestPath(contentFolder, "*.trm"), entries) && anyFile()) return true;
    return platform::listFolder(joinDestPath(pageFolder, "*.*"), entries) && anyFile();
}

StepStatus deleteMenuPages(const std::string& pageFolder) {
    clearFolder(pageFolder, "*.*", Pumping::EveryEntry);
    return kStepSuccess;
}

StepStatus deleteContent(const std::string& contentFolder) {
    clearFolder(contentFolder, "*.trm", Pumping::Never);
    return kStepSuccess;
}

StepStatus copyMusic(const std::string& contentFolder, const std::optional<std::vector<std::string>>& titleLines) {
    if (!titleLines) return kStepSuccess;

    CopyProgress progress = copyPlan(contentFolder, *titleLines);
    reportCopyProgress(progress);
    for (std::size_t i = 0; i < titleLines->size(); ++i) {
        if (abortRequested) break;
        const auto song = parseTitleLine((*titleLines)[i]);
        if (!song) continue;
        // A song already on the player's drive is played where it lies.
        if (platform::onDestinationDrive(contentFolder, song->path)) continue;
        const std::string path(song->path);
        logProgress(false, "   Copying %hd: '%s'", static_cast<short>(i), path.c_str());
        // The player would find the song missing: say so, and count it for the run's end.
        crashPoint();
        if (!platform::copyFileNoOverwrite(path, joinDestPath(contentFolder, contentFileName(song->recordNumber)))) {
            logProgress(false, "      ERROR: Could not copy: %s", path.c_str());
            ++songsNotWritten;
        }
        ++progress.songsDone;
        progress.bytesDone += songBytes(song->fileSize);
        reportCopyProgress(progress);
        pumpMessages(0);
    }
    return kStepSuccess;
}
