/*
 * Checks the building blocks of the sealed line format: escaping of fields, decimal numbers,
 * splitting at tabs, and the digest line that closes a file. Writers and readers are tested as
 * pairs, and the readers must refuse any spelling their writer would not produce. The last test
 * joins header, body and digest into one file and takes the body out again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "base/sha256.h"
#include "formats/sealed_text.h"

namespace {

using namespace std::string_literals;

// Percent, the control bytes below 0x20 and 0x7F become a percent sign with two upper-case hex
// digits. Backslashes, spaces, angle brackets and bytes from 0x80 up stay as they are, so paths
// remain readable.
TEST(SealedText, EscapesOnlyWhatWouldBreakALine) {
    struct Case {
        std::string text;
        std::string field;
    };
    const Case cases[] = {
        {"", ""},
        {"C:\\Music\\a b.mp3", "C:\\Music\\a b.mp3"},
        {"100%", "100%25"},
        {"a\tb\nc\rd", "a%09b%0Ac%0Dd"},
        {"\0\x1f\x7f"s, "%00%1F%7F"},
        {"<x> \x80\xe9\xff", "<x> \x80\xe9\xff"},
    };
    for (const Case& c : cases) {
        std::string field;
        appendEscaped(field, c.text);
        EXPECT_EQ(field, c.field);
        EXPECT_EQ(unescaped(c.field), c.text) << c.field;
    }
}

// Runs all 256 byte values through one field. The field may hold no raw tab or line end, because
// those separate fields and lines.
TEST(SealedText, EveryByteRoundTrips) {
    std::string text;
    for (int byte = 0; byte < 256; ++byte) text.push_back(static_cast<char>(byte));
    std::string field;
    appendEscaped(field, text);
    EXPECT_EQ(field.find_first_of("\t\n\r"), std::string::npos);
    EXPECT_EQ(unescaped(field), text);
}

// Each text has one accepted spelling. "%41" is refused because 'A' is written plainly, "%0a"
// because the digits must be upper case, and a raw control byte because it should have been
// escaped. The s suffix keeps the zero byte in the string.
TEST(SealedText, OnlyTheWrittenFormIsTaken) {
    for (const std::string& field : {"%"s, "%4"s, "%41"s, "%0a"s, "%G0"s, "a\rb"s, "\x7f"s, "\0"s, "%2"s})
        EXPECT_FALSE(unescaped(field)) << field;
}

TEST(SealedText, DecimalNumbers) {
    // The lowest value is worth its own case: its magnitude, 9223372036854775808, does not fit a
    // positive 64-bit number, so code that parses first and negates later would overflow.
    constexpr std::int64_t kLowest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kHighest = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t number;
        const char* text;
    };
    const Case cases[] = {{0, "0"},
                          {7, "7"},
                          {-1, "-1"},
                          {2147483647, "2147483647"},
                          {kHighest, "9223372036854775807"},
                          {kLowest, "-9223372036854775808"}};
    for (const Case& c : cases) {
        std::string text;
        appendDecimal(text, c.number);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(parseDecimal(c.text, kLowest, kHighest), c.number) << c.text;
    }
    // No plus sign, blanks, leading zeros or negative zero, and nothing one step outside the
    // 64-bit range.
    for (const char* text : {"", "-", "-0", "01", "+1", " 1", "1 ", "1a", "9223372036854775808",
                             "-9223372036854775809", "99999999999999999999"})
        EXPECT_FALSE(parseDecimal(text, kLowest, kHighest)) << text;
    // The limits passed in are inclusive: 32768 fails against an upper limit of 32767, while
    // -32768 equals the lower limit and is taken.
    EXPECT_FALSE(parseDecimal("-1", 0, kHighest));
    EXPECT_FALSE(parseDecimal("32768", -32768, 32767));
    EXPECT_EQ(parseDecimal("-32768", -32768, 32767), -32768);
}

TEST(SealedText, FieldsSplitAtEveryTab) {
    std::vector<std::string_view> fields;
    // Three tabs give four fields, the last one empty, and an empty line gives one empty field
    // rather than none.
    splitFields("a\t\tb\t", fields);
    EXPECT_EQ(fields, (std::vector<std::string_view>{"a", "", "b", ""}));
    splitFields("", fields);
    EXPECT_EQ(fields, (std::vector<std::string_view>{""}));
    // Into a vector kept from line to line: the last line's fields are gone.
    splitFields("a\tb\tc", fields);
    splitFields("d\t", fields);
    EXPECT_EQ(fields, (std::vector<std::string_view>{"d", ""}));
}

TEST(SealedText, WholeFileWithItsDigest) {
    const std::string file = sealedText("format 1", "x\ty\n");
    EXPECT_EQ(file, "format 1\nx\ty\nsha256\t" + sha256Hex("format 1\nx\ty\n") + "\n");
    EXPECT_EQ(unsealedBody(file, "format 1"), "x\ty\n");
    // The header must match as a whole line, so "format" does not open a "format 1" file although
    // it is a prefix of it.
    EXPECT_FALSE(unsealedBody(file, "format 2"));
    EXPECT_FALSE(unsealedBody(file, "format"));
    // An empty body is a result of its own, distinct from the missing value that means refusal.
    EXPECT_EQ(unsealedBody(sealedText("format 1", ""), "format 1"), "");
    EXPECT_FALSE(unsealedBody("", "format 1"));
    // A body that does not end its last line would put the digest inside it.
    EXPECT_FALSE(unsealedBody("format 1\nxsha256\t" + sha256Hex("format 1\nx") + "\n", "format 1"));
}

}  // namespace
