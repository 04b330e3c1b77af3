// How many conversions run at once: the processors this process may run on,
// not the machine's.
#include <sched.h>

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace {

// Narrows the process to one processor, then two, and expects the count to follow each change.
TEST(UsableProcessors, FollowTheAffinityMask) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const unsigned before = platform::usableProcessors();
    EXPECT_GE(before, 1u);
    EXPECT_LE(before, static_cast<unsigned>(CPU_COUNT(&allowed)));
    int first = 0;
    while (!CPU_ISSET(first, &allowed)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(platform::usableProcessors(), 1u);
    if (CPU_COUNT(&allowed) >= 2) {
        int second = first + 1;
        while (!CPU_ISSET(second, &allowed)) ++second;
        CPU_SET(second, &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        // The count may start below the mask's, so two allowed processors give 2 only if it was at
        // least 2 before; from 1 it stays 1.
        EXPECT_EQ(platform::usableProcessors(), std::min(2u, before));
    }
    // The mask outlives the test body, so later tests in this process would run on two processors.
    ASSERT_EQ(sched_setaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(platform::usableProcessors(), before);
}

}  // namespace
