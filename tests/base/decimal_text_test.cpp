#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/decimal_text.h"

namespace {

// Track numbers, minutes and seconds were written by "%02d" and "%02ld"; the
// number forms must give their bytes, negative and huge values too.
TEST(DecimalText, GivesThePrintfForms) {
    for (const std::int64_t number :
         {std::int64_t{0}, std::int64_t{5}, std::int64_t{9}, std::int64_t{10}, std::int64_t{99},
          std::int64_t{100}, std::int64_t{-1}, std::int64_t{-10}, std::int64_t{INT32_MIN},
          std::int64_t{INT32_MAX}, INT64_MIN, INT64_MAX}) {
        char expected[32];
        std::string text = "x";
        appendDecimal(text, number);
        std::snprintf(expected, sizeof expected, "x%lld", static_cast<long long>(number));
        EXPECT_EQ(text, expected);
        text = "x";
        appendTwoDigits(text, number);
        std::snprintf(expected, sizeof expected, "x%02lld", static_cast<long long>(number));
        EXPECT_EQ(text, expected);
    }
}

}  // namespace
