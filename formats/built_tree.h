// What the last tree build of a run that copies only changes made, kept in the
// settings folder so that the next such run, given the same inputs byte for
// byte, can take the tree instead of building it and making every page again.
//
// The file ("sorvbilt.txt") reads
//
//   sorvanel-built-tree 1
//   k <sha256 of everything the build and the pages were made from>
//   o <path> <size> <time>           each file the build wrote, as it left it
//   ...
//   l <progress line>                each line the build logged, in order
//   ...
//   p <name> <size> <sha256 of the page>
//   ...
//   sha256 <sha256 of every byte before this line>
//
// one tab between fields, a line feed after each line, the "o" and "p" lines
// in ascending byte order of their names with no name twice. Texts are
// escaped as sealed_text.h describes. Any other file, a cut-short or damaged
// one included, is no record at all.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/sha256.h"
#include "formats/drive_manifest.h"
#include "platform/platform.h"

constexpr std::string_view kBuiltTreeFileName = "sorvbilt.txt";
// The new record before it is renamed over the old one.
constexpr std::string_view kBuiltTreeTempName = "sorvbilt.tmp";

struct BuiltTree {
    Sha256Digest inputs{};
    // By path: the same size and time mean it is still the file the build wrote.
    std::map<std::string, platform::FileStamp> outputs;
    std::vector<std::string> progressLines;
    std::map<std::string, PageRecord> pages;     // by page file name
};
bool operator==(const BuiltTree& a, const BuiltTree& b);

std::string formatBuiltTree(const BuiltTree& built);
std::optional<BuiltTree> parseBuiltTree(std::string_view file);
