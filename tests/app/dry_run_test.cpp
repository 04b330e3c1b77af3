// The dry run plans what the next run does, full or incremental, and says it
// in counts that the real run that follows then logs; the drive is not
// touched, not a file, a size or a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "app/box_text.h"
#include "app/sync_driver.h"
#include "base/run_flags.h"
#include "platform/platform.h"
#include "resources/control_ids.h"
#include "support/shown_lines.h"
#include "support/changing_library.h"
#include "support/shell_fixture.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Every file and folder below a folder with its size and time.
using DriveState = std::map<std::string, std::tuple<bool, std::uintmax_t, fs::file_time_type>>;
// Plans are compared with deeds: the dry run's printed counts are parsed into numbers and set
// against the log and page files of the real run that follows on the same library. Snapshots of
// the drive before and after each counted dry run must be equal, down to the times. The order
// matters, since a dry run describes only the next run from the drive's present state. A second
// test compares the line that stops a dry run with the error of the real run.
DriveState stateOf(const fs::path& folder) {
    DriveState state;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const bool isFile = entry.is_regular_file();
        // Folders get size 0, as file_size has no portable meaning for them. Their times are kept,
        // so that a file made and removed again can still show.
        state[entry.path().generic_string()] = {isFile, isFile ? entry.file_size() : 0, entry.last_write_time()};
    }
    return state;
}

// An empty vector means that no matching line was seen, which is different from counts of zero.
struct Counts {
    std::vector<int> songs;  // keep, rename, copy, delete
    std::vector<int> pages;  // keep, write, delete
};

// Returns the pattern's groups in order, starting at 1 because match 0 is the whole text: "Menu
// pages: keep 3, write 2, delete 1" gives {3, 2, 1}. No match gives an empty vector. Each group
// must hold digits only, or stoi throws.
std::vector<int> numbersIn(const std::string& line, const std::string& pattern) {
    std::smatch match;
    std::vector<int> numbers;
    if (std::regex_search(line, match, std::regex(pattern)))
        for (std::size_t at = 1; at < match.size(); ++at) numbers.push_back(std::stoi(match[at]));
    return numbers;
}

class DryRun : public ShellTest {
protected:
    // The folder must exist before the first dry run, because stateOf throws on a missing one.
    DryRun() : library(workspace.root() / "sources", "drive", 21, 40) { fs::create_directories("drive"); }

    // Reads the library's settings anew at each call, so a dry run and the real run after it start
    // from the same boxes once the library has changed.
    void applySettings(bool incremental) {
        std::string sources;
        for (const std::string& source : library.settings().sources) sources += (sources.empty() ? "" : "\n") + source;
        setBoxText(IDC_SOURCE_FOLDERS, sources);
        setBoxText(IDC_MENU_STRUCTURE, library.settings().menuTemplate);
        setBoxText(IDC_DESTINATION, "drive");
        platform::setChecked(IDC_STRIP_TRACK, library.settings().stripTrack);
        platform::setChecked(IDC_STRIP_ARTIST, library.settings().stripArtist);
        platform::setChecked(IDC_INCREMENTAL, incremental);
    }

    // The dry run's counts; the drive as it was before it.
    Counts dryRun(bool incremental, int expectedStatus = 0) {
        applySettings(incremental);
        const DriveState before = stateOf("drive");
        const Lines lastRunLog = logLines();
        const ShownLines shown;
        EXPECT_EQ(runDryRun(), expectedStatus);
        // The flag is global and outlives this call; it is cleared so that a following real run
        // does not start with it set.
        silentMode = false;
        EXPECT_TRUE(stateOf("drive") == before) << "the dry run changed the drive";
        EXPECT_EQ(logLines(), lastRunLog) << "the dry run wrote the log";
        const Lines& log = shown.results;
        Counts counts;
        for (const std::string& line : log) {
            // The size in MB has to be there but is not captured, which keeps the result at four
            // numbers in the order of Counts.
            if (line.rfind("Songs: ", 0) == 0)
                counts.songs = numbersIn(line, R"(^Songs: keep (\d+), rename (\d+), copy (\d+) \(\d+ MB\), delete (\d+)$)");
            if (line.rfind("Menu pages: ", 0) == 0)
                counts.pages = numbersIn(line, R"(^Menu pages: keep (\d+), write (\d+), delete (\d+)$)");
        }
        EXPECT_EQ(log.back(), expectedStatus == 0 ? "The run would complete" : log.back());
        return counts;
    }

    Lines realRun(bool incremental) {
        applySettings(incremental);
        answers = {true, true};
        questions.clear();  // the answers go by the questions' number
        runSync();
        const Lines log = logLines();
        EXPECT_EQ(log.back(), "Sync Complete");
        return log;
    }

    // Needs a drive that a run has already filled, as the iterator throws when the page folder is
    // missing.
    static int pageFiles() {
        int count = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator("drive/usr/db")) ++count;
        return count;
    }

    ChangingLibrary library;
};

TEST_F(DryRun, CountsAreWhatTheFollowingRunDoes) {
    // Full, into an empty drive: every song copied, every page written.
    const Counts full = dryRun(false);
    const Lines fullLog = realRun(false);
    // For the full run the copied songs are counted from the log's own lines, one for each copy.
    const int copyLines = static_cast<int>(std::count_if(fullLog.begin(), fullLog.end(), [](const std::string& line) {
        return line.rfind("   Copying ", 0) == 0;
    }));
    EXPECT_EQ(full.songs, (std::vector<int>{0, 0, copyLines, 0}));
    EXPECT_EQ(full.pages, (std::vector<int>{0, pageFiles(), 0}));

    // Full again over it: every old song and page deleted too.
    const int pagesBefore = pageFiles();
    // No run comes between, so the library is unchanged and the same number appears twice: with N
    // pages on the drive the plan is to write N and delete N.
    const Counts again = dryRun(false);
    EXPECT_EQ(again.songs, (std::vector<int>{0, 0, copyLines, copyLines}));
    EXPECT_EQ(again.pages, (std::vector<int>{0, pagesBefore, pagesBefore}));

    // Incremental, after the library changed: the run's own summary lines.
    realRun(true);
    // The changes add up: each round plans against the drive that the previous round's real run
    // left.
    for (const ChangingLibrary::Change change :
         {ChangingLibrary::Change::Add, ChangingLibrary::Change::Remove, ChangingLibrary::Change::Retag}) {
        library.change(change);
        const Counts planned = dryRun(true);
        const Lines log = realRun(true);
        Counts logged;
        for (const std::string& line : log) {
            if (line.rfind("   Kept ", 0) != 0) continue;
            const std::vector<int> songs = numbersIn(line, R"(^   Kept (\d+) songs, renamed (\d+), copied (\d+), deleted (\d+)$)");
            const std::vector<int> pages = numbersIn(line, R"(^   Kept (\d+) menu pages, wrote (\d+), deleted (\d+)$)");
            // Both summary lines begin with "   Kept ", and each pattern fits only one of them. "
            // Kept 38 songs, renamed 1, copied 2, deleted 0" gives {38, 1, 2, 0} for songs and
            // nothing for pages, and that empty result must not overwrite counts already found.
            if (!songs.empty()) logged.songs = songs;
            if (!pages.empty()) logged.pages = pages;
        }
        // Without this, two empty vectors would compare equal and the round would pass with
        // nothing counted.
        ASSERT_EQ(logged.songs.size(), 4u);
        EXPECT_EQ(planned.songs, logged.songs);
        EXPECT_EQ(planned.pages, logged.pages);
    }
}

TEST_F(DryRun, StopsWithTheLineOfTheGuardThatWouldStopTheRun) {
    applySettings(false);
    // Set after applySettings, which would otherwise put the library's real folders back.
    setBoxText(IDC_SOURCE_FOLDERS, workspace.path("unplugged"));
    Lines dry;
    {
        const ShownLines shown;
        EXPECT_EQ(runDryRun(), 1);
        // Copied out because the ShownLines object ends with this block, before the real run
        // starts.
        dry = shown.results;
    }
    silentMode = false;
    answers = {true, true};
    runSync();
    const Lines real = logLines();
    std::string realError;
    for (const std::string& line : real)
        if (line.find("ERROR:") != std::string::npos) realError = line.substr(line.find("ERROR:"));
    // Cutting at "ERROR:" drops the log's indentation, so the text can follow directly on "The run
    // would stop: ". If several lines match, the last one counts.
    ASSERT_FALSE(realError.empty());
    EXPECT_EQ(dry.back(), "The run would stop: " + realError);
}

}  // namespace
