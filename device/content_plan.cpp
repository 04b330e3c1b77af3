#include "device/content_plan.h"

#include <deque>
#include <set>

namespace {

constexpr std::string_view kContentExtension = ".trm";
constexpr std::string_view kMovePrefix = "sorvmove-";
constexpr std::string_view kMoveExtension = ".tmp";

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerAsciiText(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = lowerAscii(c);
    return lower;
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (lowerAscii(a[k]) != lowerAscii(b[k])) return false;
    return true;
}

// The entry of a name in a map walked in ascending order of the names asked
// for: the cursor only moves on, so a walk over all names costs one pass.
template <typename Map>
typename Map::const_iterator entryAtOrAfter(const Map& map, typename Map::const_iterator& cursor,
                                            const std::string& name) {
    while (cursor != map.end() && cursor->first < name) ++cursor;
    return cursor != map.end() && cursor->first == name ? cursor : map.end();
}

}  // namespace

bool isContentFileName(std::string_view name) {
    return name.size() >= kContentExtension.size() &&
           equalIgnoringCase(name.substr(name.size() - kContentExtension.size()), kContentExtension);
}

bool isMoveTemporaryName(std::string_view name) {
    if (name.size() <= kMovePrefix.size() + kMoveExtension.size()) return false;
    if (!equalIgnoringCase(name.substr(0, kMovePrefix.size()), kMovePrefix)) return false;
    if (!equalIgnoringCase(name.substr(name.size() - kMoveExtension.size()), kMoveExtension)) return false;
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

    // Trusted files not kept, by the source they hold: candidates for a move,
    // temporaries first, as they are already aside.
    std::map<SourceKey, std::deque<std::string>> movable;
    std::vector<std::string> untrusted;   // undescribed, or not of the size described
    auto describedCursor = described.begin();
    auto wantedCursor = wanted.begin();
    for (const auto& [name, size] : listing) {
        const auto want = entryAtOrAfter(wanted, wantedCursor, name);
        if (!isContentFileName(name) && !isMoveTemporaryName(name) && want == wanted.end()) continue;
        const auto record = entryAtOrAfter(described, describedCursor, name);
        if (record == described.end() || record->second.contentSize != size) {
            untrusted.push_back(name);
            continue;
        }
        if (want != wanted.end() && want->second == record->second.source)
            plan.kept.emplace_hint(plan.kept.end(), name, record->second);
        else if (isMoveTemporaryName(name))
            movable[record->second.source].push_front(name);
        else
            movable[record->second.source].push_back(name);
    }

    // Each wanted name not kept takes a trusted file of its source if one is
    // left, else a copy.
    struct Move {
        std::string target;
        std::string holder;
        ContentRecord record;
    };
    std::vector<Move> moves;
    std::vector<std::string> copies;
    auto keptCursor = plan.kept.cbegin();
    for (const auto& [name, source] : wanted) {
        if (entryAtOrAfter(plan.kept, keptCursor, name) != plan.kept.end()) continue;
        const auto holders = movable.find(source);
        if (holders == movable.end() || holders->second.empty()) {
            copies.push_back(name);
            continue;
        }
        const std::string holder = holders->second.front();
        holders->second.pop_front();
        moves.push_back(Move{name, holder, described.at(holder)});
    }

    // Step 1: what no wanted name takes goes, then the moved content files
    // step aside under fresh temporaries; a temporary left by an earlier run
    // that holds a wanted song is already aside.
    std::set<std::string> deleted(untrusted.begin(), untrusted.end());
    for (const auto& [source, names] : movable) deleted.insert(names.begin(), names.end());
    for (const std::string& name : deleted) plan.clearing.push_back({ContentOperation::Kind::Delete, name, {}, {}});
    // A temporary takes no name that is listed, nor one the manifest on the
    // drive describes: until the interim manifest replaces it, that manifest
    // would vouch for what the new file holds.
    // Only a temporary's own form can be one of those names.
    std::set<std::string> takenNames;
    for (const auto& [name, size] : listing)
        if (isMoveTemporaryName(name)) takenNames.insert(lowerAsciiText(name));
    for (const auto& [name, record] : described)
        if (isMoveTemporaryName(name)) takenNames.insert(lowerAsciiText(name));
    std::uint32_t nextTemporary = 0;
    for (Move& move : moves) {
        if (!isMoveTemporaryName(move.holder)) {
            std::string temporary;
            do temporary = moveTemporaryName(nextTemporary++);
            while (takenNames.count(temporary) != 0);
            plan.clearing.push_back({ContentOperation::Kind::Rename, temporary, move.holder, move.record});
            move.holder = temporary;
        }
        plan.interim.emplace(move.holder, move.record);
    }
    if (plan.interim.empty())
        plan.interim = plan.kept;
    else
        plan.interim.insert(plan.kept.begin(), plan.kept.end());
    do plan.copyTemporary = moveTemporaryName(nextTemporary++);
    while (takenNames.count(plan.copyTemporary) != 0);

    // Step 4: the moves, then the copies.
    for (const Move& move : moves)
        plan.filling.push_back({ContentOperation::Kind::Rename, move.target, move.holder, move.record});
    for (const std::string& name : copies) {
        const SourceKey& source = wanted.at(name);
        plan.filling.push_back({ContentOperation::Kind::Copy, name, {}, ContentRecord{source, source.size}});
    }
    return plan;
}
