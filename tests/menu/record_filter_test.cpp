/*
 * Checks the steps that narrow a library file to the records a menu needs: by the value of one
 * field, or by the playlists that name a song. The fixtures write their songs as records, run the
 * step into a second file and compare that file with the records expected, in input order. Tests
 * of a missing input call the steps directly, because the fixture methods would create the file
 * first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/paths.h"
#include "base/run_flags.h"
#include "menu/record_filter.h"
#include "platform/platform.h"
#include "support/menu_records.h"

namespace {

MenuSong songAt(const std::string& path, const std::string& album = "Gold", const std::string& artist = "Ann") {
    MenuSong song;
    song.title = "T";
    song.fileSize = 1;
    song.playingTime = "00:01";
    song.path = path;
    song.artist = artist;
    song.album = album;
    song.genre = "Pop";
    song.track = 1;
    song.lengthMs = 1000;
    return song;
}

class RecordFilter : public ::testing::Test {
protected:
    std::string filtered(const std::vector<MenuSong>& songs, std::int16_t field, const std::string& value,
                         StepStatus expectedStatus = kStepSuccess) {
        writeFile(menu.library, songRecords(songs));
        EXPECT_EQ(filterRecords(menu.library, output, field, value), expectedStatus) << value;
        return readFile(output);
    }
    MenuWorkspace menu;
    const std::string output = settingsFile("sorvfile.000");
};

TEST_F(RecordFilter, PlainValueMatchesTheWholeFieldInAnyCase) {
    const std::vector<MenuSong> songs = {songAt("/a.mp3", "Gold"), songAt("/b.mp3", "gold"),
                                         songAt("/c.mp3", "Golden")};
    EXPECT_EQ(filtered(songs, kFieldAlbum, "Gold"), songRecord(songs[0]) + songRecord(songs[1]));
}

// The value has the form of a formatted list entry, and just the text between its brackets is
// compared: GOLD and Gold pass, Golden does not.
TEST_F(RecordFilter, KeyFormMatchesTheKeyOnly) {
    const std::vector<MenuSong> songs = {songAt("/a.mp3", "GOLD"), songAt("/b.mp3", "Golden"),
                                         songAt("/c.mp3", "Gold")};
    EXPECT_EQ(filtered(songs, kFieldAlbum, "<Gold> Various - Gold"), songRecord(songs[0]) + songRecord(songs[2]));
}

// The value looks like the key "Live", yet the artist's name itself has the brackets, so the value
// must also be compared as a whole.
TEST_F(RecordFilter, NameThatBeginsWithABracketFindsItsOwnRecords) {
    const std::vector<MenuSong> songs = {songAt("/a.mp3", "A", "<Live>"), songAt("/b.mp3", "A", "Other")};
    EXPECT_EQ(filtered(songs, kFieldArtist, "<Live>"), songRecord(songs[0]));
}

// The value ends in a separator. The song in Rock lies one folder deeper, so it stays out although
// its path begins with the same folder.
TEST_F(RecordFilter, FolderValueTakesOnlySongsDirectlyInIt) {
    const std::string folder = musicPath("") + platform::kPathSeparator;
    const std::vector<MenuSong> songs = {songAt(musicPath("a.mp3")), songAt(musicPath("Rock\\c.mp3")),
                                         songAt(musicPath("b.mp3"))};
    EXPECT_EQ(filtered(songs, kFieldPath, folder), songRecord(songs[0]) + songRecord(songs[2]));
}

// Where the separator is a slash, Rock and rock are two folders; elsewhere C:\Music and c:\music
// are the same one.
TEST_F(RecordFilter, FolderValueComparesAsTheSystemComparesPaths) {
    if (platform::kPathSeparator == '/') {
        const std::vector<MenuSong> songs = {songAt("/m/Rock/x.mp3"), songAt("/m/rock/y.mp3")};
        EXPECT_EQ(filtered(songs, kFieldPath, "/m/Rock/"), songRecord(songs[0]));
    } else {
        const std::vector<MenuSong> songs = {songAt("C:\\Music\\a.mp3"), songAt("c:\\music\\b.mp3"),
                                             songAt("C:\\Music\\Rock\\c.mp3")};
        EXPECT_EQ(filtered(songs, kFieldPath, "C:\\Music\\"), songRecord(songs[0]) + songRecord(songs[1]));
    }
}

// The output is empty both times, so the status alone separates a library without records from one
// where nothing matched.
TEST_F(RecordFilter, StatusTellsWhetherAnyRecordWasRead) {
    EXPECT_EQ(filtered({}, kFieldAlbum, "Gold", kStepFailure), "");
    EXPECT_EQ(filtered({songAt("/a.mp3", "Blue")}, kFieldAlbum, "Gold", kStepSuccess), "");
}

TEST_F(RecordFilter, MissingInputLeavesTheOutputAlone) {
    writeFile(output, "old");
    EXPECT_EQ(filterRecords(settingsFile("absent.txt"), output, kFieldAlbum, "Gold"), kStepFailure);
    EXPECT_EQ(readFile(output), "old");
}

TEST_F(RecordFilter, AbortStopsBeforeTheNextRecord) {
    abortRequested = true;
    const std::string written = filtered({songAt("/a.mp3")}, kFieldAlbum, "Gold", kStepFailure);
    // The flag is global: left set, it would stop the filtering in later tests too.
    abortRequested = false;
    EXPECT_EQ(written, "");
}

class PlaylistJoin : public ::testing::Test {
protected:
    std::string joined(const std::vector<MenuSong>& songs, const std::string& playlistIndex) {
        writeFile(menu.library, songRecords(songs));
        writeFile(menu.playlistIndex, playlistIndex);
        EXPECT_EQ(joinPlaylists(menu.library, output, menu.playlistIndex), 0u);
        return readFile(output);
    }
    // The song is a copy, so the caller's song keeps its playlist field and can be used for
    // several expected records.
    static std::string inPlaylist(MenuSong song, const std::string& name) {
        song.playlist = name;
        return songRecord(song);
    }
    MenuWorkspace menu;
    const std::string output = settingsFile("sorvtemp.txt");
};

// Only the file name has to occur in an entry, so other folders and drives still match. The
// records follow the order of the index lines.
TEST_F(PlaylistJoin, SongInThreePlaylistsGivesThreeRecords) {
    const MenuSong song = songAt(musicPath("Rock\\song.mp3"));
    EXPECT_EQ(joined({song}, "song.mp3 <One.m3u>\n..\\x\\song.mp3 <Two.m3u>\nD:\\other\\song.mp3 <Three.m3u>\n"),
              inPlaylist(song, "One") + inPlaylist(song, "Two") + inPlaylist(song, "Three"));
}

// "mysong.mp3" contains "song.mp3" and counts; SONG.MP3 does not, since this search respects case,
// unlike the filter by album.
TEST_F(PlaylistJoin, FileNameIsFoundAnywhereButWithItsCase) {
    const MenuSong song = songAt(musicPath("song.mp3"));
    EXPECT_EQ(joined({song}, "mysong.mp3 <Tail.m3u>\nSONG.MP3 <Upper.m3u>\n"), inPlaylist(song, "Tail"));
}

// The folders in an entry do not matter, so either separator works. The playlist's extension is
// dropped whether it is .m3u or .M3U8.
TEST_F(PlaylistJoin, SlashSeparatorsAndUtf8PlaylistsAndOtherKindsMatch) {
    const MenuSong song = songAt(musicPath("Rock\\song.mp3"));
    const MenuSong flac = songAt(musicPath("Rock\\tune.flac"));
    EXPECT_EQ(joined({song, flac}, "Rock/song.mp3 <Slash.m3u>\n../Rock/tune.flac <Road Trip.M3U8>\n"),
              inPlaylist(song, "Slash") + inPlaylist(flac, "Road Trip"));
}

// Each index line is one entry and its playlist: a playlist's own file name
// that holds the song's name does not list the song (nor hand it the next
// line's playlist), and a "<" in an entry does not start a playlist name.
TEST_F(PlaylistJoin, OnlyTheEntryOfALineNamesItsSong) {
    const MenuSong song = songAt(musicPath("song.mp3"));
    // The third line has two opening brackets; the last one starts the playlist name, so the entry
    // is "song.mp3 <live> b.mp3" and the playlist is Own.
    EXPECT_EQ(joined({song}, "other.mp3 <song.mp3 hits.m3u>\nthird.mp3 <Next.m3u>\nsong.mp3 <live> b.mp3 <Own.m3u>\n"),
              inPlaylist(song, "Own"));
}

TEST_F(PlaylistJoin, MissingPlaylistIndexLeavesAnEmptyFile) {
    writeFile(menu.library, songRecords({songAt(musicPath("song.mp3"))}));
    writeFile(output, "old");
    EXPECT_EQ(joinPlaylists(menu.library, output, settingsFile("absent.txt")), 0u);
    EXPECT_EQ(readFile(output), "");
}

// Unlike a missing index, which empties the output, missing records leave the old content in
// place. Both return 0, so the return value does not tell them apart.
TEST_F(PlaylistJoin, UnreadableRecordsLeaveThePlaylistTrackFileAsItWas) {
    writeFile(output, "old");
    EXPECT_EQ(joinPlaylists(settingsFile("absent.txt"), output, menu.playlistIndex), 0u);
    EXPECT_EQ(readFile(output), "old");
}

TEST(SortedLines, KeepEmptyLinesSortedFirst) {
    MenuWorkspace menu;
    writeFile(menu.folderList, "b <x>\r\n\nA <y>\n");
    EXPECT_EQ(readSortedLines(menu.folderList).value_or(StringList{"(none)"}), (StringList{"", "A <y>", "b <x>"}));
    EXPECT_FALSE(readSortedLines(settingsFile("absent.txt")).has_value());
}

}  // namespace
