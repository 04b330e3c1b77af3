// What an incremental run does to the player's page folder: a page whose
// bytes are already there is left alone, every other page of the new tree is
// written, and every other file of the folder goes, as a full run clears it.
// A page's bytes are there when the manifest gives them the size and digest
// the tree wants and the file is listed at the size and time the manifest
// gives it: a page changed on the drive since, even at its size, is written
// again.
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
#include "platform/platform.h"

// The size and digest of a page's bytes.
PageRecord pageRecordOf(std::string_view pageBytes);

// The page folder as listed: name -> size and time, files only.
using PageListing = std::map<std::string, platform::FileStamp>;

struct PagePlan {
    std::map<std::string, PageOnDrive> unchanged;  // on the drive as wanted, as described
    std::vector<std::string> removed;              // every other listed file
    std::vector<std::string> written;              // every other wanted page
};

// wanted: the records of the new tree's pages by file name; described: the
// manifest's pages.
PagePlan planPages(const std::map<std::string, PageRecord>& wanted,
                   const std::map<std::string, PageOnDrive>& described, const PageListing& listing);
