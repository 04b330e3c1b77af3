// The manifest a run leaves in the player's content folder: what each content
// file was copied from, and the size and digest of each menu page, so that the
// next run can keep what is still right without reading it back.
//
// The file ("sorvanel.man", never a "*.trm" name) reads
//
//   sorvanel-manifest 1
//   c <name> <source path> <source size> <source time> <content size>
//   ...
//   p <name> <size> <sha256 of the page>
//   ...
//   sha256 <sha256 of every byte before this line>
//
// with one tab between fields and a line feed after each line. Texts are
// escaped as sealed_text.h describes; numbers are decimal. The "c" lines come
// first, then the "p" lines, each in ascending byte order of their names with
// no name twice. Any other file, a cut-short or damaged one included, is no
// manifest at all.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/sha256.h"

constexpr std::string_view kManifestFileName = "sorvanel.man";

// A source file as the quick check sees it: the same path, size and
// modification time mean the same song. The time is the platform's own
// number, compared only for equality.
struct SourceKey {
    std::string path;
    std::int64_t size = 0;
    std::int64_t modified = 0;
};
bool operator==(const SourceKey& a, const SourceKey& b);
bool operator!=(const SourceKey& a, const SourceKey& b);
bool operator<(const SourceKey& a, const SourceKey& b);

struct ContentRecord {
    SourceKey source;
    std::int64_t contentSize = 0;   // the content file's own size
};
bool operator==(const ContentRecord& a, const ContentRecord& b);

struct PageRecord {
    std::int64_t size = 0;
    Sha256Digest digest;
};
bool operator==(const PageRecord& a, const PageRecord& b);

struct DriveManifest {
    std::map<std::string, ContentRecord> content;   // by content file name
    std::map<std::string, PageRecord> pages;        // by page file name
};
bool operator==(const DriveManifest& a, const DriveManifest& b);

std::string formatManifest(const DriveManifest& manifest);

// No result for a missing (empty), damaged or other-version file.
std::optional<DriveManifest> parseManifest(std::string_view file);

// One "p" line, as the manifest and the record of the last tree build hold it.
void appendPageLine(std::string& body, std::string_view name, const PageRecord& record);
// Adds the page of a "p" line's fields after those already read; false when
// the line is out of form or its name does not come after theirs.
bool parsePageLine(const std::vector<std::string_view>& fields, std::map<std::string, PageRecord>& pages);
