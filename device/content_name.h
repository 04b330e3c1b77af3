#pragma once

#include <cstdint>
#include <string>

// Eight lower-case hex digits of a 16-bit number, as "%08hx" gives them; made
// by hand because a page names one for every song on it.
inline void appendHex8(std::string& out, std::uint16_t number) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char digits[8] = {'0', '0', '0', '0', '0', '0', '0', '0'};
    for (int at = 7; at >= 4; --at, number = static_cast<std::uint16_t>(number >> 4)) digits[at] = kDigits[number & 15];
    out.append(digits, sizeof digits);
}

// The name of a song's content file: its record number as eight lower-case hex
// digits and ".trm". The page writer refers to it, the copier creates it.
inline std::string contentFileName(std::int16_t recordNumber) {
    std::string name;
    appendHex8(name, static_cast<std::uint16_t>(recordNumber));
    name += ".trm";
    return name;
}
