#include "formats/tree_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/text_file.h"
#include "base/text_lines.h"
#include "formats/drive_layout.h"
#include "platform/platform.h"

namespace {

std::string_view indentation(int depth) {
    static constexpr std::string_view kTabs = "\t\t\t\t\t\t\t\t\t\t";
    const int tabs = std::clamp(depth, 0, kMaxTreeDepth);
    return kTabs.substr(kTabs.size() - static_cast<std::size_t>(tabs));
}

}  // namespace

namespace {

// Text handed to the writers ends at a zero byte, as a C string does.
std::string_view untilZero(std::string_view text) {
    return text.substr(0, std::min(text.find('\0'), text.size()));
}

// A failed write marks the stream, whose close then fails: the builder
// checks the tree once, there.
void putLine(std::FILE* tree, int depth, std::string_view word, std::string_view text) {
    // One text for every line: the tree of a large library has millions.
    static thread_local std::string line;
    line.assign(indentation(depth));
    line += word;
    line += untilZero(text);
    line += '\n';
    platform::writeToFile(tree, line);
}

}  // namespace

// Put together without printf: the tree holds a line per song and menu, and
// formatting each through printf was a quarter of the whole build.
void writeMenuLine(std::FILE* tree, int depth, unsigned menuNumber, std::string_view title) {
    std::string word = "MENU";
    appendHex(word, static_cast<std::uint16_t>(menuNumber), 4);
    word += ": ";
    putLine(tree, depth, word, title);
}

void writeFileLine(std::FILE* tree, int depth, std::string_view entry) { putLine(tree, depth, "FILE: ", entry); }

// ---- Reader ---------------------------------------------------------------

namespace {

constexpr std::string_view kMenuWord = "MENU";
constexpr std::string_view kFileWord = "FILE";
constexpr std::size_t kMenuNumberOffset = 4;  // right after "MENU"
constexpr std::size_t kMenuTitleOffset = 10;  // "MENU", four digits, ": "
constexpr std::size_t kDisplayTextOffset = 6; // "FILE: "

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::size_t treePieceLength(std::string_view text) {
    const std::size_t limit = std::min(text.size(), kTreeLineCapacity);
    const void* const lineFeed = std::memchr(text.data(), '\n', limit);
    return lineFeed ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - text.data()) + 1 : limit;
}

std::string_view treePieceText(std::string_view pieceBytes) {
    const void* const nul = std::memchr(pieceBytes.data(), '\0', pieceBytes.size());
    return nul ? pieceBytes.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - pieceBytes.data()))
               : pieceBytes;
}

bool TreePieces::load(std::FILE* tree) {
    text_.clear();
    pieces_.clear();
    if (std::ftell(tree) < 0) return false;
    try {
        return assign(readRestOfFile(tree));
    } catch (const std::bad_alloc&) {
        text_.clear();
        pieces_.clear();
        return false;
    }
}

bool TreePieces::assign(std::string text) {
    text_ = std::move(text);
    pieces_.clear();
    try {
        const std::string_view all(text_);
        for (std::size_t at = 0; at < all.size();) {
            const std::size_t length = treePieceLength(all.substr(at));
            const std::string_view piece = treePieceText(all.substr(at, length));
            pieces_.push_back(Piece{at, static_cast<std::uint16_t>(piece.size()),
                                    static_cast<std::uint16_t>(treeLineDepth(piece))});
            at += length;
        }
        pieces_.shrink_to_fit();
        return true;
    } catch (const std::bad_alloc&) {
        text_.clear();
        pieces_.clear();
        return false;
    }
}

int treeLineDepth(std::string_view line) {
    int depth = 0;
    while (static_cast<std::size_t>(depth) < line.size() && line[static_cast<std::size_t>(depth)] == '\t') ++depth;
    return depth;
}

TreeLineKind treeLineKind(std::string_view line) {
    const std::string_view word = line.substr(static_cast<std::size_t>(treeLineDepth(line))).substr(0, 4);
    if (word == kMenuWord) return TreeLineKind::Menu;
    if (word == kFileWord) return TreeLineKind::File;
    return TreeLineKind::Other;
}

std::string_view shownMenuTitle(std::string_view title) {
    const std::size_t prefixEnd = title.find("> ");
    return prefixEnd == std::string_view::npos ? title : title.substr(prefixEnd + 2);
}

std::optional<MenuLineValues> parseMenuLine(std::string_view line) {
    line = trimmedLineEnds(line);
    const std::size_t tabs = static_cast<std::size_t>(treeLineDepth(line));
    if (line.substr(tabs, kMenuWord.size()) != kMenuWord) return std::nullopt;

    MenuLineValues values;
    std::size_t at = tabs + kMenuNumberOffset;
    if (at >= line.size() || hexDigitValue(line[at]) < 0) return std::nullopt;
    unsigned number = 0;
    for (; at < line.size() && hexDigitValue(line[at]) >= 0; ++at)
        number = ((number << 4) | static_cast<unsigned>(hexDigitValue(line[at]))) & 0xffffu;
    values.menuNumber = static_cast<std::uint16_t>(number);

    // The first "> " ends a list entry's key prefix "<value> ", which the player
    // must not show; folder names never hold one.
    const std::size_t prefixEnd = line.find("> ");
    if (prefixEnd != std::string_view::npos) values.title = line.substr(prefixEnd + 2);
    else if (tabs + kMenuTitleOffset < line.size()) values.title = line.substr(tabs + kMenuTitleOffset);
    return values;
}

std::optional<FileLineValues> parseFileLine(std::string_view line) {
    line = trimmedLineEnds(line);
    const std::size_t tabs = static_cast<std::size_t>(treeLineDepth(line));
    if (line.substr(tabs, kFileWord.size()) != kFileWord) return std::nullopt;
    const std::size_t textStart = tabs + kDisplayTextOffset;
    if (textStart > line.size()) return std::nullopt;

    // Unlike a title line's title, a display text (a FMT text) may hold " <"
    // or "> <" itself, so the payload's start is found from the line's end:
    // it is the line's last six values, and a value never holds "> <". The
    // fifth "> <" from the end closes the record number; the " <" before it
    // opens the payload.
    std::size_t separator = line.size();
    for (int k = 0; k < 5; ++k) {
        if (separator <= textStart) return std::nullopt;
        separator = line.rfind("> <", separator - 1);
        if (separator == std::string_view::npos || separator < textStart) return std::nullopt;
    }
    if (separator <= textStart) return std::nullopt;
    const std::size_t payloadStart = line.rfind(" <", separator - 1);
    if (payloadStart == std::string_view::npos || payloadStart < textStart) return std::nullopt;

    const std::optional<SongPayload> payload = parseSongPayload(line.substr(payloadStart + 1));
    if (!payload) return std::nullopt;
    FileLineValues values;
    static_cast<SongPayload&>(values) = *payload;
    values.displayText = line.substr(textStart, payloadStart - textStart);
    return values;
}
