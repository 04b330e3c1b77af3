/*
 * Counts its calls and ends the process when the count meets a number taken from the environment.
 */
#include "base/crash_point.h"

#include <cstdlib>

namespace {

long passed = 0;

// 0 when unset or not a positive number: never stop.
long failAt() {
    // Read once, at the first call; trailing characters give 0, as in "3x".
    static const long at = [] {
        const char* text = std::getenv("SORVANEL_FAIL_AT");
        if (text == nullptr) return 0L;
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        return end != text && *end == '\0' && value > 0 ? value : 0L;
    }();
    return at;
}

}  // namespace

void crashPoint() {
    ++passed;
    if (passed == failAt()) std::_Exit(kCrashExitStatus);
}
