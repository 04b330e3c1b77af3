// The menu tree build as first written: every entry filters the whole record
// file into its level file and every list re-reads its record file. Slow
// (entries x records) but plain; the equivalence tests hold the real builder
// to its output byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/run_inputs.h"
#include "base/step_status.h"

namespace oracle {

using StringList = std::vector<std::string>;

StepStatus buildMenuTree(const RunInputs& inputs, const std::string& libraryPath, const std::string& playlistIndexPath,
                         const std::string& folderListPath, const std::string& treePath);

std::optional<StringList> extractList(const std::string& recordFilePath, std::int16_t listIndex,
                                      std::string_view templateBody, bool verbose);

StepStatus filterRecords(const std::string& inputPath, const std::string& outputPath,
                         std::int16_t fieldIndex, std::string_view matchValue);

StepStatus joinPlaylists(const std::string& inputPath, const std::string& outputPath,
                         const std::string& playlistIndexPath);

std::optional<StringList> readSortedLines(const std::string& path);

int compareNoCase(std::string_view a, std::string_view b);

// The literal quicksort (pivot first, left part first) over any table whose
// entries yield their text.
template <typename Entry, typename TextOf>
std::int32_t partitionTable(std::vector<Entry>& table, std::int32_t first, std::int32_t last, TextOf textOf) {
    const auto at = [&](std::int32_t index) -> std::string_view {
        return textOf(table[static_cast<std::size_t>(index)]);
    };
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

}  // namespace oracle
