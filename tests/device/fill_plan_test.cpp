#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "device/fill_plan.h"

namespace {

constexpr unsigned long long kMegabyte = 1024ull * 1024;

// The taken songs as a literal: 'x' taken, '.' left off.
std::string marks(const FillPlan& plan) {
    std::string text;
    for (const bool taken : plan.taken) text += taken ? 'x' : '.';
    return text;
}

// A model of one menu (the root) that has a page whatever is taken.
MenuPages onePage() {
    MenuPages pages;
    pages.addMenu(MenuPages::kTop, true);
    return pages;
}

// A tree's FILE line of a record: the song it stands for is its record number.
std::string file(int depth, int record) {
    return std::string(static_cast<std::size_t>(depth), '\t') + "FILE: s" + std::to_string(record) + " <" +
           std::to_string(record) + "> <1> <00:01> <128000> <p" + std::to_string(record) + "> <a>\n";
}

std::optional<MenuPages> modelOf(const std::string& tree) {
    return menuPagesOfTree(tree, [](std::int16_t record) -> std::optional<std::size_t> {
        if (record < 0) return std::nullopt;
        return static_cast<std::size_t>(record);
    });
}

TEST(FillMargin, OnePercentOfTheDriveAtMost256Megabytes) {
    EXPECT_EQ(fillMargin(0), 0u);
    EXPECT_EQ(fillMargin(1000 * 1024), 10 * 1024u);
    EXPECT_EQ(fillMargin(20000 * kMegabyte), 200 * kMegabyte);
    EXPECT_EQ(fillMargin(25600 * kMegabyte), 256 * kMegabyte);
    EXPECT_EQ(fillMargin(40000 * kMegabyte), 256 * kMegabyte);
}

// Each case: the songs' room in order of priority, the room (a drive of 10000
// bytes sets 100 aside; a page of 100 bytes where the model has one), the
// most songs, and which are taken.
TEST(FillPlan, EachSongInOrderIsTakenWhenItStillFits) {
    struct Case {
        const char* what;
        std::vector<unsigned long long> songs;
        FillRoom room;
        std::size_t maxSongs;
        const char* taken;
        bool withPage = false;
    };
    const Case cases[] = {
        {"everything fits", {100, 200, 300}, {700, 0, 0}, 10, "xxx"},
        {"the exact room is enough", {100, 200, 300}, {600, 0, 0}, 10, "xxx"},
        {"the last one is left off", {100, 200, 300}, {599, 0, 0}, 10, "xx."},
        {"a large song is passed over, later smaller ones taken", {100, 600, 200, 300, 50}, {650, 0, 0}, 10, "x.xxx"},
        {"a song too large for the room left is passed over", {400, 300, 250}, {650, 0, 0}, 10, "x.x"},
        {"the margin is set aside", {4000, 5000, 901}, {10000, 10000, 0}, 10, "xx."},
        {"all but the margin is used", {4000, 5000, 900}, {10000, 10000, 0}, 10, "xxx"},
        {"the pages are counted too", {4000, 5000, 850}, {10000, 10000, 100}, 10, "xx.", true},
        {"the pages alone can fill the room", {1, 2}, {150, 10000, 100}, 10, "..", true},
        {"no room at all", {1, 2}, {100, 10000, 0}, 10, ".."},
        {"songs on the drive take no room", {0, 500, 0}, {100, 0, 0}, 10, "x.x"},
        {"at most so many songs", {1, 1, 1, 1}, {100, 0, 0}, 2, "xx.."},
        {"a song past the most is left off even when it fits", {1, 500, 1, 1}, {100, 0, 0}, 2, "x.x."},
        {"no songs", {}, {100, 0, 0}, 2, ""},
    };
    for (const Case& c : cases) {
        const FillPlan plan = planFill(c.songs, c.room, c.maxSongs, c.withPage ? onePage() : MenuPages());
        EXPECT_EQ(marks(plan), c.taken) << c.what;
        unsigned long long bytesOff = 0;
        std::size_t off = 0;
        for (std::size_t k = 0; k < c.songs.size(); ++k) {
            if (plan.taken[k]) continue;
            ++off;
            bytesOff += c.songs[k];
        }
        EXPECT_EQ(plan.songsLeftOff, off) << c.what;
        EXPECT_EQ(plan.songsTaken, c.songs.size() - off) << c.what;
        EXPECT_EQ(plan.bytesLeftOff, bytesOff) << c.what;
    }
}

// The tree of songs 0 to 3: All Songs lists them, Artists has a menu per
// artist (0 and 1 by Ann, 2 by Bob, 3 by Cy, whose menu holds an album menu),
// Information a menu of text that is always there.
const std::string kTree = "MENU0001: All Songs\n" + file(1, 0) + file(1, 1) + file(1, 2) + file(1, 3) +
                          "MENU0002: Artists\n"
                          "\tMENU0003: Ann\n" + file(2, 0) + file(2, 1) +
                          "\tMENU0004: Bob\n" + file(2, 2) +
                          "\tMENU0005: Cy\n"
                          "\t\tMENU0006: Cy's album\n" + file(3, 3) +
                          "MENU0007: Information\n"
                          "\tMENU0008: About\n"
                          "\t\tFILE: Version 1\n";

TEST(MenuPages, AMenuThatListsSongsComesWithItsFirstSong) {
    std::optional<MenuPages> pages = modelOf(kTree);
    ASSERT_TRUE(pages);
    // The root, All Songs, Artists, Information and About.
    EXPECT_EQ(pages->pages(), 5);
    EXPECT_EQ(pages->pagesWith(0), 6);    // Ann's menu
    EXPECT_EQ(pages->pagesWith(3), 7);    // Cy's and his album's
    pages->take(0);
    EXPECT_EQ(pages->pages(), 6);
    EXPECT_EQ(pages->pagesWith(1), 6);    // Ann's menu is there
    pages->take(1);
    pages->take(3);
    EXPECT_EQ(pages->pages(), 8);
    EXPECT_EQ(pages->pagesWith(2), 9);
}

TEST(MenuPages, AMenuOfMoreThan25EntriesTakesAPageForEvery25) {
    std::string tree = "MENU0001: All Songs\n";
    for (int song = 0; song < 60; ++song) tree += file(1, song);
    std::optional<MenuPages> pages = modelOf(tree);
    ASSERT_TRUE(pages);
    for (int song = 0; song < 25; ++song) pages->take(static_cast<std::size_t>(song));
    EXPECT_EQ(pages->pages(), 2);
    EXPECT_EQ(pages->pagesWith(25), 3);
    for (int song = 25; song < 51; ++song) pages->take(static_cast<std::size_t>(song));
    EXPECT_EQ(pages->pages(), 4);   // the root, and 51 entries on 3 pages
}

TEST(MenuPages, ASongInTwoMenusOfOneParentBringsBoth) {
    // A song in a playlist menu and in a folder menu below one absent menu.
    const std::string tree = "MENU0001: Lists\n"
                             "\tMENU0002: Mine\n"
                             "\t\tMENU0003: Mix\n" + file(3, 0) +
                             "\t\tMENU0004: Folder\n" + file(3, 0) + file(3, 1);
    std::optional<MenuPages> pages = modelOf(tree);
    ASSERT_TRUE(pages);
    EXPECT_EQ(pages->pages(), 2);
    EXPECT_EQ(pages->pagesWith(0), 5);
    EXPECT_EQ(pages->pagesWith(1), 4);
}

}  // namespace
