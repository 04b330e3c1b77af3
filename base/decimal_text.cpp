/*
 * Appends decimal numbers to the caller's string, after what it already holds.
 */
#include "base/decimal_text.h"

void appendDecimal(std::string& text, std::int64_t number) {
    // Through the unsigned magnitude, so that the lowest number has one too.
    std::uint64_t magnitude = static_cast<std::uint64_t>(number);
    if (number < 0) {
        text.push_back('-');
        // Unsigned arithmetic wraps: -5 is held as 2^64 - 5, and 0 minus that gives 5.
        magnitude = 0 - magnitude;
    }
    char digits[20];
    int count = 0;
    // Runs at least once, so that 0 gives a digit.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) text.push_back(digits[--count]);
}

void appendTwoDigits(std::string& text, std::int64_t number) {
    if (number >= 0 && number < 10) text.push_back('0');
    appendDecimal(text, number);
}
