/*
 * Reads text files in bounded pieces and strips line ends, the in-place trimmer taking its new
 * length from the view-based one.
 */
#include "base/text_lines.h"

bool readLinePiece(std::FILE* file, std::string& piece, std::size_t capacity) {
    piece.clear();
    if (capacity == 0) return false;
    // With capacity 4, a line abcdef comes as abcd, then ef with its line feed.
    while (piece.size() < capacity) {
        const int c = std::fgetc(file);
        if (c == EOF) break;
        piece.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return !piece.empty();
}

std::string_view trimmedLineEnds(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
    return text;
}

void trimLineEnds(std::string& text) {
    text.resize(trimmedLineEnds(text).size());
}
