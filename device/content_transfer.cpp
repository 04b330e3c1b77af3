#include "device/content_transfer.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "base/crash_point.h"
#include "base/message_pump.h"
#include "base/paths.h"
#include "base/run_flags.h"
#include "device/song_copy.h"
#include "formats/content_name.h"
#include "platform/platform.h"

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
            platform::removeFile(waitingForDeletion);
            waitingForDeletion.clear();
        }
        if (entry.name != "." && entry.name != ".." && !entry.isFolder)
            waitingForDeletion = joinName(folder, entry.name);
        if (abortRequested) break;
    }
    if (!waitingForDeletion.empty()) {
        crashPoint();
        platform::removeFile(waitingForDeletion);
    }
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

StepStatus copyMusic(const std::string& contentFolder, const std::optional<std::vector<std::string>>& titleLines,
                     RunCounts& counts, const ConvertedMp3s& converted) {
    if (!titleLines) return kStepSuccess;
    const auto copyOne = [&contentFolder](const SongOffDrive& song) {
        return platform::copyFileNoOverwrite(std::string(song.copyFrom),
                                             joinDestPath(contentFolder, contentFileName(song.recordNumber)));
    };
    counts.songsNotWritten += copySongs(songsOffDrive(contentFolder, *titleLines, converted), copyOne);
    return kStepSuccess;
}
