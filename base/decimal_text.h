#pragma once

#include <cstdint>
#include <string>

// A number as "%ld" writes it: an optional '-', then "0" or digits without a
// leading zero.
void appendDecimal(std::string& text, std::int64_t number);

// A number as "%02ld" writes it: zeros fill to two characters after the sign,
// so only 0 to 9 gain one ("05", "00", "-5", "123").
void appendTwoDigits(std::string& text, std::int64_t number);
