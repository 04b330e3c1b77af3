/*
 * Sorts page names into those to remove, write or leave by comparing the new tree's records, the
 * manifest's and the folder listing; it touches no file itself.
 */
#include "device/page_plan.h"

#include "base/sha256.h"

PageRecord pageRecordOf(std::string_view pageBytes) {
    return PageRecord{static_cast<std::int64_t>(pageBytes.size()), sha256(pageBytes)};
}

PagePlan planPages(const std::map<std::string, PageRecord>& wanted,
                   const std::map<std::string, PageOnDrive>& described, const PageListing& listing) {
    PagePlan plan;
    for (const auto& [name, stamp] : listing) {
        const auto want = wanted.find(name);
        const auto page = described.find(name);
        if (want == wanted.end()) {
            plan.removed.push_back(name);
        } else if (page != described.end() && page->second.bytes == want->second && page->second.file() == stamp) {
            plan.unchanged.emplace(name, page->second);
        }
    }
    // Takes wanted pages absent from the listing as well as changed ones, which are overwritten
    // without appearing in removed.
    for (const auto& [name, record] : wanted)
        if (plan.unchanged.count(name) == 0) plan.written.push_back(name);
    return plan;
}
