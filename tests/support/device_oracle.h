#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/step_status.h"

// The page writer as first written: it streams the tree file and, for every
// page, counts and passes over its menu's level anew from the level's start.
// Slow (pages x entries) but plainly right; the equivalence tests hold the
// product's writer to its output, byte for byte. Its texts go onto the pages
// through the product's escaping, the one rule the two share.
namespace oracle {

StepStatus writeMenuPages(const std::string& pageFolder, const std::string& treePath);

bool writeMenuPage(std::FILE* tree, const std::string& pageFolder, std::uint16_t menuNumber, std::int16_t depth,
                   std::int16_t page);

// The tree reader as first written: fgets into a buffer of 998 characters and
// a terminating NUL. False at the end of the file.
bool readTreePiece(std::FILE* tree, std::string& line);

}  // namespace oracle
