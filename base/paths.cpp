/*
 * Builds and splits paths with the platform's separator; the settings paths go through the same
 * joining as all others.
 */
#include "base/paths.h"

#include "platform/platform.h"

std::string joinDestPath(std::string_view folder, std::string_view subPath) {
    return joinName(folder, platform::nativePath(subPath));
}

std::string joinName(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // An empty folder gets a separator too, so the result then starts with one.
    if (path.empty() || path.back() != platform::kPathSeparator) path += platform::kPathSeparator;
    path += name;
    return path;
}

std::string_view fileNameOf(std::string_view path) {
    std::size_t cut = path.rfind(platform::kPathSeparator);
    if (cut == std::string_view::npos) cut = path.rfind(':');
    // A path that ends in its separator gives an empty name.
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// A relative path, so it depends on the current directory.
std::string settingsFolder() { return "sorvanel_files"; }

std::string settingsFile(std::string_view fileName) {
    return joinDestPath(settingsFolder(), fileName);
}
