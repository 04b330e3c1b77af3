// The texts of ID3v2 text frames, decoded into the 8-bit text (Windows-1252)
// that the text cleaner folds further.
#pragma once

#include <string>
#include <string_view>

// The text of an ID3v2 text frame read with its two flag bytes in front. A
// text in encoding 0 (or an unknown one) keeps its non-zero bytes; UTF-16 and
// UTF-8 are decoded into Windows-1252 bytes, "?" for what it lacks.
std::string id3FrameText(std::string_view frameContent);
