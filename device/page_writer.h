#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/step_status.h"

// Entries on one menu page.
constexpr int kEntriesPerPage = 25;

// Writes every menu of the tree file as Browse-response pages into the page
// folder. Always reports success; without a tree file no page is written. A
// page that cannot be created or written is logged and counted in
// pagesNotWritten.
StepStatus writeMenuPages(const std::string& pageFolder, const std::string& treePath);

// The number of pages writeMenuPages writes for a tree file: one for every
// menu and one more for every 25 entries past its first 25. 0 without a tree
// file, -1 when the tree cannot be held in memory.
long countMenuPages(const std::string& treePath);

// Writes page `page` of one menu, whose level starts at the tree file's
// current position (the root: menu number 0, depth 0), and the pages of the
// sub-menus listed on it. Leaves the tree file where it was. Returns true when
// the menu has entries after this page. Reads the rest of the tree once per
// call; writeMenuPages reads it once for all pages.
bool writeMenuPage(std::FILE* tree, const std::string& pageFolder, std::uint16_t menuNumber,
                   std::int16_t depth, std::int16_t page);
