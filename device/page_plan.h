// What an incremental run does to the player's page folder: a page whose
// bytes are already there (by the size and digest the manifest keeps for it)
// is left alone, every other page of the new tree is written, and every other
// file of the folder goes, as a full run clears it.
//
// The deletions come first, then the writes: on a drive that ignores case a
// name differing only in case is the same file, and a write before the
// deletion would be lost with it. The content plan's step 4 waits for all of
// it (content_plan.h); the interim manifest carries `unchanged` as its page
// records, nothing else.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "formats/drive_manifest.h"

// The size and digest of a page's bytes.
PageRecord pageRecordOf(std::string_view pageBytes);

struct PagePlan {
    std::map<std::string, PageRecord> unchanged;   // on the drive as wanted
    std::vector<std::string> removed;              // every other listed file
    std::vector<std::string> written;              // every other wanted page
};

// wanted: the records of the new tree's pages by file name; described: the
// manifest's page records; listing: the page folder's files with their sizes.
PagePlan planPages(const std::map<std::string, PageRecord>& wanted,
                   const std::map<std::string, PageRecord>& described,
                   const std::map<std::string, std::int64_t>& listing);
