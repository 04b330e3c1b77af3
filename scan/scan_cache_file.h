// The scan cache on disk: read whole at the start of an incremental scan and
// replaced whole at its end, unless the scan left it as it was.
#pragma once

#include <string>

#include "formats/scan_cache.h"

enum class ScanCacheLoad {
    Missing,    // no file of that name
    Unusable,   // a file there, but not a whole, undamaged cache of this version
    Loaded,
};

ScanCacheLoad loadScanCache(const std::string& path, ScanCache& cache);

// Writes the cache under tempPath and renames it over path, so that the file
// of that name is always one whole cache, the old or the new. False when that
// fails; the old cache then stays as it was, and so stays true of its files.
bool saveScanCache(const std::string& path, const std::string& tempPath, const ScanCache& cache);

// Takes the cache away, for a scan that has read every song without keeping
// its reads: an entry the scan has just seen contradicted must not come back.
void removeScanCache(const std::string& path);
