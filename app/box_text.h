#pragma once

#include <string>
#include <string_view>
#include <vector>

// Replaces the whole text of a box; each "\n" becomes a "\r\n" line break
// (lines of 1000 or more characters and all after them go in unconverted).
void setBoxText(int box, std::string_view text);

// The box's text with every "\r\r\n" reduced to "\r\n". With a capacity, at
// most capacity - 1 characters are read, as into a buffer of that size.
std::string getBoxText(int box, std::size_t capacity = 0);

// The box's text cut into lines at "\r\n"; an empty text is one empty line.
std::vector<std::string> splitBoxLines(int box);
