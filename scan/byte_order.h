// Numbers as a music file stores them: big-endian 32-bit words (MPEG and
// Xing fields, ID3v2 sizes), the syncsafe form of ID3v2, 7 bits to a byte,
// and the 16-bit units of UTF-16 texts in either byte order.
// Every caller hands in at least the bytes it reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

inline unsigned char byteAt(std::string_view bytes, std::size_t index) {
    return static_cast<unsigned char>(bytes[index]);
}

inline std::uint16_t bigEndian16(std::string_view bytes) {
    return static_cast<std::uint16_t>((byteAt(bytes, 0) << 8) | byteAt(bytes, 1));
}

inline std::uint16_t littleEndian16(std::string_view bytes) {
    return static_cast<std::uint16_t>((byteAt(bytes, 1) << 8) | byteAt(bytes, 0));
}

// The first four bytes as one big-endian word.
inline std::uint32_t bigEndian32(std::string_view bytes) {
    return (std::uint32_t{byteAt(bytes, 0)} << 24) | (std::uint32_t{byteAt(bytes, 1)} << 16) |
           (std::uint32_t{byteAt(bytes, 2)} << 8) | std::uint32_t{byteAt(bytes, 3)};
}

// The first four bytes as a syncsafe size: the low 7 bits of each, high first.
inline std::uint32_t syncsafe32(std::string_view bytes) {
    return (std::uint32_t{byteAt(bytes, 0)} << 21) | (std::uint32_t{byteAt(bytes, 1)} << 14) |
           (std::uint32_t{byteAt(bytes, 2)} << 7) | std::uint32_t{byteAt(bytes, 3)};
}
