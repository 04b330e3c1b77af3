// What the test hook setStandInDrive of platform.h sets, shared by both
// systems: where a test cannot mount a small file system, a folder answers
// driveSpace as a drive of a given size whose files are those below it.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "platform/platform.h"

namespace platform {
namespace standin {

// The drives' sizes by their folders.
inline std::map<std::string, unsigned long long>& drives() {
    static std::map<std::string, unsigned long long> standing;
    return standing;
}

constexpr unsigned long long kClusterBytes = 4096;

inline void set(const std::string& root, unsigned long long bytes) {
    if (bytes == 0) drives().erase(root);
    else drives()[root] = bytes;
}

// The room of the stand-in drive when folder is one or lies below one.
inline bool driveSpace(const std::string& folder, DriveSpace& space) {
    for (const auto& [root, bytes] : drives()) {
        if (folder.compare(0, root.size(), root) != 0 ||
            (folder.size() > root.size() && folder[root.size()] != '/' && folder[root.size()] != '\\'))
            continue;
        unsigned long long used = 0;
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator entry(root, error), end; !error && entry != end;
             entry.increment(error)) {
            if (!entry->is_regular_file(error)) continue;
            used += (entry->file_size(error) + kClusterBytes - 1) / kClusterBytes * kClusterBytes;
        }
        space.clusterBytes = kClusterBytes;
        space.totalBytes = bytes;
        space.freeBytes = used < bytes ? bytes - used : 0;
        return true;
    }
    return false;
}

}  // namespace standin
}  // namespace platform
