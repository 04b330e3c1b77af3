/*
 * Decodes UTF-8 strictly, one character at a time, and turns each into a single Windows-1252 byte,
 * handing over the result only once the whole input has proved valid.
 */
#include "platform/posix/windows1252.h"

#include <cstdint>

namespace platform {

namespace {

// The characters that Windows-1252 places at 0x80 to 0x9F (0 where it has none).
constexpr char32_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Codes that share their byte value pass straight through; the rest are searched for in the table,
// where the index gives the byte: U+2122 at index 25 becomes 0x99. U+0080 to U+009F are not in it,
// so they end as '?'.
char toWindows1252(char32_t code) {
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<char>(code);
    for (int i = 0; i < 32; ++i)
        if (kHighControls[i] != 0 && kHighControls[i] == code) return static_cast<char>(0x80 + i);
    return '?';
}

}  // namespace

bool utf8ToWindows1252(std::string_view utf8, std::string& out) {
    std::string text;
    text.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        int extra = 0;
        char32_t code = 0;
        if (lead < 0x80) code = lead;
        else if ((lead & 0xE0) == 0xC0) { extra = 1; code = lead & 0x1F; }
        else if ((lead & 0xF0) == 0xE0) { extra = 2; code = lead & 0x0F; }
        else if ((lead & 0xF8) == 0xF0) { extra = 3; code = lead & 0x07; }
        else return false;
        // The last continuation byte sits at i + extra, so this check keeps the loop below inside
        // the view.
        if (i + static_cast<std::size_t>(extra) >= utf8.size() && extra > 0) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr char32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
        // C0 80 decodes to 0, below the two-byte minimum 0x80, and is refused.
        if (code < kMinimum[extra] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
        text.push_back(toWindows1252(code));
        i += static_cast<std::size_t>(extra) + 1;
    }
    out = std::move(text);
    return true;
}

}  // namespace platform
