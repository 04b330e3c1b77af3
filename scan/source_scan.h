#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/converted_mp3s.h"
#include "base/file_stamps.h"
#include "base/run_counts.h"
#include "base/run_inputs.h"
#include "base/step_status.h"

// What a scan found besides the library files.
struct ScanResults {
    // The ".mp3" files (and, with conversion on, the other audio files) met,
    // those past the library's limit included: they are not read, and are
    // counted in counts.songsNotWritten.
    std::int32_t musicFiles = 0;
    // The stamp of each song a scan that copies only changes looked at (no
    // verbose log).
    FileStamps songStamps;
    // The songs that reach the player as MP3s converted from them, by source.
    ConvertedMp3s converted;
    // Why the scan failed, as its ERROR line says it (without the indentation).
    std::string failure;
};

// What a dry run learns of the conversions a run would make, making none.
struct ConversionForecast {
    int audioFiles = 0;         // the files a run converts or takes from the cache
    int alreadyConverted = 0;   // of them, those the cache holds: in the library as a run has them
    // The estimated size of each MP3 still to be made (mp3_estimate.h); their
    // songs are not in the library the forecast leaves.
    std::vector<std::uint64_t> mp3Bytes;
    bool ffmpegMissing = false;   // none of those would be made: counted in counts.songsNotWritten
};

// The library scan step: walks the source folders in their order, each
// folder's entries in listing order, and writes the library file, the
// playlist index and the folder list. Reports failure when a source folder
// could not be scanned, once every source has been. A scan cache that cannot
// be written is counted in counts.driveOrSettingsErrors.
// The library file is written once, after the walks and the conversions; one
// that cannot be written is logged "   ERROR: Cannot write the library file
// %s (%s)", counted in counts.driveOrSettingsErrors, and fails the step.
// results, when given, receives what the scan found; with forecast, nothing is
// converted and forecast receives what the conversions would be.
StepStatus scanSources(const RunInputs& inputs, const std::string& libraryPath, const std::string& playlistIndexPath,
                       const std::string& folderListPath, RunCounts& counts, ScanResults* results = nullptr,
                       ConversionForecast* forecast = nullptr);

// What a walk writes: the library's records, in the walk's order (for
// writeLibraryFile), and the two files open for the whole scan.
struct LibraryFiles {
    std::vector<std::string>* library = nullptr;
    std::FILE* playlistIndex = nullptr;
    std::FILE* folderList = nullptr;
};

// Walks one folder (and, with recurse, its sub-folders depth-first), reading
// every ".mp3" file into the library file and every ".m3u" file into the
// playlist index. musicFiles counts the ".mp3" files met so far, failed ones
// included; the files below the record number limit are numbered by it. Returns
// the count after this folder. sourceIndex is -1 in single-source mode. Only
// regular files are read; a folder already on the walked path is not entered
// again, a sub-folder that cannot be listed is reported, and a sub-folder with
// no ".mp3" file anywhere below gets no folder-list line. folderScanned,
// when given, tells whether the folder itself could be listed.
std::int32_t scanFolder(const RunInputs& inputs, std::int16_t sourceIndex, const std::string& folderPath,
                        const std::string& sourcePath, bool recurse, const LibraryFiles& files,
                        std::int32_t musicFiles, bool* folderScanned = nullptr);

// Whether a walk's system calls are made ahead of it on a second thread (on
// unless turned off): the outputs are the same either way, which tests compare.
void setFoldersLookedAtAhead(bool on);
