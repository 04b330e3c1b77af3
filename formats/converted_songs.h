// The songs of the latest scan that reach the player as MP3 files converted
// from them: the library names each by its source, while the copy takes the
// converted file, and the pages point at its content file even when the
// source lies on the player's drive. The scan sets them, the page writer and
// the copy ask; a scan without conversions leaves none.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

using ConvertedMp3s = std::map<std::string, std::string, std::less<>>;   // source path -> MP3 path

void setConvertedSongs(ConvertedMp3s songs);
const ConvertedMp3s& convertedSongs();

// The MP3 a song of the library reaches the player as; none for a song copied as it is.
const std::string* convertedMp3Of(std::string_view sourcePath);
