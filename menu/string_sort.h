// The one case-insensitive order of the menu builder and the quicksort built
// on it. Which of two equal entries ends up later decides what de-duplication
// and merging keep, so the partition steps are kept exactly as they are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A to Z fold to a to z, every other byte compares unsigned; the first
// difference decides; a string that ends first is smaller.
int compareNoCase(std::string_view a, std::string_view b);

// The partition step over table[first..last] (inclusive), pivot table[first].
// Returns the pivot's final index.
std::int32_t partitionStrings(std::vector<std::string>& table, std::int32_t first, std::int32_t last);

// Sorts table[first..last] (inclusive) in place.
void sortStrings(std::vector<std::string>& table, std::int32_t first, std::int32_t last);

// The same two steps over any table whose entries yield their text through
// textOf, so that entries can carry more than their text.
template <typename Entry, typename TextOf>
std::int32_t partitionTable(std::vector<Entry>& table, std::int32_t first, std::int32_t last,
                            TextOf textOf) {
    const auto at = [&](std::int32_t index) -> std::string_view {
        return textOf(table[static_cast<std::size_t>(index)]);
    };
    // The pivot stays at first until the final swap: i and j never reach it.
    std::int32_t i = first + 1;
    std::int32_t j = last;
    for (;;) {
        bool crossed = false;
        while (compareNoCase(at(i), at(first)) <= 0) {
            ++i;
            if (i > j) { crossed = true; break; }
        }
        if (!crossed) {
            while (compareNoCase(at(j), at(first)) > 0) {
                --j;
                if (i > j) break;
            }
        }
        if (i < j) {
            std::swap(table[static_cast<std::size_t>(i)], table[static_cast<std::size_t>(j)]);
            ++i;
            --j;
        }
        if (i > j) break;
    }
    std::swap(table[static_cast<std::size_t>(first)], table[static_cast<std::size_t>(j)]);
    return j;
}

template <typename Entry, typename TextOf>
void sortTable(std::vector<Entry>& table, std::int32_t first, std::int32_t last, TextOf textOf) {
    // The left part would be a recursive call; many equal entries make that
    // recursion as deep as the table is long, so the pending parts are kept
    // here instead. Parts never overlap, so the order they are taken in does
    // not change the result.
    std::vector<std::pair<std::int32_t, std::int32_t>> pending{{first, last}};
    while (!pending.empty()) {
        auto [low, high] = pending.back();
        pending.pop_back();
        while (low < high) {
            const std::int32_t pivot = partitionTable(table, low, high, textOf);
            pending.emplace_back(low, pivot - 1);
            low = pivot + 1;
        }
    }
}
