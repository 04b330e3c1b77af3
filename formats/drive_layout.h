// The player's drive as the program lays it out: where the pages and the
// songs go below the destination, how a song's content file is named, and
// how a page points at it. Everything that writes or reads the drive takes
// these names from here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/paths.h"

// Below the destination, joined with joinDestPath (backslashes on every system).
constexpr std::string_view kDeviceFolder = "usr";
constexpr std::string_view kPageFolder = "usr\\db";
constexpr std::string_view kContentFolder = "usr\\content";

inline std::string pageFolderOf(std::string_view destination) { return joinDestPath(destination, kPageFolder); }
inline std::string contentFolderOf(std::string_view destination) { return joinDestPath(destination, kContentFolder); }

// A content file's extension, and the listing pattern of the content folder's songs.
constexpr std::string_view kContentExtension = ".trm";
constexpr std::string_view kContentPattern = "*.trm";

// How a page names a content file: this, then the file's name.
constexpr std::string_view kContentResource = "file://usr/content/";

// A 16-bit number as `digits` (at most 8) lower-case hex digits with leading
// zeros, as "%04hx" and "%08hx" give them; made by hand because a page names
// one for every song and sub-menu on it.
inline void appendHex(std::string& out, std::uint16_t number, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char text[8] = {'0', '0', '0', '0', '0', '0', '0', '0'};
    for (int at = digits - 1; at >= 0 && number != 0; --at, number = static_cast<std::uint16_t>(number >> 4))
        text[at] = kDigits[number & 15];
    out.append(text, static_cast<std::size_t>(digits));
}

// The name of a song's content file: its record number as eight lower-case hex
// digits and ".trm". The page writer refers to it, the copier creates it.
inline std::string contentFileName(std::int16_t recordNumber) {
    std::string name;
    appendHex(name, static_cast<std::uint16_t>(recordNumber), 8);
    name += kContentExtension;
    return name;
}
