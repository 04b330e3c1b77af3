/*
 * Checks the text comparison and the quicksort behind the menus, and the reading of template
 * lines. The order among texts that differ only in case is part of what is tested, so tables are
 * compared with their exact spelling. Generated tables go through sortStrings and
 * sortStringsExactly, which must agree entry for entry, and random texts go through compareNoCase
 * and a plain byte-by-byte reference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "menu/string_sort.h"
#include "menu/template_language.h"

namespace {

using Table = std::vector<std::string>;

// A comparison may return a number of any size; only its sign counts, so both sides are reduced to
// -1, 0 or 1.
int sign(int value) { return (value > 0) - (value < 0); }

TEST(CompareNoCase, FoldsOnlyAsciiLettersAndComparesBytesUnsigned) {
    struct Case { const char* a; const char* b; int expected; };
    // "[" lies between the upper and lower case letters, so it comes before "A" only if letters
    // fold to lower case. "\xE9" is 233 and comes after "z" at 122 only as an unsigned byte.
    // "\xC9" and "\xE9" must stay different because only ASCII letters fold.
    const Case cases[] = {
        {"ABC", "abc", 0},   {"a", "B", -1},      {"ab", "abc", -1},   {"", "", 0},
        {"[", "A", -1},      {"Ab C", "Ab>", -1}, {"\xE9", "z", 1},    {"\xC9", "\xE9", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(sign(compareNoCase(c.a, c.b)), c.expected) << c.a << " / " << c.b;
}

// The result is the pivot's final index: "b" starts at 0 and ends at 2, with both "a" entries
// before it and "c" after it.
TEST(SortStrings, PartitionLeavesThePivotWhereTheStepsPutIt) {
    Table table = {"b", "a", "c", "a"};
    EXPECT_EQ(partitionTable(table, 0, 3, [](const std::string& entry) { return std::string_view(entry); }), 2);
    EXPECT_EQ(table, (Table{"a", "a", "b", "c"}));
}

// The sort is not stable: B stands before b in the input and after it in the result. A stable sort
// would give a, A, B, b and fail.
TEST(SortStrings, EqualEntriesEndInTheOrderOfTheQuicksort) {
    Table table = {"B", "a", "b", "A"};
    sortStrings(table, 0, 3);
    EXPECT_EQ(table, (Table{"a", "A", "b", "B"}));
}

// Both bounds are inclusive, so the entries at 1 to 3 move and "z" and "0" stay.
TEST(SortStrings, SortsOnlyTheGivenRange) {
    Table table = {"z", "c", "b", "a", "0"};
    sortStrings(table, 1, 3);
    EXPECT_EQ(table, (Table{"z", "a", "b", "c", "0"}));
}

// Long runs of equal entries can make a quicksort recurse about once per entry and exhaust the
// stack.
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

// The match is on the beginning of the body and respects case: "<ALBUM" is enough for Albums, but
// "<PLAYLIST>" lacks the S it needs, and a leading blank prevents any match.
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

// formatAttribute returns the rest of the line after the opening quote, further attributes
// included; formatText then cuts it at the first quote.
TEST(TemplateLine, FormatIsTheFirstUpperCaseAttribute) {
    EXPECT_EQ(formatAttribute("<ARTISTS FMT=\"$a\" FMT=\"$l\">").value_or("none"), "$a\" FMT=\"$l\">");
    EXPECT_EQ(formatText("$a\" FMT=\"$l\">"), "$a");
    EXPECT_FALSE(formatAttribute("<ARTISTS fmt=\"$a\">").has_value());
    EXPECT_FALSE(formatAttribute("<ARTISTS FMT=$a>").has_value());
}

// Twenty nines exceed 64 bits, so the width must be capped while reading. The digits are still
// consumed to the last, 21 with the leading zero, so that parsing resumes at the "x".
TEST(TemplateLine, HugeWidthIsHeldToTheLineCapacity) {
    unsigned long width = 0;
    EXPECT_EQ(readWidthDigits("099999999999999999999x", width), 21u);
    EXPECT_EQ(width, kMaxCodeWidth);
    std::string value = "7";
    applyWidth(value, width, true);
    EXPECT_EQ(value.size(), kMaxCodeWidth);
}

}  // namespace

namespace {

// Tables of the shapes that make the quicksort slow or let equal entries
// move: case variants, long runs of one text, sorted and reversed runs.
Table generatedTable(unsigned seed, std::size_t size, int shape) {
    static const char* const kTexts[] = {"a", "A", "b", "B", "ab", "Ab", "aB", "abc", "ABC", "b a", "", "z", "Z0", "z0"};
    constexpr unsigned kTextCount = sizeof kTexts / sizeof kTexts[0];
    // The numbers depend on the seed alone, so a failing shape and seed can be repeated. Unsigned
    // arithmetic wraps without undefined behaviour.
    unsigned state = seed;
    const auto next = [&state](unsigned bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    };
    Table table;
    for (std::size_t k = 0; k < size; ++k) {
        switch (shape) {
        case 0: table.push_back(kTexts[next(kTextCount)]); break;                       // anything
        case 1: table.push_back(kTexts[next(2)]); break;                                // "a" and "A" only
        case 2: table.push_back("same"); break;                                         // one text
        case 3: table.push_back(std::string(1, static_cast<char>('a' + k % 26)) + kTexts[next(3)]); break;
        case 4: table.push_back(std::to_string(k / 3)); break;                          // rising runs
        case 5: table.push_back(std::to_string(size - k / 2) + (next(2) ? "x" : "X")); break;   // falling
        default: table.push_back(kTexts[next(kTextCount)]); break;
        }
    }
    // This sort compares bytes, so "aA" comes before "aa", two texts that compareNoCase calls
    // equal.
    if (shape == 3) std::sort(table.begin(), table.end());
    // Already in the quicksort's order (runs of case variants), then a few
    // entries out of place: a scan of sorted folders lists them so.
    if (shape >= 6 && table.size() > 1) sortStrings(table, 0, static_cast<std::int32_t>(table.size() - 1));
    if (shape == 7)
        for (unsigned swaps = 0; swaps < 3 && table.size() > 1; ++swaps)
            std::swap(table[next(static_cast<unsigned>(table.size()))], table[next(static_cast<unsigned>(table.size()))]);
    return table;
}

TEST(SortStringsExactly, GivesTheOrderOfTheQuicksort) {
    for (int shape = 0; shape < 8; ++shape) {
        // Seeds 1 to 6 give 3 to 18 entries; seeds 7 to 12 give 33 to 296, for example 9 * 37 =
        // 333, less 300.
        for (unsigned seed = 1; seed <= 12; ++seed) {
            // Small tables take another way than large ones.
            const std::size_t size = seed <= 6 ? seed * 3u : (seed * 37u) % 300u;
            Table expected = generatedTable(seed, size, shape);
            Table actual = expected;
            if (expected.size() > 1) sortStrings(expected, 0, static_cast<std::int32_t>(expected.size() - 1));
            sortStringsExactly(actual);
            ASSERT_EQ(actual, expected) << "shape " << shape << ", seed " << seed;
        }
    }
}

}  // namespace

namespace {

// Kept simple so that it can serve as the measure: the first differing folded byte decides, and
// otherwise the shorter text comes first.
int referenceCompare(std::string_view a, std::string_view b) {
    const auto fold = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const int difference = fold(static_cast<unsigned char>(a[i])) - fold(static_cast<unsigned char>(b[i]));
        if (difference != 0) return difference;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

TEST(CompareNoCase, LongTextsFoldOnlyAsciiLettersToo) {
    // The bytes around the letters, 8-bit bytes whose low seven bits are
    // letters, and zero bytes.
    const std::string bytes = std::string("@AZ[`az{ mM\x80\xC1\xDA\xE1\xFF", 16) + std::string(1, '\0');
    unsigned state = 7;
    const auto next = [&state](unsigned bound) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    };
    for (int round = 0; round < 3000; ++round) {
        std::string a;
        const std::size_t length = next(40);
        for (std::size_t k = 0; k < length; ++k) a += bytes[next(static_cast<unsigned>(bytes.size()))];
        // b: a with some bytes changed, cut or lengthened.
        std::string b = a;
        for (unsigned changes = next(3); changes > 0 && !b.empty(); --changes)
            b[next(static_cast<unsigned>(b.size()))] = bytes[next(static_cast<unsigned>(bytes.size()))];
        // Cutting or lengthening b covers texts of which one begins the other, where the length
        // decides.
        if (next(4) == 0) b.resize(next(static_cast<unsigned>(b.size() + 1)));
        if (next(4) == 0) b += bytes[next(static_cast<unsigned>(bytes.size()))];
        ASSERT_EQ(sign(compareNoCase(a, b)), sign(referenceCompare(a, b))) << round;
        const std::uint64_t headA = foldedHead(a), headB = foldedHead(b);
        // Heads that differ must already give the final order. Equal heads decide nothing, because
        // 64 bits hold at most eight bytes and the texts may differ further on.
        if (headA != headB) {
            ASSERT_EQ(headA < headB ? -1 : 1, sign(referenceCompare(a, b))) << round;
        }
    }
}

}  // namespace
