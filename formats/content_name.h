#pragma once

#include <cstdint>
#include <string>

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
    name += ".trm";
    return name;
}
