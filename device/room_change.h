// What an incremental run's plans write onto the player's drive and what they
// give back there, file by file: the room check (drive_room.h) rounds each to
// the drive's clusters. Planned from values only, like the plans themselves.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "device/content_plan.h"
#include "device/page_plan.h"

struct RoomChange {
    std::vector<std::uint64_t> written;   // each copy at its source's size, each page written
    std::vector<std::uint64_t> freed;     // each content file deleted, each old page replaced or deleted
};

// pageRecords: every page of the new tree; the listings as the plans had them.
RoomChange roomChangeOf(const ContentPlan& content, const ContentListing& contentListing, const PagePlan& pages,
                        const std::map<std::string, PageRecord>& pageRecords,
                        const PageListing& pageListing);
