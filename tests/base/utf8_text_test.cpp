#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/utf8_text.h"
#include "base/windows1252.h"

namespace {

struct CharCase {
    std::string_view bytes;
    std::size_t length;      // 0: not well-formed at the first byte
    char32_t codePoint;
};

// The edges of each form, and each way a sequence is not UTF-8.
constexpr CharCase kCharCases[] = {
    {"A", 1, U'A'},
    {"\x7F", 1, 0x7F},
    {"\xC2\x80", 2, 0x80},
    {"\xDF\xBF", 2, 0x7FF},
    {"\xE0\xA0\x80", 3, 0x800},
    {"\xEF\xBF\xBF", 3, 0xFFFF},
    {"\xF0\x90\x80\x80", 4, 0x10000},
    {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
    {"\x80", 0, 0},                  // a stray continuation byte
    {"\xC0\xAF", 0, 0},              // overlong '/'
    {"\xC1\xBF", 0, 0},
    {"\xE0\x9F\xBF", 0, 0},          // overlong three-byte form
    {"\xF0\x8F\xBF\xBF", 0, 0},      // overlong four-byte form
    {"\xED\xA0\x80", 0, 0},          // a surrogate
    {"\xED\xBF\xBF", 0, 0},
    {"\xF4\x90\x80\x80", 0, 0},      // beyond U+10FFFF
    {"\xF5\x80\x80\x80", 0, 0},
    {"\xF8\x88\x80\x80\x80", 0, 0},  // five-byte forms were never UTF-8
    {"\xFF", 0, 0},
    {"\xE2\x82", 0, 0},              // cut off
    {"\xC3(", 0, 0},                 // a continuation that is none
    {"\xE2\x28\xA1", 0, 0},
};

TEST(Utf8Char, ReadsEachFormAndRefusesWhatIsNotUtf8) {
    for (const CharCase& c : kCharCases) {
        char32_t codePoint = 0;
        const std::size_t length = decodeUtf8Char(c.bytes, 0, codePoint);
        EXPECT_EQ(length, c.length) << testing::PrintToString(std::string(c.bytes));
        if (c.length > 0) {
            EXPECT_EQ(codePoint, c.codePoint) << testing::PrintToString(std::string(c.bytes));
        }
    }
}

TEST(Utf8Char, ReadsAtAnOffsetAndStopsAtTheTextsEnd) {
    char32_t codePoint = 0;
    EXPECT_EQ(decodeUtf8Char("ab\xC3\xA9", 2, codePoint), 2u);
    EXPECT_EQ(codePoint, 0xE9u);
    // The bytes after the view are not the character's, whatever they are.
    const std::string_view cut = std::string_view("\xC3\xA9", 2).substr(0, 1);
    EXPECT_EQ(decodeUtf8Char(cut, 0, codePoint), 0u);
}

// A UTF-8 name is taken into Windows-1252 whole or not at all.
TEST(Utf8Char, NamesRefuseWhatTheDecoderRefuses) {
    for (const CharCase& c : kCharCases) {
        std::string name;
        const bool whole = c.length == c.bytes.size();
        EXPECT_EQ(utf8ToWindows1252(c.bytes, name), whole) << testing::PrintToString(std::string(c.bytes));
    }
}

}  // namespace
