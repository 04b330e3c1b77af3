#pragma once

#include <string>
#include <string_view>
#include <vector>

// Replaces the whole text of a box; each "\n" becomes a "\r\n" line break
// (lines of 1000 or more characters and all after them go in unconverted).
void setBoxText(int box, std::string_view text);

// The box's text with every "\r\r\n" reduced to "\r\n", of which at most
// `capacity` characters are read.
std::string getBoxText(int box, std::size_t capacity = std::string::npos);

// The destination as a run and the drive commands read it: it was read into
// a 999-byte buffer.
constexpr std::size_t kDestinationCapacity = 998;

// The box's text cut into lines at "\r\n"; an empty text is one empty line.
std::vector<std::string> splitBoxLines(int box);
