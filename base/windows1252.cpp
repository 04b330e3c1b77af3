/*
 * Converts text between Windows-1252 and UTF-8 one character at a time, with the code point as the
 * step between. Both directions use the one table below, by index from byte to character and by
 * search the other way, so a changed entry affects both. No state is kept between calls.
 */
#include "base/windows1252.h"

#include "base/utf8_text.h"
#include "platform/platform.h"

namespace {

// The characters at 0x80 to 0x9F; the undefined ones as their own numbers.
constexpr char32_t kHighCodePoints[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
    0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178,
};

}  // namespace

char32_t windows1252CodePoint(unsigned char byte) {
    // Outside the table a byte is its own code point: 0xE9 gives U+00E9, while 0x80 takes entry 0,
    // U+20AC.
    return byte >= 0x80 && byte <= 0x9F ? kHighCodePoints[byte - 0x80] : byte;
}

std::optional<char> windows1252Byte(char32_t codePoint) {
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) return static_cast<char>(codePoint);
    // Must come before the search, which would otherwise find U+0081 in the table and return byte
    // 0x81.
    if (codePoint <= 0x9F) return std::nullopt;  // a C1 control, not a letter
    // U+2019 is found at index 18 and gives 0x92.
    for (unsigned at = 0; at < 32; ++at)
        if (kHighCodePoints[at] == codePoint) return static_cast<char>(0x80 + at);
    return std::nullopt;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string windows1252ToUtf8(std::string_view text) {
    std::string utf8;
    utf8.reserve(text.size());
    for (const char byte : text) appendUtf8(utf8, windows1252CodePoint(static_cast<unsigned char>(byte)));
    return utf8;
}

bool utf8ToWindows1252(std::string_view utf8, std::string& out) {
    std::string text;
    text.reserve(utf8.size());
    for (std::size_t at = 0; at < utf8.size();) {
        char32_t codePoint = 0;
        const std::size_t length = decodeUtf8Char(utf8, at, codePoint);
        // A zero length would also keep the loop from advancing. Only the local text has been
        // written so far, so out keeps its value.
        if (length == 0) return false;
        text.push_back(windows1252Byte(codePoint).value_or('?'));
        at += length;
    }
    out = std::move(text);
    return true;
}

std::string nameAsDisplayText(std::string_view name) {
    std::string text;
    if (platform::kNamesAreUtf8 && utf8ToWindows1252(name, text)) return text;
    return std::string(name);
}
