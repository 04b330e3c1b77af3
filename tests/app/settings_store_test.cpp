/*
 * Runs the window against its four settings files and checks both directions. A start reads the
 * files into the boxes, and a close or saveSettings writes the boxes back. The tests begin with a
 * window already started on defaults, so the first checks need no setup. A test that wants other
 * file contents writes the file first and then calls createMainWindow again, because the files are
 * read at a start. The last test leaves the window out and calls loadTextFile directly.
 */
#include <gtest/gtest.h>

#include "app/box_text.h"
#include "app/main_window.h"
#include "base/paths.h"
#include "app/settings_store.h"
#include "app/version.h"
#include "base/text_file.h"
#include "platform/platform.h"
#include "resources/control_ids.h"
#include "support/shell_fixture.h"

namespace {

using Settings = ShellTest;

// Goes to the file instead of the box, so a comparison shows which line ends were really written.
std::string settingsText(const char* name) { return readFile(settingsFile(name)); }

TEST_F(Settings, FirstStartCreatesTheDefaults) {
    EXPECT_EQ(settingsText("sorvmenu.txt"), std::string(kDefaultMenuTemplate));
    EXPECT_EQ(settingsText("sorvsrce.txt"), "C:\\Documents and Settings\\All Users\\Documents\\My Music");
    EXPECT_EQ(settingsText("sorvdest.txt"), "E:\\");
    // This text differs from what a save writes: it holds "=no" lines, a CHANGED line and no final
    // line end. The next test shows the form it takes after the first close.
    EXPECT_EQ(settingsText("sorvoptn.txt"), "RECURSE=yes\nCHANGED=yes\nSTRIPTRACK=yes\nSTRIPARTIST=yes\nDEBUGLOG=no");
    EXPECT_TRUE(platform::isChecked(IDC_RECURSE));
    EXPECT_TRUE(platform::isChecked(IDC_STRIP_TRACK));
    EXPECT_TRUE(platform::isChecked(IDC_STRIP_ARTIST));
    EXPECT_FALSE(platform::isChecked(IDC_VERBOSE_LOG));
    EXPECT_EQ(getBoxText(IDC_DESTINATION), "E:\\");
}

TEST_F(Settings, DefaultTemplateIsTwentySixLines) {
    const std::string_view text = kDefaultMenuTemplate;
    // Together with the next check this means 26 complete lines and no loose text after the last
    // one.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 26);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("\t\t<FILES  FMT=\"$t ($d)\">\n"), std::string_view::npos);
    EXPECT_NE(text.find("\t\t<FILES  FMT=\"$a9 - $t ($d)\">\n"), std::string_view::npos);
    // The version macro is joined to its neighbours as a string literal, so a new version needs no
    // change here as long as the template uses the same macro.
    EXPECT_NE(text.find("Information\n\tSorvanel for KX40\n\tVersion " SORVANEL_VERSION "\n\tMay 26, 2006\n"), std::string_view::npos);
}

TEST_F(Settings, FirstCloseWritesTheOptionsInTheirOrder) {
    // No saveSettings call comes before the first comparison, so the file shows what closing alone
    // writes.
    platform::postMessage(platform::MessageKind::Close, 0);
    EXPECT_TRUE(platform::dispatchPendingMessages());  // the close posts the quit message
    // Only checked options get a line, so DEBUGLOG=no is gone, and so is CHANGED. The order is the
    // save's own, not that of the file read at the start.
    EXPECT_EQ(settingsText("sorvoptn.txt"), "STRIPTRACK=yes\nSTRIPARTIST=yes\nRECURSE=yes\n");
    // The box texts go back as they came from the boxes: "\r\n" line ends, no final one added.
    std::string boxTemplate(kDefaultMenuTemplate);
    std::string expected;
    // Each of the template's 26 "\n" grows by one byte, so the saved file is 26 bytes longer than
    // the default one.
    for (const char c : boxTemplate) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(settingsText("sorvmenu.txt"), expected);

    // From here one box changes at a time, which pins each line's place: DEBUGLOG goes between
    // STRIPARTIST and RECURSE, not at the end where a newly checked option might be expected.
    platform::setChecked(IDC_VERBOSE_LOG, true);
    saveSettings();
    EXPECT_EQ(settingsText("sorvoptn.txt"), "STRIPTRACK=yes\nSTRIPARTIST=yes\nDEBUGLOG=yes\nRECURSE=yes\n");
    platform::setChecked(IDC_INCREMENTAL, true);
    saveSettings();
    EXPECT_EQ(settingsText("sorvoptn.txt"),
              "STRIPTRACK=yes\nSTRIPARTIST=yes\nDEBUGLOG=yes\nRECURSE=yes\nINCREMENTAL=yes\n");
    platform::setChecked(IDC_CONVERT, true);
    saveSettings();
    EXPECT_EQ(settingsText("sorvoptn.txt"),
              "STRIPTRACK=yes\nSTRIPARTIST=yes\nDEBUGLOG=yes\nRECURSE=yes\nINCREMENTAL=yes\nCONVERT=yes\n");
    // Clearing a box in the middle takes out its line alone; CONVERT moves up behind RECURSE.
    platform::setChecked(IDC_INCREMENTAL, false);
    saveSettings();
    EXPECT_EQ(settingsText("sorvoptn.txt"), "STRIPTRACK=yes\nSTRIPARTIST=yes\nDEBUGLOG=yes\nRECURSE=yes\nCONVERT=yes\n");
    platform::setChecked(IDC_FILL_DRIVE, true);
    saveSettings();
    EXPECT_EQ(settingsText("sorvoptn.txt"),
              "STRIPTRACK=yes\nSTRIPARTIST=yes\nDEBUGLOG=yes\nRECURSE=yes\nCONVERT=yes\nFILL=yes\n");
    platform::setChecked(IDC_CONVERT, false);
    saveSettings();
    EXPECT_EQ(settingsText("sorvoptn.txt"), "STRIPTRACK=yes\nSTRIPARTIST=yes\nDEBUGLOG=yes\nRECURSE=yes\nFILL=yes\n");
    platform::setChecked(IDC_FILL_DRIVE, false);
    for (int box : {IDC_RECURSE, IDC_STRIP_TRACK, IDC_STRIP_ARTIST, IDC_VERBOSE_LOG}) platform::setChecked(box, false);
    // With every box clear the save must still replace the old text, or the options of the
    // previous save would come back at the next start.
    saveSettings();
    EXPECT_EQ(settingsText("sorvoptn.txt"), "");
}

TEST_F(Settings, OptionsAreSubstringsAndCaseSensitive) {
    // "XRECURSE=yesterday" counts because it contains "RECURSE=yes", and "FILL=yesno" because it
    // contains "FILL=yes". "striptrack=yes" fails on case alone.
    saveTextFile(settingsFile("sorvoptn.txt"), "XRECURSE=yesterday\nstriptrack=yes\nDEBUGLOG=yes\nxINCREMENTAL=yes\nxCONVERT=yes\nFILL=yesno");
    platform::createMainWindow(mainWindowHandlers());
    EXPECT_TRUE(platform::isChecked(IDC_RECURSE));
    EXPECT_FALSE(platform::isChecked(IDC_STRIP_TRACK));
    // The file has no STRIPARTIST line at all: an option that is missing reads as off, though the
    // defaults turn it on.
    EXPECT_FALSE(platform::isChecked(IDC_STRIP_ARTIST));
    EXPECT_TRUE(platform::isChecked(IDC_VERBOSE_LOG));
    EXPECT_TRUE(platform::isChecked(IDC_INCREMENTAL));
    EXPECT_TRUE(platform::isChecked(IDC_CONVERT));
    EXPECT_TRUE(platform::isChecked(IDC_FILL_DRIVE));
}

// The converted songs' bitrate: a list of four, 256 chosen at first and
// written as no line, another as "KBPS=N" where CONVERT=yes goes, whether or
// not conversion is on; the list can be changed only while it is on.
TEST_F(Settings, TheConversionBitrateTravelsAsItsOptionLine) {
    // Items count from 0: 128 is item 0 and 256 is item 2.
    EXPECT_EQ(platform::chosenListItem(IDC_CONVERT_KBPS), 2);
    EXPECT_EQ(platform::controlText(IDC_CONVERT_KBPS), "256 kbps");
    EXPECT_EQ(chosenConversionKbps(), 256);
    EXPECT_FALSE(platform::isControlEnabled(IDC_CONVERT_KBPS));
    platform::setChecked(IDC_CONVERT, true);
    // Setting the box from code is followed by the command a click would send, so that the
    // window's handler runs and can enable the list.
    platform::postMessage(platform::MessageKind::Command, IDC_CONVERT);
    platform::dispatchPendingMessages();
    EXPECT_TRUE(platform::isControlEnabled(IDC_CONVERT_KBPS));

    platform::setChecked(IDC_INCREMENTAL, true);
    saveSettings();
    EXPECT_EQ(settingsText("sorvoptn.txt"), "STRIPTRACK=yes\nSTRIPARTIST=yes\nRECURSE=yes\nINCREMENTAL=yes\nCONVERT=yes\n");
    platform::chooseListItem(IDC_CONVERT_KBPS, 0);
    EXPECT_EQ(platform::controlText(IDC_CONVERT_KBPS), "128 kbps");
    saveSettings();
    EXPECT_EQ(settingsText("sorvoptn.txt"),
              "STRIPTRACK=yes\nSTRIPARTIST=yes\nRECURSE=yes\nINCREMENTAL=yes\nCONVERT=yes\nKBPS=128\n");
    // The bitrate line outlives its CONVERT line, so the choice is still there when conversion is
    // turned on again later.
    platform::setChecked(IDC_CONVERT, false);
    saveSettings();
    EXPECT_EQ(settingsText("sorvoptn.txt"), "STRIPTRACK=yes\nSTRIPARTIST=yes\nRECURSE=yes\nINCREMENTAL=yes\nKBPS=128\n");
    platform::createMainWindow(mainWindowHandlers());
    EXPECT_EQ(chosenConversionKbps(), 128);
    // The restored 128 does not enable the list; that depends on CONVERT, which this file lacks.
    EXPECT_FALSE(platform::isControlEnabled(IDC_CONVERT_KBPS));

    struct Case {
        const char* options;
        int kbps;
    };
    // The number must be one of the list's and must end at a line end or the end of the text. So
    // "KBPS=128kbps" falls back to 256, although "FILL=yesno" passes for a yes option.
    const Case cases[] = {
        {"CONVERT=yes\r\nKBPS=320\r\n", 320}, {"KBPS=192", 192}, {"KBPS=256\n", 256}, {"KBPS=999\n", 256},
        {"KBPS=\n", 256}, {"KBPS=128kbps\n", 256}, {"CONVERT=yes\n", 256},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.options);
        writeFile(settingsFile("sorvoptn.txt"), test.options);
        platform::createMainWindow(mainWindowHandlers());
        EXPECT_EQ(chosenConversionKbps(), test.kbps);
        EXPECT_EQ(platform::isControlEnabled(IDC_CONVERT_KBPS), platform::isChecked(IDC_CONVERT));
        saveSettings();
        const std::string written = settingsText("sorvoptn.txt");
        // Saving normalises the file: "KBPS=999" was read as 256, so its line disappears, while
        // "KBPS=192" is written again.
        EXPECT_EQ(written.find("KBPS=") != std::string::npos, test.kbps != 256) << written;
    }
}

TEST_F(Settings, TwoSourcesAreSavedJoinedByCarriageReturnLineFeed) {
    // The bare "\n" put in here comes out as "\r\n" in the file, and reading that back must not
    // double the "\r".
    setBoxText(IDC_SOURCE_FOLDERS, "C:\\Music\nD:\\More");
    saveSettings();
    EXPECT_EQ(settingsText("sorvsrce.txt"), "C:\\Music\r\nD:\\More");
    platform::createMainWindow(mainWindowHandlers());
    EXPECT_EQ(getBoxText(IDC_SOURCE_FOLDERS), "C:\\Music\r\nD:\\More");
}

TEST_F(Settings, TheDestinationLosesTrailingLineEndsAndBlanksAndASourceKeepsThem) {
    struct Case {
        const char* fileText;
        const char* destination;
    };
    const Case cases[] = {
        {"/mnt/kx40\n", "/mnt/kx40"},
        {"/mnt/kx40\r\n", "/mnt/kx40"},
        {"E:\\ \t \r\n\r\n", "E:\\"},
        {"E:\\", "E:\\"},
        {" /mnt/my kx40 ", " /mnt/my kx40"},  // leading and inner blanks are the path's
        {"\r\n", ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.fileText);
        writeFile(settingsFile("sorvdest.txt"), test.fileText);
        // Both source lines end in blanks, one before a line end and one at the end of the text,
        // so trimming either by line or as a whole would show.
        writeFile(settingsFile("sorvsrce.txt"), "/music/a \r\n/music/b\t ");
        platform::createMainWindow(mainWindowHandlers());
        EXPECT_EQ(getBoxText(IDC_DESTINATION), test.destination);
        EXPECT_EQ(getBoxText(IDC_SOURCE_FOLDERS), "/music/a \r\n/music/b\t ");
    }
}

TEST_F(Settings, DeletedTemplateIsRestoredAndWritten) {
    setBoxText(IDC_MENU_STRUCTURE, "Mine");
    // Saving first puts "Mine" on disk, so the template found later can only come from the restart
    // after the file was removed.
    saveSettings();
    std::remove(settingsFile("sorvmenu.txt").c_str());
    platform::createMainWindow(mainWindowHandlers());
    EXPECT_EQ(settingsText("sorvmenu.txt"), std::string(kDefaultMenuTemplate));
    // 26 line ends split the text into 27 pieces; the last is the empty one after the final line
    // end.
    EXPECT_EQ(splitBoxLines(IDC_MENU_STRUCTURE).size(), 27u);
}

TEST(TextFile, LoadStopsAtZeroByteAndWithoutDefaultGivesNothing) {
    Workspace workspace;
    // The length is given because a plain literal would end at the zero byte and the file would
    // hold only "ab".
    writeFile("file.txt", std::string("ab\0cd", 5));
    EXPECT_EQ(loadTextFile("file.txt", nullptr), "ab");
    EXPECT_EQ(loadTextFile("missing.txt", nullptr), std::nullopt);
    const std::string_view fallback = "x\ny";
    // With a default, a missing file is created from it as well as returned; without one, as
    // above, the caller gets nullopt and can tell a missing file from an empty one.
    EXPECT_EQ(loadTextFile("new.txt", &fallback), "x\ny");
    EXPECT_EQ(readFile("new.txt"), "x\ny");
}

}  // namespace
