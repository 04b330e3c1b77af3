#include "scan/scan_cache_use.h"

#include <utility>

#include "base/paths.h"
#include "base/progress_log.h"
#include "platform/platform.h"
#include "scan/scan_cache_file.h"

namespace {

// A song's name in the cache: its path, and the name it shows where the path
// does not carry that (a long name opened by its short one). A rename keeps a
// file's size and time, and may keep its short name, but changes its title.
// joined holds the name when it is not the path.
std::string_view cacheKey(const std::string& filePath, const std::string& textName, std::string& joined) {
    const bool pathEndsInName = filePath.size() > textName.size() &&
                                filePath.compare(filePath.size() - textName.size(), textName.size(), textName) == 0 &&
                                filePath[filePath.size() - textName.size() - 1] == platform::kPathSeparator;
    if (pathEndsInName) return filePath;
    joined = filePath + '\n' + textName;
    return joined;
}

// The reading a cached read stands for, under this scan's record number.
TrackReading readingOf(const CachedRead& kept, const std::string& filePath, std::int16_t recordNumber) {
    TrackReading reading;
    reading.accepted = kept.accepted;
    // The cache keeps whether the stream was taken; the frame walk refuses only a sample rate.
    reading.refusal = kept.accepted ? TrackRefusal::None : TrackRefusal::SampleRate;
    reading.record = cachedRecord(kept, filePath, recordNumber);
    reading.progressLines = kept.progressLines;
    return reading;
}

CachedRead cachedReadOf(const TrackReading& reading, const platform::FileStamp& stamp, const TrackOptions& options) {
    CachedRead read;
    read.stamp = stamp;
    read.stripTrackNumbers = options.stripTrackNumbers;
    read.stripArtistNames = options.stripArtistNames;
    read.accepted = reading.accepted;
    read.record = reading.record;
    read.record.path.clear();   // the key holds it
    read.progressLines = reading.progressLines;
    return read;
}

}  // namespace

ScanCacheUse::ScanCacheUse(FileStamps* songStamps) : stamps_(songStamps) {
    // A missing cache (the first incremental scan) is no news; a damaged one
    // is worth a line, since the scan takes longer than the user expects.
    const ScanCacheLoad load = loadScanCache(settingsFile(kScanCacheFileName), previous_);
    if (load == ScanCacheLoad::Unusable) logProgress(false, "   Scan cache not usable; every song is read");
    previousIsOnDisk_ = load == ScanCacheLoad::Loaded;
    byName_.reserve(previous_.reads.size());
    for (auto entry = previous_.reads.begin(); entry != previous_.reads.end(); ++entry)
        byName_.emplace(entry->first, PreviousRead{entry});
}

std::optional<TrackReading> ScanCacheUse::songReading(const std::string& filePath, const std::string& textName,
                                                      const std::optional<platform::FileStamp>& stamp,
                                                      const TrackOptions& options, std::int16_t recordNumber) {
    std::string joined;
    const std::string_view name = cacheKey(filePath, textName, joined);
    PreviousRead* previous = meet(name);
    // A verbose read's lines describe the file itself: only reading it gives
    // them. The stamp is taken before the read, so that a change made while
    // the file is read shows as a new time at the next scan.
    if (options.verbose || !stamp) return readTrackFile(filePath, textName, recordNumber, options);
    if (stamps_) stamps_->insert_or_assign(filePath, *stamp);
    if (previous &&
        readStandsFor(previous->entry->second, *stamp, options.stripTrackNumbers, options.stripArtistNames)) {
        keep(*previous, name);
        return readingOf(previous->entry->second, filePath, recordNumber);
    }
    std::optional<TrackReading> reading = readTrackFile(filePath, textName, recordNumber, options);
    // A file that could not be read has had its error line, and is read again next time.
    if (reading) made_.insert_or_assign(std::string(name), cachedReadOf(*reading, *stamp, options));
    return reading;
}

bool ScanCacheUse::leave(bool cameToEverySong) {
    if (nextIsPrevious(cameToEverySong)) return true;
    makeNext(cameToEverySong);
    if (saveScanCache(settingsFile(kScanCacheFileName), settingsFile(kScanCacheTempName), previous_)) return true;
    logProgress(false, "   ERROR: Cannot write the scan cache: %s (%s)", settingsFile(kScanCacheFileName).c_str(),
                platform::lastFileError().c_str());
    return false;
}

// The last scan's read of a song this scan has come to, if there is one.
ScanCacheUse::PreviousRead* ScanCacheUse::meet(std::string_view name) {
    const auto found = byName_.find(name);
    if (found == byName_.end()) return nullptr;
    if (!found->second.met) ++metCount_;
    found->second.met = true;
    return &found->second;
}

void ScanCacheUse::keep(PreviousRead& read, std::string_view name) {
    if (!read.kept) ++keptCount_;
    read.kept = true;
    // A song met twice (two source lines naming one folder) keeps what it was given last.
    if (!made_.empty())
        if (const auto earlier = made_.find(name); earlier != made_.end()) made_.erase(earlier);
}

bool ScanCacheUse::nextIsPrevious(bool cameToEverySong) const {
    return previousIsOnDisk_ && made_.empty() && keptCount_ == metCount_ &&
           (!cameToEverySong || metCount_ == byName_.size());
}

// Turns previous_ into the next cache.
void ScanCacheUse::makeNext(bool cameToEverySong) {
    for (auto& [name, read] : byName_)
        if (!read.kept && (read.met || cameToEverySong)) previous_.reads.erase(read.entry);
    byName_.clear();   // its names may view entries just erased
    // A new read replaces a kept one of the same name; the smaller map goes into the larger.
    if (made_.size() <= previous_.reads.size()) {
        for (auto& [name, read] : made_) previous_.reads.insert_or_assign(name, std::move(read));
    } else {
        made_.merge(previous_.reads);   // leaves made_'s own read where both have one
        previous_.reads.swap(made_);
    }
    made_.clear();
}

void dropScanCache() { removeScanCache(settingsFile(kScanCacheFileName)); }
