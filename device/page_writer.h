#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/converted_mp3s.h"
#include "base/run_counts.h"
#include "base/step_status.h"

// Entries on one menu page.
constexpr int kEntriesPerPage = 25;

// Page numbers are 16-bit: a menu's last page is 32767, so it shows at most
// 32768 pages of entries.
constexpr long kMaxMenuPages = 32768;

// The pages of a menu of so many entries (its TotalMatches): one for every
// 25, one for a menu without any, at most kMaxMenuPages. The page writer
// writes so many, and the check and the preview read so many.
long menuPageCount(long entries);

// A menu page's file name: the menu's id, '.', the page number of at least
// three digits ("menu0001.000"). The page writer names its pages so, and what
// reads them back finds them so.
std::string pageFileName(const std::string& menuId, long page);

// Writes every menu of the tree file as Browse-response pages into the page
// folder. Always reports success; without a tree file no page is written. A
// page that cannot be created or written is logged and counted in
// counts.pagesNotWritten.
// A song converted to MP3 is pointed at by its content file wherever its
// source lies (converted: what the scan returned).
StepStatus writeMenuPages(const std::string& pageFolder, const std::string& treePath, RunCounts& counts,
                          const ConvertedMp3s& converted = kNoConvertedMp3s);

// Where the pages of a walk over the tree go. Each page is made whole in
// memory: begun (before the pages of the sub-menus it lists), then handed
// over with its bytes once they are complete, so pages finish in the reverse
// order of their beginning.
class PageSink {
public:
    virtual ~PageSink() = default;
    // False when the page cannot be had: nothing more is made for it, nor for
    // the sub-menus it would list, and its menu's pages end there.
    virtual bool begin(const std::string& pageName) = 0;
    virtual void finish(const std::string& pageName, std::string_view pageBytes) = 0;
};

// The pages writeMenuPages makes, by file name (as "menu002a.000"), handed to
// a sink; "Writing Menu" is logged for each sub-menu only when logMenus is
// set. Without a readable tree no page is made.
// Returns the lines it logged for menus past the page limit (more entries than
// their pages can show), which the same tree meets again.
std::vector<std::string> makeMenuPages(const std::string& pageFolder, const std::string& treePath,
                                       const ConvertedMp3s& converted, PageSink& sink, bool logMenus);

// The number of pages writeMenuPages writes for a tree file: one for every
// menu and one more for every 25 entries past its first 25. 0 without a tree
// file, -1 when the tree cannot be held in memory.
long countMenuPages(const std::string& treePath);

// Writes page `page` of one menu, whose level starts at the tree file's
// current position (the root: menu number 0, depth 0), and the pages of the
// sub-menus listed on it. Leaves the tree file where it was. Returns true when
// the menu has entries after this page. Reads the rest of the tree once per
// call; writeMenuPages reads it once for all pages. A page it cannot write is
// logged, not counted. Its songs are taken as converted none.
bool writeMenuPage(std::FILE* tree, const std::string& pageFolder, std::uint16_t menuNumber,
                   std::int16_t depth, std::int16_t page);
