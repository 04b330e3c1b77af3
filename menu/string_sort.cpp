#include "menu/string_sort.h"

#include <cstring>

#include "base/ascii_case.h"

namespace {

std::string_view textOfString(const std::string& text) { return text; }

}  // namespace

namespace {

std::uint64_t loadEight(const char* bytes) {
    std::uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// A to Z become a to z in all eight bytes at once; no byte carries into
// the next (each sum stays below 0x100).
std::uint64_t foldEight(std::uint64_t bytes) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    const std::uint64_t low = bytes & ~kHighBits;
    const std::uint64_t fromA = low + kOnes * (0x80 - 'A');        // high bit: at least 'A'
    const std::uint64_t pastZ = low + kOnes * (0x80 - 'Z' - 1);    // high bit: beyond 'Z'
    const std::uint64_t upper = fromA & ~pastZ & ~bytes & kHighBits;
    return bytes | (upper >> 2);                                   // 0x80 >> 2 is the 0x20 of a to z
}

int compareFolded(unsigned char a, unsigned char b) {
    const auto fold = [](unsigned char c) { return static_cast<unsigned char>(lowerAscii(static_cast<char>(c))); };
    return fold(a) - fold(b);
}

}  // namespace

int compareNoCase(std::string_view a, std::string_view b) {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    std::size_t i = 0;
    // Eight bytes at a time while they agree; the first that differ decide.
    for (; i + 8 <= common; i += 8) {
        if (foldEight(loadEight(a.data() + i)) != foldEight(loadEight(b.data() + i))) break;
    }
    for (; i < common; ++i) {
        const int difference = compareFolded(static_cast<unsigned char>(a[i]), static_cast<unsigned char>(b[i]));
        if (difference != 0) return difference;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

void sortStrings(std::vector<std::string>& table, std::int32_t first, std::int32_t last) {
    sortTable(table, first, last, textOfString);
}

std::uint64_t foldedHead(std::string_view text) {
    if (text.size() >= 8) {
        // Folded as they lie in memory, then the first character put in the
        // highest byte whatever the machine's byte order.
        const std::uint64_t folded = foldEight(loadEight(text.data()));
        unsigned char bytes[8];
        std::memcpy(bytes, &folded, sizeof bytes);
        std::uint64_t head = 0;
        for (const unsigned char byte : bytes) head = (head << 8) | byte;
        return head;
    }
    std::uint64_t head = 0;
    for (std::size_t k = 0; k < 8; ++k) {
        const char c = k < text.size() ? text[k] : '\0';
        head = (head << 8) | static_cast<unsigned char>(lowerAscii(c));
    }
    return head;
}

namespace string_sort_detail {

std::int32_t partitionRanks(std::vector<Ranked>& table, std::int32_t first, std::int32_t last) {
    const auto rankAt = [&](std::int32_t index) { return table[static_cast<std::size_t>(index)].rank; };
    const std::int32_t pivot = rankAt(first);
    return partitionSteps(
        first, last, [&](std::int32_t index) { return rankAt(index) <= pivot; },
        [&](std::int32_t x, std::int32_t y) {
            std::swap(table[static_cast<std::size_t>(x)], table[static_cast<std::size_t>(y)]);
        });
}

void quicksortSmall(std::int32_t* order, std::int32_t count, const std::vector<std::string_view>& texts) {
    const auto text = [&](std::int32_t position) { return texts[static_cast<std::size_t>(order[position])]; };
    // Parts never overlap and each split leaves its pivot out, so no more
    // parts than entries are ever pending.
    std::pair<std::int32_t, std::int32_t> pending[kSmallTable + 1];
    int pendingCount = 0;
    pending[pendingCount++] = {0, count - 1};
    while (pendingCount > 0) {
        // Plain variables, not a structured binding: the comparison below
        // captures the part's start, and C++17 lets no lambda capture a binding.
        --pendingCount;
        std::int32_t low = pending[pendingCount].first;
        const std::int32_t high = pending[pendingCount].second;
        while (low < high) {
            const std::int32_t j = partitionSteps(
                low, high, [&](std::int32_t index) { return compareNoCase(text(index), text(low)) <= 0; },
                [&](std::int32_t x, std::int32_t y) { std::swap(order[x], order[y]); });
            if (low < j - 1) pending[pendingCount++] = {low, j - 1};
            low = j + 1;
        }
    }
}

void replayQuicksort(std::vector<Ranked>& table) {
    const auto at = [&](std::int32_t index) -> Ranked& { return table[static_cast<std::size_t>(index)]; };
    std::vector<std::pair<std::int32_t, std::int32_t>> pending{{0, static_cast<std::int32_t>(table.size()) - 1}};
    while (!pending.empty()) {
        auto [low, high] = pending.back();
        pending.pop_back();
        while (low < high) {
            // A part whose ranks never fall is left by the steps with each run
            // of one rank rotated left by one place: the partition swaps the
            // run's first entry with its last and stops there, and the rest of
            // the run then holds one rank only. The check stops at the first
            // fall, so it never costs more than the partition it may spare.
            std::int32_t rising = low + 1;
            while (rising <= high && at(rising).rank >= at(rising - 1).rank) ++rising;
            if (rising > high) {
                for (std::int32_t run = low; run <= high;) {
                    std::int32_t end = run + 1;
                    while (end <= high && at(end).rank == at(run).rank) ++end;
                    std::rotate(table.begin() + run, table.begin() + run + 1, table.begin() + end);
                    run = end;
                }
                break;
            }

            const std::int32_t pivot = partitionRanks(table, low, high);
            pending.emplace_back(low, pivot - 1);
            low = pivot + 1;
        }
    }
}

}  // namespace string_sort_detail

void sortStringsExactly(std::vector<std::string>& table) {
    sortTableExactly(table, textOfString, [](const std::string& a, const std::string& b) { return a == b; });
}
