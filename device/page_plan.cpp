#include "device/page_plan.h"

#include "base/sha256.h"

PageRecord pageRecordOf(std::string_view pageBytes) {
    return PageRecord{static_cast<std::int64_t>(pageBytes.size()), sha256(pageBytes)};
}

PagePlan planPages(const std::map<std::string, PageRecord>& wanted,
                   const std::map<std::string, PageRecord>& described,
                   const std::map<std::string, std::int64_t>& listing) {
    PagePlan plan;
    for (const auto& [name, size] : listing) {
        const auto want = wanted.find(name);
        const auto record = described.find(name);
        if (want == wanted.end()) {
            plan.removed.push_back(name);
        } else if (record != described.end() && record->second == want->second && size == want->second.size) {
            plan.unchanged.emplace(name, want->second);
        }
    }
    for (const auto& [name, record] : wanted)
        if (plan.unchanged.count(name) == 0) plan.written.push_back(name);
    return plan;
}
