/*
 * Fixed tables pin down cleanedText, which replaces delimiters and folds high bytes to ASCII, and
 * foldedByte, which is checked alone for 0x80 to 0xFF.
 */
#include <gtest/gtest.h>

#include <string>

#include "scan/text_cleaner.h"

namespace {

struct CleanCase {
    const char* before;
    const char* after;
};

TEST(CleanText, TableOfTexts) {
    // The doubled underscores show the rule by position: after other text the first becomes a dash
    // and the second stays (a-_b), while at the start the first is dropped (_a).
    const CleanCase cases[] = {
        {"Rock & Roll", "Rock - Roll"},
        {"AC/DC", "AC-DC"},
        {"Guns N' Roses", "Guns N Roses"},
        {"Song (Live)", "Song -Live-"},
        {"01_My_Song", "01-My-Song"},
        {"a__b", "a-_b"},
        {"__a", "_a"},
        {"<<<Y", "<<Y"},
        {"x <<y", "x -<y"},
        {"a>>b", "a->b"},
        {"!!!", ""},
        {"", ""},
        {"Mot\xF6rhead", "Motorhead"},
        {"Bj\xF6rk", "Bjork"},
        {"left\tright", "leftright"},
        // Folding runs after the delimiter pass: a curly quote is no delimiter.
        {"\x93Hi\x94 (x)", "-Hi- -x-"},
        {"a\"b$c#d@e*f\\g", "a-b-c-d-e-f-g"},
        {"\x01\x1F" "ab", "ab"},
    };
    for (const CleanCase& c : cases) EXPECT_EQ(cleanedText(c.before), c.after) << "'" << c.before << "'";
}

TEST(CleanText, NeverLeavesBlankBeforeLessThan) {
    // Byte 0x80 folds to a blank, so two of these inputs could gain a blank before < from folding
    // alone.
    for (const char* text : {"a <b", "a  <<b", "x \x80<y", "  <", "a\x80<b"}) {
        const std::string cleaned = cleanedText(text);
        EXPECT_EQ(cleaned.find(" <"), std::string::npos) << cleaned;
    }
}

TEST(CleanText, EndsAtZeroByte) {
    // The explicit length keeps the zero and "cd" in the argument.
    EXPECT_EQ(cleanedText(std::string("ab\0cd", 5)), "ab");
}

TEST(CleanText, FoldingTableCoversEveryHighByte) {
    // Rows of sixteen bytes from 0x80, read as Windows-1252.
    const char* const rows[8] = {
        "  ,f  - --S-    ",   // 0x80
        " -------- s-    ",   // 0x90
        " -    -    - -  ",   // 0xA0
        "    -      -   ?",   // 0xB0
        "AAAAAA  EEEEIIII",   // 0xC0
        " NOOOOOx UUUUY  ",   // 0xD0
        "aaaaaa  eeeeiiii",   // 0xE0
        " nooooo  uuuuy y",   // 0xF0
    };
    // An int counter can pass 0xFF and end the loop. Byte 0xE9 reads row 6, column 9, an e.
    for (int byte = 0x80; byte <= 0xFF; ++byte)
        EXPECT_EQ(foldedByte(static_cast<unsigned char>(byte)), rows[(byte - 0x80) / 16][byte % 16])
            << std::hex << byte;
}

}  // namespace
