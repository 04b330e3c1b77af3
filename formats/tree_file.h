#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/library_format.h"

// The menu tree file: one MENU or FILE line per entry, nested by leading TABs.
constexpr int kMaxTreeDepth = 10;  // the indentation comes from a run of ten TABs
constexpr unsigned kMaxMenuNumber = 0x7fff;  // four hex digits, a 16-bit counter

// Writers. A depth beyond kMaxTreeDepth is written as kMaxTreeDepth.
void writeMenuLine(std::FILE* tree, int depth, unsigned menuNumber, std::string_view title);
void writeFileLine(std::FILE* tree, int depth, std::string_view entry);

// ---- Reader ---------------------------------------------------------------


// The reader takes at most 998 characters at a time: a line of 998 or more
// characters before its line feed arrives in pieces, and every piece after the
// first counts as a line of its own. The pages' counts depend on where the
// pieces fall, so the limit is behaviour, not a buffer size.
constexpr std::size_t kTreeLineCapacity = 998;

// The bytes of a text that the reader takes as its next line (or piece of a
// long line), as fgets into a buffer of kTreeLineCapacity + 1 bytes takes
// them: up to and including the first line feed, at most kTreeLineCapacity.
// 0 only for an empty text.
std::size_t treePieceLength(std::string_view text);

// The text of the piece of those bytes: a NUL byte, which no writer of the
// file produces, ends it early (as it ends an fgets's C string).
std::string_view treePieceText(std::string_view pieceBytes);

// The rest of a tree file held in memory, cut into the pieces the reader
// takes one by one, so that a menu's level can be walked again
// without reading the file again. The text is kept once; a piece costs a few
// bytes of index.
class TreePieces {
public:
    // Takes the file from its current position to its end. False (and no
    // pieces) when it cannot be held in memory; the position is then unknown.
    bool load(std::FILE* tree);
    // Takes the pieces of a text.
    bool assign(std::string text);

    std::size_t size() const { return pieces_.size(); }
    std::string_view text(std::size_t index) const {
        return std::string_view(text_).substr(pieces_[index].offset, pieces_[index].length);
    }
    int depth(std::size_t index) const { return pieces_[index].depth; }

private:
    struct Piece {
        std::size_t offset;
        std::uint16_t length;  // at most kTreeLineCapacity
        std::uint16_t depth;   // the TABs that start the piece's text, so also at most the limit
    };
    static_assert(kTreeLineCapacity <= 0xffff, "a piece's length and depth are kept in 16 bits");
    std::string text_;
    std::vector<Piece> pieces_;
};

enum class TreeLineKind { Menu, File, Other };

// The number of TABs that start the line.
int treeLineDepth(std::string_view line);

// The kind word right after the TABs, compared exactly.
TreeLineKind treeLineKind(std::string_view line);

struct MenuLineValues {
    std::uint16_t menuNumber = 0;
    std::string_view title;
};

// The title of a MENU line as the player shows it: after the first "> ",
// which ends a list entry's key prefix, or else the whole title.
std::string_view shownMenuTitle(std::string_view title);

// Takes a MENU line apart: the hex menu number four characters after the TABs,
// and the title after the first "> " in the line or else from the eleventh
// character after the TABs. No values when no hex digit stands where the
// number belongs. The views point into line.
std::optional<MenuLineValues> parseMenuLine(std::string_view line);

struct FileLineValues : SongPayload {
    std::string_view displayText;
};

// Takes a FILE line apart: the display text after "FILE: ", then the song
// payload, whose start this line finds by its own rule (see the definition).
// No values when any of them cannot be found (no song payload, no record
// number, a missing "> <" between values): such a line is then treated like a
// line of another kind. The views point into line.
std::optional<FileLineValues> parseFileLine(std::string_view line);
