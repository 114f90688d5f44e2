#pragma once

#include <cstdint>

// The installed clock's readings (platform/clock.h) for the sources that only read time: the
// clock's sleeps, spins and timed waits are the waits module's alone (foundation/run_waits.h).
namespace vx::platform {

// Counts per second of the high-resolution counter; 0 when there is none.
std::uint64_t counter_frequency();
// The high-resolution counter; meaningless when the frequency is 0.
std::uint64_t read_counter();
// Microseconds of a monotonic clock that is always available.
std::uint64_t monotonic_microseconds();

}  // namespace vx::platform
