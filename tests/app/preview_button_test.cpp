// The Preview Menus button: the pages it renders are the bytes the next run
// writes to the drive; it is greyed while a run lasts, and Abort stops it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/box_text.h"
#include "app/drive_commands.h"
#include "app/sync_driver.h"
#include "base/paths.h"
#include "base/progress_log.h"
#include "base/run_flags.h"
#include "platform/platform.h"
#include "resources/control_ids.h"
#include "support/shown_lines.h"
#include "support/changing_library.h"
#include "support/shell_fixture.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

class PreviewButton : public ShellTest {
protected:
    PreviewButton() : library(workspace.root() / "sources", "drive", 8, 30) {
        fs::create_directories("drive/usr");
        // With a root.xml already on the drive, a run has only its own confirmation to ask, so the
        // tests that call runSync queue a single answer.
        writeFile("drive/usr/root.xml", "<root/>");
        std::string sources;
        // The separator goes before every folder but the first, so sources a and b fill the box as
        // two lines with no empty one at either end.
        for (const std::string& source : library.settings().sources) sources += (sources.empty() ? "" : "\n") + source;
        setBoxText(IDC_SOURCE_FOLDERS, sources);
        setBoxText(IDC_MENU_STRUCTURE, library.settings().menuTemplate);
        setBoxText(IDC_DESTINATION, "drive");
    }

    // The post only queues the command; the dispatch runs its handler. The preview has therefore
    // ended when this returns, and its results can be checked at once.
    static void click(int control) {
        platform::postMessage(platform::MessageKind::Command, control);
        platform::dispatchPendingMessages();
    }

    ChangingLibrary library;
    // Static, because the progress observer that writes it is a lambda without captures.
    static inline bool enabledDuringRun = true;
    static inline std::string abortAt;
};

TEST_F(PreviewButton, IsGreyedWhileARunLasts) {
    // Starts as true, so the check below passes only if the observer saw its line and found the
    // button greyed at that moment.
    enabledDuringRun = true;
    setProgressObserver([](const char* line) {
        if (std::string(line) == "Building Menu Tree...") enabledDuringRun = platform::isControlEnabled(IDC_PREVIEW_MENUS);
    });
    answers = {true};
    runSync();
    setProgressObserver(nullptr);
    EXPECT_EQ(logLines().back(), "Sync Complete");
    EXPECT_FALSE(enabledDuringRun);
    EXPECT_TRUE(platform::isControlEnabled(IDC_PREVIEW_MENUS));
}

// Clicking it opens the default browser on Windows; the POSIX model has no
// browser and says where the preview is.
TEST_F(PreviewButton, RendersThePagesTheNextRunWrites) {
    if (platform::kPathSeparator == '\\') GTEST_SKIP() << "would open a browser";
    click(IDC_PREVIEW_MENUS);
    const std::string index = platform::absolutePath(joinName(settingsFile("preview"), "index.html"));
    ASSERT_EQ(okBoxes.size(), 1u);
    EXPECT_EQ(okBoxes[0].text, "The preview is in " + index + " (no program opens it here).");
    EXPECT_EQ(readFile(index), readFile(joinName(settingsFile("preview"), "0.000.html")));
    // The preview left no pages on the drive, so those compared at the end of the test can only
    // come from the run.
    EXPECT_FALSE(fs::exists("drive/usr/db"));
    EXPECT_TRUE(platform::isControlEnabled(IDC_PREVIEW_MENUS));
    EXPECT_EQ(platform::controlText(IDC_SYNCHRONIZE), "&Synchronize");

    answers = {true};
    runSync();
    ASSERT_EQ(logLines().back(), "Sync Complete");
    EXPECT_TRUE(filesBelow("drive/usr/db") == filesBelow(joinDestPath(settingsFile("preview"), "usr\\db")));
}

TEST_F(PreviewButton, AbortStopsIt) {
    if (platform::kPathSeparator == '\\') GTEST_SKIP() << "would open a browser";
    static std::string lastShown;
    setProgressObserver([](const char* line) {
        lastShown = line;
        // rfind from position 0 tests the start of the line only, so the text after the prefix may
        // vary.
        if (std::string(line).rfind("Scanning for music files", 0) == 0) {
            EXPECT_FALSE(platform::isControlEnabled(IDC_PREVIEW_MENUS));
            EXPECT_EQ(platform::controlText(IDC_SYNCHRONIZE), "Abort");
            // While a preview lasts, the Synchronize button is its Abort button. The observer is
            // called from inside the preview, so the command is queued here and takes effect when
            // messages are next dispatched.
            platform::postMessage(platform::MessageKind::Command, IDC_SYNCHRONIZE);
        }
    });
    click(IDC_PREVIEW_MENUS);
    setProgressObserver(nullptr);
    EXPECT_EQ(lastShown, "Preview Aborted");
    EXPECT_FALSE(fs::exists(settingsFile("sorv_log.txt")));  // the log is the runs' alone
    EXPECT_TRUE(okBoxes.empty());
    EXPECT_FALSE(fs::exists(joinName(settingsFile("preview"), "index.html")));
    EXPECT_TRUE(platform::isControlEnabled(IDC_PREVIEW_MENUS));
}

TEST_F(PreviewButton, PreviewOfTheDriveShowsWhatThePlayerHas) {
    answers = {true};
    runSync();
    ASSERT_EQ(logLines().back(), "Sync Complete");
    const FileTree drive = filesBelow("drive");
    const ShownLines shown;
    const std::string index = writeMenuPreview(true).index;
    ASSERT_EQ(index, platform::absolutePath(joinName(settingsFile("preview"), "index.html")));
    EXPECT_TRUE(filesBelow("drive") == drive);
    // A preview of the drive renders the pages found there; it builds no usr\db of its own in the
    // preview folder.
    EXPECT_FALSE(fs::exists(joinDestPath(settingsFile("preview"), "usr\\db")));
    int htmlPages = 0;
    int sources = 0;
    for (const auto& entry : fs::directory_iterator(settingsFile("preview"))) {
        const std::string name = entry.path().filename().string();
        // index.html stands beside the rendered pages and would make the count one higher than the
        // number of pages on the drive.
        if (name == "index.html" || entry.path().extension() != ".html") continue;
        ++htmlPages;
        // Every song plays its content file on the drive.
        const std::string html = readFile(entry.path().string());
        // The condition moves `at` to the next match, and ++at steps off it; without that step the
        // same match would be found forever.
        for (std::size_t at = 0; (at = html.find("/usr/content/", at)) != std::string::npos; ++at) {
            // "/usr/content/" is 13 characters long and a name such as 00000000.trm is 12, so a
            // match at 100 gives the characters 113 to 124.
            const std::string file = html.substr(at + 13, 12);
            EXPECT_TRUE(fs::is_regular_file(fs::path("drive") / "usr" / "content" / file)) << file;
            ++sources;
        }
    }
    int pages = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("drive/usr/db")) ++pages;
    EXPECT_EQ(htmlPages, pages);
    // A lower bound, because each link is counted: a song reached from two pages adds two.
    EXPECT_GE(sources, 30);
    EXPECT_EQ(shown.all.back(), "Preview of " + std::to_string(pages) + " menu pages: " + index);
    EXPECT_EQ(logLines().back(), "Sync Complete");  // the log is still the run's
}

}  // namespace
