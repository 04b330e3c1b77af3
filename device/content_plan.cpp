#include "device/content_plan.h"

#include <deque>
#include <set>

#include "base/ascii_case.h"
#include "formats/drive_layout.h"

namespace {

constexpr std::string_view kMovePrefix = "sorvmove-";
constexpr std::string_view kMoveExtension = ".tmp";

// The entry of a name in a map walked in ascending order of the names asked
// for: the cursor only moves on, so a walk over all names costs one pass.
template <typename Map>
typename Map::const_iterator entryAtOrAfter(const Map& map, typename Map::const_iterator& cursor,
                                            const std::string& name) {
    while (cursor != map.end() && cursor->first < name) ++cursor;
    return cursor != map.end() && cursor->first == name ? cursor : map.end();
}

using Described = std::map<std::string, ContentRecord>;

// Trusted files not kept, by the source they hold: candidates for a move,
// temporaries first, as they are already aside.
using Holders = std::map<SourceKey, std::deque<std::string>>;

struct SortedListing {
    Holders movable;
    std::vector<std::string> untrusted;   // undescribed, or not as described
};

// Each listed file of the plan's concern is kept, movable or untrusted.
SortedListing sortListing(const WantedContent& wanted, const Described& described, const ContentListing& listing,
                          std::map<std::string, ContentRecord>& kept) {
    SortedListing sorted;
    auto describedCursor = described.begin();
    auto wantedCursor = wanted.begin();
    for (const auto& [name, stamp] : listing) {
        const auto want = entryAtOrAfter(wanted, wantedCursor, name);
        if (!isContentFileName(name) && !isMoveTemporaryName(name) && want == wanted.end()) continue;
        const auto record = entryAtOrAfter(described, describedCursor, name);
        if (record == described.end() || !(record->second.file == stamp)) {
            sorted.untrusted.push_back(name);
            continue;
        }
        if (want != wanted.end() && want->second == record->second.source)
            kept.emplace_hint(kept.end(), name, record->second);
        else if (isMoveTemporaryName(name))
            sorted.movable[record->second.source].push_front(name);
        else
            sorted.movable[record->second.source].push_back(name);
    }
    return sorted;
}

struct Move {
    std::string target;
    std::string holder;   // the file that holds the song
    ContentRecord record;
};

struct Assignment {
    std::vector<Move> moves;
    std::vector<std::string> copies;
};

// Each wanted name not kept takes a trusted file of its source if one is
// left, else a copy. The holders taken leave `movable`.
Assignment assignWantedNames(const WantedContent& wanted, const std::map<std::string, ContentRecord>& kept,
                             const Described& described, Holders& movable) {
    Assignment assignment;
    auto keptCursor = kept.cbegin();
    for (const auto& [name, source] : wanted) {
        if (entryAtOrAfter(kept, keptCursor, name) != kept.end()) continue;
        const auto holders = movable.find(source);
        if (holders == movable.end() || holders->second.empty()) {
            assignment.copies.push_back(name);
            continue;
        }
        const std::string holder = holders->second.front();
        holders->second.pop_front();
        assignment.moves.push_back(Move{name, holder, described.at(holder)});
    }
    return assignment;
}

// Fresh temporary names. A temporary takes no name that is listed, nor one
// the manifest on the drive describes: until the interim manifest replaces
// it, that manifest would vouch for what the new file holds. Only a
// temporary's own form can be one of those names.
class TemporaryNames {
public:
    TemporaryNames(const ContentListing& listing, const Described& described) {
        for (const auto& [name, stamp] : listing)
            if (isMoveTemporaryName(name)) taken_.insert(lowerAsciiText(name));
        for (const auto& [name, record] : described)
            if (isMoveTemporaryName(name)) taken_.insert(lowerAsciiText(name));
    }

    std::string next() {
        std::string name;
        do name = moveTemporaryName(next_++);
        while (taken_.count(name) != 0);
        return name;
    }

private:
    std::set<std::string> taken_;
    std::uint32_t next_ = 0;
};

// Step 1 and the interim manifest: what no wanted name takes goes, then the
// moved content files step aside under fresh temporaries; a temporary left
// by an earlier run that holds a wanted song is already aside. Each move
// then starts from its temporary.
void planClearing(const SortedListing& sorted, std::vector<Move>& moves, TemporaryNames& temporaries,
                  ContentPlan& plan) {
    std::set<std::string> deleted(sorted.untrusted.begin(), sorted.untrusted.end());
    for (const auto& [source, names] : sorted.movable) deleted.insert(names.begin(), names.end());
    for (const std::string& name : deleted) plan.clearing.push_back({ContentOperation::Kind::Delete, name, {}, {}});
    for (Move& move : moves) {
        if (!isMoveTemporaryName(move.holder)) {
            const std::string temporary = temporaries.next();
            plan.clearing.push_back({ContentOperation::Kind::Rename, temporary, move.holder, move.record});
            move.holder = temporary;
        }
        plan.interim.emplace(move.holder, move.record);
    }
    if (plan.interim.empty())
        plan.interim = plan.kept;
    else
        plan.interim.insert(plan.kept.begin(), plan.kept.end());
}

// Step 4: the moves, then the copies.
void planFilling(const WantedContent& wanted, const Assignment& assignment, ContentPlan& plan) {
    for (const Move& move : assignment.moves)
        plan.filling.push_back({ContentOperation::Kind::Rename, move.target, move.holder, move.record});
    for (const std::string& name : assignment.copies) {
        const SourceKey& source = wanted.at(name);
        plan.filling.push_back(
            {ContentOperation::Kind::Copy, name, {}, ContentRecord{source, platform::FileStamp{source.stamp.size, 0}}});
    }
}

}  // namespace

bool isContentFileName(std::string_view name) {
    return name.size() >= kContentExtension.size() &&
           equalNoCase(name.substr(name.size() - kContentExtension.size()), kContentExtension);
}

bool isMoveTemporaryName(std::string_view name) {
    if (name.size() <= kMovePrefix.size() + kMoveExtension.size()) return false;
    if (!equalNoCase(name.substr(0, kMovePrefix.size()), kMovePrefix)) return false;
    if (!equalNoCase(name.substr(name.size() - kMoveExtension.size()), kMoveExtension)) return false;
    for (char c : name.substr(kMovePrefix.size(), name.size() - kMovePrefix.size() - kMoveExtension.size()))
        if (c < '0' || c > '9') return false;
    return true;
}

std::string moveTemporaryName(std::uint32_t number) {
    return std::string(kMovePrefix) + std::to_string(number) + std::string(kMoveExtension);
}

ContentPlan planContent(const WantedContent& wanted, const std::map<std::string, ContentRecord>& described,
                        const ContentListing& listing) {
    ContentPlan plan;
    SortedListing sorted = sortListing(wanted, described, listing, plan.kept);
    Assignment assignment = assignWantedNames(wanted, plan.kept, described, sorted.movable);
    TemporaryNames temporaries(listing, described);
    planClearing(sorted, assignment.moves, temporaries, plan);
    plan.copyTemporary = temporaries.next();
    planFilling(wanted, assignment, plan);
    return plan;
}
