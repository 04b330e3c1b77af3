// The manifest a run leaves in the player's content folder: what each content
// file was copied from, and the size and digest of each menu page, so that the
// next run can keep what is still right without reading it back; and each of
// those files' size and modification time as the run left it, so that a file
// changed on the drive since, even at its size, is written again.
//
// The file ("sorvanel.man", never a "*.trm" name) reads
//
//   sorvanel-manifest 2
//   c <name> <source path> <source size> <source time> <content size> <content time>
//   ...
//   p <name> <size> <sha256 of the page> <time>
//   ...
//   sha256 <sha256 of every byte before this line>
//
// with one tab between fields and a line feed after each line. Texts are
// escaped as sealed_text.h describes; numbers are decimal, times the
// platform's own. The "c" lines come first, then the "p" lines, each in
// ascending byte order of their names with no name twice. Any other file, a
// cut-short or damaged one included, is no manifest at all; so is one of
// version 1, which kept no times: nothing it describes could be told from a
// file changed at its size.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/sha256.h"
#include "platform/platform.h"

constexpr std::string_view kManifestFileName = "sorvanel.man";

// A source file as the quick check sees it: the same path and stamp (size and
// modification time) mean the same song.
struct SourceKey {
    std::string path;
    platform::FileStamp stamp;
};
bool operator==(const SourceKey& a, const SourceKey& b);
bool operator!=(const SourceKey& a, const SourceKey& b);
bool operator<(const SourceKey& a, const SourceKey& b);

struct ContentRecord {
    SourceKey source;
    platform::FileStamp file;   // the content file's own size and time
};
bool operator==(const ContentRecord& a, const ContentRecord& b);

// A page's bytes, as the tree makes them.
struct PageRecord {
    std::int64_t size = 0;
    Sha256Digest digest;
};
bool operator==(const PageRecord& a, const PageRecord& b);

// A page as a run left it on the drive: its bytes, and the file's time.
struct PageOnDrive {
    PageRecord bytes;
    std::int64_t modified = 0;

    platform::FileStamp file() const { return platform::FileStamp{bytes.size, modified}; }
};
bool operator==(const PageOnDrive& a, const PageOnDrive& b);

struct DriveManifest {
    std::map<std::string, ContentRecord> content;   // by content file name
    std::map<std::string, PageOnDrive> pages;       // by page file name
};
bool operator==(const DriveManifest& a, const DriveManifest& b);

std::string formatManifest(const DriveManifest& manifest);

// No result for a missing (empty), damaged or other-version file.
std::optional<DriveManifest> parseManifest(std::string_view file);

// One "p" line of the record of the last tree build: a page's bytes.
void appendPageLine(std::string& body, std::string_view name, const PageRecord& record);
// Adds the page of a "p" line's fields after those already read; false when
// the line is out of form or its name does not come after theirs.
bool parsePageLine(const std::vector<std::string_view>& fields, std::map<std::string, PageRecord>& pages);
