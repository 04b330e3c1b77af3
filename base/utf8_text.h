#pragma once

#include <cstddef>
#include <string_view>

// Reads one UTF-8 character at `at`: its length in bytes, with its code point,
// or 0 when the bytes there are no well-formed UTF-8 (a stray byte, a cut or
// overlong sequence, a surrogate, a code point beyond Unicode). What to do with
// a byte that is not is the caller's: a tag marks it, the terminal row shows it.
std::size_t decodeUtf8Char(std::string_view text, std::size_t at, char32_t& codePoint);
