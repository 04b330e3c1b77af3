/*
 * Checks the exact text of the menu tree that comes out of a set of songs, a folder list and a
 * template: numbering, indentation, order and what is left out. Helpers make MenuSong values and
 * folder lines, MenuWorkspace::buildTree returns the tree as one string, and the tests compare it
 * with text assembled from the payloads of the same songs. Two tests go round buildTree and call
 * buildMenuTree or interpretLevel directly, to reach a failing path or a chosen counter value.
 * Playlist index, verbosity and progress lines belong to the workspace, so a test sets them before
 * the build and clears older progress before it counts or compares lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/box_text.h"
#include "base/paths.h"
#include "base/run_flags.h"
#include "app/settings_store.h"
#include "menu/tree_build.h"
#include "menu/tree_builder.h"
#include "platform/platform.h"
#include "resources/control_ids.h"
#include "support/menu_records.h"

namespace {

// A string rather than a char, so that it can be joined with literals and paths by plain
// concatenation.
const std::string kSep(1, platform::kPathSeparator);

// The playing time and the length have to agree: 3 minutes 5 seconds is 185 seconds, hence 185000
// ms. Record number 0 and track 1 differ, so a tree line that starts with "1" shows the track and
// not the record number.
MenuSong intro() {
    MenuSong song;
    song.title = "Intro";
    song.recordNumber = 0;
    song.fileSize = 3000000;
    song.playingTime = "03:05";
    song.path = musicPath("Intro.mp3");
    song.artist = "ABBA";
    song.album = "Gold";
    song.genre = "Pop";
    song.track = 1;
    song.lengthMs = 185000;
    return song;
}

// Shares the album title "Gold" with intro() but not the artist or the genre, so the worked tree
// shows that equal album titles stay apart under different parents. The long artist name also
// shows where a shortened form is written. The length matches the time: 2 * 60 + 16 = 136 seconds.
MenuSong houndDog() {
    MenuSong song;
    song.title = "Hound Dog";
    song.recordNumber = 1;
    song.fileSize = 2200000;
    song.playingTime = "02:16";
    song.path = musicPath("Rock\\Hound Dog.mp3");
    song.artist = "Zidoz Vovorov";
    song.album = "Gold";
    song.genre = "Rock";
    song.track = 2;
    song.lengthMs = 136000;
    return song;
}

// One number fills both the record number and the track, so a song made with 3 appears as "3 Song"
// wherever the track is part of the line. Tests here number their songs from 0 in list order,
// apart from the single song of the template cases, which is number 3.
MenuSong song(const std::string& title, int number, const std::string& relativePath, const std::string& artist,
              const std::string& album = "Album", const std::string& genre = "Pop") {
    MenuSong made;
    made.title = title;
    made.recordNumber = number;
    made.fileSize = 1000;
    made.playingTime = "00:10";
    made.path = musicPath(relativePath);
    made.artist = artist;
    made.album = album;
    made.genre = genre;
    made.track = number;
    made.lengthMs = 10000;
    return made;
}

// The folder list line of a folder: display path, blank, bracketed full path.
std::string folderLine(const std::string& display, const std::string& relative) {
    // The display path may be empty, as for the root of a single source; the line then begins with
    // the blank. The separator is added after musicPath, so a relative path is passed without one
    // at its end.
    return display + " <" + musicPath(relative) + kSep + ">\n";
}

// GoogleTest constructs a new fixture object for each test, so each one starts with its own
// MenuWorkspace object and sets up its own inputs.
class TreeBuilder : public ::testing::Test {
protected:
    MenuWorkspace menu;
};

TEST_F(TreeBuilder, DefaultTemplateOverTwoSongsGivesTheWorkedTree) {
    // Payloads come from the helper, so the expected tree pins where a payload stands and leaves
    // its format to songPayload.
    const std::string p0 = songPayload(intro());
    const std::string p1 = songPayload(houndDog());
    const std::string folders = folderLine("", "") + folderLine("Rock\\", "Rock");
    // Menu numbers are four hex digits in one sequence through the whole tree, in the order the
    // menus are written: 0009 is followed by 000a, and file lines take no number. The artist menus
    // carry the full name, while the file lines and the genre albums carry "Z. Vovoro". Playlists
    // has no children because no playlist index was written. Plain nested lines, as under
    // Information, keep their TAB inside the title as well as in front of "MENU".
    const std::string expected =
        "MENU0001: All Songs\n"
        "\tFILE: ABBA - Intro (03:05)" + p0 + "\n"
        "\tFILE: Z. Vovoro - Hound Dog (02:16)" + p1 + "\n"
        "MENU0002: Artist / Albums\n"
        "\tMENU0003: ABBA\n"
        "\t\tMENU0004: Gold\n"
        "\t\t\tFILE: 1 Intro (03:05)" + p0 + "\n"
        "\tMENU0005: Zidoz Vovorov\n"
        "\t\tMENU0006: Gold\n"
        "\t\t\tFILE: 2 Hound Dog (02:16)" + p1 + "\n"
        "MENU0007: Artist / Songs\n"
        "\tMENU0008: ABBA\n"
        "\t\tFILE: Intro (03:05)" + p0 + "\n"
        "\tMENU0009: Zidoz Vovorov\n"
        "\t\tFILE: Hound Dog (02:16)" + p1 + "\n"
        "MENU000a: Genres / Albums\n"
        "\tMENU000b: Pop\n"
        "\t\tMENU000c: <Gold> ABBA - Gold\n"
        "\t\t\tFILE: 1 Intro (03:05)" + p0 + "\n"
        "\tMENU000d: Rock\n"
        "\t\tMENU000e: <Gold> Z. Vovoro - Gold\n"
        "\t\t\tFILE: 2 Hound Dog (02:16)" + p1 + "\n"
        "MENU000f: Genres / Songs\n"
        "\tMENU0010: Pop\n"
        "\t\tFILE: ABBA - Intro (03:05)" + p0 + "\n"
        "\tMENU0011: Rock\n"
        "\t\tFILE: Z. Vovoro - Hound Dog (02:16)" + p1 + "\n"
        "MENU0012: Playlists\n"
        "MENU0013: Folders\n"
        "\tMENU0014: Rock\\\n"
        "\t\tFILE: Hound Dog" + p1 + "\n"
        "\tFILE: Intro" + p0 + "\n"
        "MENU0015: Information\n"
        "\tMENU0016: \tSorvanel for KX40\n"
        "\tMENU0017: \tVersion 1.04\n"
        "\tMENU0018: \tMay 26, 2006\n";
    EXPECT_EQ(menu.buildTree({intro(), houndDog()}, folders, kDefaultMenuTemplate), expected);
}

TEST_F(TreeBuilder, EmptyTemplateGivesEmptyTree) {
    EXPECT_EQ(menu.buildTree({intro()}, "", ""), "");
    // Three line ends give three empty template lines, and none of them makes a menu or uses a
    // number.
    EXPECT_EQ(menu.buildTree({intro()}, "", "\n\n\n"), "");
}

TEST_F(TreeBuilder, TreeFileThatCannotBeCreatedFailsTheStep) {
    // buildMenuTree is called directly here, so the template lines have to be put into the inputs
    // by hand first.
    menu.inputs.templateLines = FixedInputs::lines("All Songs\n");
    RunCounts counts;
    // The path leads into a folder that this test does not create, so opening the tree file fails
    // before any menu is written. The step's own status carries that failure; the drive and
    // settings counter has to stay at 0.
    EXPECT_EQ(buildMenuTree(menu.inputs, menu.library, menu.playlistIndex, menu.folderList,
                            settingsFile("missing\\sorvtree.txt"), counts),
              kStepFailure);
    EXPECT_EQ(counts.driveOrSettingsErrors, 0);  // the tree file could not even be created
}

// The name is only printed when a case fails; it plays no part in the build.
struct TemplateCase {
    const char* name;
    const char* menuTemplate;
    const char* tree;   // "P" stands for the payload of the one song
};

class TemplateLines : public ::testing::TestWithParam<TemplateCase> {
protected:
    MenuWorkspace menu;
};

// Replaces character by character into a new string, so a P inside an inserted payload is not
// replaced again. "FILE: SongP" becomes "FILE: Song" followed by the payload.
std::string withPayload(const std::string& tree, const std::string& payload) {
    std::string result;
    for (char c : tree) {
        if (c == 'P') result += payload;
        else result += c;
    }
    return result;
}

// Every case runs over the same single song, so differences in the tree come from the template
// alone. Nesting follows the TAB count: in the case "two levels down without parent", Deep has no
// line one level above it and is dropped together with Deeper, while Child is one level below Top
// and still gets number 0002.
TEST_P(TemplateLines, WriteTheirTree) {
    // Title, artist, album and genre are all different, so a menu title tells which field it was
    // taken from.
    MenuSong only = song("Song", 3, "Song.mp3", "Artist", "Album", "Genre");
    // The folder list holds just the root. The folders tag therefore has no sub-folder to make a
    // menu of and writes the song at its own level.
    const std::string tree = menu.buildTree({only}, folderLine("", ""), GetParam().menuTemplate);
    EXPECT_EQ(tree, withPayload(GetParam().tree, songPayload(only))) << GetParam().name;
}

// Titles hold no capital P, so "P" marks the payload.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TemplateLines,
    ::testing::Values(
        TemplateCase{"lower case tag is plain", "<artists>\n", "MENU0001: <artists>\n"},
        TemplateCase{"album tag without S", "<ALBUM>\n", "MENU0001: Album\n"},
        TemplateCase{"album tag with trailing text", "<ALBUMSX\n", "MENU0001: Album\n"},
        TemplateCase{"album tag with format", "<ALBUMS FMT=\"$l\">\n", "MENU0001: <Album> Album\n"},
        TemplateCase{"four letters are plain", "<ALBU>\n", "MENU0001: <ALBU>\n"},
        TemplateCase{"files at level 0", "<FILES>\n", "FILE: SongP\n"},
        TemplateCase{"tag at level 0 makes top menus", "<ARTISTS>\n\t<FILES FMT=\"$t\">\n",
                     "MENU0001: Artist\n\tFILE: SongP\n"},
        TemplateCase{"album children default to track and title", "<ALBUMS>\n\t<FILES>\n",
                     "MENU0001: Album\n\tFILE: 3 SongP\n"},
        TemplateCase{"album default only for direct children", "<ALBUMS>\n\tx\n\t\t<FILES>\n",
                     "MENU0001: Album\n\tMENU0002: \tx\n\t\tFILE: SongP\n"},
        TemplateCase{"two levels down without parent", "Top\n\t\tDeep\n\t\t\tDeeper\n\tChild\n",
                     "MENU0001: Top\n\tMENU0002: \tChild\n"},
        TemplateCase{"lines under files are ignored", "<FILES>\n\tUnder\n\t\tMore\nNext\n",
                     "FILE: SongP\nMENU0001: Next\n"},
        TemplateCase{"lines under folders are ignored", "<FOLDERS>\n\tUnder\nNext\n",
                     "FILE: SongP\nMENU0001: Next\n"},
        TemplateCase{"empty lines neither make menus nor end levels", "A\n\n\tB\n\n", "MENU0001: A\n\tMENU0002: \tB\n"},
        TemplateCase{"leading blanks are text", " <ARTISTS>\n", "MENU0001:  <ARTISTS>\n"},
        TemplateCase{"a lone carriage return stays in the title", "A\rB\n", "MENU0001: A\rB\n"},
        TemplateCase{"files do not count menus", "<FILES>\nA\n", "FILE: SongP\nMENU0001: A\n"}));

TEST_F(TreeBuilder, FoldersOfOneSourceListSubFoldersThenTheSourceSongs) {
    // Each song lies in a different folder, and the Live song is two folders deep, so a song
    // placed in a parent or sibling folder would change the tree.
    const std::vector<MenuSong> songs = {song("Top", 0, "Top.mp3", "X"), song("Live", 1, "Rock\\Live\\Live.mp3", "X"),
                                         song("Rock", 2, "Rock\\Rock.mp3", "X"), song("Jazz", 3, "Jazz\\Jazz.mp3", "X")};
    // The list is deliberately not in name order: Rock comes before Jazz, and Empty is last. The
    // tree has to show Empty, Jazz, Rock, so the order there cannot simply be that of the list.
    const std::string folders = folderLine("", "") + folderLine("Rock\\", "Rock") +
                                folderLine("Rock\\Live\\", "Rock\\Live") + folderLine("Jazz\\", "Jazz") +
                                folderLine("Empty\\", "Empty");
    // Within a folder the sub-folders come first and its own songs after them, which is why Live
    // stands before the Rock song. A nested folder is titled with its last part only, and Empty
    // keeps its menu although no song lies in it.
    const std::string expected =
        "MENU0001: Folders\n"
        "\tMENU0002: Empty\\\n"
        "\tMENU0003: Jazz\\\n"
        "\t\tFILE: Jazz" + songPayload(songs[3]) + "\n"
        "\tMENU0004: Rock\\\n"
        "\t\tMENU0005: Live\\\n"
        "\t\t\tFILE: Live" + songPayload(songs[1]) + "\n"
        "\t\tFILE: Rock" + songPayload(songs[2]) + "\n"
        "\tFILE: Top" + songPayload(songs[0]) + "\n";
    EXPECT_EQ(menu.buildTree(songs, folders, "Folders\n\t<FOLDERS>\n"), expected);
}

TEST_F(TreeBuilder, FoldersOfTwoSourcesGetLetterMenus) {
    // Source A is /Music, source B is /Music/B (any two folders will do).
    const std::vector<MenuSong> songs = {song("A1", 0, "a.mp3", "X"), song("Pop", 1, "Pop\\p.mp3", "X"),
                                         song("B1", 2, "B\\b.mp3", "X")};
    // The display paths start with a drive letter, and with two different letters each source
    // becomes a menu of its own. Source B lies below the path of source A, yet B1 is expected
    // under B alone: a folder lists only the songs directly in it, and A's part of the list has no
    // line for that folder.
    const std::string folders = "A:\\ <" + musicPath("") + kSep + ">\n" + "A:\\Pop\\ <" + musicPath("Pop") + kSep +
                                ">\n" + "B:\\ <" + musicPath("B") + kSep + ">\n";
    const std::string expected =
        "MENU0001: Folders\n"
        "\tMENU0002: A:\\\n"
        "\t\tMENU0003: Pop\\\n"
        "\t\t\tFILE: Pop" + songPayload(songs[1]) + "\n"
        "\t\tFILE: A1" + songPayload(songs[0]) + "\n"
        "\tMENU0004: B:\\\n"
        "\t\tFILE: B1" + songPayload(songs[2]) + "\n";
    EXPECT_EQ(menu.buildTree(songs, folders, "Folders\n\t<FOLDERS>\n"), expected);
}

TEST_F(TreeBuilder, FoldersUnderAnArtistHoldOnlyThatArtistsSongs) {
    const std::vector<MenuSong> songs = {song("One", 0, "Rock\\1.mp3", "Ann"), song("Two", 1, "Jazz\\2.mp3", "Bob")};
    const std::string folders = folderLine("", "") + folderLine("Jazz\\", "Jazz") + folderLine("Rock\\", "Rock");
    // The folder menus are the same for both artists, and only the songs are filtered. Ann's Jazz
    // and Bob's Rock stay as empty menus and still use numbers, so Bob gets 0004 and not 0003.
    const std::string expected =
        "MENU0001: Ann\n"
        "\tMENU0002: Jazz\\\n"
        "\tMENU0003: Rock\\\n"
        "\t\tFILE: One" + songPayload(songs[0]) + "\n"
        "MENU0004: Bob\n"
        "\tMENU0005: Jazz\\\n"
        "\t\tFILE: Two" + songPayload(songs[1]) + "\n"
        "\tMENU0006: Rock\\\n";
    EXPECT_EQ(menu.buildTree(songs, folders, "<ARTISTS>\n\t<FOLDERS>\n"), expected);
}

TEST_F(TreeBuilder, PlaylistsUnderAnArtistHoldOnlyThatArtistsSongs) {
    const std::vector<MenuSong> songs = {song("One", 0, "one.mp3", "Ann"), song("Two", 1, "two.mp3", "Bob"),
                                         song("Three", 2, "three.mp3", "Ann")};
    // Each index line joins one song to one playlist, so a song in two playlists has two lines.
    // Mix holds a song of each artist, which shows that the playlist is split between them.
    writeFile(menu.playlistIndex,
              "one.mp3 <Mix.m3u>\ntwo.mp3 <Mix.m3u>\ntwo.mp3 <Bobs.m3u>\nthree.mp3 <Road.m3u>\n");
    // Unlike folders, playlists without a song of the artist are left out: Ann has no Bobs, Bob
    // has no Road. Bob's two are sorted by name although the index names Mix first, and titles
    // lose the extension.
    const std::string expected =
        "MENU0001: Ann\n"
        "\tMENU0002: Mix\n"
        "\t\tFILE: One" + songPayload(songs[0]) + "\n"
        "\tMENU0003: Road\n"
        "\t\tFILE: Three" + songPayload(songs[2]) + "\n"
        "MENU0004: Bob\n"
        "\tMENU0005: Bobs\n"
        "\t\tFILE: Two" + songPayload(songs[1]) + "\n"
        "\tMENU0006: Mix\n"
        "\t\tFILE: Two" + songPayload(songs[1]) + "\n";
    EXPECT_EQ(menu.buildTree(songs, "", "<ARTISTS>\n\t<PLAYLISTS>\n\t\t<FILES>\n"), expected);
}

TEST_F(TreeBuilder, NestedPlaylistTagLeavesTheOuterEntriesIntact) {
    const std::vector<MenuSong> songs = {song("One", 0, "one.mp3", "Ann"), song("Two", 1, "two.mp3", "Bob")};
    writeFile(menu.playlistIndex, "one.mp3 <Alpha.m3u>\ntwo.mp3 <Beta.m3u>\none.mp3 <Gamma.m3u>\n");
    // The inner tag joins the songs of the outer playlist with the index again. Alpha holds One,
    // and One is in Alpha and Gamma, so both appear below it. The inner join writes the same
    // temporary file as the outer one, so Beta and Gamma still following at the top proves that
    // the outer entries do not depend on that file any more.
    const std::string expected =
        "MENU0001: Alpha\n"
        "\tMENU0002: Alpha\n"
        "\t\tFILE: One" + songPayload(songs[0]) + "\n"
        "\tMENU0003: Gamma\n"
        "\t\tFILE: One" + songPayload(songs[0]) + "\n"
        "MENU0004: Beta\n"
        "\tMENU0005: Beta\n"
        "\t\tFILE: Two" + songPayload(songs[1]) + "\n"
        "MENU0006: Gamma\n"
        "\tMENU0007: Alpha\n"
        "\t\tFILE: One" + songPayload(songs[0]) + "\n"
        "\tMENU0008: Gamma\n"
        "\t\tFILE: One" + songPayload(songs[0]) + "\n";
    EXPECT_EQ(menu.buildTree(songs, "", "<PLAYLISTS>\n\t<PLAYLISTS>\n\t\t<FILES>\n"), expected);
    // The file left behind is the one the last join wrote: Gamma's records.
    MenuSong one = songs[0];
    // Under the outer Gamma, the inner join yields song One once for each playlist it is in. The
    // two expected records therefore differ only in the playlist field.
    std::string lastJoin;
    for (const char* name : {"Alpha", "Gamma"}) {
        one.playlist = name;
        lastJoin += songRecord(one);
    }
    EXPECT_EQ(readFile(settingsFile("sorvtemp.txt")), lastJoin);
}

TEST_F(TreeBuilder, LevelFilesHoldTheLastEntrysRecords) {
    // Each artist has one song on an album of its own, so at both levels the last entry, Bob and
    // then B1, selects just song Two.
    const std::vector<MenuSong> songs = {song("One", 0, "one.mp3", "Ann", "A1"), song("Two", 1, "two.mp3", "Bob", "B1")};
    menu.buildTree(songs, "", "<ARTISTS>\n\t<ALBUMS>\n");
    // The number in the file name is the template level: 000 for the artists, 001 for the albums
    // below them. Each entry overwrites its level's file, so what Ann's pass wrote is gone by the
    // end.
    EXPECT_EQ(readFile(settingsFile("sorvfile.000")), songRecord(songs[1]));
    EXPECT_EQ(readFile(settingsFile("sorvfile.001")), songRecord(songs[1]));
}

// A template line for every level from 0 to `deepest`, one TAB more each.
std::string ladder(int deepest) {
    // ladder(2) gives "L", then "L" after one TAB, then "L" after two. The loop includes the
    // deepest level, so ladder(12) has 13 lines.
    std::string text;
    for (int level = 0; level <= deepest; ++level) text += std::string(static_cast<std::size_t>(level), '\t') + "L\n";
    return text;
}

TEST_F(TreeBuilder, TemplateDeeperThanTenLevelsStopsAtTenWithAnError) {
    // Earlier progress lines must go first, since the count below takes in every line that
    // contains an error.
    menu.progress.clear();
    const std::string tree = menu.buildTree({}, "", ladder(12));
    std::string expected;
    // Levels 0 to 10 make eleven menus, 0001 to 000b. The TABs appear twice in each line: once as
    // indentation and once as part of the plain line's title.
    for (int level = 0; level <= 10; ++level) {
        char number[8];
        std::snprintf(number, sizeof number, "%04x", level + 1);
        const std::string tabs(static_cast<std::size_t>(level), '\t');
        expected += tabs + "MENU" + number + ": " + tabs + "L\n";
    }
    EXPECT_EQ(tree, expected);
    int errors = 0;
    for (const std::string& line : menu.progress.lines())
        if (line.find("ERROR:") != std::string::npos) ++errors;
    // Levels 11 and 12 are both too deep, but only one error may appear: level 12 lies under the
    // refused level 11 and is not reported separately.
    EXPECT_EQ(errors, 1);
}

TEST_F(TreeBuilder, FoldersBeyondTenLevelsAreLeftOut) {
    // "<FOLDERS" at level 8: a sub-folder is level 9, its sub-folder 10, the next 11.
    const std::vector<MenuSong> songs = {song("S9", 0, "a\\s9.mp3", "X"), song("S10", 1, "a\\b\\s10.mp3", "X"),
                                         song("S11", 2, "a\\b\\c\\s11.mp3", "X")};
    // Folder c is in the list and holds a song, so its absence from the tree can only come from
    // the depth limit.
    const std::string folders = folderLine("", "") + folderLine("a\\", "a") + folderLine("a\\b\\", "a\\b") +
                                folderLine("a\\b\\c\\", "a\\b\\c");
    std::string menuTemplate;
    // Eight plain menus take numbers 0001 to 0008, so folder a starts at 0009 and b follows as
    // 000a.
    for (int level = 0; level < 8; ++level) menuTemplate += std::string(static_cast<std::size_t>(level), '\t') + "L\n";
    menuTemplate += std::string(8, '\t') + "<FOLDERS>\n";
    menu.progress.clear();
    const std::string tree = menu.buildTree(songs, folders, menuTemplate);
    const std::string t8(8, '\t');
    const std::string expectedTail = t8 + "MENU0009: a\\\n" + t8 + "\tMENU000a: b\\\n" + t8 + "\t\tFILE: S10" +
                                     songPayload(songs[1]) + "\n" + t8 + "\tFILE: S9" + songPayload(songs[0]) + "\n";
    // Without this check a tree shorter than the tail would make the unsigned subtraction below
    // wrap round, and substr would throw instead of giving a readable failure.
    ASSERT_GE(tree.size(), expectedTail.size());
    EXPECT_EQ(tree.substr(tree.size() - expectedTail.size()), expectedTail);
    // The tail alone would not notice the song turning up somewhere earlier in the tree, so its
    // title is searched for in the whole text.
    EXPECT_EQ(tree.find("S11"), std::string::npos);
    bool reported = false;
    // A result of 0 from find means that the line begins with the marker, three blanks included;
    // an error text in the middle of a line does not count.
    for (const std::string& line : menu.progress.lines()) reported |= line.find("   ERROR:") == 0;
    EXPECT_TRUE(reported);
}

// A tree that even the collapse cannot bring under the menu numbers ends at
// menu 7fff, as every tree past them once did.
TEST_F(TreeBuilder, MenuNumbersStopAt7fffWithAnError) {
    // This test fills in the TreeBuild itself instead of calling buildTree, so it has to write the
    // library file that interpretLevel reads.
    writeFile(menu.library, songRecords({song("One", 0, "one.mp3", "Ann"), song("Two", 1, "two.mp3", "Bob")}));
    std::FILE* treeFile = std::fopen(menu.tree.c_str(), "wb");
    ASSERT_NE(treeFile, nullptr);
    TreeBuild build;
    build.tree = treeFile;
    build.templateLines = {"Top", "\t<ARTISTS>", "\t\t<FILES FMT=\"$t\">", "Next", "\tBelow", ""};
    // The counter holds the number of the next menu. Top takes 7ffe, Ann takes 7fff, and Bob would
    // need 8000, which is past the end.
    build.menuCounter = 0x7ffe;
    build.collapse = MenuCollapse{{}, false};
    menu.progress.clear();
    interpretLevel(build, 0, 0, menu.library, false);
    // Closing flushes the buffered output; reading the tree before this could miss lines.
    std::fclose(treeFile);
    // Ann's song is still listed, as file lines need no number. Bob, Next and Below are all
    // missing, yet the count below allows one error: the first menu without a number ends the
    // build.
    EXPECT_EQ(readFile(menu.tree),
              "MENU7ffe: Top\n"
              "\tMENU7fff: Ann\n"
              "\t\tFILE: One" + songPayload(song("One", 0, "one.mp3", "Ann")) + "\n");
    int errors = 0;
    for (const std::string& line : menu.progress.lines())
        if (line.find("   ERROR:") == 0) ++errors;
    EXPECT_EQ(errors, 1);
}

// 20 artists of three albums of one song each; under every album 550 plain
// menus: 33000 of them, past the menu numbers. The albums of "Artists" list
// their songs instead; "All Songs" and "Information" stay whole.
TEST_F(TreeBuilder, MenusPastTheNumbersGiveWayDeepestFirst) {
    std::vector<MenuSong> songs;
    for (int number = 0; number < 60; ++number) {
        char artist[16], album[16], title[16];
        // Dividing by 3 puts songs 0 to 2 under artist 00 and songs 57 to 59 under artist 19,
        // while each song gets an album of its own. The two-digit padding keeps name order and
        // number order the same.
        std::snprintf(artist, sizeof artist, "Artist %02d", number / 3);
        std::snprintf(album, sizeof album, "Album %02d", number);
        std::snprintf(title, sizeof title, "Song %02d", number);
        songs.push_back(song(title, number, std::string(title) + ".mp3", artist, album));
    }
    std::string menuTemplate = "All Songs\n\t<FILES FMT=\"$t\">\nArtists\n\t<ARTISTS>\n\t\t<ALBUMS>\n";
    // 60 albums times 550 copies is 33000 menus; with the other 85 that makes 33085, and the
    // highest number, 7fff, is 32767. Dropping the copies of one album would be enough, but the
    // expected tree has all 60 albums give way together.
    for (int copy = 0; copy < 550; ++copy) menuTemplate += "\t\t\tCopy\n";
    menuTemplate += "Information\n\tAbout\n\t\tVersion\n";
    menu.progress.clear();
    const std::string tree = menu.buildTree(songs, "", menuTemplate);

    std::string expected = "MENU0001: All Songs\n";
    for (const MenuSong& made : songs) expected += "\tFILE: " + made.title + songPayload(made) + "\n";
    expected += "MENU0002: Artists\n";
    // The three top lines are announced first, each once, and the errors for the albums follow
    // after them in tree order.
    std::vector<std::string> progress = {"   Building Menu 'All Songs'", "   Building Menu 'Artists'",
                                         "   Building Menu 'Information'"};
    unsigned menuNumber = 3;
    // Each call takes the next number from the captured counter, so the calls must be made in
    // exactly the order in which the menus stand in the tree.
    const auto menuLine = [&](int depth, const std::string& title) {
        char number[8];
        std::snprintf(number, sizeof number, "%04x", menuNumber++);
        return std::string(static_cast<std::size_t>(depth), '\t') + "MENU" + number + ": " + title + "\n";
    };
    // An artist line is due at every third song only. With 2 menus before this loop, 80 in it and
    // 3 after it, the last number is 85, or 0055.
    for (std::size_t number = 0; number < songs.size(); ++number) {
        if (number % 3 == 0) expected += menuLine(1, songs[number].artist);
        expected += menuLine(2, songs[number].album);
        expected += "\t\t\tFILE: " + songs[number].title + songPayload(songs[number]) + "\n";
        progress.push_back("   ERROR: Too many menus for the player; '" + songs[number].album +
                           "' lists its songs without its sub-menus");
    }
    expected += menuLine(0, "Information");
    expected += menuLine(1, "\tAbout");
    expected += menuLine(2, "\t\tVersion");
    // Compared as a bool, so a mismatch prints the short message and not both long texts.
    EXPECT_TRUE(tree == expected) << "tree files differ";
    EXPECT_EQ(menu.progress.lines(), progress);
}

// 33 artists at the top, each over ten folders of a hundred sub-folders:
// 33363 menus. The largest top-level menu, the last of equals, gives way: the
// last artist's ten folders list the songs of their sub-folders instead.
TEST_F(TreeBuilder, FolderMenusGiveWayWithTheirSubFoldersSongs) {
    // Ten folders with a hundred sub-folders each give every artist 1 + 10 + 1000 = 1011 menus,
    // and 33 artists 33363. That is 596 over the limit of 32767, so the 1000 sub-folder menus of a
    // single artist are enough to give up.
    std::vector<MenuSong> songs;
    std::string folders = folderLine("", "");
    for (int folder = 0; folder < 10; ++folder) {
        const std::string name = "F" + std::to_string(folder);
        folders += folderLine(name + "\\", name);
        for (int sub = 0; sub < 100; ++sub) {
            char subName[8];
            std::snprintf(subName, sizeof subName, "S%02d", sub);
            folders += folderLine(name + "\\" + subName + "\\", name + "\\" + subName);
        }
    }
    for (int number = 0; number < 33; ++number) {
        char artist[16], sub[8];
        std::snprintf(artist, sizeof artist, "Artist %02d", number);
        std::snprintf(sub, sizeof sub, "S%02d", number);
        // Number 32 lands in folder F2, sub-folder S32. Each artist thus has exactly one song, and
        // its place follows from the record number alone, which the expected tree below relies on.
        songs.push_back(song("Song", number, "F" + std::to_string(number % 10) + "\\" + sub + "\\s.mp3", artist));
    }
    menu.progress.clear();
    const std::string tree = menu.buildTree(songs, folders, "<ARTISTS>\n\t<FOLDERS>\n");

    std::string expected;
    std::vector<std::string> progress = {"   Building Menu '<ARTISTS>'"};
    unsigned menuNumber = 1;
    const auto menuLine = [&](int depth, const std::string& title) {
        char number[8];
        std::snprintf(number, sizeof number, "%04x", menuNumber++);
        return std::string(static_cast<std::size_t>(depth), '\t') + "MENU" + number + ": " + title + "\n";
    };
    for (const MenuSong& made : songs) {
        // All artists are equally large, so the choice falls on the last one, record number 32.
        // The others keep all their sub-folders, and the total drops to 32363.
        const bool givesWay = made.recordNumber == 32;
        const std::string songLine = "FILE: Song" + songPayload(made) + "\n";
        expected += menuLine(0, made.artist);
        for (int folder = 0; folder < 10; ++folder) {
            const std::string name = "F" + std::to_string(folder) + "\\";
            expected += menuLine(1, name);
            if (givesWay) {
                // The song moves up from its sub-folder to the folder, so it has two TABs here and
                // three below. Only F2 gets it.
                if (made.recordNumber % 10 == folder) expected += "\t\t" + songLine;
                // The message is expected for each of the ten folders, including the nine in which
                // this artist has no song.
                progress.push_back("   ERROR: Too many menus for the player; '" + name +
                                   "' lists its songs without its sub-menus");
                continue;
            }
            for (int sub = 0; sub < 100; ++sub) {
                char subName[8];
                std::snprintf(subName, sizeof subName, "S%02d", sub);
                expected += menuLine(2, std::string(subName) + "\\");
                // Both the folder and the sub-folder have to match. Record numbers stay below 100,
                // so each song is written once; the remaining sub-folders are expected as empty
                // menus.
                if (made.recordNumber % 10 == folder && made.recordNumber == sub) expected += "\t\t\t" + songLine;
            }
        }
    }
    EXPECT_TRUE(tree == expected) << "tree files differ";
    EXPECT_EQ(menu.progress.lines(), progress);
}

TEST_F(TreeBuilder, LevelFileThatCannotBeWrittenLeavesTheMenusEmptyWithOneError) {
    // A folder now stands under the name of the level 0 file, so that file cannot be opened for
    // writing.
    platform::createFolder(settingsFile("sorvfile.000"));
    menu.progress.clear();
    const std::vector<MenuSong> songs = {song("One", 0, "one.mp3", "Ann"), song("Two", 1, "two.mp3", "Bob")};
    // The artist menus need only their titles and are still written; their songs would come from
    // the level file, so none are listed. The failure concerns both artists but may be reported
    // only once.
    EXPECT_EQ(menu.buildTree(songs, "", "<ARTISTS>\n\t<FILES>\n"), "MENU0001: Ann\nMENU0002: Bob\n");
    int errors = 0;
    for (const std::string& line : menu.progress.lines())
        if (line.find("   ERROR:") == 0) ++errors;
    EXPECT_EQ(errors, 1);
}

TEST_F(TreeBuilder, AbortDuringTheBuildStillEndsWithStatusZero) {
    // The flag is global to the process. It is set before the build starts and cleared straight
    // after it, or the tests that follow would begin with an abort already requested.
    abortRequested = true;
    const std::string tree = menu.buildTree({intro()}, "", "<ARTISTS>\n\t<FILES>\n<FILES>\n");
    abortRequested = false;
    // The filter stops at once, so the artist's menu is empty; the library
    // itself is still listed.
    EXPECT_EQ(tree, "MENU0001: ABBA\nFILE: Intro" + songPayload(intro()) + "\n");
}

TEST_F(TreeBuilder, ProgressNamesEachTopLineAndVerboseListsEntries) {
    menu.progress.clear();
    menu.inputs.verbose = true;
    menu.buildTree({intro()}, "", "Songs\n\t<ARTISTS>\n\t\t<FILES FMT=\"$t\">\n<GENRES>\n");
    // Only top-level template lines are announced as menus being built, with the tag text as it
    // stands, so the nested artists tag has no such line. Each tag first reports and lists its
    // entries and then writes them, going down into an entry before the next top line: the files
    // of ABBA come before the genres. The detail lines appear because verbose is set; comparing
    // the whole list fixes their order too.
    const std::vector<std::string> expected = {
        "   Building Menu 'Songs'",
        "         Found 1 songs in index 2",
        "            1) ABBA",
        "      Writing Artist menu ABBA",
        "         Found 1 songs in index 0",
        "            1) Intro" + songPayload(intro()),
        "      Writing File menu Intro" + songPayload(intro()),
        "   Building Menu '<GENRES>'",
        "         Found 1 songs in index 4",
        "            1) Pop",
        "      Writing Genre menu Pop",
    };
    EXPECT_EQ(menu.progress.lines(), expected);
}

}  // namespace
