/*
 * Runs the menu page writer on small song trees and compares each page byte for byte with text
 * built here. One set of helpers builds the lines of a tree, another builds the XML expected from
 * the same `Song` values, and the fixture writes the tree, runs the writer and reads pages back by
 * name. The tests cover paging by 25, empty and unreadable entries, escaping, song locations,
 * failed writes and aborts. Several also compare the full list of page names, so that a surplus
 * page fails as surely as a missing one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/file_handle.h"
#include "base/paths.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "base/text_lines.h"
#include "device/drive_check.h"
#include "device/menu_preview.h"
#include "device/page_writer.h"
#include "device/xml_escape.h"
#include "platform/platform.h"
#include "support/progress_capture.h"
#include "support/small_drive.h"
#include "support/workspace.h"

namespace {

namespace fs = std::filesystem;

// ---- The bytes of a page ------------------------------------------------------

const std::string kHeader =
    "<upnp:BrowseResponse xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
    "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\" "
    "xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\"><Result><DIDL-Lite>\n";

// `returned` counts the entries present on this page, `total` the places the whole menu takes.
// They differ when a menu spans pages or holds lines that give no entry: page two of 26 entries
// ends with 1 and 26.
std::string footer(int returned, int total) {
    return "</DIDL-Lite></Result><NumberReturned>" + std::to_string(returned) + "</NumberReturned><TotalMatches>" +
           std::to_string(total) + "</TotalMatches><UpdateID>0</UpdateID></upnp:BrowseResponse>";
}

// `childCount` is the number of direct entries only. The title goes in as given, so a test with
// markup in its title passes the escaped form.
std::string container(const std::string& id, const std::string& parentId, int childCount, const std::string& title) {
    return "<container id=\"" + id + "\" parentID=\"" + parentId + "\" childCount=\"" + std::to_string(childCount) +
           "\" restricted=\"false\" searchable=\"false\"><dc:title>" + title +
           "</dc:title><upnp:class>object.container.mediaLibrary</upnp:class></container>\n";
}

// One song, used both for its tree line and for the item expected on the page. The first three
// fields have no default, so `{3, "a", path}` is enough for a test that does not care about the
// rest.
struct Song {
    int recordNumber;
    std::string displayText;
    std::string path;
    std::string artist = "Unknown";
    std::string fileSize = "4321000";
    std::string playingTime = "04:30";
    std::string bitrate = "128000";

    // The order is that of the tree line, not of the fields: number, size, time, bitrate, path,
    // artist. The leading space separates it from the display text.
    std::string payload() const {
        return " <" + std::to_string(recordNumber) + "> <" + fileSize + "> <" + playingTime + "> <" + bitrate +
               "> <" + path + "> <" + artist + ">";
    }
};

// Keeps the low 16 bits and pads to eight lower-case digits: 42 gives 0000002a, and 70000 (hex
// 11170) would give 00001170.
std::string hex8(int recordNumber) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(recordNumber) & 0xffffu);
    return text;
}

// Nothing is escaped here. Where a song holds markup, the test changes a copy to the escaped texts
// and passes that, while the tree line is made from the original.
std::string item(const Song& song, const std::string& parentId, const std::string& resource) {
    return "<item id=\"" + hex8(song.recordNumber) + "\" parentID=\"" + parentId +
           "\" restricted=\"false\"><dc:title>" + song.displayText +
           "</dc:title><res protocolInfo=\"file:*:audio/mpeg:*\" size=\"" + song.fileSize + "\" duration=\"" +
           song.playingTime + "\" bitrate=\"" + song.bitrate + "\">" + resource +
           "</res><upnp:class>object.item.audioItem.musicTrack</upnp:class><upnp:artist>" + song.artist +
           "</upnp:artist></item>\n";
}

// The item of a song that the copier puts into usr/content.
std::string copiedItem(const Song& song, const std::string& parentId) {
    return item(song, parentId, "file://usr/content/" + hex8(song.recordNumber) + ".trm");
}

// ---- The lines of a tree --------------------------------------------------------

std::string tabs(int depth) { return std::string(static_cast<std::size_t>(depth), '\t'); }

// The number is written as four lower-case hex digits, so 0x2a gives `MENU002a: ` and matches the
// page name menu002a.000. Leading tabs are the depth; a tab at the start of `title` comes after
// the colon and belongs to the title.
std::string menuLine(int depth, unsigned number, const std::string& title) {
    char word[16];
    std::snprintf(word, sizeof word, "MENU%04x: ", number);
    return tabs(depth) + word + title + "\n";
}

std::string fileLine(int depth, const Song& song) { return tabs(depth) + "FILE: " + song.displayText + song.payload() + "\n"; }

// The number appears in the display text and the path too, so an entry that is skipped, repeated
// or out of order shows up in the page comparison.
Song numberedSong(int recordNumber) {
    return {recordNumber, "Song " + std::to_string(recordNumber), "Q:\\Music\\" + std::to_string(recordNumber) + ".mp3"};
}

class PageWriter : public ::testing::Test {
protected:
    // The writer does not create this folder; without it a run writes no page at all.
    void SetUp() override { fs::create_directories(pageFolder); }

    RunCounts counts;  // what the page writes could not do

    // Expects success even in tests where pages fail or the run is aborted: such failures show in
    // the log and in `counts`, not in the result.
    void writePages(const std::string& tree) {
        writeFile("sorvtree.txt", tree);
        EXPECT_EQ(writeMenuPages(pageFolder, "sorvtree.txt", counts), kStepSuccess);
    }
    std::string page(const std::string& name) const { return readFile(joinDestPath(pageFolder, name)); }
    // Sorted because a directory iterator promises no order. Folders are listed as well, which the
    // tests that block a page name with a folder rely on.
    std::vector<std::string> pageNames() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(pageFolder)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    Workspace workspace;
    // Relative, so that no test song lies on its drive unless a test puts it there.
    std::string pageFolder = joinDestPath("drive", "usr\\db");
    ProgressCapture capture;
    // Bound to `capture`, so it has to be declared after it: members are initialised in the order
    // of their declaration.
    std::vector<std::string>& logLines = capture.lines();
};

// ---- Whole runs --------------------------------------------------------------------

TEST_F(PageWriter, TracedRunGivesRootPageAndAllSongsPage) {
    // The same record number appears under three menus with three display texts; each page shows
    // the text of its own line, while id and resource stay the same.
    const Song song{0, "Unknown - Song (04:30)", "C:\\Music\\Rock\\Song.mp3"};
    Song album = song;
    album.displayText = "Song (04:30)";
    Song folder = song;
    folder.displayText = "Song";
    writePages(menuLine(0, 0x01, "All Songs") + fileLine(1, song) +
               menuLine(0, 0x02, "Artist / Albums") + menuLine(1, 0x03, "Unknown") + menuLine(2, 0x04, "Unknown") +
               fileLine(3, album) +
               menuLine(0, 0x05, "Playlists") +
               menuLine(0, 0x06, "Folders") + menuLine(1, 0x07, "Rock\\") + fileLine(2, folder) +
               menuLine(0, 0x08, "Information") + menuLine(1, 0x09, "\tSorvanel for KX40") +
               menuLine(1, 0x0a, "\tVersion 1.04"));

    // Only direct entries count: `Artist / Albums` has 1 although three lines lie below it. Menus
    // 3, 4, 7, 9 and a are absent from the root page, as they lie deeper.
    EXPECT_EQ(page("0.000"), kHeader + container("menu0001", "0", 1, "All Songs") +
                                 container("menu0002", "0", 1, "Artist / Albums") +
                                 container("menu0005", "0", 0, "Playlists") + container("menu0006", "0", 1, "Folders") +
                                 container("menu0008", "0", 2, "Information") + footer(5, 5));
    EXPECT_EQ(page("menu0001.000"), kHeader + copiedItem(song, "menu0001") + footer(1, 1));
    EXPECT_EQ(page("menu0004.000"), kHeader + copiedItem(album, "menu0004") + footer(1, 1));
    EXPECT_EQ(page("menu0006.000"), kHeader + container("menu0007", "menu0006", 1, "Rock\\") + footer(1, 1));
    EXPECT_EQ(page("menu0009.000"), kHeader + footer(0, 0));
    const std::vector<std::string> names = {"0.000",        "menu0001.000", "menu0002.000", "menu0003.000",
                                            "menu0004.000", "menu0005.000", "menu0006.000", "menu0007.000",
                                            "menu0008.000", "menu0009.000", "menu000a.000"};
    EXPECT_EQ(pageNames(), names);
    // Menus are logged in the order of the tree, each before the menus inside it, so the two lines
    // for `Unknown` are menus 3 and 4.
    const std::vector<std::string> log = {"   Writing Menu 'All Songs'", "   Writing Menu 'Artist / Albums'",
                                          "   Writing Menu 'Unknown'",   "   Writing Menu 'Unknown'",
                                          "   Writing Menu 'Playlists'", "   Writing Menu 'Folders'",
                                          "   Writing Menu 'Rock\\'",    "   Writing Menu 'Information'",
                                          "   Writing Menu '\tSorvanel for KX40'",
                                          "   Writing Menu '\tVersion 1.04'"};
    EXPECT_EQ(logLines, log);
}

TEST_F(PageWriter, EmptyTreeGivesOneEmptyRootPage) {
    writePages("");
    EXPECT_EQ(pageNames(), std::vector<std::string>{"0.000"});
    EXPECT_EQ(page("0.000"), kHeader + footer(0, 0));
}

// Both cases return success. The first has the folder but no tree, the second a tree but no
// folder, and the writer must not create the folder itself.
TEST_F(PageWriter, MissingTreeOrPageFolderWritesNothing) {
    EXPECT_EQ(writeMenuPages(pageFolder, "sorvtree.txt", counts), kStepSuccess);
    EXPECT_TRUE(pageNames().empty());

    writeFile("sorvtree.txt", menuLine(0, 1, "All Songs"));
    EXPECT_EQ(writeMenuPages(joinDestPath("missing", "usr\\db"), "sorvtree.txt", counts), kStepSuccess);
    EXPECT_FALSE(fs::exists("missing"));
}

TEST_F(PageWriter, PageThatCannotBeCreatedLeavesOutItsSubMenusOnly) {
    fs::create_directories(joinDestPath(pageFolder, "menu0001.000"));  // no file can take this name
    writePages(menuLine(0, 1, "A") + menuLine(1, 2, "A1") + fileLine(2, numberedSong(1)) +
               fileLine(0, numberedSong(2)));
    // The menu stays listed and counted on the root page, and song 2 behind it is still reached,
    // so the lines below the blocked menu are passed over rather than read as root entries.
    EXPECT_EQ(page("0.000"), kHeader + container("menu0001", "0", 1, "A") + copiedItem(numberedSong(2), "0") +
                                 footer(2, 2));
    // menu0001.000 is the blocking folder; menu0002.000 was never made.
    EXPECT_EQ(pageNames(), (std::vector<std::string>{"0.000", "menu0001.000"}));
}

TEST_F(PageWriter, PagesThatCannotBeWrittenAreLoggedAndCounted) {
    fs::create_directories(joinDestPath(pageFolder, "menu0001.000"));  // no file can take this name
    writePages(menuLine(0, 1, "A") + fileLine(1, numberedSong(1)));
    EXPECT_EQ(logLines, (std::vector<std::string>{"   Writing Menu 'A'", "   ERROR: Could not write menu page '" +
                                                                            joinDestPath(pageFolder, "menu0001.000") + "'"}));
    EXPECT_EQ(counts.pagesNotWritten, 1);
}

TEST_F(PageWriter, FullDriveCountsEveryPageNotWritten) {
    fs::create_directories("small");
    const SmallDrive small("small", 64);
    if (!small.ready()) GTEST_SKIP() << "no small file system can be mounted here";
    const std::string smallPages = joinDestPath("small", "usr\\db");
    // Created before the drive is filled, since a new folder may need space of its own.
    fs::create_directories(smallPages);
    {
        // Fills the drive to its last byte.
        std::unique_ptr<std::FILE, FileCloser> filler(std::fopen(joinDestPath("small", "filler").c_str(), "wb"));
        const std::string block(4096, 'f');
        // Flushing after each block matters: stdio may hold a block in its buffer and report it
        // written before the drive has taken it. The loop ends at the first write or flush that
        // fails.
        while (std::fwrite(block.data(), 1, block.size(), filler.get()) == block.size() && std::fflush(filler.get()) == 0) {
        }
    }
    writeFile("sorvtree.txt", menuLine(0, 1, "A") + fileLine(1, numberedSong(1)));
    EXPECT_EQ(writeMenuPages(smallPages, "sorvtree.txt", counts), kStepSuccess);
    // The sub-menu's error comes first because the root page is still open while the sub-menu is
    // written, and is finished after it.
    EXPECT_EQ(logLines, (std::vector<std::string>{
                            "   Writing Menu 'A'",
                            "   ERROR: Could not write menu page '" + joinDestPath(smallPages, "menu0001.000") + "'",
                            "   ERROR: Could not write menu page '" + joinDestPath(smallPages, "0.000") + "'"}));
    EXPECT_EQ(counts.pagesNotWritten, 2);
}

TEST_F(PageWriter, PageCountIsThePagesWritten) {
    EXPECT_EQ(countMenuPages("sorvtree.txt"), 0);  // no tree file, no pages
    // Menus of 0, 25, 26 and 60 entries, a sub-menu on a later page, and lines
    // that take places without being returned.
    std::string tree = menuLine(0, 1, "Empty") + menuLine(0, 2, "Full");
    for (int i = 0; i < 25; ++i) tree += fileLine(1, numberedSong(i));
    tree += menuLine(0, 3, "One more");
    for (int i = 0; i < 26; ++i) tree += fileLine(1, numberedSong(i));
    tree += menuLine(0, 4, "Many");
    // Every seventh line, from i = 0 to 56, is no entry. That makes 50 songs and 9 other lines,
    // all of them taking a place.
    for (int i = 0; i < 59; ++i) tree += i % 7 ? fileLine(1, numberedSong(i)) : "\tnot an entry\n";
    // `Late` is the sixtieth entry of `Many`, so its container stands on that menu's third page.
    tree += menuLine(1, 5, "Late") + fileLine(2, numberedSong(99));
    for (int i = 0; i < 30; ++i) tree += fileLine(0, numberedSong(i));
    writePages(tree);
    EXPECT_EQ(countMenuPages("sorvtree.txt"), static_cast<long>(pageNames().size()));
    // In order: root, Empty, Full, One more, Many, Late. The root has 4 menus and 30 songs, 34
    // entries, and so needs two pages.
    EXPECT_EQ(pageNames().size(), 2u + 1u + 1u + 2u + 3u + 1u);

    // The check and the preview read just these pages, counted by the same rule.
    const DriveCheck check = checkDrive("drive");
    EXPECT_EQ(check.pages, static_cast<long>(pageNames().size()));
    // Other problems may be reported; only these two would mean that the check counts pages by
    // another rule than the writer.
    for (const std::string& problem : check.problems) {
        EXPECT_EQ(problem.find("no container leads to this page"), std::string::npos) << problem;
        EXPECT_EQ(problem.find(".000, which is missing"), std::string::npos) << problem;
    }
    fs::create_directories("preview");
    const PreviewOutcome preview = renderMenuPreview(pageFolder, "preview", [](const PageItem&) { return ""; });
    EXPECT_EQ(preview.pages, static_cast<long>(pageNames().size()));
}

// Entries divided by 25, rounded up, and held between 1 and `kMaxMenuPages`. 819200 is 32768 times
// 25, so one entry more would need a page past the limit and gets the same count.
TEST(MenuPageCount, OnePerTwentyFiveEntriesOneForNoneAtMostTheLastPageNumber) {
    const long cases[][2] = {{0, 1}, {1, 1}, {25, 1}, {26, 2}, {50, 2}, {51, 3},
                             {819200, kMaxMenuPages}, {819201, kMaxMenuPages}, {-1, 1}};
    for (const auto& [entries, pages] : cases) EXPECT_EQ(menuPageCount(entries), pages) << entries;
}

TEST_F(PageWriter, EmptyMenusGetAnEmptyFirstPage) {
    const Song song = numberedSong(3);
    // Empty before a line of its own depth, before a shallower line, and at the end of the file.
    writePages(menuLine(0, 1, "A") + menuLine(1, 2, "A1") + menuLine(1, 3, "A2") + fileLine(2, song) +
               menuLine(0, 4, "B"));
    EXPECT_EQ(page("0.000"), kHeader + container("menu0001", "0", 2, "A") + container("menu0004", "0", 0, "B") +
                                 footer(2, 2));
    EXPECT_EQ(page("menu0001.000"), kHeader + container("menu0002", "menu0001", 0, "A1") +
                                        container("menu0003", "menu0001", 1, "A2") + footer(2, 2));
    EXPECT_EQ(page("menu0002.000"), kHeader + footer(0, 0));
    EXPECT_EQ(page("menu0003.000"), kHeader + copiedItem(song, "menu0003") + footer(1, 1));
    EXPECT_EQ(page("menu0004.000"), kHeader + footer(0, 0));
}

TEST_F(PageWriter, MenusArePagedByTwentyFive) {
    struct Case {
        int entries;
        std::vector<int> pageSizes;
    };
    const Case cases[] = {{25, {25}}, {26, {25, 1}}, {60, {25, 25, 10}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        std::string tree = menuLine(0, 0x2a, "All Songs");
        for (int i = 0; i < c.entries; ++i) tree += fileLine(1, numberedSong(i));
        writePages(tree);

        EXPECT_EQ(page("0.000"), kHeader + container("menu002a", "0", c.entries, "All Songs") + footer(1, 1));
        std::vector<std::string> names = {"0.000"};
        // Runs on across the pages, so the first song of page two must directly follow the last of
        // page one.
        int recordNumber = 0;
        for (std::size_t p = 0; p < c.pageSizes.size(); ++p) {
            char name[32];
            std::snprintf(name, sizeof name, "menu002a.%03d", static_cast<int>(p));
            names.push_back(name);
            std::string expected = kHeader;
            for (int i = 0; i < c.pageSizes[p]; ++i) expected += copiedItem(numberedSong(recordNumber++), "menu002a");
            // The first number changes with the page, the second is the menu's full count on each:
            // for 60 entries the footers say 25, 25 and 10, all of 60.
            EXPECT_EQ(page(name), expected + footer(c.pageSizes[p], c.entries)) << name;
        }
        EXPECT_EQ(pageNames(), names);
        // Clears the folder for the next round, so that a page left from one case cannot pass for
        // a page of another.
        for (const auto& name : names) fs::remove(joinDestPath(pageFolder, name));
    }
}

// The sub-menu's lines stand in the tree between entry 25 and entry 26. Page 0.001 has to start
// behind them; starting right after the menu line would list songs 100 and 101 at the root.
TEST_F(PageWriter, MenuAsTwentyFifthEntryEndsThePageAfterItsSubMenu) {
    std::string tree;
    for (int i = 0; i < 24; ++i) tree += fileLine(0, numberedSong(i));
    tree += menuLine(0, 1, "Sub") + fileLine(1, numberedSong(100)) + fileLine(1, numberedSong(101));
    tree += fileLine(0, numberedSong(24));
    writePages(tree);

    std::string first = kHeader;
    for (int i = 0; i < 24; ++i) first += copiedItem(numberedSong(i), "0");
    EXPECT_EQ(page("0.000"), first + container("menu0001", "0", 2, "Sub") + footer(25, 26));
    EXPECT_EQ(page("0.001"), kHeader + copiedItem(numberedSong(24), "0") + footer(1, 26));
    EXPECT_EQ(page("menu0001.000"), kHeader + copiedItem(numberedSong(100), "menu0001") +
                                        copiedItem(numberedSong(101), "menu0001") + footer(2, 2));
    EXPECT_EQ(pageNames(), (std::vector<std::string>{"0.000", "0.001", "menu0001.000"}));
}

TEST_F(PageWriter, PlainTitleKeepsItsTab) {
    writePages(menuLine(0, 0x15, "Information") + menuLine(1, 0x17, "\tVersion 1.04"));
    EXPECT_EQ(page("menu0015.000"), kHeader + container("menu0017", "menu0015", 0, "\tVersion 1.04") + footer(1, 1));
    EXPECT_EQ(logLines.back(), "   Writing Menu '\tVersion 1.04'");
}

TEST_F(PageWriter, TitlesTextsAndArtistsAreEscaped) {
    const Song song{3, "Tom & Jerry<live>", "Q:\\Music\\a.mp3", "A&B \"Co\" <x"};
    // `<R&B> ` is the key prefix, which ends at the first `> ` and does not reach the page. The
    // second title has control bytes to drop and a tab and a Windows-1252 letter to keep.
    writePages(menuLine(0, 1, "<R&B> R&B \"Soul\"") + fileLine(1, song) + menuLine(0, 2, "Rock & Pop\x01\x1f\t\xe9"));
    Song shown = song;
    shown.displayText = "Tom &amp; Jerry&lt;live&gt;";
    shown.artist = "A&amp;B \"Co\" &lt;x";
    EXPECT_EQ(page("0.000"), kHeader + container("menu0001", "0", 1, "R&amp;B \"Soul\"") +
                                 container("menu0002", "0", 0, "Rock &amp; Pop\t\xe9") + footer(2, 2));
    EXPECT_EQ(page("menu0001.000"), kHeader + item(shown, "menu0001", "file://usr/content/00000003.trm") + footer(1, 1));
    // The log shows the title as the tree holds it.
    EXPECT_EQ(logLines.back(), "   Writing Menu 'Rock & Pop\x01\x1f\t\xe9'");
}

TEST_F(PageWriter, DisplayTextHoldingBracketsStillListsItsSong) {
    // A format such as "$t <live>" puts " <" and ">" before the song payload.
    const Song live{4, "Song <live> (03:00)", "Q:\\Music\\b.mp3"};
    writePages(menuLine(0, 1, "Live") + fileLine(1, live));
    // Taking the first ` <` for the start of the payload would give `live` as the record number,
    // and the song would be missing from the page.
    Song shown = live;
    shown.displayText = "Song &lt;live&gt; (03:00)";
    EXPECT_EQ(page("menu0001.000"), kHeader + copiedItem(shown, "menu0001") + footer(1, 1));
}

TEST(PageText, MarkupBecomesEntitiesAndControlBytesAreDropped) {
    // The two forms differ only in the double quote. An ampersand is escaped even where it already
    // begins an entity, so text must pass through just once. Line breaks are dropped like other
    // control bytes, but a tab stays.
    const struct {
        const char* text;
        const char* inElement;
        const char* inAttribute;
    } cases[] = {
        {"plain text", "plain text", "plain text"},
        {"Rock -& Roll", "Rock -&amp; Roll", "Rock -&amp; Roll"},
        {"a<b>c", "a&lt;b&gt;c", "a&lt;b&gt;c"},
        {"\"q\"", "\"q\"", "&quot;q&quot;"},
        {"&amp;", "&amp;amp;", "&amp;amp;"},
        {"\x01x\x1f\ny\rz", "xyz", "xyz"},
        {"tab\there", "tab\there", "tab\there"},
        {"Bj\xf6rk \x80\xff", "Bj\xf6rk \x80\xff", "Bj\xf6rk \x80\xff"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        // Starts with a bracket to show that the function appends: what the string already holds
        // is neither cleared nor escaped.
        std::string inElement = "<";
        appendPageText(inElement, c.text);
        EXPECT_EQ(inElement, std::string("<") + c.inElement) << c.text;
        std::string inAttribute;
        appendPageAttribute(inAttribute, c.text);
        EXPECT_EQ(inAttribute, c.inAttribute) << c.text;
        // A song's device path is escaped as an attribute value is.
        EXPECT_EQ(escapeXml(c.text), c.inAttribute) << c.text;
    }
}

// The player's drive as the test's drive folder: on Windows the workspace's
// own drive, its letter written in lower case, on POSIX the folder "drive".
std::string songOnPlayerDrive(const Workspace& workspace, const std::string& backslashPath) {
    if (platform::kPathSeparator == '\\') {
        const std::string root = workspace.path("");
        // Only the letter is taken from the workspace path; its lower case makes the comparison of
        // drives prove that it ignores case.
        return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(root[0])))) + ":\\" +
               backslashPath;
    }
    return workspace.path("drive\\" + backslashPath);
}

TEST_F(PageWriter, SongOnThePlayerDriveIsReferredToWhereItLies) {
    // Absolute, unlike the fixture's folder, so that the song and the pages can be seen to share a
    // drive. This is why the test calls the writer itself instead of using `writePages`.
    const std::string absolutePages = workspace.path("drive\\usr\\db");
    const Song onDrive{7, "Rock & Roll", songOnPlayerDrive(workspace, "Music\\Rock & Roll \"1\".mp3"), "AC/DC & <Co"};
    const Song elsewhere{3, "a", "Q:\\Music\\a.mp3"};
    writeFile("sorvtree.txt", fileLine(0, onDrive) + fileLine(0, elsewhere));
    EXPECT_EQ(writeMenuPages(absolutePages, "sorvtree.txt", counts), kStepSuccess);
    Song shown = onDrive;
    shown.displayText = "Rock &amp; Roll";
    shown.artist = "AC/DC &amp; &lt;Co";
    EXPECT_EQ(readFile(joinDestPath(absolutePages, "0.000")),
              kHeader + item(shown, "0", "file://Music/Rock &amp; Roll &quot;1&quot;.mp3") +
                  item(elsewhere, "0", "file://usr/content/00000003.trm") + footer(2, 2));
}

TEST_F(PageWriter, PageNumbersGrowToFourDigits) {
    writeFile("sorvtree.txt", menuLine(0, 0x2a, "Sub") + fileLine(1, numberedSong(1)) + fileLine(0, numberedSong(2)));
    std::unique_ptr<std::FILE, FileCloser> tree(std::fopen("sorvtree.txt", "rb"));
    ASSERT_TRUE(tree);

    // Calls the single-page function directly, as reaching page 1000 through a tree would take
    // over 25000 entries. The page lies past both root entries, so it is empty, yet its footer
    // still counts 2.
    EXPECT_FALSE(writeMenuPage(tree.get(), pageFolder, 0, 0, 1000));
    // The function reads on to count the entries, then leaves the file where it was, so a caller
    // can go on from the same place.
    EXPECT_EQ(std::ftell(tree.get()), 0);
    EXPECT_EQ(page("0.1000"), kHeader + footer(0, 2));

    std::string skipped;
    // Steps over the menu line, because a sub-menu's page is written with the file standing at
    // that menu's first entry.
    ASSERT_TRUE(readLinePiece(tree.get(), skipped, 998));
    const long subMenuStart = std::ftell(tree.get());
    EXPECT_FALSE(writeMenuPage(tree.get(), pageFolder, 0x2a, 1, 999));
    EXPECT_EQ(std::ftell(tree.get()), subMenuStart);
    EXPECT_EQ(page("menu002a.999"), kHeader + footer(0, 1));
    EXPECT_EQ(pageNames(), (std::vector<std::string>{"0.1000", "menu002a.999"}));
}

TEST_F(PageWriter, MenuPagesEndAtPageNumber32767) {
    // The writer is the same code on both builds; under Wine its 32768 page
    // files alone take minutes.
    if (platform::kPathSeparator != '/') GTEST_SKIP() << "too slow under Wine";
    // Lines of another kind take a page's places without making its file
    // large; only the last page shown and the entries behind it are songs.
    constexpr int kShown = 32768 * 25;
    std::string tree = menuLine(0, 1, "Big");
    tree.reserve(3 * kShown + 10000);
    // With the 50 songs below, the menu has 819225 entries, 25 more than can be shown. Songs 0 to
    // 24 fill page 32767 and songs 25 to 49 lie behind the limit.
    for (int i = 0; i < kShown - 25; ++i) tree += "\tx\n";
    std::string lastPage = kHeader;
    for (int i = 0; i < 50; ++i) {
        tree += fileLine(1, numberedSong(i));
        if (i < 25) lastPage += copiedItem(numberedSong(i), "menu0001");
    }
    tree += menuLine(0, 2, "Next") + fileLine(1, numberedSong(99));
    writePages(tree);

    // The container and the footers give the capped count, not 819225, so no page is announced
    // that does not exist. `Next` shows that the writer passes over the hidden songs and goes on.
    EXPECT_EQ(page("0.000"), kHeader + container("menu0001", "0", kShown, "Big") +
                                 container("menu0002", "0", 1, "Next") + footer(2, 2));
    EXPECT_EQ(page("menu0001.000"), kHeader + footer(0, kShown));
    EXPECT_EQ(page("menu0001.32767"), lastPage + footer(25, kShown));
    EXPECT_EQ(page("menu0002.000"), kHeader + copiedItem(numberedSong(99), "menu0002") + footer(1, 1));
    const std::vector<std::string> names = pageNames();
    EXPECT_EQ(names.size(), 1u + 32768u + 1u);
    // A page number that wrapped past 32767 in 16 bits would turn negative and put a minus sign
    // into a file name.
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& name) { return name.find('-') != std::string::npos; }),
              0);
    EXPECT_EQ(logLines, (std::vector<std::string>{
                            "   Writing Menu 'Big'",
                            "   ERROR: Menu 'Big' has more than 819200 entries; later entries are not shown",
                            "   Writing Menu 'Next'"}));
}

// ---- Lines that write nothing ------------------------------------------------------

TEST_F(PageWriter, UnreadableLinesTakeAPlaceButAreNotReturned) {
    // Each of these stands at the root before one readable song. The footer says 1 of 2, and the
    // line with `MENU:` but no number must not lead to a page of its own.
    const char* const unreadable[] = {
        "FILE: Intro (03:05)",                 // a format without "$t": no song payload
        "FILE: Intro <x> <1> <2> <3> <p> <a>",  // no record number
        "FILE: Intro <1> <2> <3> <4> <p>",      // no artist
        "MENU: no number",
        "other",
        "",
    };
    for (const char* line : unreadable) {
        SCOPED_TRACE(line);
        writePages(std::string(line) + "\n" + fileLine(0, numberedSong(1)));
        EXPECT_EQ(page("0.000"), kHeader + copiedItem(numberedSong(1), "0") + footer(1, 2));
        EXPECT_EQ(pageNames(), std::vector<std::string>{"0.000"});
    }
}

// Places fill a page, not returned entries: 25 lines without a payload use up 0.000, and the only
// song moves to 0.001.
TEST_F(PageWriter, TwentyFiveUnreadableLinesMakeOneEmptyPage) {
    std::string tree;
    for (int i = 0; i < 25; ++i) tree += "FILE: no payload\n";
    tree += fileLine(0, numberedSong(1));
    writePages(tree);
    EXPECT_EQ(page("0.000"), kHeader + footer(0, 26));
    EXPECT_EQ(page("0.001"), kHeader + copiedItem(numberedSong(1), "0") + footer(1, 26));
    EXPECT_EQ(pageNames(), (std::vector<std::string>{"0.000", "0.001"}));
}

TEST_F(PageWriter, UnreadableLineNeitherRepeatsNorSkipsAnEntry) {
    std::string tree;
    for (int i = 0; i < 24; ++i) tree += fileLine(0, numberedSong(i));
    // Takes the twenty-fifth place, so page one returns 24 and page two begins with song 24,
    // neither repeating song 23 nor losing one.
    tree += "FILE: no payload\n";
    tree += fileLine(0, numberedSong(24));
    writePages(tree);

    std::string first = kHeader;
    for (int i = 0; i < 24; ++i) first += copiedItem(numberedSong(i), "0");
    EXPECT_EQ(page("0.000"), first + footer(24, 26));
    EXPECT_EQ(page("0.001"), kHeader + copiedItem(numberedSong(24), "0") + footer(1, 26));
}

TEST_F(PageWriter, PiecesOfALongLineAreLinesOfTheirOwn) {
    // The first 998 characters of the FILE line hold no payload; the rest is a
    // root line of another kind, which also ends the sub-menu.
    Song longSong = numberedSong(5);
    longSong.displayText = std::string(1200, 'x');
    writePages(menuLine(0, 1, "Long") + fileLine(1, longSong) + fileLine(0, numberedSong(6)));
    // Three places at the root: the menu, the rest of the long line, which has no leading tab, and
    // song 6. Two of them are returned.
    EXPECT_EQ(page("0.000"), kHeader + container("menu0001", "0", 1, "Long") + copiedItem(numberedSong(6), "0") +
                                 footer(2, 3));
    EXPECT_EQ(page("menu0001.000"), kHeader + footer(0, 1));
}

// ---- Abort ----------------------------------------------------------------------------

TEST_F(PageWriter, AbortBeforeTheRunLeavesOneEmptyRootPage) {
    // Set before the run, so the writer meets it at the first entry. The root page is still closed
    // with its footer and counts the one entry; no page is made for the menu.
    abortRequested = true;
    writePages(menuLine(0, 1, "A") + fileLine(1, numberedSong(1)));
    EXPECT_EQ(pageNames(), std::vector<std::string>{"0.000"});
    EXPECT_EQ(page("0.000"), kHeader + footer(0, 1));
}

TEST_F(PageWriter, AbortEndsEveryOpenPageWithItsContainerAndFooter) {
    std::string tree = menuLine(0, 1, "A") + fileLine(1, numberedSong(1)) + menuLine(0, 2, "B");
    for (int i = 0; i < 30; ++i) tree += fileLine(1, numberedSong(10 + i));
    tree += menuLine(0, 3, "C");
    // Strikes when the menu's log line arrives, after `B` has been announced and before any of its
    // songs is written.
    capture.abortAtLineStarting("   Writing Menu 'B'");
    writePages(tree);

    // `B` gets its container with a count of 0, as its 30 songs were not gone through. `C` is not
    // listed but is still part of the total of 3.
    EXPECT_EQ(page("0.000"), kHeader + container("menu0001", "0", 1, "A") + container("menu0002", "0", 0, "B") +
                                 footer(2, 3));
    // This menu was finished before the abort and is therefore complete.
    EXPECT_EQ(page("menu0001.000"), kHeader + copiedItem(numberedSong(1), "menu0001") + footer(1, 1));
    // The sub-menu's page loop goes on; each of its pages ends at once.
    EXPECT_EQ(page("menu0002.000"), kHeader + footer(0, 30));
    EXPECT_EQ(page("menu0002.001"), kHeader + footer(0, 30));
    EXPECT_EQ(page("menu0002.002"), kHeader + footer(0, 30));
    EXPECT_EQ(pageNames(), (std::vector<std::string>{"0.000", "menu0001.000", "menu0002.000", "menu0002.001",
                                                     "menu0002.002"}));
}

}  // namespace
