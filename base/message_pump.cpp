/*
 * Dispatches waiting messages, once or until a time has passed, and keeps a quit met on the way in
 * a flag that outlives the call.
 */
#include "base/message_pump.h"

#include <cstdint>

#include "platform/platform.h"

namespace {

bool quitTaken = false;

}  // namespace

void pumpMessages(unsigned long milliseconds) {
    const unsigned long start = platform::tickCount();
    for (;;) {
        // Only ever raised here, so a later pump without a quit does not lose an earlier one.
        if (platform::dispatchPendingMessages()) quitTaken = true;
        if (milliseconds == 0) return;
        const auto now = static_cast<std::int32_t>(platform::tickCount());
        const auto begin = static_cast<std::int32_t>(start);
        // A wrap of the tick counter also ends the wait.
        if (now < begin || now >= static_cast<std::int32_t>(start + milliseconds)) return;
    }
}

bool quitRequestedDuringPump() { return quitTaken; }
void clearQuitRequestedDuringPump() { quitTaken = false; }
