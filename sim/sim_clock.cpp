/*
 * Forwards each platform clock call to a virtual clock or to the monotonic wall clock, chosen once
 * by the mode. In virtual mode the program's waits settle first: the USB library's callbacks are
 * drained and the optional idle hook runs, so time moves only after pending simulated work has
 * been taken in.
 */
#include "sim/sim_clock.h"

#include "platform/wdusb.h"

namespace vx::sim {

SimClock::SimClock(Mode mode) : mode_(mode) {}

std::uint64_t SimClock::counter_frequency() {
  return mode_ == Mode::virtual_time ? virtual_.counter_frequency() : real_.counter_frequency();
}

std::uint64_t SimClock::read_counter() {
  return mode_ == Mode::virtual_time ? virtual_.read_counter() : real_.read_counter();
}

std::uint64_t SimClock::monotonic_microseconds() {
  return mode_ == Mode::virtual_time ? virtual_.monotonic_microseconds() : real_.monotonic_microseconds();
}

void SimClock::sleep_microseconds(std::uint64_t microseconds) {
  // A virtual sleep drains the USB callbacks but skips the idle hook that spin and the waits below
  // run through settle.
  if (mode_ == Mode::real_time) return real_.sleep_microseconds(microseconds);
  platform::wdusb_wait_for_callbacks();
  virtual_.sleep_microseconds(microseconds);
}

void SimClock::spin() {
  if (mode_ == Mode::real_time) return;
  settle();
  virtual_.spin();
}

// The simulated devices follow the clock when they are next used, so a jump
// to the end needs nothing more of them than a spin does.
void SimClock::wait_step(std::uint64_t microseconds) {
  if (mode_ == Mode::real_time) return real_.wait_step(microseconds);
  settle();
  virtual_.wait_step(microseconds);
}

void SimClock::wait_readable(std::span<pollfd> fds, std::optional<std::uint64_t> microseconds) {
  if (mode_ == Mode::real_time) return real_.wait_readable(fds, microseconds);
  settle();
  virtual_.wait_readable(fds, microseconds);
}

// Callbacks first, then the idle hook, which does nothing until set_idle_wait gives one.
void SimClock::settle() {
  platform::wdusb_wait_for_callbacks();
  if (wait_until_idle_) wait_until_idle_();
}

void SimClock::advance_nanoseconds(std::uint64_t nanoseconds) {
  // Real mode sleeps whole microseconds, so 1500 ns sleeps 1 us and anything under 1000 ns sleeps
  // 0; nothing settles, so this can run on any thread.
  if (mode_ == Mode::real_time) return real_.sleep_microseconds(nanoseconds / 1000);
  virtual_.advance_nanoseconds(nanoseconds);
}

std::uint64_t SimClock::now_nanoseconds() {
  return mode_ == Mode::virtual_time ? virtual_.now_nanoseconds() : real_.read_counter();
}

}  // namespace vx::sim
