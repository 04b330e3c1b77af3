#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "formats/library_format.h"
#include "menu/playlist_search.h"

namespace {

using Names = std::vector<std::string_view>;

// The join's rule, plainly: the playlist of every line whose entry holds
// the file name.
Names joinedNames(std::string_view index, std::string_view fileName) {
    Names names;
    for (std::size_t start = 0; start < index.size();) {
        std::size_t end = index.find('\n', start);
        end = end == std::string_view::npos ? index.size() : end + 1;
        const auto line = parsePlaylistIndexLine(index.substr(start, end - start));
        start = end;
        if (line && line->entry.find(fileName) != std::string_view::npos)
            names.push_back(playlistNameOf(line->playlistName));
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

TEST(PlaylistSearch, TakesEachLineOnceAndOnlyItsEntry) {
    // "a.mp3" twice in one entry is one name; a playlist whose own file name
    // holds the song's name does not list the song; a "<" in the entry does
    // not start the playlist's name.
    const std::string lines = "a.mp3 a.mp3 <One.m3u>\nxa.mp3 <Two.m3u>\nb.mp3 <a.mp3 hits.m3u>\nc.mp3 <Three.m3u>\n"
                              "a.mp3 <live> c.mp3 <Four.m3u>\n";
    for (const std::string& index : {lines, lines + std::string(5000, 'z') + " <Pad.m3u>\n"}) {
        const PlaylistSearch search(index);
        Names found;
        search.namesFor("a.mp3", found);
        EXPECT_EQ(found, (Names{"One", "Two", "Four"})) << index.size();
        search.namesFor("c.mp3", found);
        EXPECT_EQ(found, (Names{"Three", "Four"})) << index.size();
        search.namesFor("", found);
        EXPECT_TRUE(found.empty());
    }
}

TEST(PlaylistSearch, NamesThatWouldNotReadBackAreFound) {
    EXPECT_TRUE(PlaylistSearch::namesReadBackWhole("a.mp3 <Mix.m3u>\nb.mp3 <x>\n", 996));
    EXPECT_TRUE(PlaylistSearch::namesReadBackWhole("no playlist < here\n", 996));
    // A line that does not end in its bracket names no playlist.
    EXPECT_TRUE(PlaylistSearch::namesReadBackWhole("a.mp3 <Mix\nb.mp3 <B.m3u>\n", 996));
    // A name ending in a carriage return, or too long.
    EXPECT_FALSE(PlaylistSearch::namesReadBackWhole("a.mp3 <Mix\r.m3u>\n", 996));
    EXPECT_FALSE(PlaylistSearch::namesReadBackWhole("a.mp3 <" + std::string(997, 'x') + ".m3u>\n", 996));
    EXPECT_TRUE(PlaylistSearch::namesReadBackWhole("a.mp3 <" + std::string(996, 'x') + ".m3u>\n", 996));
}

}  // namespace
