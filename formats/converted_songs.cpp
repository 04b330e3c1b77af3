/*
 * Keeps one process-wide map that setConvertedSongs replaces whole, so a string pointer from
 * convertedMp3Of must not be used after the next set.
 */
#include "formats/converted_songs.h"

#include <utility>

namespace {

ConvertedMp3s& current() {
    static ConvertedMp3s songs;
    return songs;
}

}  // namespace

void setConvertedSongs(ConvertedMp3s songs) { current() = std::move(songs); }

const ConvertedMp3s& convertedSongs() { return current(); }

const std::string* convertedMp3Of(std::string_view sourcePath) {
    if (current().empty()) return nullptr;
    const auto found = current().find(sourcePath);
    return found == current().end() ? nullptr : &found->second;
}
