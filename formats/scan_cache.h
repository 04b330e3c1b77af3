// The scan cache a run leaves in the settings folder: for each music file,
// what reading it gave, so that the next scan can take the record of a file
// that has not changed instead of reading the file again.
//
// The file ("sorvcach.txt") reads
//
//   sorvanel-scan-cache 1
//   t <path> <size> <time> <strip track> <strip artist> <accepted>
//     <title> <playlist> <artist> <album> <genre> <track> <file size>
//     <length ms> <bitrate> [<progress line> ...]
//   ...
//   sha256 <sha256 of every byte before this line>
//
// each "t" entry on one line, one tab between fields, a line feed after each
// line, in ascending byte order of the paths with no path twice. The two
// options and "accepted" are "0" or "1"; texts are escaped as sealed_text.h
// describes; numbers are decimal. Any other file, a cut-short or damaged one
// included, is no cache at all.
//
// The record number is not kept: it depends on the songs before the file and
// is given anew by each scan. The version in the first line must change
// whenever what a read produces changes, so that no record made by an older
// reader is taken for a newer one's. Each entry is true of its file whatever
// became of the run that wrote it, so the cache may be replaced (through a
// temporary file and a rename) at any moment of a run.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/library_format.h"

constexpr std::string_view kScanCacheFileName = "sorvcach.txt";
// The new cache before it is renamed over the old one.
constexpr std::string_view kScanCacheTempName = "sorvcach.tmp";

struct CachedRead {
    std::int64_t size = 0;
    std::int64_t modified = 0;
    bool stripTrackNumbers = false;
    bool stripArtistNames = false;
    bool accepted = false;          // false: the frame walk refused the stream
    // The fields the read filled in; the path is the cache's key and the
    // record number the scan's, so neither is kept here.
    TrackRecord record;
    // What the read logged without the verbose option (a verbose run reads
    // every file anyway).
    std::vector<std::string> progressLines;
};
bool operator==(const CachedRead& a, const CachedRead& b);

struct ScanCache {
    std::map<std::string, CachedRead, std::less<>> reads;   // by path; found by any text
};

std::string formatScanCache(const ScanCache& cache);

// No result for a missing (empty), damaged or other-version file.
std::optional<ScanCache> parseScanCache(std::string_view file);

// Whether a read kept for a path still stands for the file there: the same
// size and modification time, read with the same strip options.
bool readStandsFor(const CachedRead& read, std::int64_t size, std::int64_t modified, bool stripTrackNumbers,
                   bool stripArtistNames);

// The record as a read of the file would give it under this record number.
TrackRecord cachedRecord(const CachedRead& read, std::string_view path, std::int16_t recordNumber);
