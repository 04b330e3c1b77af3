// The page writer against the streaming oracle: for generated trees both must
// leave the same page files, byte for byte, and log the same lines.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/file_handle.h"
#include "base/paths.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "base/text_lines.h"
#include "device/page_writer.h"
#include "formats/tree_file.h"
#include "platform/platform.h"
#include "support/progress_capture.h"
#include "support/device_oracle.h"
#include "support/workspace.h"

namespace {

namespace fs = std::filesystem;

// ---- Lines of a tree ---------------------------------------------------------------

std::string tabs(int depth) { return std::string(static_cast<std::size_t>(depth), '\t'); }

std::string menuLine(int depth, unsigned number, const std::string& title) {
    char word[16];
    std::snprintf(word, sizeof word, "MENU%04x: ", number & 0xffffu);
    return tabs(depth) + word + title + "\n";
}

std::string fileLine(int depth, int recordNumber, const std::string& path, const std::string& text = "") {
    const std::string display = text.empty() ? "Song " + std::to_string(recordNumber) + " (03:0" +
                                                   std::to_string(recordNumber % 10) + ")"
                                             : text;
    return tabs(depth) + "FILE: " + display + " <" + std::to_string(recordNumber) + "> <" +
           std::to_string(1000 + recordNumber) + "> <03:0" + std::to_string(recordNumber % 10) + "> <128000> <" +
           path + "> <Artist & Co " + std::to_string(recordNumber % 7) + ">\n";
}

// Lines that are neither a readable MENU nor a readable FILE line.
const char* const kOddLines[] = {
    "FILE: Intro (03:05)\n",                  // no song payload
    "FILE: Intro <x> <1> <2> <3> <p> <a>\n",  // no record number
    "FILE: Intro <1> <2> <3> <4> <p>\n",      // no artist
    "MENU: no number\n",
    "other\n",
    "\n",
    "MENUzz: bad digits\n",
    " MENU0001: blank before\n",
    "FILE: crlf <3> <4> <00:01> <5> <Q:\\crlf.mp3> <x>\r\n",
};

class TreeMaker {
public:
    explicit TreeMaker(unsigned seed) : random_(seed) {}

    unsigned below(unsigned bound) { return static_cast<unsigned>(random_() % bound); }

    // A song path off the player's drive, or on it (the pages then name it where it lies).
    std::string songPath(int recordNumber, bool onDrive) const {
        const std::string name = "Music\\Band & \"Co\" <" + std::to_string(recordNumber) + ">.mp3";
        if (!onDrive) return "Q:\\" + name;
        if (platform::kPathSeparator == '\\') return driveLetter + ":\\" + name;
        return driveFolder + "/" + name;
    }
    std::string song(int depth) {
        const int recordNumber = static_cast<int>(below(40000));  // beyond 32767 wraps to 16 bits
        return fileLine(depth, recordNumber, songPath(recordNumber, below(4) == 0));
    }
    unsigned nextMenuNumber() {
        // Now and then a number seen before, so that pages of one name are written twice.
        return below(20) == 0 ? below(8) : ++menuNumber_;
    }

    std::string driveLetter;
    std::string driveFolder;

private:
    std::mt19937 random_;
    unsigned menuNumber_ = 0x10;
};

// A line longer than the reader takes at once: its second piece starts with
// TABs and reads as a line of its own.
std::string longLine(int depth, const std::string& secondPiece) {
    const std::string first = tabs(depth) + "FILE: ";
    return first + std::string(kTreeLineCapacity - first.size(), 'x') + secondPiece;
}

// A tree of random shape: levels that go deeper by one after a MENU line,
// jumps up of any height, orphan lines deeper than their level, lines of
// other kinds, long lines, titles with TABs and "> ".
std::string randomTree(TreeMaker& maker, int lines) {
    std::string tree;
    int depth = 0;
    bool afterMenu = false;
    for (int i = 0; i < lines; ++i) {
        const unsigned shape = maker.below(100);
        if (afterMenu && shape < 60) ++depth;
        else if (shape < 75 && depth > 0) depth -= 1 + static_cast<int>(maker.below(static_cast<unsigned>(depth)));
        else if (shape > 97) depth += 2;
        depth = std::min(depth, 12);

        const unsigned kind = maker.below(100);
        afterMenu = false;
        if (kind < 30) {
            const char* const titles[] = {"Plain", "\tTabbed", "<Key> Shown", "a> b> c", "", "R&B \"x\""};
            tree += menuLine(depth, maker.nextMenuNumber(), titles[maker.below(6)]);
            afterMenu = true;
        } else if (kind < 85) {
            tree += maker.song(depth);
        } else if (kind < 95) {
            tree += tabs(depth) + kOddLines[maker.below(sizeof kOddLines / sizeof kOddLines[0])];
        } else if (kind < 97) {
            tree += longLine(depth, tabs(static_cast<int>(maker.below(3))) + "MENU0abc: From a piece\n");
        } else if (kind < 98) {
            tree += tabs(depth) + std::string("FILE: nul") + '\0' + " <1> <2> <3> <4> <Q:\\n.mp3> <a>\n";
        } else {
            tree += longLine(depth, std::string(kTreeLineCapacity * 2, 'y') + "\n");
        }
    }
    return tree;
}

// Menus of telling sizes, MENU lines at the page boundaries, deep nesting,
// empty menus before lines of their own depth, shallower lines and the end.
std::string shapedTree(TreeMaker& maker) {
    std::string tree;
    unsigned number = 1;
    for (const int entries : {0, 1, 24, 25, 26, 60, 1000}) {
        tree += menuLine(0, number++, "Menu of " + std::to_string(entries));
        for (int i = 0; i < entries; ++i) tree += maker.song(1);
    }
    tree += menuLine(0, number++, "Boundaries");
    for (int i = 0; i < 80; ++i) {
        if (i == 23 || i == 24 || i == 25 || i == 49 || i == 50 || i == 74) {
            tree += menuLine(1, number++, "Sub at " + std::to_string(i));
            for (int j = 0; j < i % 5 + 1; ++j) tree += maker.song(2);
        } else if (i == 30) {
            tree += tabs(1) + "FILE: no payload\n";
        } else {
            tree += maker.song(1);
        }
    }
    for (int depth = 0; depth < 11; ++depth) {
        tree += menuLine(depth, number++, "Deep " + std::to_string(depth));
        tree += maker.song(depth + 1);
    }
    tree += menuLine(3, number++, "Empty before a shallower line");
    tree += menuLine(0, number++, "Empty before its own depth");
    tree += menuLine(0, number++, "Holds an empty menu");
    tree += menuLine(1, number++, "Empty at the end of the file");
    return tree;
}

// ---- Running a writer ------------------------------------------------------------------

struct Outputs {
    std::map<std::string, std::string> pages;  // a folder standing in a page's place reads as "<folder>"
    std::vector<std::string> log;
};

using Writer = std::function<void(const std::string& pageFolder)>;

class PageEquivalence : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string root = workspace.path("");
        maker.driveLetter = std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(root[0]))));
        maker.driveFolder = workspace.path("drive");
    }

    Outputs run(const Writer& writer, int abortAtMenu, const std::vector<std::string>& blockedPages) {
        fs::remove_all(pageFolder);
        fs::create_directories(pageFolder);
        for (const auto& name : blockedPages) fs::create_directories(joinDestPath(pageFolder, name));
        Outputs outputs;
        {
            // abortAtMenu: the "Writing Menu" line at which abort is requested; -1: never.
            ProgressCapture capture;
            if (abortAtMenu > 0) capture.abortAtLineStarting("   Writing Menu '", abortAtMenu);
            writer(pageFolder);
            outputs.log = std::move(capture.lines());
        }
        for (const auto& entry : fs::directory_iterator(pageFolder)) {
            const std::string name = entry.path().filename().string();
            outputs.pages[name] = entry.is_directory() ? "<folder>" : readFile(entry.path().string());
        }
        return outputs;
    }

    // Both writers over the same tree and page folder, one after the other.
    void expectSameOutputs(const std::string& tree, int abortAtMenu = -1,
                           const std::vector<std::string>& blockedPages = {}) {
        writeFile("sorvtree.txt", tree);
        const Outputs expected = run([](const std::string& folder) { oracle::writeMenuPages(folder, "sorvtree.txt"); },
                                     abortAtMenu, blockedPages);
        const Outputs actual = run([](const std::string& folder) {
            RunCounts counts;
            writeMenuPages(folder, "sorvtree.txt", counts);
        },
                                   abortAtMenu, blockedPages);
        EXPECT_EQ(actual.log, expected.log);
        ASSERT_EQ(actual.pages.size(), expected.pages.size());
        for (const auto& [name, bytes] : expected.pages) {
            const auto found = actual.pages.find(name);
            ASSERT_NE(found, actual.pages.end()) << name;
            EXPECT_EQ(found->second, bytes) << name;
        }
    }

    Workspace workspace;
    TreeMaker maker{20240611};
    // On the player's drive, so that songs under the drive's folder are referred to where they lie.
    std::string pageFolder = workspace.path("drive\\usr\\db");
};

TEST_F(PageEquivalence, ShapedTreeGivesTheOraclesPages) {
    const std::string tree = shapedTree(maker);
    expectSameOutputs(tree);
}

TEST_F(PageEquivalence, RandomTreesGiveTheOraclesPages) {
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE(seed);
        TreeMaker random(seed);
        random.driveLetter = maker.driveLetter;
        random.driveFolder = maker.driveFolder;
        expectSameOutputs(randomTree(random, 150 + static_cast<int>(seed) * 60));
    }
}

TEST_F(PageEquivalence, TreeWithoutFinalLineFeedOrWithOnlyOddLines) {
    expectSameOutputs(menuLine(0, 1, "A") + fileLine(1, 1, "Q:\\a.mp3") + "\tFILE: cut <1");
    std::string odd;
    for (int i = 0; i < 60; ++i) odd += kOddLines[i % (sizeof kOddLines / sizeof kOddLines[0])];
    expectSameOutputs(odd);
    expectSameOutputs("");
}

TEST_F(PageEquivalence, AbortAtAnyMenuGivesTheOraclesPages) {
    const std::string shaped = shapedTree(maker);
    for (const int menu : {1, 2, 6, 7, 9, 12, 15, 20, 27}) {
        SCOPED_TRACE(menu);
        expectSameOutputs(shaped, menu);
    }
    TreeMaker random(77);
    const std::string tree = randomTree(random, 400);
    for (const int menu : {1, 3, 10, 30, 60}) {
        SCOPED_TRACE(menu);
        expectSameOutputs(tree, menu);
    }
}

TEST_F(PageEquivalence, PagesThatCannotBeCreatedGiveTheOraclesPages) {
    const std::string shaped = shapedTree(maker);
    expectSameOutputs(shaped, -1, {"menu0006.001", "menu0008.000", "menu000c.000", "0.001"});
    TreeMaker random(5);
    expectSameOutputs(randomTree(random, 300), -1, {"menu0011.000", "menu0014.000", "menu0003.000", "0.002"});
}

TEST_F(PageEquivalence, SinglePageCallsGiveTheOraclesPagesAndKeepThePosition) {
    TreeMaker random(9);
    writeFile("sorvtree.txt", shapedTree(maker) + randomTree(random, 200));
    struct Call {
        int piecesBefore;  // where the level starts
        std::uint16_t menuNumber;
        std::int16_t depth;
        std::int16_t page;
    };
    // 143: the first song of "Menu of 1000" (menu 7); 1150: amid "Boundaries"; 1200: amid the deep menus.
    const Call calls[] = {{0, 0, 0, 0},    {0, 0, 0, 3},      {0, 0, 0, 1000},   {0, 0, 0, -1},  {4, 3, 1, 0},
                          {143, 7, 1, 1},  {143, 7, 1, 39},   {143, 7, 1, 40},   {1150, 8, 1, 1},
                          {1150, 5, 3, 0}, {1200, 0x10, 0, 1}};
    for (const Call& call : calls) {
        SCOPED_TRACE(call.piecesBefore);
        const auto writeOne = [&](bool useOracle) {
            return [&call, useOracle](const std::string& folder) {
                std::unique_ptr<std::FILE, FileCloser> tree(std::fopen("sorvtree.txt", "rb"));
                ASSERT_TRUE(tree);
                std::string piece;
                for (int i = 0; i < call.piecesBefore; ++i) readLinePiece(tree.get(), piece, kTreeLineCapacity);
                const long start = std::ftell(tree.get());
                const bool more = useOracle ? oracle::writeMenuPage(tree.get(), folder, call.menuNumber, call.depth,
                                                                    call.page)
                                            : writeMenuPage(tree.get(), folder, call.menuNumber, call.depth, call.page);
                EXPECT_EQ(std::ftell(tree.get()), start);
                // The answer goes into the outputs, so that it is compared too.
                writeFile(joinDestPath(folder, "more.txt"), more ? "more" : "last");
            };
        };
        const Outputs expected = run(writeOne(true), -1, {});
        const Outputs actual = run(writeOne(false), -1, {});
        EXPECT_EQ(actual.log, expected.log);
        EXPECT_EQ(actual.pages, expected.pages);
    }
}

}  // namespace
