// The order in which a library's songs claim the player's drive when not all
// of them fit: first the songs a playlist names, the playlists in the order of
// the playlist index and each playlist's entries in their order; then every
// other song, in the walk's order (the sources in the order of their box).
// A song belongs to a playlist entry exactly as the menus' playlist join
// finds it there, so every song a playlist menu would list counts as named.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

// songPaths: the songs' paths in the walk's order (that of the library file).
// Returns their places in that order, in the order of priority. Songs that
// one entry names come in the walk's order.
std::vector<std::size_t> songPriority(const std::vector<std::string_view>& songPaths,
                                      std::string_view playlistIndexText);
