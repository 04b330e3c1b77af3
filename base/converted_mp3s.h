// The songs of a scan that reach the player as MP3 files converted from them.
// The library names each song by its source, for the folder menus and the
// playlists; what is copied to the player is the MP3. The scan returns them,
// and the run hands them to the page writer, the copy, the last tree's reuse
// and the preview.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

struct ConvertedMp3 {
    std::string path;            // in the conversion cache
    std::optional<platform::FileStamp> stamp;   // the MP3's, as the scan read it; none when it could not look
};

// By the source's path, as the library names the song.
using ConvertedMp3s = std::map<std::string, ConvertedMp3, std::less<>>;

// What a run that converts nothing hands on.
inline const ConvertedMp3s kNoConvertedMp3s;

// The MP3 converted from a song of the library; none for a song the player gets as it is.
inline const ConvertedMp3* convertedMp3Of(std::string_view songPath, const ConvertedMp3s& converted) {
    const auto found = converted.find(songPath);
    return found == converted.end() ? nullptr : &found->second;
}
