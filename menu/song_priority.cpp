#include "menu/song_priority.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/paths.h"
#include "menu/playlist_search.h"

std::vector<std::size_t> songPriority(const std::vector<std::string_view>& songPaths,
                                      std::string_view playlistIndexText) {
    constexpr std::size_t kNamedByNone = std::numeric_limits<std::size_t>::max();
    const PlaylistSearch search(playlistIndexText);
    std::vector<std::pair<std::size_t, std::size_t>> firstLineAndPlace;   // sorted, they give the order
    firstLineAndPlace.reserve(songPaths.size());
    std::vector<std::size_t> lines;
    for (std::size_t place = 0; place < songPaths.size(); ++place) {
        search.linesFor(fileNameOf(songPaths[place]), lines);
        firstLineAndPlace.emplace_back(lines.empty() ? kNamedByNone : lines.front(), place);
    }
    std::sort(firstLineAndPlace.begin(), firstLineAndPlace.end());
    std::vector<std::size_t> order;
    order.reserve(songPaths.size());
    for (const auto& [line, place] : firstLineAndPlace) order.push_back(place);
    return order;
}
