#include "device/drive_room.h"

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
    return (bytes + clusterBytes - 1) / clusterBytes * clusterBytes;
}

// What the copy will write: the songs off the player's drive, each as the
// library file gives its size (or as it lies now when that size is unreadable).
unsigned long long songBytesToCopy(const std::string& contentFolder, const std::vector<std::string>& titleLines,
                                   const ConvertedMp3s& converted, unsigned long long clusterBytes) {
    unsigned long long bytes = 0;
    for (const SongOffDrive& song : songsOffDrive(contentFolder, titleLines, converted)) {
        std::optional<unsigned long long> size = song.listedBytes;
        unsigned long long lying = 0;
        if (!size && platform::fileSize(std::string(song.copyFrom), lying)) size = lying;
        bytes += onDisk(size.value_or(0), clusterBytes);
    }
    return bytes;
}

// What the deletion of a folder's old files gives back.
unsigned long long bytesToDelete(const std::string& folder, std::string_view pattern,
                                 unsigned long long clusterBytes) {
    std::vector<platform::DirEntry> entries;
    if (!platform::listFolder(joinDestPath(folder, pattern), entries)) return 0;
    unsigned long long bytes = 0;
    for (const platform::DirEntry& entry : entries) {
        if (entry.isFolder) continue;
        unsigned long long size = 0;
        if (platform::fileSize(joinName(folder, entry.name), size)) bytes += onDisk(size, clusterBytes);
    }
    return bytes;
}

}  // namespace

StepStatus reportRoom(const std::optional<RoomFigures>& room) {
    if (!room || room->needed <= room->available) return kStepSuccess;
    logProgress(false, "   ERROR: Not enough room on the player's drive: %lld MB needed, %lld MB free",
                megabytesNeeded(*room), megabytesFree(*room));
    return kStepFailure;
}

long long megabytesNeeded(const RoomFigures& room) {
    return static_cast<long long>((room.needed + kMegabyte - 1) / kMegabyte);
}

long long megabytesFree(const RoomFigures& room) { return static_cast<long long>(room.available / kMegabyte); }

std::optional<RoomFigures> roomOnDrive(const std::string& pageFolder, const std::string& contentFolder,
                                       const std::vector<std::string>& titleLines, const ConvertedMp3s& converted,
                                       const std::string& treePath) {
    platform::DriveSpace space;
    if (!platform::driveSpace(contentFolder, space) || space.clusterBytes == 0) return std::nullopt;
    const unsigned long long cluster = space.clusterBytes;

    const long pages = countMenuPages(treePath);
    const unsigned long long pageBytes = pages > 0 ? static_cast<unsigned long long>(pages) * onDisk(kPageBytesBound, cluster) : 0;
    RoomFigures room;
    room.needed = songBytesToCopy(contentFolder, titleLines, converted, cluster) + pageBytes;
    room.pageBytes = pageBytes;
    room.driveBytes = space.totalBytes;
    room.clusterBytes = cluster;
    room.available = space.freeBytes + bytesToDelete(contentFolder, kContentPattern, cluster) +
                     bytesToDelete(pageFolder, "*.*", cluster);
    return room;
}

std::optional<RoomFigures> roomForChanges(const std::string& contentFolder, const RoomChange& change) {
    platform::DriveSpace space;
    if (!platform::driveSpace(contentFolder, space) || space.clusterBytes == 0) return std::nullopt;
    RoomFigures room;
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
