// Which songs a run takes when not every song fits on the player's drive. The
// songs come in their order of priority; each claims its room in turn, with
// the room of the menu pages it adds, and is taken when it still fits: a song
// too large for the room left is passed over and a later, smaller one may
// still be taken. A song's claim depends only on the songs taken before it.
// Planned from values only, so that every case can be tried without a drive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// The room the songs share: what is free once the old pages and content files
// are deleted, less the margin.
struct FillRoom {
    unsigned long long available = 0;   // free after the deletions, each file in whole clusters
    unsigned long long driveBytes = 0;  // the drive's size, which sets the margin
    unsigned long long pageBytes = 0;   // the room one menu page takes, in whole clusters
    long unseenPages = 0;               // pages set aside besides those the model counts
};

// A little of the drive stays free, for the player's own files and for what
// the room figures cannot see: 1% of it, at most 256 MB.
unsigned long long fillMargin(unsigned long long driveBytes);

// The menu pages of the songs taken so far, as a tree over every song that
// could be taken shows their menus (a tree of fewer songs is that tree with
// the others' entries gone): a menu has one page up to 25 entries and one
// more for every 25 after; a menu below the top level that lists songs is
// there only while it lists one of the songs taken (an artist's, an album's),
// while the top level's menus and menus without songs are always there.
class MenuPages {
public:
    static constexpr int kTop = -1;
    // A menu below parent (kTop for the root) that is always there (the root
    // and the top level's menus) or only as its songs are; its index. A
    // parent is added before its menus.
    int addMenu(int parent, bool alwaysThere);
    // An entry that is there whenever its menu is (a text line).
    void addFixedEntry(int menu);
    // An entry of a song in a menu; songs are numbered from 0.
    void addSongEntry(std::size_t song, int menu);

    // The pages of the menus there now, and with a song taken too.
    long pages();
    long pagesWith(std::size_t song);
    void take(std::size_t song);

private:
    struct Menu {
        int parent = kTop;
        bool alwaysThere = false;
        bool listsSongs = false;   // a song's entry is in it or below it
        bool there = false;
        int fixedEntries = 0;      // text lines, and the menus there whenever it is
        int songEntries = 0;       // of the songs taken, and the menus below there because of them
        long fixedPagesBelow = 0;  // of the menus below that come and go with it
    };
    // What taking a song adds to the pages; with apply, it is taken.
    long change(std::size_t song, bool apply);
    // The menus there before any song is taken, counted once every menu is known.
    void settle();

    std::vector<Menu> menus_;
    std::vector<std::vector<int>> songMenus_;   // per song, a menu per entry
    long pages_ = 0;
    bool settled_ = false;
};

// The menus of a tree file's text (the lines of one tree build) as a page
// model; songOfRecord gives the song a FILE line's record number stands for
// (none: a line that is always there). No model when the text holds no top level.
std::optional<MenuPages> menuPagesOfTree(std::string_view treeText,
                                         const std::function<std::optional<std::size_t>(std::int16_t)>& songOfRecord);

struct FillPlan {
    std::vector<bool> taken;            // per song, in the order given
    std::size_t songsTaken = 0;
    std::size_t songsLeftOff = 0;
    unsigned long long bytesLeftOff = 0;
    long pages = 0;                     // the pages of the songs taken
};

// songBytes: each song's room on the drive in order of priority (in whole
// clusters; 0 for a song that lies on the drive already); pages numbers the
// songs by the same places. At most maxSongs are taken.
FillPlan planFill(const std::vector<unsigned long long>& songBytes, const FillRoom& room, std::size_t maxSongs,
                  MenuPages pages);
