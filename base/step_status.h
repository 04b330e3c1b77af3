#pragma once

#include <cstdint>

// The result of one step of a run, with the values a step has always
// returned: 0 is success, 0xFFFF failure.
enum StepStatus : std::uint16_t {
    kStepSuccess = 0,
    kStepFailure = 0xFFFF,
};

constexpr bool stepFailed(StepStatus status) { return status != kStepSuccess; }
