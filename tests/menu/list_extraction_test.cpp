/*
 * Checks the lists that extractList makes from a library file, and substituteCode, which puts a
 * value in place of a format code. Songs built by the helpers are written to the workspace's
 * library as records, the extraction reads them back, and a missing list becomes a marker text, so
 * one comparison settles the result. Two parameterized suites send rows of formats and of artist
 * spellings along the same path.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "menu/list_extraction.h"
#include "support/menu_records.h"

namespace {

// The title also names the file, so songs with one title share a path, while withTitle below
// changes the title and leaves the path. The two lengths agree: 185000 ms is 185 seconds, or
// 03:05.
MenuSong songOf(const std::string& title, const std::string& artist, const std::string& album = "Gold",
                int track = 1, int number = 5) {
    MenuSong song;
    song.title = title;
    song.recordNumber = number;
    song.fileSize = 4000;
    song.playingTime = "03:05";
    song.path = musicPath(title + ".mp3");
    song.artist = artist;
    song.album = album;
    song.genre = "Pop";
    song.track = track;
    song.lengthMs = 185000;
    return song;
}

class ListExtraction : public ::testing::Test {
protected:
    std::optional<StringList> listOf(const std::vector<MenuSong>& songs, std::int16_t listIndex,
                                     std::string_view body) {
        writeFile(menu.library, songRecords(songs));
        return extractList(menu.library, listIndex, body, false);
    }
    // A missing list becomes a text of its own, so it cannot pass for an empty list and the
    // comparison fails readably.
    StringList entries(const std::vector<MenuSong>& songs, std::int16_t listIndex, std::string_view body) {
        return listOf(songs, listIndex, body).value_or(StringList{"(no list)"});
    }
    MenuWorkspace menu;
};

// Both songs belong to Gold but their artists differ, so $a becomes "Various". For the first song
// alone, $a9 shortens the artist to nine characters. The album is the list's own field and stands
// in front as the key.
TEST_F(ListExtraction, GoldAlbumOfTwoArtistsShowsVarious) {
    const std::vector<MenuSong> songs = {songOf("Hound Dog", "Zidoz Vovorov"), songOf("Intro", "ABBA")};
    EXPECT_EQ(entries(songs, kFieldAlbum, "<ALBUMS FMT=\"$a9 - $l\">"), StringList{"<Gold> Various - Gold"});
    EXPECT_EQ(entries({songs[0]}, kFieldAlbum, "<ALBUMS FMT=\"$a9 - $l\">"), StringList{"<Gold> Z. Vovoro - Gold"});
    // "Various" is never cut by a width.
    EXPECT_EQ(entries(songs, kFieldAlbum, "<ALBUMS FMT=\"$a3 - $l\">"), StringList{"<Gold> Various - Gold"});
}

TEST_F(ListExtraction, MergedRunShowsVariousWhereAnyRecordDiffered) {
    // The first and last artists agree, so comparing just the ends of the run would miss the one
    // in the middle.
    const std::vector<MenuSong> songs = {songOf("A", "Ann"), songOf("B", "Bob"), songOf("C", "Ann")};
    EXPECT_EQ(entries(songs, kFieldAlbum, "FMT=\"$l by $a\""), StringList{"<Gold> Gold by Various"});
    // Groups equal without regard to case stay as the last record has them.
    EXPECT_EQ(entries({songOf("A", "ann"), songOf("B", "ANN")}, kFieldAlbum, "FMT=\"$l $a\""),
              StringList{"<Gold> Gold ann"});
}

struct FormatCase {
    const char* format;
    MenuSong song;
    const char* shown;   // the entry without the song payload
    // True in the rows whose format contains $t; without that code the entry must end with the
    // visible text.
    bool withPayload;
};

class Formats : public ListExtraction, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(Formats, ShapeTheSongEntry) {
    const FormatCase& format = GetParam();
    // The closing quote is added here, so a row can close it early: the last row thereby gets a
    // second FMT attribute, which must be ignored.
    const std::string body = std::string("<FILES FMT=\"") + format.format + "\">";
    const std::string expected =
        format.withPayload ? format.shown + songPayload(format.song) : std::string(format.shown);
    EXPECT_EQ(entries({format.song}, kFieldTitleLine, body), StringList{expected}) << format.format;
}

MenuSong withTrack(MenuSong song, int track) {
    song.track = track;
    return song;
}
MenuSong withTitle(MenuSong song, const std::string& title) {
    song.title = title;
    return song;
}
MenuSong withLength(MenuSong song, long lengthMs) {
    song.lengthMs = lengthMs;
    return song;
}
MenuSong withPath(MenuSong song, const std::string& path) {
    song.path = path;
    return song;
}

// A width cuts or pads: $a7 turns "Abcd Efgh" into "A. Efgh" and $l04 turns "7" into "0007", but
// zeros alone are plain text, so $a0 gives "ABBA0". Track 0 drops the number together with the
// blank after it. $d drops the part of a second and does not carry into hours: 3725999 ms is 3725
// s, or 62 * 60 + 5. A code is replaced once, so "$t $t" keeps its second $t.
INSTANTIATE_TEST_SUITE_P(
    Codes, Formats,
    ::testing::Values(
        FormatCase{"$a9", songOf("x", "Zidoz Vovorov"), "Z. Vovoro", false},
        FormatCase{"$a9", songOf("x", "The Beatles"), "The Beatl", false},
        FormatCase{"$a5", songOf("x", "Abcd Efg"), "Abcd ", false},    // three after the blank: no initial
        FormatCase{"$a7", songOf("x", "Abcd Efgh"), "A. Efgh", false},
        FormatCase{"$a20", songOf("x", "Zidoz Vovorov"), "Zidoz Vovorov", false},
        FormatCase{"$l04", songOf("x", "A", "7"), "0007", false},
        FormatCase{"$a09", songOf("x", "ABBA"), "00000ABBA", false},
        FormatCase{"$a0", songOf("x", "ABBA"), "ABBA0", false},
        FormatCase{"$a00", songOf("x", "ABBA"), "ABBA00", false},
        FormatCase{"$t $t", songOf("Intro", "A"), "Intro $t", true},
        FormatCase{"$T $t", songOf("Intro", "A"), "$T Intro", true},
        FormatCase{"$n $t", songOf("Intro", "A"), "1 Intro", true},
        FormatCase{"$n $t", withTrack(songOf("Intro", "A"), 0), "Intro", true},
        FormatCase{"$n $t", withTrack(songOf("Intro", "A"), 12), "12 Intro", true},
        FormatCase{"$n $t", withTrack(withTitle(songOf("Intro", "A"), ""), 0), "", true},
        FormatCase{"$t", withTitle(songOf("Intro", "A"), ""), "", true},
        FormatCase{"($d)", withLength(songOf("x", "A"), 3725999), "(62:05)", false},
        FormatCase{"[$p]$g", songOf("x", "A"), "[]Pop", false},
        FormatCase{"$t", withPath(songOf("Intro", "A"), "/Music/$lowthai/x.mp3"), "Intro", true},
        FormatCase{"$t\" FMT=\"$a", songOf("Intro", "A"), "Intro", true}));

TEST_F(ListExtraction, OpenFormatRunsToTheEndOfTheLine) {
    EXPECT_EQ(entries({songOf("Intro", "ABBA")}, kFieldTitleLine, "<FILES FMT=\"$a - $t"),
              StringList{"ABBA - Intro" + songPayload(songOf("Intro", "ABBA"))});
}

TEST_F(ListExtraction, FormatWithoutTitleCodeCarriesNoPayload) {
    EXPECT_EQ(entries({songOf("Intro", "ABBA")}, kFieldTitleLine, "FMT=\"$a\""), StringList{"ABBA"});
}

TEST_F(ListExtraction, SongListWithoutFormatListsTitleLinesByTitle) {
    const std::vector<MenuSong> songs = {songOf("b", "X"), songOf("A", "X"), songOf("c", "X")};
    EXPECT_EQ(entries(songs, kFieldTitleLine, ""),
              (StringList{songTitleLine(songs[1]), songTitleLine(songs[0]), songTitleLine(songs[2])}));
}

// With a format the bracketed key takes part in the sort. After "<Ab" the blank of "<Ab C>" comes
// before the ">" of "<Ab>", which comes before the "c" of "<Abc>", so the longer name leads.
TEST_F(ListExtraction, NamesThatArePrefixesSortByTheirKey) {
    const std::vector<MenuSong> songs = {songOf("1", "Abc"), songOf("2", "Ab"), songOf("3", "Ab C")};
    EXPECT_EQ(entries(songs, kFieldArtist, "<ARTISTS FMT=\"$a\">"),
              (StringList{"<Ab C> Ab C", "<Ab> Ab", "<Abc> Abc"}));
    // Without brackets a text comes before a longer one that begins with it, so Ab leads again.
    EXPECT_EQ(entries(songs, kFieldArtist, "<ARTISTS>"), (StringList{"Ab", "Ab C", "Abc"}));
}

// The sort sees 02, 100 and 11: 02 leads, and 100 precedes 11 because the second digits are 0 and
// 1. The padding serves the order alone, as the entry shows "2 z".
TEST_F(ListExtraction, TrackNumbersSortAsTwoDigitText) {
    const std::vector<MenuSong> songs = {songOf("x", "A", "G", 11, 0), songOf("y", "A", "G", 100, 1),
                                         songOf("z", "A", "G", 2, 2)};
    const StringList list = entries(songs, kListAlbumSongs, "<FILES>");
    EXPECT_EQ(list, (StringList{"2 z" + songPayload(songs[2]), "100 y" + songPayload(songs[1]),
                                "11 x" + songPayload(songs[0])}));
}

// The songs differ only in their record numbers, 12 and 3. As text 12 comes first; as numbers 3
// would.
TEST_F(ListExtraction, EqualTextsAreOrderedByTheirPayload) {
    const std::vector<MenuSong> songs = {songOf("Same", "A", "G", 1, 12), songOf("Same", "A", "G", 1, 3)};
    EXPECT_EQ(entries(songs, kFieldTitleLine, "FMT=\"$t\""),
              (StringList{"Same" + songPayload(songs[0]), "Same" + songPayload(songs[1])}));
}

struct CaseVariants {
    std::vector<const char*> artists;   // in file order
    const char* shown;
};

class CaseVariantsOf : public ListExtraction, public ::testing::WithParamInterface<CaseVariants> {};

// Spellings that differ only in case give one entry, and which one remains depends on where the
// sort leaves equal texts. Another sort could change the result here.
TEST_P(CaseVariantsOf, OneSurvivesAsTheQuicksortLeavesThem) {
    std::vector<MenuSong> songs;
    for (const char* artist : GetParam().artists) songs.push_back(songOf("t", artist));
    EXPECT_EQ(entries(songs, kFieldArtist, ""), StringList{GetParam().shown});
}

INSTANTIATE_TEST_SUITE_P(Artists, CaseVariantsOf,
                         ::testing::Values(CaseVariants{{"ABBA", "Abba"}, "ABBA"},
                                           CaseVariants{{"Abba", "ABBA"}, "Abba"},
                                           CaseVariants{{"abba", "ABBA", "Abba"}, "abba"},
                                           CaseVariants{{"ABBA", "abba", "Abba", "aBBA"}, "ABBA"}));

TEST_F(ListExtraction, MergedMenuShowsTheTitleOfTheLastRecordOfItsRun) {
    const std::vector<MenuSong> songs = {songOf("X", "A"), songOf("Y", "A")};
    EXPECT_EQ(entries(songs, kFieldAlbum, "FMT=\"$l $t\""), StringList{"<Gold> Gold Y"});
}

// The format has no $a, so $l supplies the key. Ann and Bob then share the key Gold, which leaves
// two entries for three artists.
TEST_F(ListExtraction, FormatWithoutOwnCodeUsesFirstGroupAsKey) {
    const std::vector<MenuSong> songs = {songOf("1", "Ann", "Gold"), songOf("2", "Bob", "Gold"),
                                         songOf("3", "Cid", "Blue")};
    EXPECT_EQ(entries(songs, kFieldArtist, "<ARTISTS FMT=\"$l\">"), (StringList{"<Blue>", "<Gold>"}));
}

TEST_F(ListExtraction, PathsAndOtherFieldsAreListedAsStored) {
    const std::vector<MenuSong> songs = {songOf("Intro", "ABBA")};
    EXPECT_EQ(entries(songs, kFieldPath, ""), StringList{songs[0].path});
    EXPECT_EQ(entries(songs, kFieldLength, ""), StringList{"185000"});
    // With a format the title is the title line without its payload.
    EXPECT_EQ(entries(songs, kFieldPath, "FMT=\"$t\""), StringList{"Intro"});
}

// A caller can tell an unreadable library, which gives no value, from one without songs, which
// gives a list with no entries.
TEST_F(ListExtraction, MissingFileGivesNoListEmptyFileAnEmptyOne) {
    EXPECT_FALSE(extractList(settingsFile("absent.txt"), kFieldTitleLine, "", false).has_value());
    writeFile(menu.library, "");
    const auto empty = extractList(menu.library, kFieldArtist, "FMT=\"$a\"", false);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
}

// The width is part of the code, so $a4 is replaced whole and shows the four characters "Z. V",
// while the key keeps the full name without its line end. If the code is absent, the result is
// false and the entry stays unchanged.
TEST(SubstituteCode, FindsOnlyTheFirstOccurrenceAndKeysTheFullValue) {
    std::string entry = "$a4 - $a";
    EXPECT_TRUE(substituteCode(entry, "$a", "Zidoz Vovorov\r\n", true, true));
    EXPECT_EQ(entry, "<Zidoz Vovorov> <Z. V> - $a");
    std::string untouched = "$t only";
    EXPECT_FALSE(substituteCode(untouched, "$a", "x", true, false));
    EXPECT_EQ(untouched, "$t only");
}

}  // namespace
