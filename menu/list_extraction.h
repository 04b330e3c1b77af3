#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using StringList = std::vector<std::string>;

// List indexes: which field of a record file is listed.
constexpr std::int16_t kListSongs = 0;
constexpr std::int16_t kListPlaylists = 1;
constexpr std::int16_t kListArtists = 2;
constexpr std::int16_t kListAlbums = 3;
constexpr std::int16_t kListGenres = 4;
constexpr std::int16_t kListAlbumSongs = 8;

// The sorted, merged and de-duplicated list of a record file, formatted by the
// FMT attribute of a template body. No list when the file cannot be opened.
std::optional<StringList> extractList(const std::string& recordFilePath, std::int16_t listIndex,
                                      std::string_view templateBody, bool verbose);

// The one case-insensitive comparison: A-Z folded to a-z, other bytes unsigned.
int compareNoCase(std::string_view a, std::string_view b);
