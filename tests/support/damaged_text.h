// Damaged copies of a file that a reader must refuse as a whole.
#pragma once

#include <random>
#include <string>
#include <vector>

// The file cut short after every byte count, from nothing up to all but the last byte.
inline std::vector<std::string> cutShort(const std::string& file) {
    std::vector<std::string> copies;
    for (std::size_t size = 0; size < file.size(); ++size) copies.push_back(file.substr(0, size));
    return copies;
}

// Copies with one byte changed (to any other value) at a random place.
inline std::vector<std::string> withOneByteChanged(const std::string& file, unsigned seed, int count) {
    std::mt19937 random(seed);
    std::vector<std::string> copies;
    for (int k = 0; k < count && !file.empty(); ++k) {
        std::string copy = file;
        const std::size_t at = random() % copy.size();
        copy[at] = static_cast<char>(copy[at] ^ static_cast<char>(1 + random() % 255));
        copies.push_back(copy);
    }
    return copies;
}
