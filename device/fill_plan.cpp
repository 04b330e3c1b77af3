/*
 * Decides which songs fit on the drive together with the menu pages they bring. menuPagesOfTree
 * turns the tree's text into a MenuPages model, and planFill walks the songs in order, asking the
 * model for the page total with each song before taking it. The model settles its starting state
 * at the first question, so all menus and entries must be added before that. Trying a song and
 * taking it share one calculation in change, which keeps the two from disagreeing.
 */
#include "device/fill_plan.h"

#include <algorithm>
#include <utility>

#include "device/page_writer.h"
#include "formats/tree_file.h"

namespace {

constexpr unsigned long long kMegabyte = 1024ull * 1024;
constexpr unsigned long long kMostMargin = 256 * kMegabyte;
constexpr unsigned long long kMarginPercent = 1;

// As countMenuPages counts a menu's pages.
long pagesOf(int entries) { return entries > kEntriesPerPage ? (entries + kEntriesPerPage - 1) / kEntriesPerPage : 1; }

}  // namespace

unsigned long long fillMargin(unsigned long long driveBytes) {
    // A drive of 10240 MB keeps about 102 MB free; from 25600 MB on the cap of 256 MB holds.
    // Dividing first keeps the product from overflowing.
    return std::min(driveBytes / 100 * kMarginPercent, kMostMargin);
}

int MenuPages::addMenu(int parent, bool alwaysThere) {
    Menu menu;
    menu.parent = parent;
    menu.alwaysThere = alwaysThere;
    menus_.push_back(menu);
    settled_ = false;
    return static_cast<int>(menus_.size()) - 1;
}

void MenuPages::addFixedEntry(int menu) {
    ++menus_[static_cast<std::size_t>(menu)].fixedEntries;
    settled_ = false;
}

void MenuPages::addSongEntry(std::size_t song, int menu) {
    // Song numbers may come in any order. A menu listed twice for a song stands for two entries.
    if (songMenus_.size() <= song) songMenus_.resize(song + 1);
    songMenus_[song].push_back(menu);
    menus_[static_cast<std::size_t>(menu)].listsSongs = true;
    settled_ = false;
}

// Adds menus to their parents' fixedEntries, which are not reset here, so it has to run once, on
// the complete tree.
void MenuPages::settle() {
    if (settled_) return;
    settled_ = true;
    // Children come after their parents: backwards, each hands its parent what it knows.
    for (std::size_t k = menus_.size(); k-- > 0;) {
        const Menu& menu = menus_[k];
        if (menu.parent == kTop) continue;
        Menu& parent = menus_[static_cast<std::size_t>(menu.parent)];
        if (menu.listsSongs) parent.listsSongs = true;
    }
    for (Menu& menu : menus_) {
        menu.songEntries = 0;
        menu.fixedPagesBelow = 0;
    }
    // Needs listsSongs final for every menu, hence a pass of its own. Going backwards, a menu's
    // own entries and pages below are complete before they are handed up.
    for (std::size_t k = menus_.size(); k-- > 0;) {
        Menu& menu = menus_[k];
        if (menu.parent == kTop) continue;
        Menu& parent = menus_[static_cast<std::size_t>(menu.parent)];
        // A menu without songs, or one always there, is an entry whenever its parent is there.
        if (!menu.listsSongs || menu.alwaysThere) {
            ++parent.fixedEntries;
            if (!menu.alwaysThere) parent.fixedPagesBelow += pagesOf(menu.fixedEntries) + menu.fixedPagesBelow;
        }
    }
    pages_ = 0;
    for (Menu& menu : menus_) {
        // Forwards this time: whether the parent is there must be known before its menus are
        // looked at.
        const bool parentThere = menu.parent == kTop || menus_[static_cast<std::size_t>(menu.parent)].there;
        menu.there = menu.alwaysThere || (!menu.listsSongs && parentThere);
        if (menu.there && (menu.alwaysThere || menu.parent == kTop)) pages_ += pagesOf(menu.fixedEntries);
    }
    // A menu without songs below one always there counts in that one's pages below.
    for (const Menu& menu : menus_)
        if (menu.alwaysThere) pages_ += menu.fixedPagesBelow;
}

long MenuPages::change(std::size_t song, bool apply) {
    settle();
    // No menu lists such a song, so it costs no pages.
    if (song >= songMenus_.size()) return 0;
    // The menus the song's entries reach, with the entries each gains: a menu
    // that comes with them is an entry of its parent.
    std::vector<std::pair<int, int>> gains;
    auto gain = [&](int menu) {
        // One row per menu, so that its entries are weighed together: a menu of 24 gaining 2 goes
        // from one page to two, which two separate gains of 1 would miss.
        for (auto& [touched, entries] : gains)
            if (touched == menu) return ++entries, false;
        gains.emplace_back(menu, 1);
        return true;
    };
    for (const int menu : songMenus_[song]) gain(menu);
    // Goes by index because gain appends to the list during the walk. The climb stops at a menu
    // already there, whose own entry is counted already.
    for (std::size_t k = 0; k < gains.size(); ++k) {
        const Menu& menu = menus_[static_cast<std::size_t>(gains[k].first)];
        if (!menu.there && menu.parent != kTop) gain(menu.parent);
    }
    long added = 0;
    for (const auto& [index, entries] : gains) {
        Menu& menu = menus_[static_cast<std::size_t>(index)];
        const int before = menu.fixedEntries + menu.songEntries;
        // A menu growing from 25 entries to 26 adds one page. One not there yet brings all its
        // pages, and those of the songless menus below it.
        if (menu.there) added += pagesOf(before + entries) - pagesOf(before);
        else added += pagesOf(before + entries) + menu.fixedPagesBelow;
        if (apply) {
            menu.songEntries += entries;
            menu.there = true;
        }
    }
    if (apply) pages_ += added;
    return added;
}

long MenuPages::pages() {
    settle();
    return pages_;
}

long MenuPages::pagesWith(std::size_t song) { return pages() + change(song, false); }

// To be called once per song: a second call would add its entries again.
void MenuPages::take(std::size_t song) { change(song, true); }

std::optional<MenuPages> menuPagesOfTree(std::string_view treeText,
                                         const std::function<std::optional<std::size_t>(std::int16_t)>& songOfRecord) {
    TreePieces pieces;
    if (!pieces.assign(std::string(treeText))) return std::nullopt;
    MenuPages pages;
    const int root = pages.addMenu(MenuPages::kTop, true);
    // The pieces still open, by growing depth, each with the menu it is (or
    // none: its entries are no menu's): an entry is a piece one deeper than
    // the nearest open piece of less depth, as the page writer takes them.
    struct Open {
        int depth;
        int menu;
    };
    // Differs from kTop and from every index, which start at 0.
    constexpr int kNoMenu = -2;
    std::vector<Open> open;
    for (std::size_t at = 0; at < pieces.size(); ++at) {
        const int depth = pieces.depth(at);
        while (!open.empty() && open.back().depth >= depth) open.pop_back();
        const int ownerDepth = open.empty() ? -1 : open.back().depth;
        const int owner = open.empty() ? root : open.back().menu;
        int menu = kNoMenu;
        // A piece that skips a depth, or lies under one that is no menu, adds no entry.
        if (owner != kNoMenu && ownerDepth + 1 == depth) {
            const std::string_view line = pieces.text(at);
            const TreeLineKind kind = treeLineKind(line);
            if (kind == TreeLineKind::Menu && parseMenuLine(line)) {
                menu = pages.addMenu(owner, owner == root);
            } else if (kind == TreeLineKind::File) {
                const std::optional<FileLineValues> file = parseFileLine(line);
                const std::optional<std::size_t> song = file ? songOfRecord(file->recordNumber) : std::nullopt;
                if (song) pages.addSongEntry(*song, owner);
                else pages.addFixedEntry(owner);
            } else {
                // Also reached by a menu line that does not parse: it is an entry, but what lies
                // under it is not counted.
                pages.addFixedEntry(owner);
            }
        }
        open.push_back({depth, menu});
    }
    return pages;
}

FillPlan planFill(const std::vector<unsigned long long>& songBytes, const FillRoom& room, std::size_t maxSongs,
                  MenuPages pages) {
    const unsigned long long setAside =
        fillMargin(room.driveBytes) + static_cast<unsigned long long>(std::max(0L, room.unseenPages)) * room.pageBytes;
    // The values are unsigned, so a set-aside larger than the room must give 0, not wrap round.
    const unsigned long long shared = room.available > setAside ? room.available - setAside : 0;
    unsigned long long songsRoom = 0;
    FillPlan plan;
    plan.taken.reserve(songBytes.size());
    for (std::size_t song = 0; song < songBytes.size(); ++song) {
        const unsigned long long bytes = songBytes[song];
        bool take = plan.songsTaken < maxSongs;
        if (take) {
            // The page total, not just what this song adds, so songsRoom holds songs alone.
            const unsigned long long pageRoom = static_cast<unsigned long long>(pages.pagesWith(song)) * room.pageBytes;
            // With 100 units shared and pages taking 8 throughout, songs of 60, 50 and 30 give 68
            // (taken), 118 (passed over) and 98 (taken).
            take = songsRoom + bytes + pageRoom <= shared;
        }
        plan.taken.push_back(take);
        if (take) {
            pages.take(song);
            songsRoom += bytes;
            ++plan.songsTaken;
        } else {
            ++plan.songsLeftOff;
            plan.bytesLeftOff += bytes;
        }
    }
    plan.pages = pages.pages();
    return plan;
}
