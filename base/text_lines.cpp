#include "base/text_lines.h"

bool readLinePiece(std::FILE* file, std::size_t capacity, std::string& piece) {
    piece.clear();
    if (capacity < 2) return false;
    const std::size_t limit = capacity - 1;
    while (piece.size() < limit) {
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
