#include "scan/scan_cache_file.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "base/crash_point.h"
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
    const std::string text = formatScanCache(cache);
    std::FILE* file = std::fopen(tempPath.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const bool closed = std::fclose(file) == 0;
    // A run killed here leaves the temporary file, which the next save overwrites.
    crashPoint();
    if (!written || !closed || !platform::renameFile(tempPath, path)) {
        std::remove(tempPath.c_str());
        return false;
    }
    return true;
}

void removeScanCache(const std::string& path) { std::remove(path.c_str()); }
