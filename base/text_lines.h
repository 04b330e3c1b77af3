#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Reads the next piece of a text file the way a fixed line buffer of
// `capacity` bytes does: up to and including the next line feed, or
// capacity - 1 characters, whichever comes first. Returns false at the end of
// the file (nothing read).
bool readLinePiece(std::FILE* file, std::size_t capacity, std::string& piece);

// Removes every carriage return and line feed at the end of a text.
void trimLineEnds(std::string& text);
std::string_view trimmedLineEnds(std::string_view text);
