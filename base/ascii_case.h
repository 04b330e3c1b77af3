#pragma once

#include <string>
#include <string_view>

// Case is ASCII's only: names and fields are compared with A to Z folded and
// every other byte as it stands, whatever code page gives the bytes above 0x7F
// their letters. (The platform code keeps its own copy: it lies below base.)

constexpr bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isAsciiLetter(char c) { return isAsciiUpper(c) || (c >= 'a' && c <= 'z'); }
constexpr char lowerAscii(char c) { return isAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerAsciiText(std::string_view text);

// Equal, or beginning or ending so, with A to Z folded on both sides.
bool equalNoCase(std::string_view a, std::string_view b);
bool startsWithNoCase(std::string_view text, std::string_view prefix);
bool endsWithNoCase(std::string_view text, std::string_view suffix);
