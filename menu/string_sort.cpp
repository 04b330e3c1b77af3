#include "menu/string_sort.h"

namespace {

std::string_view textOfString(const std::string& text) { return text; }

}  // namespace

int compareNoCase(std::string_view a, std::string_view b) {
    const auto fold = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        const int difference = fold(static_cast<unsigned char>(a[i])) - fold(static_cast<unsigned char>(b[i]));
        if (difference != 0) return difference;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::int32_t partitionStrings(std::vector<std::string>& table, std::int32_t first, std::int32_t last) {
    return partitionTable(table, first, last, textOfString);
}

void sortStrings(std::vector<std::string>& table, std::int32_t first, std::int32_t last) {
    sortTable(table, first, last, textOfString);
}
