// Where joinPlaylists finds the playlists that name a song's file name in the
// playlist index text, without scanning the whole text once per song.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class PlaylistSearch {
public:
    // The text must outlive the search; the names found point into it.
    explicit PlaylistSearch(std::string_view indexText);

    // The playlist names the join writes for a song of this file name, in the
    // index's order: that of every line whose entry holds the name, case
    // sensitive and also as the tail of a longer name, once per line. The
    // lines are read by parsePlaylistIndexLine; the name is the playlist's
    // file name without its extension.
    void namesFor(std::string_view fileName, std::vector<std::string_view>& names) const;
    // The same lines by their place among the index lines that name a
    // playlist (0 for the first), ascending.
    void linesFor(std::string_view fileName, std::vector<std::size_t>& lines) const;

    // Whether every playlist name that the join can take from the text is
    // written back as one line and read back unchanged: no carriage return at
    // its end, not longer than maxLength.
    static bool namesReadBackWhole(std::string_view indexText, std::size_t maxLength);

private:
    // A line of the index that names a playlist: where its entry lies in the
    // text, and the playlist's name.
    struct IndexLine {
        std::size_t entryStart;
        std::size_t entryEnd;
        std::string_view playlist;
    };
    void occurrencesOf(std::string_view fileName, std::vector<std::size_t>& positions) const;

    std::string_view text_;
    std::vector<IndexLine> lines_;   // in text order
    bool indexed_ = false;
    // Every position inside a word of an entry (a run without line ends,
    // brackets or path separators), chained by a hash of the word's first
    // eight characters from there: a file name, which holds none of those
    // characters, can only occur where its own first eight characters stand.
    // The chains run in text order.
    std::vector<std::uint32_t> chainStart_;   // per hash bucket; kNoPosition when empty
    std::vector<std::uint32_t> chainNext_;    // per position of the text
    int bucketBits_ = 0;
    // Names shorter than a head are searched in the whole text, once each.
    mutable std::unordered_map<std::string, std::vector<std::size_t>> shortNames_;
};
