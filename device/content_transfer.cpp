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
#include "device/song_copy.h"
#include "formats/drive_layout.h"
#include "platform/platform.h"

namespace {

enum class Pumping { EveryEntry, Never };

// A file left over is one a full run must not leave: it is told and counted.
void deleteOrReport(const std::string& path, RunCounts& counts) {
    crashPoint();
    if (platform::removeFile(path) || platform::pathKind(path) == platform::PathKind::Missing) return;
    logProgress(false, "   ERROR: Could not delete '%s'", path.c_str());
    ++counts.driveOrSettingsErrors;
}

void clearFolder(const std::string& folder, std::string_view pattern, Pumping pumping, RunCounts& counts) {
    std::vector<platform::DirEntry> entries;
    if (!platform::listFolder(joinDestPath(folder, pattern), entries)) return;

    // A file is deleted only once the listing has moved past it; an abort
    // still deletes the file already picked.
    std::string waitingForDeletion;
    for (const platform::DirEntry& entry : entries) {
        if (pumping == Pumping::EveryEntry) pumpMessages(0);
        if (!waitingForDeletion.empty()) {
            deleteOrReport(waitingForDeletion, counts);
            waitingForDeletion.clear();
        }
        if (entry.name != "." && entry.name != ".." && !entry.isFolder)
            waitingForDeletion = joinName(folder, entry.name);
        if (abortRequested) break;
    }
    if (!waitingForDeletion.empty()) deleteOrReport(waitingForDeletion, counts);
}

}  // namespace

bool holdsSyncedFiles(const std::string& pageFolder, const std::string& contentFolder) {
    std::vector<platform::DirEntry> entries;
    const auto anyFile = [&entries] {
        return std::any_of(entries.begin(), entries.end(), [](const platform::DirEntry& entry) {
            return !entry.isFolder && entry.name != "." && entry.name != "..";
        });
    };
    if (platform::listFolder(joinDestPath(contentFolder, kContentPattern), entries) && anyFile()) return true;
    return platform::listFolder(joinDestPath(pageFolder, "*.*"), entries) && anyFile();
}

StepStatus deleteMenuPages(const std::string& pageFolder, RunCounts& counts) {
    clearFolder(pageFolder, "*.*", Pumping::EveryEntry, counts);
    return kStepSuccess;
}

StepStatus deleteContent(const std::string& contentFolder, RunCounts& counts) {
    clearFolder(contentFolder, kContentPattern, Pumping::Never, counts);
    return kStepSuccess;
}

StepStatus copyMusic(const std::string& contentFolder, const std::vector<SongOffDrive>& songs, RunCounts& counts) {
    const auto copyOne = [&contentFolder](const SongOffDrive& song) {
        return platform::copyFileNoOverwrite(std::string(song.copyFrom),
                                             joinDestPath(contentFolder, contentFileName(song.recordNumber)));
    };
    counts.songsNotWritten += copySongs(songs, copyOne);
    return kStepSuccess;
}

StepStatus copyMusic(const std::string& contentFolder, const std::optional<std::vector<std::string>>& titleLines,
                     RunCounts& counts, const ConvertedMp3s& converted) {
    if (!titleLines) return kStepSuccess;
    return copyMusic(contentFolder, songsOffDrive(contentFolder, *titleLines, converted), counts);
}
