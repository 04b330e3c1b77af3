/*
 * Rewrites a string in place in successive passes: cut at the zero byte, drop one leading
 * delimiter, remove unwanted characters, turn delimiters into dashes, fold the 8-bit bytes. No
 * pass lengthens the text. The folding table is filled at compile time from the ranges, and it
 * yields neither a delimiter nor a removed character, so folding last cannot undo the earlier
 * passes.
 */
#include "scan/text_cleaner.h"

#include <array>

namespace {

constexpr std::string_view kDelimiters = "<>\"&_$#@*()\\/";

// One row per byte range of 0x80 to 0xFF and the character it folds to.
struct FoldRange {
    unsigned char first;
    unsigned char last;
    char folded;
};

// The rows cover 0x80 to 0xFF without a gap. A byte left out would keep the table's initial zero
// and fold to a string terminator.
constexpr FoldRange kFoldRanges[] = {
    {0x80, 0x81, ' '}, {0x82, 0x82, ','}, {0x83, 0x83, 'f'}, {0x84, 0x85, ' '},
    {0x86, 0x86, '-'}, {0x87, 0x87, ' '}, {0x88, 0x89, '-'}, {0x8A, 0x8A, 'S'},
    {0x8B, 0x8B, '-'}, {0x8C, 0x90, ' '}, {0x91, 0x98, '-'}, {0x99, 0x99, ' '},
    {0x9A, 0x9A, 's'}, {0x9B, 0x9B, '-'}, {0x9C, 0xA0, ' '}, {0xA1, 0xA1, '-'},
    {0xA2, 0xA5, ' '}, {0xA6, 0xA6, '-'}, {0xA7, 0xAA, ' '}, {0xAB, 0xAB, '-'},
    {0xAC, 0xAC, ' '}, {0xAD, 0xAD, '-'}, {0xAE, 0xB3, ' '}, {0xB4, 0xB4, '-'},
    {0xB5, 0xBA, ' '}, {0xBB, 0xBB, '-'}, {0xBC, 0xBE, ' '}, {0xBF, 0xBF, '?'},
    {0xC0, 0xC5, 'A'}, {0xC6, 0xC7, ' '}, {0xC8, 0xCB, 'E'}, {0xCC, 0xCF, 'I'},
    {0xD0, 0xD0, ' '}, {0xD1, 0xD1, 'N'}, {0xD2, 0xD6, 'O'}, {0xD7, 0xD7, 'x'},
    {0xD8, 0xD8, ' '}, {0xD9, 0xDC, 'U'}, {0xDD, 0xDD, 'Y'}, {0xDE, 0xDF, ' '},
    {0xE0, 0xE5, 'a'}, {0xE6, 0xE7, ' '}, {0xE8, 0xEB, 'e'}, {0xEC, 0xEF, 'i'},
    {0xF0, 0xF0, ' '}, {0xF1, 0xF1, 'n'}, {0xF2, 0xF6, 'o'}, {0xF7, 0xF8, ' '},
    {0xF9, 0xFC, 'u'}, {0xFD, 0xFD, 'y'}, {0xFE, 0xFE, ' '}, {0xFF, 0xFF, 'y'},
};

constexpr std::array<char, 128> makeFoldingTable() {
    std::array<char, 128> table{};
    // The counter is wider than a byte because the last row ends at 0xFF, where an unsigned char
    // would wrap to 0 and loop forever.
    for (const FoldRange& range : kFoldRanges)
        for (unsigned byte = range.first; byte <= range.last; ++byte) table[byte - 0x80] = range.folded;
    return table;
}

constexpr std::array<char, 128> kFoldingTable = makeFoldingTable();

bool isRemoved(char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return (byte >= 0x01 && byte <= 0x1F) || c == '!' || c == '\'';
}

}  // namespace

bool isDelimiter(char c) {
    return c != '\0' && kDelimiters.find(c) != std::string_view::npos;
}

char foldedByte(unsigned char byte) {
    return byte < 0x80 ? static_cast<char>(byte) : kFoldingTable[byte - 0x80];
}

void cleanText(std::string& text) {
    const std::size_t terminator = text.find('\0');
    if (terminator != std::string::npos) text.resize(terminator);

    if (!text.empty() && isDelimiter(text.front())) text.erase(0, 1);

    // The write position never passes the read position, so no character is overwritten before it
    // is read.
    std::size_t kept = 0;
    for (char c : text)
        if (!isRemoved(c)) text[kept++] = c;
    text.resize(kept);

    // Only the first delimiter after a token becomes "-": a blank is part of a
    // token, so no blank is ever left directly before a "<".
    std::size_t i = 0;
    // "a<<b" becomes "a-<b": the delimiter after "a" is replaced, the next one is skipped as the
    // start of the following round.
    while (i < text.size()) {
        while (i < text.size() && isDelimiter(text[i])) ++i;
        while (i < text.size() && !isDelimiter(text[i])) ++i;
        if (i == text.size()) break;
        text[i++] = '-';
    }

    for (char& c : text) c = foldedByte(static_cast<unsigned char>(c));
}

std::string cleanedText(std::string_view text) {
    std::string cleaned(text);
    cleanText(cleaned);
    return cleaned;
}
