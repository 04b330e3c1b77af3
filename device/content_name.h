#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The name of a song's content file: its record number as eight lower-case hex
// digits and ".trm". The page writer refers to it, the copier creates it.
inline std::string contentFileName(std::int16_t recordNumber) {
    char name[16];
    std::snprintf(name, sizeof name, "%08hx.trm", static_cast<unsigned short>(recordNumber));
    return name;
}
