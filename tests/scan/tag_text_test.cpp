/*
 * One table-driven test passes raw frame contents to id3FrameText and compares the returned bytes
 * with the expected Windows-1252 text.
 */
#include <gtest/gtest.h>

#include <string>

#include "scan/tag_text.h"
#include "support/scan_mp3_synth.h"

namespace {

TEST(Id3TextEncoding, DecodesIntoWindows1252) {
    using synth::utf16be;
    using synth::utf16le;
    // Each content starts with two flag bytes and an encoding byte. The count constructor is
    // needed because a literal would stop at its first zero.
    const std::string flags(2, '\0');
    const struct {
        std::string content;
        std::string text;
    } cases[] = {
        {flags + '\0' + "Hello", "Hello"},
        {std::string("\x40\0\0Hi", 5), "\x40Hi"},
        {flags + '\x01' + utf16le(u"\u00e9\u20ac"), "\xE9\x80"},
        {flags + '\x01' + utf16be(u"\u00e9\u20ac"), "\xE9\x80"},
        {flags + '\x01' + utf16le(u"\u00e9\u20ac", false), "\xE9\x80"},
        {flags + '\x02' + utf16be(u"\u00e9\u20ac", false), "\xE9\x80"},
        {flags + '\x03' + "\xC3\xA9\xE2\x82\xAC", "\xE9\x80"},
        {flags + '\x01' + utf16le(u"\u0141\u0153\u2122\u0178"), "?\x9C\x99\x9F"},
        {flags + '\x01' + utf16le(u"A") + std::string("\0\0", 2) + utf16le(u"B"), "AB"},
        {flags + '\x01' + utf16le(u"\xD800" u"A"), "?A"},
        {flags + '\x01' + utf16le(u"\U0001F600!"), "?!"},
        {flags + '\x01' + utf16le(u"A") + "x", "A?"},
        {flags + '\x03' + "\xC3(", "?("},
        {flags + '\x03' + "a\xE2\x82", "a??"},
        {flags + '\x03' + "\xC0\xAF" "b", "??b"},
        {flags + '\x03' + "\xED\xA0\x80", "???"},
        {flags + '\x04' + std::string("A\0B", 3), "\x04" "AB"},
    };
    for (const auto& c : cases) EXPECT_EQ(id3FrameText(c.content), c.text);
}

}  // namespace
