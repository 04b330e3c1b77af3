#include "menu/playlist_search.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "formats/library_format.h"

namespace {

// A file name never holds these, so no occurrence of one spans them. The
// index text holds no zero byte (it is read as a C string).
bool endsWord(char c) {
    return c == '\n' || c == '\r' || c == '<' || c == '>' || c == '/' || c == '\\' || c == '\0';
}

// Texts shorter than this are searched directly; an index would not pay.
constexpr std::size_t kIndexedTextLength = 4096;
constexpr std::size_t kHeadLength = 8;
constexpr std::uint32_t kNoPosition = std::numeric_limits<std::uint32_t>::max();

std::uint64_t headOf(std::string_view text) {
    std::uint64_t head = 0;
    for (std::size_t k = 0; k < kHeadLength; ++k)
        head = (head << 8) | (k < text.size() ? static_cast<unsigned char>(text[k]) : 0u);
    return head;
}

std::size_t bucketOf(std::uint64_t head, int bits) {
    return static_cast<std::size_t>((head * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}

void findEverywhere(std::string_view text, std::string_view name, std::vector<std::size_t>& positions) {
    for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1))
        positions.push_back(at);
}

// Calls take(line) for every line of the index that names a playlist.
template <typename Take>
void forEachIndexLine(std::string_view text, Take take) {
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        if (const std::optional<PlaylistIndexEntry> line = parsePlaylistIndexLine(text.substr(start, end - start)))
            take(*line);
        start = end;
    }
}

}  // namespace

PlaylistSearch::PlaylistSearch(std::string_view indexText) : text_(indexText) {
    forEachIndexLine(text_, [&](const PlaylistIndexEntry& line) {
        const auto start = static_cast<std::size_t>(line.entry.data() - text_.data());
        lines_.push_back({start, start + line.entry.size(), playlistNameOf(line.playlistName)});
    });
    if (text_.size() < kIndexedTextLength || text_.size() >= kNoPosition) return;
    indexed_ = true;
    bucketBits_ = 1;
    while ((std::size_t{1} << bucketBits_) < 2 * text_.size()) ++bucketBits_;
    chainStart_.assign(std::size_t{1} << bucketBits_, kNoPosition);
    chainNext_.assign(text_.size(), kNoPosition);
    // From the end backwards: a position's head is its character in front of
    // the next position's head, that head's last character dropped; and each
    // position goes to the front of its chain, so the chains run forwards.
    // Only the entries are words: a name found elsewhere joins nothing.
    std::uint64_t head = 0;
    std::size_t line = lines_.size();
    for (std::size_t k = text_.size(); k-- > 0;) {
        while (line > 0 && lines_[line - 1].entryStart > k) --line;
        const bool inEntry = line > 0 && k < lines_[line - 1].entryEnd;
        const char c = text_[k];
        if (!inEntry || endsWord(c)) {
            head = 0;
            continue;
        }
        head = (static_cast<std::uint64_t>(static_cast<unsigned char>(c)) << 56) | (head >> 8);
        // Only whole heads are looked up: a word rest shorter than a head
        // can hold no name as long as one.
        if ((head & 0xFF) == 0) continue;
        std::uint32_t& start = chainStart_[bucketOf(head, bucketBits_)];
        chainNext_[k] = start;
        start = static_cast<std::uint32_t>(k);
    }
}

void PlaylistSearch::occurrencesOf(std::string_view fileName, std::vector<std::size_t>& positions) const {
    positions.clear();
    const bool plainWord = std::none_of(fileName.begin(), fileName.end(), endsWord);
    if (!indexed_ || !plainWord) {
        findEverywhere(text_, fileName, positions);
        return;
    }
    if (fileName.size() < kHeadLength) {
        auto found = shortNames_.find(std::string(fileName));
        if (found == shortNames_.end()) {
            found = shortNames_.emplace(std::string(fileName), std::vector<std::size_t>()).first;
            findEverywhere(text_, fileName, found->second);
        }
        positions = found->second;
        return;
    }
    const std::uint64_t head = headOf(fileName);
    for (std::uint32_t at = chainStart_[bucketOf(head, bucketBits_)]; at != kNoPosition; at = chainNext_[at])
        if (text_.substr(at, fileName.size()) == fileName) positions.push_back(at);
}

void PlaylistSearch::linesFor(std::string_view fileName, std::vector<std::size_t>& lines) const {
    lines.clear();
    if (fileName.empty()) return;
    std::vector<std::size_t> positions;
    occurrencesOf(fileName, positions);
    // The positions run forwards, and so do the lines: one walk pairs them.
    std::size_t line = 0;
    for (const std::size_t occurrence : positions) {
        while (line < lines_.size() && lines_[line].entryEnd < occurrence + fileName.size()) ++line;
        if (line == lines_.size()) break;
        if (occurrence < lines_[line].entryStart || (!lines.empty() && lines.back() == line)) continue;
        lines.push_back(line);
    }
}

void PlaylistSearch::namesFor(std::string_view fileName, std::vector<std::string_view>& names) const {
    names.clear();
    std::vector<std::size_t> lines;
    linesFor(fileName, lines);
    for (const std::size_t line : lines) names.push_back(lines_[line].playlist);
}

bool PlaylistSearch::namesReadBackWhole(std::string_view indexText, std::size_t maxLength) {
    bool whole = true;
    forEachIndexLine(indexText, [&](const PlaylistIndexEntry& line) {
        const std::string_view name = playlistNameOf(line.playlistName);
        if (name.size() > maxLength || (!name.empty() && name.back() == '\r')) whole = false;
    });
    return whole;
}
