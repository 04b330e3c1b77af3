/*
 * Checks the reader of menu pages from two sides. The fixture turns a song tree into pages with
 * the real writer and reads them back, so escaping, hex ids and counts must survive the round
 * trip. The plain tests hand `readMenuPage` literal bytes to pin its fault texts and its handling
 * of encodings. They also cover the two helpers that turn a page's raw strings into a number and
 * into UTF-8.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/windows1252.h"
#include "base/paths.h"
#include "device/page_reader.h"
#include "device/page_writer.h"
#include "support/progress_capture.h"
#include "support/workspace.h"

namespace {

// Pages as the writer makes them, read back: what the writer put in comes out.
class PageReader : public ::testing::Test {
protected:
    // Writes all pages of the tree but reads only the named one; the others stay in `pageFolder`
    // for later reads. The folder has to exist before the call.
    PageRead writtenPage(const std::string& tree, const std::string& name) {
        writeFile("sorvtree.txt", tree);
        RunCounts counts;
        writeMenuPages(pageFolder, "sorvtree.txt", counts);
        return readMenuPage(readFile(joinDestPath(pageFolder, name)));
    }

    Workspace workspace;
    ProgressCapture capture;
    std::string pageFolder = joinDestPath("drive", "usr\\db");
};

TEST_F(PageReader, WrittenPageGivesBackEveryValue) {
    std::filesystem::create_directories(pageFolder);
    // The texts hold every byte the writer escapes or keeps: entities, quotes,
    // a TAB, a Windows-1252 letter and one of the bytes it leaves undefined (no
    // "> ", which ends a menu title's key prefix).
    const std::string hostile = "<script>alert(1)</script>& \"quoted\" 'single'\tBj\xf6rk \x80\x81";
    // Record number 42 sits inside the menu and 7 at the root, so each of the two pages read below
    // holds a song.
    const std::string tree = "MENU0001: " + hostile + "\n"
                             "\tFILE: " + hostile + " <42> <4321000> <04:30> <128000> <Q:\\M\\a.mp3> <" + hostile +
                             ">\n"
                             "FILE: Plain <7> <12> <00:01> <32000> <Q:\\M\\b.mp3> <Artist>\n";

    const PageRead root = writtenPage(tree, "0.000");
    ASSERT_TRUE(root.wellFormed) << root.fault;
    ASSERT_EQ(root.page.entries.size(), 2u);
    EXPECT_EQ(root.page.numberReturned, "2");
    EXPECT_EQ(root.page.totalMatches, "2");
    const PageEntry& menu = root.page.entries[0];
    ASSERT_TRUE(menu.isContainer);
    EXPECT_EQ(menu.container.id, "menu0001");
    EXPECT_EQ(menu.container.parentId, "0");
    EXPECT_EQ(menu.container.childCount, "1");
    EXPECT_EQ(menu.container.title, hostile);
    const PageEntry& plain = root.page.entries[1];
    ASSERT_FALSE(plain.isContainer);
    EXPECT_EQ(plain.item.id, "00000007");
    EXPECT_EQ(plain.item.title, "Plain");
    EXPECT_EQ(plain.item.resource, "file://usr/content/00000007.trm");

    // The page was already made by the `writtenPage` call above, so it is only read here.
    const PageRead sub = readMenuPage(readFile(joinDestPath(pageFolder, "menu0001.000")));
    ASSERT_TRUE(sub.wellFormed) << sub.fault;
    ASSERT_EQ(sub.page.entries.size(), 1u);
    const PageItem& song = sub.page.entries[0].item;
    // 42 is 2a in hex, padded to eight digits; the same digits name the .trm file.
    EXPECT_EQ(song.id, "0000002a");
    EXPECT_EQ(song.parentId, "menu0001");
    EXPECT_EQ(song.title, hostile);
    EXPECT_EQ(song.size, "4321000");
    EXPECT_EQ(song.duration, "04:30");
    EXPECT_EQ(song.bitrate, "128000");
    EXPECT_EQ(song.resource, "file://usr/content/0000002a.trm");
    EXPECT_EQ(song.artist, hostile);
}

TEST(PageRead, FaultsAreNamedWithTheirPlace) {
    struct Case {
        std::string bytes;
        std::string fault;
    };
    // Lines and columns count from 1. In `<a><b></a>` the ninth character is the name in the
    // closing tag, not its bracket. The document type case carries no place.
    const std::vector<Case> cases = {
        {"<a><b></a>", "line 1, column 9: mismatched tag"},
        {"<a>\n\x01</a>", "line 2, column 1: not well-formed (invalid token)"},
        {"<a>&nbsp;</a>", "line 1, column 4: undefined entity"},
        {"<!DOCTYPE a [<!ENTITY x \"xx\">]><a>&x;</a>", "a document type declaration"},
        {"", "line 1, column 1: no element found"},
        {"<a></a><b/>", "line 1, column 8: junk after document element"},
    };
    for (const Case& c : cases) {
        const PageRead read = readMenuPage(c.bytes);
        EXPECT_FALSE(read.wellFormed) << c.bytes;
        EXPECT_EQ(read.fault, c.fault) << c.bytes;
    }
}

// The byte e9 followed by `<` is not valid UTF-8, so obeying the declaration would make this page
// malformed.
TEST(PageRead, DeclaredEncodingDoesNotChangeTheBytes) {
    // The player reads 8 bits whatever a hand-edited page declares.
    const PageRead read = readMenuPage(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><Result><DIDL-Lite></DIDL-Lite></Result>"
        "<NumberReturned>0</NumberReturned><TotalMatches>\xe9</TotalMatches></r>");
    ASSERT_TRUE(read.wellFormed) << read.fault;
    EXPECT_EQ(read.page.totalMatches, "\xe9");
}

// -1 stands for every refused text. 1234567890 would fit a 32-bit int and is still refused, so the
// limit is on length and not just on overflow.
TEST(PageRead, CountsAreDigitsOnly) {
    EXPECT_EQ(pageCount("25"), 25);
    EXPECT_EQ(pageCount("0"), 0);
    EXPECT_EQ(pageCount(""), -1);
    EXPECT_EQ(pageCount("-1"), -1);
    EXPECT_EQ(pageCount(" 3"), -1);
    EXPECT_EQ(pageCount("1234567890"), -1);
}

TEST(PageRead, Windows1252BecomesUtf8) {
    EXPECT_EQ(windows1252ToUtf8("Bj\xf6rk \x80 a"), "Bj\xc3\xb6rk \xe2\x82\xac a");
    // 81 has no letter in Windows-1252; it becomes the code point of the same value, U+0081,
    // instead of being dropped.
    EXPECT_EQ(windows1252ToUtf8("\x81"), "\xc2\x81");
}

}  // namespace
