#include "base/paths.h"

#include "platform/platform.h"

std::string joinDestPath(std::string_view folder, std::string_view subPath) {
    std::string path(folder);
    if (path.empty() || path.back() != platform::kPathSeparator) path += platform::kPathSeparator;
    path += platform::nativePath(subPath);
    return path;
}

std::string settingsFolder() { return "sorvanel_files"; }

std::string settingsFile(std::string_view fileName) {
    return joinDestPath(settingsFolder(), fileName);
}
