// The check of the player's drive: a drive a run filled has no problem; each
// fault planted into it gives exactly its line; the drive is never changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/box_text.h"
#include "app/drive_commands.h"
#include "app/sync_driver.h"
#include "base/paths.h"
#include "device/drive_check.h"
#include "device/page_reader.h"
#include "platform/platform.h"
#include "resources/control_ids.h"
#include "support/shown_lines.h"
#include "support/changing_library.h"
#include "support/shell_fixture.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// A sync runs into the folder "drive" before each fixture test, so the check reads pages and
// content files that the program itself wrote. The first test takes ids, counts and paths from
// those clean pages, then plants one fault at a time, compares the whole problem list with a
// single expected line and puts the drive back from a copy. The second follows the same check
// through its command, looking at the exit status, the printed lines and the untouched log. The
// last test needs no drive: it maps command lines to program commands.
class DriveCheckTest : public ShellTest {
protected:
    // The song is moved onto the drive before the sync, so the pages written below already name it
    // there. The sync's end is tested with EXPECT because gtest's ASSERT macros return from the
    // function, which a constructor does not allow; after a failure here the test body still runs.
    DriveCheckTest() : library(workspace.root() / "sources", "drive", 3, 40) {
        library.change(ChangingLibrary::Change::OntoDrive);  // one song the pages name where it lies
        std::string sources;
        for (const std::string& source : library.settings().sources) sources += (sources.empty() ? "" : "\n") + source;
        setBoxText(IDC_SOURCE_FOLDERS, sources);
        setBoxText(IDC_MENU_STRUCTURE, library.settings().menuTemplate);
        setBoxText(IDC_DESTINATION, "drive");
        answers = {true, true};
        runSync();
        EXPECT_EQ(logLines().back(), "Sync Complete");
    }

    static std::string db(const std::string& name) { return joinDestPath("drive", "usr\\db\\" + name); }
    static std::string content(const std::string& name) { return joinDestPath("drive", "usr\\content\\" + name); }
    static MenuPage page(const std::string& name) { return readMenuPage(readFile(db(name))).page; }
    // Only the first match is replaced, so the search text has to be specific enough to hit the
    // intended field. The ASSERT stops an edit that finds nothing, but it leaves only this
    // function: the calling test goes on.
    static void replaceIn(const std::string& path, const std::string& from, const std::string& to) {
        std::string bytes = readFile(path);
        const std::size_t at = bytes.find(from);
        ASSERT_NE(at, std::string::npos) << from << " in " << path;
        writeFile(path, bytes.replace(at, from.size(), to));
    }
    // The first container, from a page on down, whose own first page lists
    // songs only, and the page it stands on.
    struct Leaf {
        PageContainer container;
        std::string onPage;
    };
    // Goes depth first in page order: each container is tried itself, then everything below it,
    // before its next sibling. Only first pages (".000") are read. When nothing is found the
    // result has an empty container id, which the recursion and the test both use as the sign for
    // "none".
    static Leaf leafMenuOn(const std::string& pageName) {
        for (const PageEntry& entry : page(pageName).entries) {
            if (!entry.isContainer) continue;
            bool songsOnly = true;
            // One inner container is enough to clear the flag; a first page without entries leaves
            // it true.
            for (const PageEntry& inner : page(entry.container.id + ".000").entries) songsOnly &= !inner.isContainer;
            if (songsOnly) return {entry.container, pageName};
            const Leaf deeper = leafMenuOn(entry.container.id + ".000");
            if (!deeper.container.id.empty()) return deeper;
        }
        return {};
    }
    // The page of All Songs that lists a song.
    static std::string pageOf(const std::vector<PageItem>& songs, const PageItem& song) {
        // The list must be in the pages' own order, because the position decides the page: index
        // 24 is still on ".000", index 25 is the first on ".001". With 41 songs that makes 25 and
        // 16 entries, the 16 that the NumberReturned fault relies on. An unknown id gives an empty
        // string.
        for (std::size_t at = 0; at < songs.size(); ++at)
            if (songs[at].id == song.id) return at < 25 ? ".000" : ".001";
        return "";
    }

    ChangingLibrary library;
};

TEST_F(DriveCheckTest, RunsDriveHasNoProblemAndPlantedFaultsGiveTheirLine) {
    const DriveCheck good = checkDrive("drive");
    ASSERT_TRUE(good.readable);
    EXPECT_EQ(good.problems, Lines{});
    long pageFiles = 0;
    // Each directory entry counts, whatever its name, so the equality also fails when the folder
    // holds something the check does not take for a page.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(fs::path("drive") / "usr" / "db")) ++pageFiles;
    EXPECT_EQ(good.pages, pageFiles);
    // Every song once: All Songs, the first menu, lists each of them.
    const std::string allSongs = page("0.000").entries.at(0).container.id;
    // Filled page by page in listing order, which pageOf needs to work out where a song stands.
    std::vector<PageItem> songs;
    for (const char* number : {".000", ".001"})
        for (const PageEntry& entry : page(allSongs + number).entries) songs.push_back(entry.item);
    ASSERT_EQ(songs.size(), 41u);  // 40 and the one moved onto the drive
    EXPECT_EQ(good.songs, 41);
    EXPECT_EQ(driveCheckSummary(good), "Checked " + std::to_string(pageFiles) + " menu pages and 41 songs: 0 problems");

    // Just one song lies outside usr/content, so if index 3 is that song, index 4 must be a copied
    // one. Its content file is named by the item's id.
    const PageItem copied = songs.at(3).resource.find("usr/content") != std::string::npos ? songs.at(3) : songs.at(4);
    const std::string copiedFile = content(copied.id + ".trm");
    PageItem onDrive;
    // The ASSERT after the loop covers the case that no song is named outside usr/content, which
    // would leave the id empty and the faults below without a target.
    for (const PageItem& song : songs)
        if (song.resource.find("usr/content") == std::string::npos) onDrive = song;
    ASSERT_FALSE(onDrive.id.empty());
    const std::string onDrivePath = platform::pathOfDevicePath(db(""), onDrive.resource.substr(5));
    // Below the second top menu: a menu whose songs other menus list too.
    const Leaf leafFound = leafMenuOn(page("0.000").entries.at(1).container.id + ".000");
    const PageContainer& leaf = leafFound.container;
    ASSERT_FALSE(leaf.id.empty());
    const PageContainer firstMenu = page("0.000").entries.at(0).container;

    // The expected line is built with the table, while the drive is still whole; plant runs later,
    // inside the loop. The lambdas capture by reference, so the ids and paths above must outlive
    // the table.
    struct Fault {
        const char* what;
        std::function<void()> plant;
        std::string line;
    };
    // Each fault is chosen to upset a single rule. A song stands in several menus, yet its missing
    // or resized file is expected once, under the All Songs page that lists it. For the broken
    // XML, the planted text is 29 characters long, so the parser runs out of input at column 30.
    const std::vector<Fault> faults = {
        {"a page that is not XML", [&] { writeFile(db(leaf.id + ".000"), "<upnp:BrowseResponse><Result>"); },
         "ERROR: " + db(leaf.id + ".000") + ": not well-formed XML (line 1, column 30: no element found)"},
        {"a container's first page gone", [&] { fs::remove(db(leaf.id + ".000")); },
         "ERROR: " + db(leafFound.onPage) + ": container " + leaf.id + " leads to " + db(leaf.id + ".000") +
             ", which is missing"},
        {"NumberReturned", [&] { replaceIn(db(allSongs + ".001"), "<NumberReturned>16<", "<NumberReturned>17<"); },
         "ERROR: " + db(allSongs + ".001") + ": NumberReturned is 17, the page holds 16 entries"},
        {"TotalMatches", [&] { replaceIn(db(allSongs + ".001"), "<TotalMatches>41<", "<TotalMatches>42<"); },
         "ERROR: " + db(allSongs + ".001") + ": TotalMatches is 42, the menu's pages hold 41 entries"},
        {"childCount",
         [&] { replaceIn(db("0.000"), "childCount=\"" + firstMenu.childCount + "\"", "childCount=\"7\""); },
         "ERROR: " + db("0.000") + ": container " + firstMenu.id + " has childCount 7, its pages hold 41 entries"},
        {"a content file gone", [&] { fs::remove(copiedFile); },
         "ERROR: " + db(allSongs + pageOf(songs, copied)) + ": item " + copied.id + " names " + copiedFile +
             ", which is missing"},
        {"a content file of another size", [&] { writeFile(copiedFile, readFile(copiedFile) + "x"); },
         "ERROR: " + db(allSongs + pageOf(songs, copied)) + ": item " + copied.id + " names " + copiedFile + " of " +
             std::to_string(std::stoll(copied.size) + 1) + " bytes, the page says " + copied.size},
        {"a song on the drive gone", [&] { fs::remove(onDrivePath); },
         "ERROR: " + db(allSongs + pageOf(songs, onDrive)) + ": item " + onDrive.id + " names " + onDrivePath +
             ", which is missing"},
        {"a content file no page names", [&] { writeFile(content("00007fff.trm"), "stray"); },
         "ERROR: " + content("00007fff.trm") + ": no page names this content file"},
        {"a page no container leads to", [&] { writeFile(db("menu7777.000"), readFile(db(leaf.id + ".000"))); },
         "ERROR: " + db("menu7777.000") + ": no container leads to this page"},
        {"root.xml gone", [&] { fs::remove(joinDestPath("drive", "usr\\root.xml")); },
         "ERROR: " + joinDestPath("drive", "usr\\root.xml") + ": missing, the player has no root control file"},
    };
    fs::copy("drive", "good drive", fs::copy_options::recursive);
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        fault.plant();
        // Taken after the fault is planted, so the comparison below sees only what the check
        // itself changes.
        const FileTree planted = filesBelow("drive");
        const DriveCheck check = checkDrive("drive");
        // Comparing the full list makes a follow-on problem fail the test just as a missing line
        // does.
        EXPECT_EQ(check.problems, Lines{fault.line});
        EXPECT_TRUE(filesBelow("drive") == planted);
        // The drive is removed first because a plain copy would leave planted extra files in
        // place, and would throw on files that already exist.
        fs::remove_all("drive");
        fs::copy("good drive", "drive", fs::copy_options::recursive);
    }
}

// The check prints its lines, each once (problems and the summary as
// results, a failure as one), and leaves the last run's log as it was.
TEST_F(DriveCheckTest, ExitStatusSaysWhatTheCheckFound) {
    const FileTree before = filesBelow("drive");
    const Lines lastRunLog = logLines();
    {
        // Each block has its own ShownLines, so lines from one check do not count in the next.
        const ShownLines shown;
        EXPECT_EQ(runDriveCheck(), 0);
        // The opening line and the summary are all that is shown; only the summary counts as a
        // result.
        ASSERT_EQ(shown.all.size(), 2u);
        EXPECT_EQ(shown.all.front(), "Checking the player's drive...");
        ASSERT_EQ(shown.results.size(), 1u);
        EXPECT_EQ(shown.results.back().rfind("Checked ", 0), 0u) << shown.results.back();
        EXPECT_NE(shown.results.back().find(" songs: 0 problems"), std::string::npos) << shown.results.back();
    }
    {
        // An unnamed content file is a problem found, status 1, not a failure of the check: its
        // line comes among the results, ahead of the summary.
        writeFile(content("00007ffe.trm"), "stray");
        const ShownLines shown;
        EXPECT_EQ(runDriveCheck(), 1);
        ASSERT_EQ(shown.results.size(), 2u);
        EXPECT_EQ(shown.results.front(), "ERROR: " + content("00007ffe.trm") + ": no page names this content file");
        EXPECT_NE(shown.results.back().find(": 1 problems"), std::string::npos);
        EXPECT_TRUE(shown.failures.empty());
        // The stray file has to go before the comparison, which then shows that neither check
        // altered the drive.
        fs::remove(content("00007ffe.trm"));
        EXPECT_TRUE(filesBelow("drive") == before);
    }
    {
        // A destination that cannot be read gives status 2, and its line goes to the failures with
        // no summary.
        setBoxText(IDC_DESTINATION, "no such drive");
        const ShownLines shown;
        EXPECT_EQ(runDriveCheck(), 2);
        EXPECT_EQ(shown.failures, Lines{"ERROR: The destination folder cannot be read: no such drive"});
        EXPECT_TRUE(shown.results.empty());
    }
    EXPECT_EQ(logLines(), lastRunLog);
}

}  // namespace

namespace {

// Words count only as a whole: "/checked" does not mean "/check" and falls back to the window, and
// "/nothing" after "/s" does not turn the sync into a dry run. "/n" beside "/s" does.
TEST(ProgramCommand, WordsOfTheCommandLineChooseIt) {
    struct Case {
        const char* commandLine;
        ProgramCommand command;
    };
    const Case cases[] = {
        {"sorvanel.exe", ProgramCommand::Window},
        {"sorvanel.exe /s", ProgramCommand::Sync},
        {"sorvanel.exe /s /n", ProgramCommand::DryRun},
        {"sorvanel --dry-run", ProgramCommand::DryRun},
        {"sorvanel.exe /check", ProgramCommand::Check},
        {"sorvanel --check", ProgramCommand::Check},
        {"sorvanel --preview", ProgramCommand::Preview},
        {"sorvanel.exe /preview", ProgramCommand::Preview},
        {"sorvanel --preview-drive", ProgramCommand::PreviewDrive},
        {"sorvanel.exe /checked", ProgramCommand::Window},
        {"sorvanel.exe /s /nothing", ProgramCommand::Sync},
    };
    // EXPECT lets the remaining cases run after a mismatch, and the command line in the message
    // tells which one failed.
    for (const Case& c : cases) EXPECT_EQ(programCommand(c.commandLine), c.command) << c.commandLine;
}

}  // namespace
