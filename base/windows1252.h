// Windows-1252, the player's text: one table of the letters it places at
// 0x80 to 0x9F, and the conversions every reader and writer of text uses.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The character of a byte. The five bytes Windows-1252 leaves undefined are
// the C1 controls of the same number, as browsers read them, so that every
// byte has a character and back.
char32_t windows1252CodePoint(unsigned char byte);

// The byte of a character; none for a character Windows-1252 lacks (the C1
// controls among them).
std::optional<char> windows1252Byte(char32_t codePoint);

// A text of Windows-1252 bytes in UTF-8.
std::string windows1252ToUtf8(std::string_view text);

// A valid UTF-8 text in Windows-1252 bytes, each character it lacks as '?'.
// False (and out left untouched) when the text is not valid UTF-8.
bool utf8ToWindows1252(std::string_view utf8, std::string& out);

// A file or folder name as text the player shows: a system whose names are
// UTF-8 has a valid one converted; other bytes stay as they are.
std::string nameAsDisplayText(std::string_view name);

// Appends a code point in UTF-8 (up to U+10FFFF).
void appendUtf8(std::string& out, char32_t codePoint);
