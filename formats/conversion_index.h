// The index of the conversion cache: for each audio file that was converted to
// MP3, the stamp of the source it was made from, the settings it was made with
// and the file that holds it, so that a later run takes the MP3 instead of
// converting the source again.
//
// The file ("sorvanel_files/converted/sorvconv.txt") reads
//
//   sorvanel-conversions 2
//   c <source path> <size> <time> <settings> <output name> <output size> <output time>
//   ...
//   sha256 <sha256 of every byte before this line>
//
// one tab between fields, a line feed after each line, in ascending byte order
// of the source paths with no path twice; texts escaped as sealed_text.h
// describes, numbers decimal. Any other file, a cut-short or damaged one
// included, is no index at all. The scan reads and writes it; the copy step
// copies the files it names.
//
// While a run converts, each conversion is recorded as it ends in the journal
// beside it ("sorvconv.jnl"), so that a run killed at any moment keeps what
// it finished:
//
//   sorvanel-conversion-journal 1
//   c <the fields of an index line> <sha256 of the line up to the tab before it>
//   ...
//
// appended one whole line at a time, each sealed by itself. Its whole lines
// with a right seal are newer than the index (a line cut short by a kill, or
// damaged, is left out alone); the run folds them into the index at its end,
// or the next run does, and removes the journal.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

// The folder in the settings folder that holds the converted files and the index.
constexpr std::string_view kConvertedFolderName = "converted";
constexpr std::string_view kConversionIndexName = "sorvconv.txt";
// The new index before it is renamed over the old one.
constexpr std::string_view kConversionIndexTempName = "sorvconv.tmp";
constexpr std::string_view kConversionJournalName = "sorvconv.jnl";

struct Conversion {
    platform::FileStamp source;  // the source's, when it was converted
    std::string settings;        // what the MP3 was made with
    std::string outputName;      // in the converted folder
    platform::FileStamp output;  // the MP3's, as it was made: a file changed since is made again
};
bool operator==(const Conversion& a, const Conversion& b);

struct ConversionIndex {
    std::map<std::string, Conversion, std::less<>> bySource;
};

std::string formatConversionIndex(const ConversionIndex& index);

// No result for a missing (empty), damaged or other-version file.
std::optional<ConversionIndex> parseConversionIndex(std::string_view file);

// Whether a file is an index this program once wrote in an older form: its
// conversions are made again, which is no damage to tell of.
bool isOlderConversionIndex(std::string_view file);

// The journal's first line, and one line for one conversion.
std::string conversionJournalHeader();
std::string conversionJournalLine(std::string_view sourcePath, const Conversion& conversion);

// The conversions a journal holds, each line's over an earlier one's for the
// same source; a line cut short or damaged is left out. An empty result for a
// file that is no journal.
ConversionIndex parseConversionJournal(std::string_view file);

// The name of the MP3 made from a source: the same source path always gives
// the same name, and two paths practically never one.
std::string convertedFileName(std::string_view sourcePath);

// Whether a name in the converted folder is of the form convertedFileName
// gives, or of that form with ".tmp" for ".mp3" (a conversion under way) or
// ".err" (its error output): only such files are ever removed from the folder.
bool isConvertedFolderName(std::string_view name);
// The same, for the files of a conversion under way only.
bool isConversionLeftover(std::string_view name);
