// Lists of a record file, formatted by the FMT attribute of a template line:
// the distinct artists, albums, genres or playlists, or one entry per song.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "menu/string_sort.h"

using StringList = std::vector<std::string>;

// List indexes: which field of a record file is listed.
constexpr std::int16_t kListSongs = 0;
constexpr std::int16_t kListPlaylists = 1;
constexpr std::int16_t kListArtists = 2;
constexpr std::int16_t kListAlbums = 3;
constexpr std::int16_t kListGenres = 4;
constexpr std::int16_t kListTrackNumbers = 5;
constexpr std::int16_t kListLengths = 6;
constexpr std::int16_t kListPaths = 7;
constexpr std::int16_t kListAlbumSongs = 8;

// Record lines are read in pieces of at most 1997 characters, as the list's
// line buffer takes them; a valid record line is far shorter.
constexpr std::size_t kListLineCapacity = 1998;

// The sorted, merged and de-duplicated list of a record file, formatted by the
// FMT attribute of a template body. No list when the file cannot be opened (or
// the list index names no field).
std::optional<StringList> extractList(const std::string& recordFilePath, std::int16_t listIndex,
                                      std::string_view templateBody, bool verbose);

// Replaces the first occurrence of code ("$t", "$a" ...) in entry by value,
// shaped by the width digits that follow the code. With keyFlag, "<value> " is
// put in front of the entry first; with bracketFlag the value goes in as
// "<value>". Returns whether the code was found (nothing changes otherwise).
bool substituteCode(std::string& entry, std::string_view code, std::string_view value, bool keyFlag,
                    bool bracketFlag);
