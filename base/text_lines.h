#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Reads the next piece of a text file the way a fixed line buffer does: up to
// and including the next line feed, or `capacity` characters, whichever comes
// first. Returns false at the end of the file (nothing read). A capacity
// counts the characters kept, not the terminator of the C buffer it was.
bool readLinePiece(std::FILE* file, std::string& piece, std::size_t capacity);

// Removes every carriage return and line feed at the end of a text.
void trimLineEnds(std::string& text);
std::string_view trimmedLineEnds(std::string_view text);
