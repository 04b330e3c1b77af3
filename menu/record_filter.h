// Narrowing the records in scope: the filter that writes one entry's records
// into a level file, the join of records with the playlists that name them,
// and the sorted folder list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/step_status.h"
#include "menu/list_extraction.h"
#include "formats/library_format.h"

// The filter and the join read record lines in pieces of at most 997
// characters, as their line buffers (998 bytes) take them; a valid record line
// is shorter.
constexpr std::size_t kFilterLineCapacity = 997;

// A filter matches on a field by its field index: the playlist, artist,
// album or genre, or the path (the folder filter).

enum class FilterOutcome {
    Written,             // at least one record was read (matching or not)
    NoRecords,           // the input held no record; the output is empty
    InputUnreadable,     // the output was not touched
    OutputNotCreatable,
    OutputNotWritten,    // a write or the close failed: the output is not whole
};

// A match value taken apart as the filter reads it.
struct MatchValue {
    std::string_view whole;   // as given
    std::string_view value;   // after the "<" of a key form
    std::string_view key;     // between that "<" and the first ">" after it
    bool hasKey = false;
};
MatchValue parseMatchValue(std::string_view matchValue);

// The filter's rule for one field (index 1 to 7) of a record.
bool fieldMatches(std::string_view field, std::int16_t fieldIndex, const MatchValue& match);

// Copies the records that match into outputPath. A match value "<key>..." in
// key form matches a field equal to the key; field 7 takes the songs lying
// directly in the folder that the value names. 0, or 0xFFFF when the input
// cannot be opened, the output cannot be created or the input holds no record.
StepStatus filterRecords(const std::string& inputPath, const std::string& outputPath,
                         std::int16_t fieldIndex, std::string_view matchValue);

// The records of a record file as the filter reads them, held so that one
// list's entries can all be filtered from the same records.
using RecordSet = std::vector<RecordLines>;
std::optional<RecordSet> readRecordSet(const std::string& path);

// filterRecords over records already read (none: the input was unreadable).
FilterOutcome filterRecordSet(const std::optional<RecordSet>& input, const std::string& outputPath,
                              std::int16_t fieldIndex, std::string_view matchValue);

// Writes one record per song and playlist that names the song's file name,
// the playlist's name in field 1. Returns 0 unless an output that was
// created could not be written whole.
StepStatus joinPlaylists(const std::string& inputPath, const std::string& outputPath,
                         const std::string& playlistIndexPath);

// The lines of a file, line ends removed, sorted with sortStrings. No list
// when the file cannot be opened.
std::optional<StringList> readSortedLines(const std::string& path);
