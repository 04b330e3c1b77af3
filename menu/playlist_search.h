// Where joinPlaylists finds a song's file name in the playlist index text,
// without scanning the whole text once per song.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The playlist an occurrence of a song's file name in the index text takes,
// as the join reads it: the name in the first "<...>" from `from` on, its
// extension cut; close is where that bracket's ">" stands. No name when the
// text holds no such bracket.
struct PlaylistTaken {
    std::string_view name;
    std::size_t close = 0;
};
std::optional<PlaylistTaken> playlistTakenFrom(std::string_view indexText, std::size_t from);

class PlaylistSearch {
public:
    // The text must outlive the search; the names found point into it.
    explicit PlaylistSearch(std::string_view indexText);

    // The playlist names the join writes for a song of this file name, one per
    // occurrence it takes, in its order: every case-sensitive occurrence of the
    // name anywhere in the text (also as the tail of a longer name), the next
    // one looked for after the ">" of the previous one's playlist.
    void namesFor(std::string_view fileName, std::vector<std::string_view>& names) const;

    // Whether every playlist name that the join can cut from the text is
    // written back as one line and read back unchanged: no line feed in it,
    // no carriage return at its end, not longer than maxLength.
    static bool namesReadBackWhole(std::string_view indexText, std::size_t maxLength);

private:
    void occurrencesOf(std::string_view fileName, std::vector<std::uint32_t>& positions) const;

    std::string_view text_;
    bool indexed_ = false;
    // Every position inside a word (a run without line ends, brackets or
    // path separators), chained by a hash of the word's first eight
    // characters from there: a file name, which holds none of those
    // characters, can only occur where its own first eight characters stand.
    // The chains run in text order.
    std::vector<std::uint32_t> chainStart_;   // per hash bucket; kNoPosition when empty
    std::vector<std::uint32_t> chainNext_;    // per position of the text
    int bucketBits_ = 0;
    // Names shorter than a head are searched in the whole text, once each.
    mutable std::unordered_map<std::string, std::vector<std::uint32_t>> shortNames_;
};

