// The changed pages of a run that rewrites only what changed: each page is
// replaced whole, whether an old one was there or not and whatever its old
// length, and no temporary is left in the page folder. And the two file
// services it rests on: writing over a file's own blocks, and exchanging the
// names of two files.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/paths.h"
#include "base/run_flags.h"
#include "device/incremental_sync.h"
#include "device/page_writer.h"
#include "formats/drive_manifest.h"
#include "platform/platform.h"
#include "support/changing_library.h"
#include "support/progress_capture.h"
#include "support/workspace.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const bool kWindows = platform::kPathSeparator == '\\';

// ---- Writing over a file, exchanging two names ------------------------------------

TEST(PageFiles, OverwriteLeavesExactlyTheNewBytes) {
    Workspace workspace;
    const struct {
        const char* name;
        std::string before;   // empty: no file yet
        std::string bytes;
    } cases[] = {
        {"no file yet", "", "<page/>"},
        {"a longer file", std::string(9000, 'o'), "short page"},
        {"a shorter file", "old", std::string(5000, 'n')},
        {"a file of the same length", "0123456789", "abcdefghij"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove("page");
        if (!c.before.empty()) writeFile("page", c.before);
        EXPECT_TRUE(platform::overwriteFile("page", c.bytes));
        EXPECT_EQ(readFile("page"), c.bytes);
    }
}

TEST(PageFiles, OverwriteSparesWhatOtherNamesHold) {
    Workspace workspace;
    writeFile("kept", "bytes a backup keeps");
    std::error_code linked;
    fs::create_hard_link("kept", "page", linked);
    if (linked) GTEST_SKIP() << "no hard links here";
    EXPECT_TRUE(platform::overwriteFile("page", "new page"));
    EXPECT_EQ(readFile("page"), "new page");
    EXPECT_EQ(readFile("kept"), "bytes a backup keeps");

    if (kWindows) return;  // links need rights there
    fs::remove("page");
    fs::create_symlink("kept", "page");
    EXPECT_TRUE(platform::overwriteFile("page", "newer page"));
    EXPECT_FALSE(fs::is_symlink("page"));
    EXPECT_EQ(readFile("page"), "newer page");
    EXPECT_EQ(readFile("kept"), "bytes a backup keeps");
}

TEST(PageFiles, ExchangeSwapsTwoFilesOrChangesNothing) {
    Workspace workspace;
    writeFile("first", "one");
    writeFile("second", "two");
    const bool exchanged = platform::exchangeFiles("first", "second");
    // Windows has no such step; the caller renames there.
    EXPECT_EQ(exchanged, !kWindows);
    EXPECT_EQ(readFile("first"), exchanged ? "two" : "one");
    EXPECT_EQ(readFile("second"), exchanged ? "one" : "two");

    writeFile("first", "one");
    fs::remove("second");
    EXPECT_FALSE(platform::exchangeFiles("first", "second"));
    EXPECT_EQ(readFile("first"), "one");
    EXPECT_FALSE(fileExists("second"));

    fs::create_directories("folder");
    EXPECT_FALSE(platform::exchangeFiles("first", "folder"));
    EXPECT_EQ(readFile("first"), "one");
    EXPECT_TRUE(fs::is_directory("folder"));
}

// ---- The page step --------------------------------------------------------------------

std::string menuLine(int depth, unsigned number, const std::string& title) {
    char word[16];
    std::snprintf(word, sizeof word, "MENU%04x: ", number);
    return std::string(static_cast<std::size_t>(depth), '\t') + word + title + "\n";
}

// A menu at the root with songs numbered from `first`.
std::string menu(unsigned number, const std::string& title, int first, int songs) {
    std::string lines = menuLine(0, number, title);
    for (int record = first; record < first + songs; ++record)
        lines += "\tFILE: Song " + std::to_string(record) + " <" + std::to_string(record) + "> <4321000> <04:30> "
                 "<128000> <Q:\\Music\\" + std::to_string(record) + ".mp3> <Artist " + std::to_string(record) + ">\n";
    return lines;
}

class ChangedPages : public ::testing::Test {
protected:
    ChangedPages() {
        fs::create_directories(pageFolder);
        fs::create_directories(contentFolder);
    }

    // The page side of a run that rewrites only what changed, over the tree;
    // its summary line.
    std::string run(const std::string& tree) {
        writeFile("sorvtree.txt", tree);
        capture.clear();
        counts = RunCounts();
        IncrementalSync sync(pageFolder, contentFolder, kNoConvertedMp3s, counts);
        EXPECT_EQ(sync.plan({}, "sorvtree.txt"), kStepSuccess);
        EXPECT_EQ(sync.clear(), kStepSuccess);
        EXPECT_EQ(sync.writePages("sorvtree.txt"), kStepSuccess);
        const Lines log = capture.lines();
        EXPECT_EQ(sync.fill(), kStepSuccess);
        return log.empty() ? std::string() : log.back();
    }

    // The pages a full run writes for the tree into an empty folder.
    static FileTree fullRunPages(const std::string& tree) {
        const std::string reference = joinDestPath("reference", "usr\\db");
        fs::remove_all("reference");
        fs::create_directories(reference);
        writeFile("reference tree", tree);
        RunCounts referenceCounts;
        EXPECT_EQ(writeMenuPages(reference, "reference tree", referenceCounts), kStepSuccess);
        return filesBelow(reference);
    }

    FileTree pages() const { return filesBelow(pageFolder); }

    RunCounts counts;  // of the latest run

    // The file behind a name, where the system tells (POSIX).
    static unsigned long long fileNumber(const std::string& path) {
#if !defined(_WIN32)
        struct stat status {};
        if (stat(path.c_str(), &status) == 0) return static_cast<unsigned long long>(status.st_ino);
#endif
        (void)path;
        return 0;
    }

    Workspace workspace;
    // Relative, so that no test song lies on its drive.
    const std::string pageFolder = joinDestPath("drive", "usr\\db");
    const std::string contentFolder = joinDestPath("drive", "usr\\content");
    const std::string temporary = joinDestPath(pageFolder, "sorvpage.tmp");
    ProgressCapture capture;
};

TEST_F(ChangedPages, EachPageIsReplacedWholeWhetherAnOldOneWasThereOrNot) {
    // No page there yet: each goes in by a plain rename.
    const std::string first = menu(1, "Long", 0, 20) + menu(2, "Short", 20, 2) + menu(3, "Same", 30, 1);
    EXPECT_EQ(run(first), "   Kept 0 menu pages, wrote 4, deleted 0");
    EXPECT_EQ(treeDifferences(pages(), fullRunPages(first)), Lines{});
    EXPECT_TRUE(pages() == fullRunPages(first));
    EXPECT_FALSE(fileExists(temporary));
    const unsigned long long longPage = fileNumber(joinDestPath(pageFolder, "menu0001.000"));

    // Pages are written sub-menus first: menu0001 goes in first, and the
    // short new menu0002 next, over the blocks of the long old menu0001.
    const std::string second = menu(1, "Long", 0, 19) + menu(2, "Short", 20, 1) + menu(3, "Same", 30, 1);
    ASSERT_GT(readFile(joinDestPath(pageFolder, "menu0001.000")).size(),
              fullRunPages(second).at("menu0002.000").size() * 5);
    EXPECT_EQ(run(second), "   Kept 1 menu pages, wrote 3, deleted 0");
    EXPECT_EQ(treeDifferences(pages(), fullRunPages(second)), Lines{});
    EXPECT_TRUE(pages() == fullRunPages(second));
    EXPECT_FALSE(fileExists(temporary));
    // Where names can be exchanged, the old page's file was written over.
    if (!kWindows) {
        EXPECT_EQ(fileNumber(joinDestPath(pageFolder, "menu0002.000")), longPage);
    }
}

TEST_F(ChangedPages, LeftoverTemporaryGoesAsAPageTheTreeLacks) {
    const std::string tree = menu(1, "A", 0, 3) + menu(2, "B", 3, 3);
    run(tree);
    // What a run stopped between an exchange and the end of its page step leaves.
    writeFile(temporary, readFile(joinDestPath(pageFolder, "menu0001.000")) + "half a page");
    EXPECT_EQ(run(tree), "   Kept 3 menu pages, wrote 0, deleted 1");
    EXPECT_FALSE(fileExists(temporary));
    EXPECT_TRUE(pages() == fullRunPages(tree));
}

TEST_F(ChangedPages, PageThatCannotBeWrittenLeavesNoOldPageBehind) {
    run(menu(1, "A", 0, 3) + menu(2, "B", 3, 3));
    // Nothing can be written under the temporary's name.
    fs::create_directories(joinDestPath(temporary, "x"));
    const std::string tree = menu(1, "A", 0, 3) + menu(2, "B", 3, 4);
    run(tree);
    // The old pages give songs their old numbers; the unchanged one stays.
    EXPECT_EQ(capture.lines(),
              (Lines{"   ERROR: Could not write menu page '" + joinDestPath(pageFolder, "menu0002.000") + "'",
                     "   ERROR: Could not write menu page '" + joinDestPath(pageFolder, "0.000") + "'",
                     "   ERROR: Could not delete '" + temporary + "'",
                     "   Kept 1 menu pages, wrote 0, deleted 0", "   Kept 0 songs, renamed 0, copied 0, deleted 0"}));
    EXPECT_EQ(counts.pagesNotWritten, 2);
    EXPECT_EQ(counts.driveOrSettingsErrors, 1);  // the temporary left behind
    EXPECT_EQ(pages(), (FileTree{{"menu0001.000", fullRunPages(tree).at("menu0001.000")}}));
}

}  // namespace
