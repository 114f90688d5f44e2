/*
 * Each reading asks clock() afresh at the call, so a clock installed later is seen at once.
 */
#include "platform/clock_readings.h"

#include "platform/clock.h"

namespace vx::platform {

std::uint64_t counter_frequency() { return clock().counter_frequency(); }
std::uint64_t read_counter() { return clock().read_counter(); }
std::uint64_t monotonic_microseconds() { return clock().monotonic_microseconds(); }

}  // namespace vx::platform
