#include "menu/playlist_search.h"

#include <algorithm>
#include <cstdint>
#include <limits>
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

void findEverywhere(std::string_view text, std::string_view name, std::vector<std::uint32_t>& positions) {
    for (std::size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1))
        positions.push_back(static_cast<std::uint32_t>(at));
}

}  // namespace

std::optional<PlaylistTaken> playlistTakenFrom(std::string_view indexText, std::size_t from) {
    const std::size_t open = indexText.find('<', from);
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t close = indexText.find('>', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return PlaylistTaken{playlistNameOf(indexText.substr(open + 1, close - open - 1)), close};
}

PlaylistSearch::PlaylistSearch(std::string_view indexText) : text_(indexText) {
    if (text_.size() < kIndexedTextLength || text_.size() >= kNoPosition) return;
    indexed_ = true;
    bucketBits_ = 1;
    while ((std::size_t{1} << bucketBits_) < 2 * text_.size()) ++bucketBits_;
    chainStart_.assign(std::size_t{1} << bucketBits_, kNoPosition);
    chainNext_.assign(text_.size(), kNoPosition);
    // From the end backwards: a position's head is its character in front of
    // the next position's head, that head's last character dropped; and each
    // position goes to the front of its chain, so the chains run forwards.
    std::uint64_t head = 0;
    for (std::size_t k = text_.size(); k-- > 0;) {
        const char c = text_[k];
        if (endsWord(c)) {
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

void PlaylistSearch::occurrencesOf(std::string_view fileName, std::vector<std::uint32_t>& positions) const {
    positions.clear();
    const bool plainWord = std::none_of(fileName.begin(), fileName.end(), endsWord);
    if (!indexed_ || !plainWord) {
        findEverywhere(text_, fileName, positions);
        return;
    }
    if (fileName.size() < kHeadLength) {
        auto found = shortNames_.find(std::string(fileName));
        if (found == shortNames_.end()) {
            found = shortNames_.emplace(std::string(fileName), std::vector<std::uint32_t>()).first;
            findEverywhere(text_, fileName, found->second);
        }
        positions = found->second;
        return;
    }
    const std::uint64_t head = headOf(fileName);
    for (std::uint32_t at = chainStart_[bucketOf(head, bucketBits_)]; at != kNoPosition; at = chainNext_[at])
        if (text_.substr(at, fileName.size()) == fileName) positions.push_back(at);
}

void PlaylistSearch::namesFor(std::string_view fileName, std::vector<std::string_view>& names) const {
    names.clear();
    if (fileName.empty()) return;
    std::vector<std::uint32_t> positions;
    occurrencesOf(fileName, positions);
    std::size_t searchFrom = 0;
    for (const std::uint32_t occurrence : positions) {
        if (occurrence < searchFrom) continue;
        const std::optional<PlaylistTaken> taken = playlistTakenFrom(text_, occurrence + fileName.size());
        if (!taken) break;
        names.push_back(taken->name);
        searchFrom = taken->close + 1;
    }
}

bool PlaylistSearch::namesReadBackWhole(std::string_view indexText, std::size_t maxLength) {
    // From the end backwards, so that the next ">" and the next line feed
    // after each "<" are at hand.
    std::size_t nextClose = std::string_view::npos;
    std::size_t nextLineFeed = std::string_view::npos;
    for (std::size_t k = indexText.size(); k-- > 0;) {
        const char c = indexText[k];
        if (c == '<' && nextClose != std::string_view::npos) {
            const std::size_t length = playlistNameOf(indexText.substr(k + 1, nextClose - k - 1)).size();
            const std::size_t nameEnd = k + 1 + length;
            if (length > maxLength) return false;
            if (nextLineFeed != std::string_view::npos && nextLineFeed < nameEnd) return false;
            if (length > 0 && indexText[nameEnd - 1] == '\r') return false;
        }
        if (c == '>') nextClose = k;
        if (c == '\n') nextLineFeed = k;
    }
    return true;
}
