// Which songs a run takes when not every song fits on the player's drive. The
// songs come in their order of priority; each claims its room in turn and is
// taken when it still fits, so a song too large for the room left is passed
// over and a later, smaller one may still be taken. Planned from values only,
// so that every case can be tried without a drive.
#pragma once

#include <cstddef>
#include <vector>

// The room the songs share: what is free once the old pages and content files
// are deleted, less the margin and the room the menu pages take, which are
// set aside first.
struct FillRoom {
    unsigned long long available = 0;   // free after the deletions, each file in whole clusters
    unsigned long long driveBytes = 0;  // the drive's size, which sets the margin
    unsigned long long pageBytes = 0;   // the menu pages, in whole clusters
};

// A little of the drive stays free, for the player's own files and for what
// the room figures cannot see: 1% of it, at most 256 MB.
unsigned long long fillMargin(unsigned long long driveBytes);

struct FillPlan {
    std::vector<bool> taken;            // per song, in the order given
    std::size_t songsTaken = 0;
    std::size_t songsLeftOff = 0;
    unsigned long long bytesLeftOff = 0;
};

// songBytes: each song's room on the drive in order of priority (in whole
// clusters; 0 for a song that lies on the drive already). At most maxSongs
// are taken.
FillPlan planFill(const std::vector<unsigned long long>& songBytes, const FillRoom& room, std::size_t maxSongs);
