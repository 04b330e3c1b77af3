#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu/string_sort.h"
#include "menu/template_language.h"

namespace {

using Table = std::vector<std::string>;

int sign(int value) { return (value > 0) - (value < 0); }

TEST(CompareNoCase, FoldsOnlyAsciiLettersAndComparesBytesUnsigned) {
    struct Case { const char* a; const char* b; int expected; };
    const Case cases[] = {
        {"ABC", "abc", 0},   {"a", "B", -1},      {"ab", "abc", -1},   {"", "", 0},
        {"[", "A", -1},      {"Ab C", "Ab>", -1}, {"\xE9", "z", 1},    {"\xC9", "\xE9", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(sign(compareNoCase(c.a, c.b)), c.expected) << c.a << " / " << c.b;
}

TEST(SortStrings, PartitionLeavesThePivotWhereTheStepsPutIt) {
    Table table = {"b", "a", "c", "a"};
    EXPECT_EQ(partitionStrings(table, 0, 3), 2);
    EXPECT_EQ(table, (Table{"a", "a", "b", "c"}));
}

TEST(SortStrings, EqualEntriesEndInTheOrderOfTheQuicksort) {
    Table table = {"B", "a", "b", "A"};
    sortStrings(table, 0, 3);
    EXPECT_EQ(table, (Table{"a", "A", "b", "B"}));
}

TEST(SortStrings, SortsOnlyTheGivenRange) {
    Table table = {"z", "c", "b", "a", "0"};
    sortStrings(table, 1, 3);
    EXPECT_EQ(table, (Table{"z", "a", "b", "c", "0"}));
}

TEST(SortStrings, ManyEqualEntriesDoNotNestDeeply) {
    Table table(3000, "same");
    table.push_back("a");
    sortStrings(table, 0, static_cast<std::int32_t>(table.size() - 1));
    EXPECT_EQ(table.front(), "a");
    EXPECT_EQ(table.back(), "same");
}

TEST(TemplateLine, LevelCountsOnlyLeadingTabs) {
    EXPECT_EQ(lineLevel("\t\tX"), 2);
    EXPECT_EQ(lineLevel(" \tX"), 0);
    EXPECT_EQ(lineBody("\t\t<FILES>"), "<FILES>");
}

TEST(TemplateLine, KindIsTheFirstTagNameThatBeginsTheBody) {
    struct Case { const char* body; LineKind kind; };
    const Case cases[] = {
        {"<ALBUMS>", LineKind::Albums},        {"<ALBUM", LineKind::Albums},
        {"<ALBU>", LineKind::Plain},           {"<PLAYLISTS FMT=\"$p\">", LineKind::Playlists},
        {"<PLAYLIST>", LineKind::Plain},       {"<ARTISTS>", LineKind::Artists},
        {"<artists>", LineKind::Plain},        {"<GENRES", LineKind::Genres},
        {"<FOLDERS>", LineKind::Folders},      {"<FILESX", LineKind::Files},
        {" <FILES>", LineKind::Plain},         {"", LineKind::Plain},
    };
    for (const Case& c : cases) EXPECT_EQ(lineKind(c.body), c.kind) << c.body;
}

TEST(TemplateLine, FormatIsTheFirstUpperCaseAttribute) {
    EXPECT_EQ(formatAttribute("<ARTISTS FMT=\"$a\" FMT=\"$l\">").value_or("none"), "$a\" FMT=\"$l\">");
    EXPECT_EQ(formatText("$a\" FMT=\"$l\">"), "$a");
    EXPECT_FALSE(formatAttribute("<ARTISTS fmt=\"$a\">").has_value());
    EXPECT_FALSE(formatAttribute("<ARTISTS FMT=$a>").has_value());
}

TEST(TemplateLine, HugeWidthIsHeldToTheLineCapacity) {
    unsigned long width = 0;
    EXPECT_EQ(readWidthDigits("099999999999999999999x", width), 21u);
    EXPECT_EQ(width, kMaxCodeWidth);
    std::string value = "7";
    applyWidth(value, width, true);
    EXPECT_EQ(value.size(), kMaxCodeWidth);
}

}  // namespace
