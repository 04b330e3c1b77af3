#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "menu/playlist_search.h"

namespace {

using Names = std::vector<std::string_view>;

// The join's own search: every occurrence of the file name from the start,
// the playlist after it, the next search after that playlist's ">".
Names joinedNames(std::string_view index, std::string_view fileName) {
    Names names;
    for (std::size_t at = index.find(fileName); at != std::string_view::npos;) {
        const std::size_t open = index.find('<', at + fileName.size());
        if (open == std::string_view::npos) break;
        const std::size_t close = index.find('>', open + 1);
        if (close == std::string_view::npos) break;
        const std::string_view full = index.substr(open + 1, close - open - 1);
        names.push_back(full.substr(0, full.size() > 4 ? full.size() - 4 : 0));
        at = index.find(fileName, close + 1);
    }
    return names;
}

std::string indexOf(int lines) {
    std::string index;
    for (int k = 0; k < lines; ++k) {
        const std::string number = std::to_string(k % 37);
        index += "../Artist " + number + "/Album/" + number + " Song.mp3 <Mix " + std::to_string(k % 5) + ".m3u>\n";
        if (k % 7 == 0) index += "my" + number + " Song.mp3 <Tails.m3u>\n";
        if (k % 11 == 0) index += "C:\\Music\\" + number + " SONG.MP3 <Upper.m3u>\n";
        if (k % 13 == 0) index += number + " Song.mp3 <" + number + " Song.mp3 hits.m3u>\n";
    }
    return index + "Song.mp3 <Open end";
}

TEST(PlaylistSearch, FindsWhatTheJoinFinds) {
    // Small texts are searched directly, larger ones through the index.
    for (const int lines : {3, 400}) {
        const std::string index = indexOf(lines);
        const PlaylistSearch search(index);
        for (const std::string& name :
             {std::string("1 Song.mp3"), std::string("12 Song.mp3"), std::string("Song.mp3"), std::string("SONG.MP3"),
              std::string("ong.mp3"), std::string(".mp3"), std::string("3"), std::string("Album/1 Song.mp3"),
              std::string("Mix 1"), std::string("36 Song.mp3 hits"), std::string("absent.mp3"), std::string("Open end")}) {
            Names found;
            search.namesFor(name, found);
            EXPECT_EQ(found, joinedNames(index, name)) << name << " in " << lines << " lines";
        }
    }
}

TEST(PlaylistSearch, TakesTheNextOccurrenceOnlyAfterThePlaylist) {
    // "a.mp3" occurs twice before the first playlist: one name only.
    std::string index = "a.mp3 a.mp3 <One.m3u>\nxa.mp3 <Two.m3u>\n";
    index += std::string(5000, 'z') + " <Pad.m3u>\n";
    const PlaylistSearch search(index);
    Names found;
    search.namesFor("a.mp3", found);
    EXPECT_EQ(found, (Names{"One", "Two"}));
    search.namesFor("", found);
    EXPECT_TRUE(found.empty());
}

TEST(PlaylistSearch, NamesThatWouldNotReadBackAreFound) {
    EXPECT_TRUE(PlaylistSearch::namesReadBackWhole("a.mp3 <Mix.m3u>\nb.mp3 <x>\n", 996));
    EXPECT_TRUE(PlaylistSearch::namesReadBackWhole("no playlist < here\n", 996));
    // A name running over a line end, ending in a carriage return, or too long.
    EXPECT_FALSE(PlaylistSearch::namesReadBackWhole("a.mp3 <Mix\nb.mp3 <B.m3u>\n", 996));
    EXPECT_FALSE(PlaylistSearch::namesReadBackWhole("a.mp3 <Mix\r.m3u>\n", 996));
    EXPECT_FALSE(PlaylistSearch::namesReadBackWhole("a.mp3 <" + std::string(997, 'x') + ".m3u>\n", 996));
    // The line end may fall in the extension, which the name leaves out.
    EXPECT_TRUE(PlaylistSearch::namesReadBackWhole("a.mp3 <Mix.m3\n>\n", 996));
}

}  // namespace
