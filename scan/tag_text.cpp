/*
 * Turns one ID3v2 text frame into 8-bit text, picking the decoder by the encoding byte. UTF-16 and
 * UTF-8 go one code point at a time through a shared filter that drops zeros and byte-order marks;
 * other content is copied without its zeros. Undecodable input becomes "?" and decoding goes on.
 */
#include "scan/tag_text.h"

#include <cstdint>

#include "base/utf8_text.h"
#include "base/windows1252.h"
#include "scan/byte_order.h"

namespace {

// Values up to 0xFF keep their number as the byte: U+00E9 becomes 0xE9.
void appendCodePoint(std::string& text, std::uint32_t codePoint) {
    if (codePoint == 0 || codePoint == 0xFEFF) return;   // terminators and byte-order marks
    if (codePoint <= 0xFF) {
        text.push_back(static_cast<char>(codePoint));
        return;
    }
    text.push_back(windows1252Byte(codePoint).value_or('?'));
}

std::string decodeUtf16(std::string_view bytes, bool bigEndian) {
    std::string text;
    std::size_t i = 0;
    auto unitAt = [&](std::size_t at) -> std::uint32_t {
        const std::string_view unit = bytes.substr(at, 2);
        return bigEndian ? bigEndian16(unit) : littleEndian16(unit);
    };
    while (i + 1 < bytes.size()) {
        const std::uint32_t unit = unitAt(i);
        i += 2;
        // i already stands on the next unit. One that is no low surrogate stays unread for the
        // next turn, so D800 0041 gives "?A".
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < bytes.size()) {
            const std::uint32_t low = unitAt(i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                i += 2;
                text.push_back('?');   // beyond the basic plane: not in Windows-1252
                continue;
            }
        }
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            text.push_back('?');       // a lone surrogate
            continue;
        }
        appendCodePoint(text, unit);
    }
    if (i < bytes.size()) text.push_back('?');   // a trailing odd byte
    return text;
}

std::string decodeUtf8Text(std::string_view bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t codePoint = 0;
        const std::size_t length = decodeUtf8Char(bytes, i, codePoint);
        if (length == 0) {
            text.push_back('?');   // one mark per undecodable byte
            // Stepping one byte keeps the loop moving when the length is 0.
            ++i;
            continue;
        }
        appendCodePoint(text, codePoint);
        i += length;
    }
    return text;
}

// Texts parted by a zero run together: "A", zero, "B" gives "AB".
std::string nonZeroBytes(std::string_view bytes) {
    std::string kept;
    kept.reserve(bytes.size());
    for (char c : bytes)
        if (c != '\0') kept.push_back(c);
    return kept;
}

}  // namespace

std::string id3FrameText(std::string_view frameContent) {
    // Two flag bytes, then the text-encoding byte.
    if (frameContent.size() >= 3) {
        const std::string_view text = frameContent.substr(3);
        switch (frameContent[2]) {
            case 1:
                if (text.size() >= 2 && byteAt(text, 0) == 0xFE && byteAt(text, 1) == 0xFF)
                    return decodeUtf16(text, true);
                // Covers the mark FF FE and texts without a mark; appendCodePoint drops the mark
                // itself.
                return decodeUtf16(text, false);
            case 2:
                return decodeUtf16(text, true);
            case 3:
                return decodeUtf8Text(text);
            default:
                break;
        }
    }
    // Content under three bytes ends here too. The flag and encoding bytes are passed along and
    // drop out when zero.
    return nonZeroBytes(frameContent);
}
