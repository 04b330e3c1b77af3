/*
 * Checks the order songPriority gives to a walk of six song paths for different playlist index
 * texts. An expected result lists positions in the walk: songs matched by the index's entries come
 * first, in the index's order, and the rest follow in the walk's order. Both tests share the one
 * walk, built at namespace scope, and only read it.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "menu/song_priority.h"
#include "platform/platform.h"

namespace {

using Places = std::vector<std::size_t>;

// The walk's paths with the platform's separator: a song's name is what
// follows the last one.
std::vector<std::string> walkPaths(std::vector<std::string> paths) {
    for (std::string& path : paths)
        for (char& c : path)
            if (c == '/') c = platform::kPathSeparator;
    return paths;
}

const std::vector<std::string> kWalkPaths = walkPaths({
    "/a/One.mp3",      // 0
    "/a/Two.mp3",      // 1
    "/b/Three.mp3",    // 2
    "/b/Four.mp3",     // 3
    "/c/Two.mp3",      // 4: the same name as 1, in another source
    "/c/Five.flac",    // 5: converted; the playlist names its source
});
// The views point into the strings of kWalkPaths, so this has to stay below it: namespace-scope
// objects in one file are initialised from top to bottom.
const std::vector<std::string_view> kWalk(kWalkPaths.begin(), kWalkPaths.end());

TEST(SongPriority, WithoutPlaylistsTheWalksOrder) {
    EXPECT_EQ(songPriority(kWalk, ""), (Places{0, 1, 2, 3, 4, 5}));
}

TEST(SongPriority, PlaylistSongsFirstInTheIndexsOrderThenTheWalk) {
    struct Case {
        const char* what;
        std::string_view index;
        Places order;
    };
    // In the first case Four.mp3 is position 3 and One.mp3 position 0, so 3, 0 lead and the
    // unlisted 1, 2, 4, 5 follow.
    const Case cases[] = {
        {"one playlist's entries in their order", "Four.mp3 <Mix.m3u>\n../a/One.mp3 <Mix.m3u>\n",
         {3, 0, 1, 2, 4, 5}},
        {"the playlists in the index's order", "Three.mp3 <B.m3u>\nFive.flac <B.m3u>\nOne.mp3 <A.m3u>\n",
         {2, 5, 0, 1, 3, 4}},
        {"a song in two playlists counts where it comes first", "Four.mp3 <A.m3u>\nOne.mp3 <B.m3u>\nFour.mp3 <B.m3u>\n",
         {3, 0, 1, 2, 4, 5}},
        {"an entry that names two songs takes them in the walk's order", "C:\\x\\Two.mp3 <A.m3u>\nOne.mp3 <A.m3u>\n",
         {1, 4, 0, 2, 3, 5}},
        {"an entry matches as the join matches: a name's tail", "myFour.mp3 <A.m3u>\n", {3, 0, 1, 2, 4, 5}},
        {"case counts, as in the join", "four.MP3 <A.m3u>\n", {0, 1, 2, 3, 4, 5}},
        {"an entry of no song changes nothing", "Gone.mp3 <A.m3u>\nThree.mp3 <A.m3u>\n", {2, 0, 1, 3, 4, 5}},
    };
    for (const Case& c : cases) EXPECT_EQ(songPriority(kWalk, c.index), c.order) << c.what;
}

}  // namespace
