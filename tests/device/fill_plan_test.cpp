#include <gtest/gtest.h>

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

TEST(FillMargin, OnePercentOfTheDriveAtMost256Megabytes) {
    EXPECT_EQ(fillMargin(0), 0u);
    EXPECT_EQ(fillMargin(1000 * 1024), 10 * 1024u);
    EXPECT_EQ(fillMargin(20000 * kMegabyte), 200 * kMegabyte);
    EXPECT_EQ(fillMargin(25600 * kMegabyte), 256 * kMegabyte);
    EXPECT_EQ(fillMargin(40000 * kMegabyte), 256 * kMegabyte);
}

// Each case: the songs' room in order of priority, the room (a drive of 10000
// bytes sets 100 aside), the most songs, and which are taken.
TEST(FillPlan, EachSongInOrderIsTakenWhenItStillFits) {
    struct Case {
        const char* what;
        std::vector<unsigned long long> songs;
        FillRoom room;
        std::size_t maxSongs;
        const char* taken;
    };
    const Case cases[] = {
        {"everything fits", {100, 200, 300}, {700, 0, 0}, 10, "xxx"},
        {"the exact room is enough", {100, 200, 300}, {600, 0, 0}, 10, "xxx"},
        {"the last one is left off", {100, 200, 300}, {599, 0, 0}, 10, "xx."},
        {"a large song is passed over, later smaller ones taken", {100, 600, 200, 300, 50}, {650, 0, 0}, 10, "x.xxx"},
        {"a song too large for the room left is passed over", {400, 300, 250}, {650, 0, 0}, 10, "x.x"},
        {"the margin is set aside", {4000, 5000, 901}, {10000, 10000, 0}, 10, "xx."},
        {"all but the margin is used", {4000, 5000, 900}, {10000, 10000, 0}, 10, "xxx"},
        {"the pages are set aside too", {4000, 5000, 850}, {10000, 10000, 100}, 10, "xx."},
        {"no room at all", {1, 2}, {100, 10000, 50}, 10, ".."},
        {"songs on the drive take no room", {0, 500, 0}, {100, 0, 0}, 10, "x.x"},
        {"at most so many songs", {1, 1, 1, 1}, {100, 0, 0}, 2, "xx.."},
        {"a song past the most is left off even when it fits", {1, 500, 1, 1}, {100, 0, 0}, 2, "x.x."},
        {"no songs", {}, {100, 0, 0}, 2, ""},
    };
    for (const Case& c : cases) {
        const FillPlan plan = planFill(c.songs, c.room, c.maxSongs);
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

}  // namespace
