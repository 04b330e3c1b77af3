// Rewrites tag texts and file names into the 7-bit text that the title line,
// the menu tree file and the player's pages can carry.
#pragma once

#include <string>
#include <string_view>

// The thirteen characters that delimit values in the library files or mean
// something in XML: < > " & _ $ # @ * ( ) \ /
bool isDelimiter(char c);

// The printable ASCII character that stands for a byte 0x80 to 0xFF (the bytes
// read as Windows-1252: accents dropped, quotes and dashes as "-").
char foldedByte(unsigned char byte);

// Cleans one text in place: drops a leading delimiter, removes control bytes,
// "!" and "'", turns the first delimiter after every run of other characters
// into "-", and folds 8-bit bytes. The text ends at a zero byte, as a C string
// does. The result is never longer than the input.
void cleanText(std::string& text);

std::string cleanedText(std::string_view text);
