/*
 * Provides a millisecond clock and tick-based timers built on it. The first ElapsedMs call reads
 * the counter frequency into shared state, and reset_millisecond_counter replaces that state with
 * a default-built one. Timers store start and expiry in ticks of tick_ms.
 */
#include "interface/serial/oo_misc.h"

#include <algorithm>
#include <limits>

#include "platform/clock_readings.h"
#include "platform/ws/application.h"

namespace vx::serial {
namespace {

MillisecondCounter counter_state;

void init_millisecond_counter() {
  const std::uint64_t frequency = platform::counter_frequency();
  counter_state.initialised = true;
  counter_state.counts_per_ms = 0;
  if (frequency != 0 && frequency <= std::numeric_limits<std::uint32_t>::max()) {
    // Rounds to the nearest count per millisecond: 3,579,545 Hz gives 3579 plus 1, which is 3580.
    // A frequency of 0 or above 32 bits leaves 0, and ElapsedMs then uses the monotonic clock.
    counter_state.counts_per_ms = frequency / 1000 + (frequency % 1000 > 500 ? 1 : 0);
  }
}

// Counts whole tick_ms periods of ElapsedMs, as a signed 32-bit value.
std::int32_t now_ticks() { return static_cast<std::int32_t>(ElapsedMs() / tick_ms); }

}  // namespace

MillisecondCounter& millisecond_counter() { return counter_state; }

void reset_millisecond_counter() { counter_state = MillisecondCounter{}; }

std::uint32_t ElapsedMs() {
  if (!counter_state.initialised) init_millisecond_counter();
  if (counter_state.counts_per_ms != 0) {
    return static_cast<std::uint32_t>(platform::read_counter() / counter_state.counts_per_ms);
  }
  return static_cast<std::uint32_t>(platform::monotonic_microseconds() / 1000);
}

void StartTickTimer(EventTimer& timer, std::int32_t ticks) {
  timer.StartTicks = now_ticks();
  // A wait is capped at max_ticks.
  timer.ExpireTicks = timer.StartTicks + std::min(ticks, max_ticks);
}

bool TickTimerExpired(const EventTimer& timer) {
  const std::int32_t now = now_ticks();
  if (now > timer.ExpireTicks) return true;
  // When now is below StartTicks the tick count has gone back past the start, and the timer counts
  // as expired once now plus max_ticks passes ExpireTicks.
  return now < timer.StartTicks && now + max_ticks > timer.ExpireTicks;
}

// The window system hands out what is pending as a whole; a caller that
// waits for one message is served as well by all of them.
void PumpOneMessage() { ws::process_messages(); }

}  // namespace vx::serial
