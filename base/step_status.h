#pragma once

#include <cstdint>

// The result of one step of a run: 0 is success, 0xFFFF failure. Callers look
// at the low 16 bits only.
using StepStatus = std::uint32_t;

constexpr StepStatus kStepSuccess = 0;
constexpr StepStatus kStepFailure = 0xFFFF;

constexpr bool stepFailed(StepStatus status) { return (status & 0xFFFF) != 0; }
