#include "scan/scan_cache_file.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "base/file_handle.h"
#include "base/text_file.h"
#include "platform/platform.h"

ScanCacheLoad loadScanCache(const std::string& path, ScanCache& cache) {
    if (platform::pathKind(path) == platform::PathKind::Missing) return ScanCacheLoad::Missing;
    // All its bytes, zero bytes too: a damaged cache must be refused as a
    // whole, not read up to its damage.
    std::unique_ptr<std::FILE, FileCloser> file(platform::openRegularFile(path));
    if (!file) return ScanCacheLoad::Unusable;
    const std::string bytes = readRestOfFile(file.get());
    // A read cut short by an error would pass for a cut-short file: refused all the same.
    if (std::ferror(file.get())) return ScanCacheLoad::Unusable;
    std::optional<ScanCache> parsed = parseScanCache(bytes);
    if (!parsed) return ScanCacheLoad::Unusable;
    cache = std::move(*parsed);
    return ScanCacheLoad::Loaded;
}

bool saveScanCache(const std::string& path, const std::string& tempPath, const ScanCache& cache) {
    return replaceFileWhole(path, tempPath, formatScanCache(cache));
}

void removeScanCache(const std::string& path) { platform::removeFile(path); }
