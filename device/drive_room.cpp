/*
 * Works out how many bytes a run puts on the player's drive and how many it can use there, with
 * file sizes rounded up to whole clusters. planFullRun gathers the figures for a full run from the
 * songs to copy, the tree's page count and the old files in both folders; roomForChanges does so
 * from given lists of sizes. Both yield RoomFigures, which the two check functions pass to
 * reportRoom to become a step status. Where the drive's space cannot be told, the figures are
 * absent and the checks succeed. Nothing on the drive is changed here.
 */
#include "device/drive_room.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "base/paths.h"
#include "base/progress_log.h"
#include "device/page_writer.h"
#include "device/song_copy.h"
#include "formats/drive_layout.h"
#include "platform/platform.h"

namespace {

constexpr unsigned long long kMegabyte = 1024ull * 1024;
// A page of 25 songs takes about 6 KB; most pages are far smaller.
constexpr unsigned long long kPageBytesBound = 8 * 1024;

// A file takes whole clusters.
unsigned long long onDisk(unsigned long long bytes, unsigned long long clusterBytes) {
    // With 4096-byte clusters, 5000 bytes become 9095 / 4096 = 2 clusters, or 8192 bytes; 4096
    // stays 4096 and 0 stays 0. clusterBytes divides, so it must not be 0.
    return (bytes + clusterBytes - 1) / clusterBytes * clusterBytes;
}

// A folder's old files, which a full run deletes: how many, and the room their deletion gives back.
struct OldFiles {
    int count = 0;
    unsigned long long bytes = 0;
};
OldFiles oldFiles(const std::string& folder, std::string_view pattern, unsigned long long clusterBytes) {
    OldFiles old;
    std::vector<platform::DirEntry> entries;
    if (!platform::listFolder(joinDestPath(folder, pattern), entries)) return old;
    for (const platform::DirEntry& entry : entries) {
        if (entry.isFolder) continue;
        ++old.count;
        unsigned long long size = 0;
        // With clusterBytes 0 the files are only counted. A file whose size cannot be read is
        // counted too but adds no bytes, so the room gained is understated rather than overstated.
        if (clusterBytes != 0 && platform::fileSize(joinName(folder, entry.name), size))
            old.bytes += onDisk(size, clusterBytes);
    }
    return old;
}

// Where the drive's room is asked: the folder, or, on a drive not prepared
// yet, the nearest folder above it that is there.
std::string nearestExistingFolder(std::string folder) {
    while (!platform::folderExists(folder)) {
        // /mnt/player/songs is cut to /mnt/player, then to /mnt, until one exists. Each pass
        // shortens the path, so the loop ends; a path with no separator left, or only a leading
        // one, is returned as it is.
        const std::size_t cut = folder.find_last_of(platform::kPathSeparator);
        if (cut == std::string::npos || cut == 0) break;
        folder.resize(cut);
    }
    return folder;
}

bool roomOfDrive(const std::string& folder, platform::DriveSpace& space) {
    // A cluster size of 0 counts as not measured, since onDisk divides by it.
    return platform::driveSpace(nearestExistingFolder(folder), space) && space.clusterBytes != 0;
}

}  // namespace

std::string roomShortfallLine(const RoomFigures& room) {
    return "ERROR: Not enough room on the player's drive: " + std::to_string(megabytesNeeded(room)) +
           " MB needed, " + std::to_string(megabytesFree(room)) + " MB free";
}

StepStatus reportRoom(const std::optional<RoomFigures>& room) {
    // Needing exactly what is available still fits.
    if (!room || room->needed <= room->available) return kStepSuccess;
    logProgress(false, "   %s", roomShortfallLine(*room).c_str());
    return kStepFailure;
}

// Rounding the two figures in opposite directions keeps a shortfall visible: 10 MB and one byte
// needed against 10 MB free reads as 11 needed, 10 free.
long long megabytesNeeded(const RoomFigures& room) {
    return static_cast<long long>((room.needed + kMegabyte - 1) / kMegabyte);
}

long long megabytesFree(const RoomFigures& room) { return static_cast<long long>(room.available / kMegabyte); }

FullRunPlan planFullRun(const std::string& pageFolder, const std::string& contentFolder,
                        const std::vector<std::string>& titleLines, const ConvertedMp3s& converted,
                        const std::string& treePath, const std::vector<std::uint64_t>& songsToCome) {
    FullRunPlan plan;
    plan.songsCopied = songsOffDrive(contentFolder, titleLines, converted);
    // Plain sizes, not rounded to clusters, and 0 for a song without a listed size, so this total
    // can differ from the songs' part of the room needed.
    for (const SongOffDrive& song : plan.songsCopied) plan.bytesCopied += song.listedBytes.value_or(0);
    plan.pagesWritten = static_cast<int>(std::max(0L, countMenuPages(treePath)));
    platform::DriveSpace space;
    const bool measured = roomOfDrive(contentFolder, space);
    // 0 makes oldFiles count without sizes, so the plan still tells how many files go when the
    // room is unknown.
    const unsigned long long cluster = measured ? space.clusterBytes : 0;
    const OldFiles songs = oldFiles(contentFolder, kContentPattern, cluster);
    const OldFiles pages = oldFiles(pageFolder, "*.*", cluster);
    plan.songsDeleted = songs.count;
    plan.pagesDeleted = pages.count;
    if (!measured) return plan;

    RoomFigures room;
    // Each song as the library file gives its size, or as it lies now when that size is unreadable.
    for (const SongOffDrive& song : plan.songsCopied) {
        std::optional<unsigned long long> size = song.listedBytes;
        unsigned long long lying = 0;
        if (!size && platform::fileSize(std::string(song.copyFrom), lying)) size = lying;
        // A song with no size from either source adds nothing.
        room.needed += onDisk(size.value_or(0), cluster);
    }
    for (const std::uint64_t bytes : songsToCome) room.needed += onDisk(bytes, cluster);
    // With 32 KB clusters the 8 KB bound becomes 32 KB, so 100 pages take 3200 KB.
    room.pageBytes = static_cast<unsigned long long>(plan.pagesWritten) * onDisk(kPageBytesBound, cluster);
    room.needed += room.pageBytes;
    room.driveBytes = space.totalBytes;
    room.clusterBytes = cluster;
    room.available = space.freeBytes + songs.bytes + pages.bytes;
    plan.room = room;
    return plan;
}

std::optional<RoomFigures> roomOnDrive(const std::string& pageFolder, const std::string& contentFolder,
                                       const std::vector<std::string>& titleLines, const ConvertedMp3s& converted,
                                       const std::string& treePath) {
    return planFullRun(pageFolder, contentFolder, titleLines, converted, treePath).room;
}

std::optional<RoomFigures> roomForChanges(const std::string& contentFolder, const RoomChange& change) {
    platform::DriveSpace space;
    if (!roomOfDrive(contentFolder, space)) return std::nullopt;
    RoomFigures room;
    room.clusterBytes = space.clusterBytes;
    room.driveBytes = space.totalBytes;
    for (const std::uint64_t bytes : change.written) room.needed += onDisk(bytes, space.clusterBytes);
    room.available = space.freeBytes;
    for (const std::uint64_t bytes : change.freed) room.available += onDisk(bytes, space.clusterBytes);
    return room;
}

unsigned long long roomOnDisk(unsigned long long bytes, unsigned long long clusterBytes) {
    return onDisk(bytes, clusterBytes);
}

unsigned long long pageRoomOnDisk(unsigned long long clusterBytes) { return onDisk(kPageBytesBound, clusterBytes); }

StepStatus checkRoomOnDrive(const std::string& pageFolder, const std::string& contentFolder,
                            const std::vector<std::string>& titleLines, const ConvertedMp3s& converted,
                            const std::string& treePath) {
    return reportRoom(roomOnDrive(pageFolder, contentFolder, titleLines, converted, treePath));
}

StepStatus checkRoomForChanges(const std::string& contentFolder, const RoomChange& change) {
    return reportRoom(roomForChanges(contentFolder, change));
}
