// The ID3v1 genre list with its usual extension: 126 names, 0 to 125. Both
// tag versions name a genre by its number in this list.
#pragma once

constexpr int kGenreCount = 126;

// The name of genre number; nullptr outside 0 .. kGenreCount - 1.
const char* genreName(int number);
