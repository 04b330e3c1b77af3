// The one case-insensitive order of the menu builder and the quicksort built
// on it. Which of two equal entries ends up later decides what de-duplication
// and merging keep, so the partition steps are kept exactly as they are.
#pragma once

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A to Z fold to a to z, every other byte compares unsigned; the first
// difference decides; a string that ends first is smaller.
int compareNoCase(std::string_view a, std::string_view b);

// Sorts table[first..last] (inclusive) in place.
void sortStrings(std::vector<std::string>& table, std::int32_t first, std::int32_t last);

// The partition steps over positions first..last, pivot at first. atMostPivot
// tells whether the entry at a position is less than or equal to the pivot;
// swapAt exchanges two positions. The pivot stays at first until the final
// swap (i and j never reach it), so atMostPivot may compare with position first.
template <typename AtMostPivot, typename SwapAt>
std::int32_t partitionSteps(std::int32_t first, std::int32_t last, AtMostPivot atMostPivot, SwapAt swapAt) {
    std::int32_t i = first + 1;
    std::int32_t j = last;
    for (;;) {
        bool crossed = false;
        while (atMostPivot(i)) {
            ++i;
            if (i > j) { crossed = true; break; }
        }
        if (!crossed) {
            while (!atMostPivot(j)) {
                --j;
                if (i > j) break;
            }
        }
        if (i < j) {
            swapAt(i, j);
            ++i;
            --j;
        }
        if (i > j) break;
    }
    swapAt(first, j);
    return j;
}

// The partition and the sort of sortStrings over any table whose entries yield
// their text through textOf, so that entries can carry more than their text.
template <typename Entry, typename TextOf>
std::int32_t partitionTable(std::vector<Entry>& table, std::int32_t first, std::int32_t last,
                            TextOf textOf) {
    const auto at = [&](std::int32_t index) -> std::string_view {
        return textOf(table[static_cast<std::size_t>(index)]);
    };
    return partitionSteps(
        first, last, [&](std::int32_t index) { return compareNoCase(at(index), at(first)) <= 0; },
        [&](std::int32_t a, std::int32_t b) {
            std::swap(table[static_cast<std::size_t>(a)], table[static_cast<std::size_t>(b)]);
        });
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

// ---- The same order, fast ----------------------------------------------------
//
// sortTable costs table length squared on sorted input and on runs of equal
// entries, and a menu list can hold every song of the library. The steps below
// give the very same table. Entries whose texts differ under compareNoCase
// have only one possible order, so a plain sort places them; the quicksort's
// steps only matter where entries compare equal yet are not identical (case
// variants), and then the steps are replayed over small integer ranks, with two
// shortcuts whose outcome is known: a run of one rank comes out rotated left by
// one place, and a strictly rising run stays as it is.

// The first eight bytes of a text with A to Z folded to a to z, as a
// big-endian number, zero after the text's end: of two texts, the one with
// the smaller head is smaller under compareNoCase; equal heads tell nothing.
std::uint64_t foldedHead(std::string_view text);

namespace string_sort_detail {

struct Ranked {
    std::int32_t rank;
    std::int32_t index;
};

// Up to this many entries are sorted by the quicksort's own steps.
constexpr std::size_t kSmallTable = 16;

// sortTable over order[0..count-1], the indexes of texts, count <= kSmallTable.
void quicksortSmall(std::int32_t* order, std::int32_t count, const std::vector<std::string_view>& texts);

// The quicksort's steps over ranks: table[first..last], pivot table[first].
std::int32_t partitionRanks(std::vector<Ranked>& table, std::int32_t first, std::int32_t last);
void replayQuicksort(std::vector<Ranked>& table);

struct Headed {
    std::uint64_t head;   // characters 0 to 7
    std::uint64_t next;   // characters 8 to 15
    std::int32_t index;
};

}  // namespace string_sort_detail

// Sorts the whole table into the order sortTable gives it, given each
// entry's text and that text's head (foldedHead). identical(a, b) says
// whether two entries equal under compareNoCase are the same in every respect
// that the caller can see afterwards.
template <typename Entry, typename Identical>
void sortByHeadExactly(std::vector<Entry>& table, const std::vector<std::string_view>& texts,
                       const std::vector<std::uint64_t>& heads, Identical identical) {
    using namespace string_sort_detail;
    const std::size_t count = table.size();
    if (count < 2) return;
    if (count <= kSmallTable) {
        // Few entries: the quicksort itself, on their indexes.
        std::int32_t order[kSmallTable];
        for (std::size_t k = 0; k < count; ++k) order[k] = static_cast<std::int32_t>(k);
        quicksortSmall(order, static_cast<std::int32_t>(count), texts);
        Entry sorted[kSmallTable];
        for (std::size_t k = 0; k < count; ++k) sorted[k] = std::move(table[static_cast<std::size_t>(order[k])]);
        for (std::size_t k = 0; k < count; ++k) table[k] = std::move(sorted[k]);
        return;
    }

    // Most pairs differ in their first eight characters, which compare as
    // one number; the next eight characters are taken along, so that a comparison
    // seldom has to reach for the texts themselves.
    std::vector<Headed> headed(count);
    for (std::size_t k = 0; k < count; ++k) {
        const std::string_view text = texts[k];
        headed[k] = Headed{heads[k], text.size() > 8 ? foldedHead(text.substr(8)) : 0, static_cast<std::int32_t>(k)};
    }
    const auto textAt = [&](std::int32_t index) { return texts[static_cast<std::size_t>(index)]; };
    const auto tied = [&](std::int32_t a, std::int32_t b) {
        const std::string_view left = textAt(a), right = textAt(b);
        // Texts kept once for all their entries are equal where they lie.
        if (left.data() == right.data() && left.size() == right.size()) return 0;
        return compareNoCase(left, right);
    };
    std::sort(headed.begin(), headed.end(), [&](const Headed& a, const Headed& b) {
        if (a.head != b.head) return a.head < b.head;
        if (a.next != b.next) return a.next < b.next;
        const int difference = tied(a.index, b.index);
        return difference != 0 ? difference < 0 : a.index < b.index;
    });

    std::vector<Ranked> ranked(count);
    bool variants = false;
    std::int32_t rank = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const auto entry = static_cast<std::size_t>(headed[k].index);
        if (k > 0) {
            const auto previous = static_cast<std::size_t>(headed[k - 1].index);
            if (headed[k].head != headed[k - 1].head || headed[k].next != headed[k - 1].next ||
                tied(headed[k].index, headed[k - 1].index) != 0)
                ++rank;
            else if (!identical(table[entry], table[previous]))
                variants = true;
        }
        ranked[entry] = Ranked{rank, static_cast<std::int32_t>(entry)};
    }
    std::vector<std::int32_t> order(count);
    if (variants) {
        replayQuicksort(ranked);
        for (std::size_t k = 0; k < count; ++k) order[k] = ranked[k].index;
    } else {
        for (std::size_t k = 0; k < count; ++k) order[k] = headed[k].index;
    }

    std::vector<Entry> sorted;
    sorted.reserve(count);
    for (const std::int32_t entry : order) sorted.push_back(std::move(table[static_cast<std::size_t>(entry)]));
    table = std::move(sorted);
}

// The same for entries that yield their text through textOf.
template <typename Entry, typename TextOf, typename Identical>
void sortTableExactly(std::vector<Entry>& table, TextOf textOf, Identical identical) {
    std::vector<std::string_view> texts;
    std::vector<std::uint64_t> heads;
    texts.reserve(table.size());
    heads.reserve(table.size());
    for (const Entry& entry : table) {
        texts.push_back(textOf(entry));
        heads.push_back(foldedHead(texts.back()));
    }
    sortByHeadExactly(table, texts, heads, identical);
}

// The lines of a table of strings in sortStrings' order.
void sortStringsExactly(std::vector<std::string>& table);
