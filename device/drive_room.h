#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/converted_mp3s.h"
#include "base/step_status.h"
#include "device/room_change.h"
#include "device/song_copy.h"

// Whether the songs that the copy will put into the content folder and the
// menu pages of the tree file fit on the player's drive once the old pages
// and content files are deleted. Meant for the moment after the tree is built and before
// anything on the drive is deleted: when they do not fit, the shortfall is
// logged and failure reported, so the drive stays as it was. A drive whose
// room the system cannot tell is not held up. titleLines are the library's
// title lines, the songs the copy will go through.
// What a run will write onto the drive and the room it has for it (the free
// room and what it deletes first), each file rounded to the drive's clusters.
struct RoomFigures {
    unsigned long long needed = 0;
    unsigned long long available = 0;
    unsigned long long pageBytes = 0;     // the menu pages' part of needed
    unsigned long long driveBytes = 0;    // the drive's size
    unsigned long long clusterBytes = 0;
};
// The figures in whole megabytes, as the room's lines give them: needed
// rounded up, free rounded down.
long long megabytesNeeded(const RoomFigures& room);
long long megabytesFree(const RoomFigures& room);

// What a full run does on the drive, which it applies and a dry run tells:
// every content file and page there now deleted, the songs off the drive
// copied (in the copy's order, viewing titleLines and converted), the tree's
// pages written, and the room that takes (none when the system cannot tell
// it). songsToCome are the sizes of songs not made yet (a dry run's estimate
// of the MP3s a run would convert), which take room too. The room is asked of
// the content folder, or on a drive not prepared yet of the nearest folder
// above it that is there.
struct FullRunPlan {
    std::vector<SongOffDrive> songsCopied;
    std::uint64_t bytesCopied = 0;   // the sizes the library gives them
    int songsDeleted = 0;
    int pagesWritten = 0;
    int pagesDeleted = 0;
    std::optional<RoomFigures> room;
};
FullRunPlan planFullRun(const std::string& pageFolder, const std::string& contentFolder,
                        const std::vector<std::string>& titleLines, const ConvertedMp3s& converted,
                        const std::string& treePath, const std::vector<std::uint64_t>& songsToCome = {});

// The figures checkRoomOnDrive and checkRoomForChanges go by; nothing when
// the system cannot tell the drive's room.
std::optional<RoomFigures> roomOnDrive(const std::string& pageFolder, const std::string& contentFolder,
                                       const std::vector<std::string>& titleLines, const ConvertedMp3s& converted,
                                       const std::string& treePath);
std::optional<RoomFigures> roomForChanges(const std::string& contentFolder, const RoomChange& change);

// "ERROR: Not enough room on the player's drive: %lld MB needed, %lld MB free".
std::string roomShortfallLine(const RoomFigures& room);

// Logs the shortfall when they do not fit ("   ERROR: Not enough room on the
// player's drive: ..."), and reports failure then; figures the system could
// not give hold nothing up.
StepStatus reportRoom(const std::optional<RoomFigures>& room);

// A file's room on a drive: whole clusters.
unsigned long long roomOnDisk(unsigned long long bytes, unsigned long long clusterBytes);
// The room the figures give a menu page: a bound of its size in whole clusters.
unsigned long long pageRoomOnDisk(unsigned long long clusterBytes);

StepStatus checkRoomOnDrive(const std::string& pageFolder, const std::string& contentFolder,
                            const std::vector<std::string>& titleLines, const ConvertedMp3s& converted,
                            const std::string& treePath);

// The same check for a run that changes only part of the drive: the files it
// will write and the files it will delete or replace.
StepStatus checkRoomForChanges(const std::string& contentFolder, const RoomChange& change);
