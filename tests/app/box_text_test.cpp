/*
 * Checks how text changes on its way into an edit box and back, comparing what the control holds
 * with what the reader returns. Line feeds gain a carriage return going in, and a doubled carriage
 * return loses one coming out. Each test opens its own window, so no text carries over.
 */
#include <gtest/gtest.h>

#include "app/box_text.h"
#include "platform/platform.h"
#include "resources/control_ids.h"
#include "support/workspace.h"

namespace {

class BoxText : public ::testing::Test {
protected:
    void SetUp() override { openTestWindow(); }
    Workspace workspace;
};

TEST_F(BoxText, LineFeedsBecomeLineBreaks) {
    setBoxText(IDC_SOURCE_FOLDERS, "one\ntwo");
    EXPECT_EQ(platform::controlText(IDC_SOURCE_FOLDERS), "one\r\ntwo");
    // A single carriage return before a line feed survives reading; only a doubled one is reduced.
    EXPECT_EQ(getBoxText(IDC_SOURCE_FOLDERS), "one\r\ntwo");
}

TEST_F(BoxText, CarriageReturnLineFeedGoesInDoubledAndComesBackOnce) {
    setBoxText(IDC_SOURCE_FOLDERS, "one\r\ntwo\r\n");
    EXPECT_EQ(platform::controlText(IDC_SOURCE_FOLDERS), "one\r\r\ntwo\r\r\n");
    EXPECT_EQ(getBoxText(IDC_SOURCE_FOLDERS), "one\r\ntwo\r\n");
}

TEST_F(BoxText, ReplacesWholeText) {
    setBoxText(IDC_MENU_STRUCTURE, "a long old text\nwith lines");
    setBoxText(IDC_MENU_STRUCTURE, "new");
    EXPECT_EQ(getBoxText(IDC_MENU_STRUCTURE), "new");
}

TEST_F(BoxText, LineOfThousandCharactersGoesInUnconverted) {
    // The limit lies between 999 and 1000 characters in a line. Here the long first line leaves
    // even the short lines after it with bare line feeds.
    const std::string text = std::string(1000, 'x') + "\nnext\nlast";
    setBoxText(IDC_MENU_STRUCTURE, text);
    EXPECT_EQ(platform::controlText(IDC_MENU_STRUCTURE), text);

    const std::string shorter = "a\n" + std::string(999, 'y') + "\nb";
    setBoxText(IDC_MENU_STRUCTURE, shorter);
    EXPECT_EQ(platform::controlText(IDC_MENU_STRUCTURE), "a\r\n" + std::string(999, 'y') + "\r\nb");
}

TEST_F(BoxText, ReductionRemovesOneCarriageReturnPerLineFeed) {
    platform::setControlText(IDC_MENU_STRUCTURE, "a\r\r\r\nb\r\r\nc");
    EXPECT_EQ(getBoxText(IDC_MENU_STRUCTURE), "a\r\r\nb\r\nc");
}

TEST_F(BoxText, CapacityCountsTheCharactersRead) {
    setBoxText(IDC_DESTINATION, "E:\\Music");
    // The capacity leaves out any terminator: 3 gives three characters, and 8 is just enough for
    // the whole path.
    EXPECT_EQ(getBoxText(IDC_DESTINATION, 3), "E:\\");
    EXPECT_EQ(getBoxText(IDC_DESTINATION, 8), "E:\\Music");
    EXPECT_EQ(getBoxText(IDC_DESTINATION), "E:\\Music");
}

TEST_F(BoxText, SplitLines) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // A final line feed opens one more, empty line, and an empty box still has one line.
    const Case cases[] = {
        {"", {""}},
        {"one\n", {"one", ""}},
        {"one\ntwo", {"one", "two"}},
        {"one\n\nthree", {"one", "", "three"}},
        {"tab\there\r\nx", {"tab\there", "x"}},
    };
    for (const Case& c : cases) {
        setBoxText(IDC_MENU_STRUCTURE, c.text);
        EXPECT_EQ(splitBoxLines(IDC_MENU_STRUCTURE), c.lines) << c.text;
    }
}

}  // namespace
