/*
 * Checks how the lines of a tree file are read: depth and kind from the start of a line, the
 * values of MENU and FILE lines, and the cutting of long lines into pieces. The line tests hand
 * texts straight to the parsers. The piece tests write a real file and read it with
 * oracle::readTreePiece, which also serves as the reference for TreePieces, the form that loads
 * all pieces at once. Depth and kind are judged per piece, so the rest of a cut line counts as a
 * line of its own.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/file_handle.h"
#include "base/text_lines.h"
#include "formats/tree_file.h"
#include "support/device_oracle.h"
#include "support/workspace.h"

namespace {

// Depth is the number of leading tabs; a blank does not count and also stops the prefix from being
// recognised. MENU and FILE must be in upper case and complete, and text that ends early gives
// Other.
TEST(TreeLine, DepthAndKindComeFromTheStartOfTheLine) {
    struct Case {
        const char* line;
        int depth;
        TreeLineKind kind;
    };
    const Case cases[] = {
        {"MENU0001: All Songs\n", 0, TreeLineKind::Menu},
        {"\t\tFILE: Intro <0> <1> <00:01> <2> <C:\\a.mp3> <x>\n", 2, TreeLineKind::File},
        {"\t\t\t\t\t\t\t\t\t\tMENU0002: deep\n", 10, TreeLineKind::Menu},
        {"menu0001: lower case\n", 0, TreeLineKind::Other},
        {"\tFIL\n", 1, TreeLineKind::Other},
        {" MENU0001: blank before\n", 0, TreeLineKind::Other},
        {"\n", 0, TreeLineKind::Other},
        {"", 0, TreeLineKind::Other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(treeLineDepth(c.line), c.depth) << c.line;
        EXPECT_EQ(treeLineKind(c.line), c.kind) << c.line;
    }
}

// The number is hexadecimal. The title starts after the first "> " if the line has one, otherwise
// 10 characters after the tabs, the length of "MENU0001: ". In "MENU00A1x: odd" the extra x takes
// one of those 10 places, so the title keeps its blank. Line ends are dropped, but a trailing
// backslash or leading tab stays.
TEST(TreeLine, MenuTitleFollowsFirstPrefixEndOrFixedOffset) {
    struct Case {
        const char* line;
        unsigned menuNumber;
        const char* title;
    };
    const Case cases[] = {
        {"MENU002a: All Songs\n", 0x2a, "All Songs"},
        {"\tMENU0017: \tVersion 1.04\n", 0x17, "\tVersion 1.04"},
        {"\t\tMENU000c: <Gold> ABBA - Gold\n", 0x0c, "ABBA - Gold"},
        {"MENU0003: Tom> Jerry> Spike\n", 0x03, "Jerry> Spike"},  // a plain line holding "> "
        {"\tMENU0014: Rock\\\n", 0x14, "Rock\\"},
        {"MENU7fff: Last\r\n", 0x7fff, "Last"},
        {"MENU0001: \n", 0x01, ""},
        {"MENU0001:", 0x01, ""},  // shorter than the fixed offset: nothing beyond the line is read
        {"MENU00A1x: odd", 0xa1, " odd"},  // the number stops at its last hex digit
    };
    for (const Case& c : cases) {
        const auto values = parseMenuLine(c.line);
        // An assertion that stops the test, because the lines below dereference the result.
        ASSERT_TRUE(values) << c.line;
        EXPECT_EQ(values->menuNumber, c.menuNumber) << c.line;
        EXPECT_EQ(values->title, c.title) << c.line;
    }
}

// At least one hex digit has to follow MENU, and a FILE line is no menu line however many values
// it holds.
TEST(TreeLine, MenuLineWithoutNumberHasNoValues) {
    EXPECT_FALSE(parseMenuLine("MENU: x\n"));
    EXPECT_FALSE(parseMenuLine("MENU"));
    EXPECT_FALSE(parseMenuLine("FILE: x <1> <2> <3> <4> <5> <6>"));
}

// The record number becomes a number, while size, playing time and bitrate stay as the text found
// between the brackets. The "(04:30)" before the first value belongs to the display text.
TEST(TreeLine, FileLineOfTheNightDriveExample) {
    const auto song = parseFileLine(
        "\tFILE: Night-Drive (04:30) <7> <4321000> <04:30> <128000> <C:\\Music\\Rock\\03_Night_Drive.mp3> "
        "<Unknown>\n");
    ASSERT_TRUE(song);
    EXPECT_EQ(song->displayText, "Night-Drive (04:30)");
    EXPECT_EQ(song->recordNumber, 7);
    EXPECT_EQ(song->fileSize, "4321000");
    EXPECT_EQ(song->playingTime, "04:30");
    EXPECT_EQ(song->bitrate, "128000");
    EXPECT_EQ(song->path, "C:\\Music\\Rock\\03_Night_Drive.mp3");
    EXPECT_EQ(song->artist, "Unknown");
}

// One FILE line with the values expected from it. Only the record number is numeric, since the
// parser hands the others on as text.
struct FileCase {
    const char* line;
    const char* displayText;
    int recordNumber;
    const char* fileSize;
    const char* playingTime;
    const char* bitrate;
    const char* path;
    const char* artist;
};

// The values are counted from the end of the line. In "a > <b> <c> <7> <1> <2> <3> <p> <q>" the
// last six are 7, 1, 2, 3, p and q, which leaves "a > <b> <c>" as the display text. Values may be
// empty, but their brackets may not be missing. A record number of 32768 wraps to 32768 - 65536 =
// -32768.
TEST(TreeLine, FileValuesAreTakenApartByTheirDelimiters) {
    const FileCase cases[] = {
        // The values are the line's last six, so a display text may hold " <" and ">".
        {"FILE: Live <2> set <5> <100> <01:00> <128000> <C:\\a.mp3> <Art>", "Live <2> set", 5, "100", "01:00",
         "128000", "C:\\a.mp3", "Art"},
        {"\tFILE: Song <live> <3> <4> <00:05> <64000> <C:\\s.mp3> <Band>\n", "Song <live>", 3, "4", "00:05",
         "64000", "C:\\s.mp3", "Band"},
        {"FILE: a > <b> <c> <7> <1> <2> <3> <p> <q>", "a > <b> <c>", 7, "1", "2", "3", "p", "q"},
        {"FILE: x <1> <> <> <> <> <>", "x", 1, "", "", "", "", ""},
        // The " <" is looked for from the display text on, so an empty display text still works.
        {"\tFILE:  <5> <10> <00:01> <0> <C:\\b.mp3> <Art>\r\n", "", 5, "10", "00:01", "0", "C:\\b.mp3", "Art"},
        // The artist runs to the line's last ">", or to the end of the line: a
        // cleaned artist may hold ">" ("Rock >> Roll" is cleaned to "Rock -> Roll").
        {"FILE: t <1> <2> <3> <4> <p> <a>b>", "t", 1, "2", "3", "4", "p", "a>b"},
        {"FILE: t <1> <2> <3> <4> <p> <Rock -> Roll>", "t", 1, "2", "3", "4", "p", "Rock -> Roll"},
        {"FILE: t <1> <2> <3> <4> <p> <open artist\n", "t", 1, "2", "3", "4", "p", "open artist"},
        {"FILE: t <-1> <2> <3> <4> <p> <a>", "t", -1, "2", "3", "4", "p", "a"},
        {"FILE: t <32768> <2> <3> <4> <p> <a>", "t", -32768, "2", "3", "4", "p", "a"},  // kept to 16 bits
        {"FILE: a>b <1> <2> <3> <4> <Rock & Roll.mp3> <\"Q\">", "a>b", 1, "2", "3", "4", "Rock & Roll.mp3",
         "\"Q\""},
    };
    for (const FileCase& c : cases) {
        const auto song = parseFileLine(c.line);
        ASSERT_TRUE(song) << c.line;
        EXPECT_EQ(song->displayText, c.displayText) << c.line;
        EXPECT_EQ(song->recordNumber, c.recordNumber) << c.line;
        EXPECT_EQ(song->fileSize, c.fileSize) << c.line;
        EXPECT_EQ(song->playingTime, c.playingTime) << c.line;
        EXPECT_EQ(song->bitrate, c.bitrate) << c.line;
        EXPECT_EQ(song->path, c.path) << c.line;
        EXPECT_EQ(song->artist, c.artist) << c.line;
    }
}

// A line yields either all its values or no result, never a partly filled one. The last line has
// six values in the right form and fails only because it starts with MENU.
TEST(TreeLine, FileLineWithMissingValuesHasNone) {
    const char* const lines[] = {
        "FILE: Intro (03:05)\n",                      // a FILES format without "$t": no payload
        "FILE: Intro <x> <1> <2> <3> <p> <a>",        // no record number
        "FILE: Intro <1>",                            // nothing after the record number
        "FILE: Intro <1> <2> <3>",                    // the values stop early
        "FILE: Intro <1> <2> <3> <4> <p>",            // no "> <" before the artist
        "FILE: Intro <1> <2> x <3> <4> <p> <a>",      // "> " not followed by "<"
        "FILE: Intro <1> <2> <3> <4> <p> ",           // "> " at the very end
        "FILE:",
        "FILE",
        "\tMENU0001: x <1> <2> <3> <4> <p> <a>",
    };
    for (const char* line : lines) EXPECT_FALSE(parseFileLine(line)) << line;
}

// A piece holds at most 998 characters, line feed included. 997 characters and their line feed fit
// in one piece; 998 fill a piece and leave the line feed as a piece of its own; 1000 split into
// 998 and "yy" with the line feed. The subtracted 7 and 12 are the lengths of the prefixes.
TEST(TreeLine, ALineOf998CharactersIsReadInPieces) {
    Workspace workspace;
    const std::string fits = "\tFILE: " + std::string(997 - 7, 'x');  // 997 characters before its line feed
    const std::string exactly998 = "\tFILE: " + std::string(998 - 7, 'z');
    const std::string tooLong = "\t\tMENU0001: " + std::string(1000 - 12, 'y');
    writeFile("tree.txt", fits + "\n" + exactly998 + "\n" + tooLong + "\n" + "\tlast");

    // Opened in binary mode, so no system translates line ends and the lengths counted here stay
    // exact.
    std::unique_ptr<std::FILE, FileCloser> tree(std::fopen("tree.txt", "rb"));
    ASSERT_TRUE(tree);
    std::vector<std::string> pieces;
    std::string piece;
    while (oracle::readTreePiece(tree.get(), piece)) pieces.push_back(piece);

    const std::vector<std::string> expected = {fits + "\n", exactly998, "\n", tooLong.substr(0, 998), "yy\n",
                                               "\tlast"};
    EXPECT_EQ(pieces, expected);
    // A later piece is a line of its own, with whatever depth and kind it starts with.
    EXPECT_EQ(treeLineDepth(pieces[4]), 0);
    // The line began as a MENU line at depth 2, but its second piece, "yy", has neither tabs nor
    // prefix.
    EXPECT_EQ(treeLineKind(pieces[4]), TreeLineKind::Other);
}

// After the first line, which is skipped, the text makes eight pieces: the FILE line, the 2500 z
// and their line feed as 998, 998 and 505, the line with the zero byte, an empty line, the 997 w,
// and the end without a line feed.
TEST(TreePieces, HoldTheTextsThatTheReaderDeliversOneByOne) {
    Workspace workspace;
    const std::string tree = "MENU0001: A\n\tFILE: x\r\n" + std::string(2500, 'z') + "\n\t\tMENU0002" +
                             std::string(1, '\0') + "hidden\n\n" + std::string(997, 'w') + "\n\tno line feed";
    writeFile("tree.txt", tree);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen("tree.txt", "rb"));
    ASSERT_TRUE(file);
    std::string skipped;
    ASSERT_TRUE(oracle::readTreePiece(file.get(), skipped));  // the pieces start where the file stands
    const long start = std::ftell(file.get());

    TreePieces pieces;
    ASSERT_TRUE(pieces.load(file.get()));
    // Loading has moved the file position, so it goes back to where loading began; both readers
    // must see the same bytes.
    std::fseek(file.get(), start, SEEK_SET);
    std::vector<std::string> read;
    for (std::string piece; oracle::readTreePiece(file.get(), piece);) read.push_back(piece);
    // Stops on a different count, since the loop indexes both sides with one range.
    ASSERT_EQ(pieces.size(), read.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        EXPECT_EQ(pieces.text(i), read[i]) << i;
        EXPECT_EQ(pieces.depth(i), treeLineDepth(read[i])) << i;
    }
    // Text ends at a zero byte, so "hidden" is not delivered, yet the rest of that line is
    // consumed and does not become a piece.
    EXPECT_EQ(pieces.text(4), "\t\tMENU0002");

    // Assigning to an object that is already loaded replaces its pieces. Empty text succeeds and
    // leaves none.
    ASSERT_TRUE(pieces.assign(""));
    EXPECT_EQ(pieces.size(), 0u);
}

}  // namespace
