// The scan cache in an incremental scan's hands: the reads the last scan
// left, found by name, and those this one makes. The next cache is the last
// one less the reads of songs met and not kept, with the new reads, so that
// when no read changed the file on disk is already the next cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/file_stamps.h"
#include "formats/scan_cache.h"
#include "platform/platform.h"
#include "scan/tag_reader.h"

class ScanCacheUse {
public:
    // Takes the cache the last scan left in the settings folder. songStamps,
    // when given, receives the stamp of each song the scan looked at.
    explicit ScanCacheUse(FileStamps* songStamps);
    ScanCacheUse(const ScanCacheUse&) = delete;
    ScanCacheUse& operator=(const ScanCacheUse&) = delete;

    // One song's reading: the last scan's when its file and the strip options
    // are unchanged, else a read of the file, kept for the next scan. stamp is
    // none when the file could not be looked at. None when it could not be read.
    std::optional<TrackReading> songReading(const std::string& filePath, const std::string& textName,
                                            const std::optional<platform::FileStamp>& stamp,
                                            const TrackOptions& options, std::int16_t recordNumber);

    // Leaves the reads for the next scan, at the scan's end. A scan that did
    // not come to every song (an Abort, a source not there) keeps the last
    // scan's reads of the songs it did not come to: they are still true of
    // their files, and a source that is back next time is not read again in
    // full. A cache the scan found as it leaves it is not written again. False
    // when it could not be written (logged).
    bool leave(bool cameToEverySong);

private:
    // A read the last scan left, and what this scan has made of it.
    struct PreviousRead {
        decltype(ScanCache::reads)::iterator entry;   // in previous_
        bool met = false;    // this scan came to the song, read or not
        bool kept = false;   // and took the read as it stands
    };

    PreviousRead* meet(std::string_view name);
    void keep(PreviousRead& read, std::string_view name);
    bool nextIsPrevious(bool cameToEverySong) const;
    void makeNext(bool cameToEverySong);

    ScanCache previous_;   // as the file holds it, until the scan's end
    bool previousIsOnDisk_ = false;
    std::unordered_map<std::string_view, PreviousRead> byName_;   // views of previous_'s names
    decltype(ScanCache::reads) made_;   // reads this scan made, by name
    std::size_t metCount_ = 0;    // previous reads whose songs were met
    std::size_t keptCount_ = 0;   // those of them kept
    FileStamps* stamps_;          // the caller's, when it wants them
};

// A scan that reads every song takes the cache away: a cache left from before
// could hold a read it has just seen contradicted by a file rewritten with its
// size and time kept, and would bring that back next time.
void dropScanCache();
