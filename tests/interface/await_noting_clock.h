/*
 * Wraps a simulated bench's clock and installs itself as the process clock for its lifetime,
 * passing every call through to the wrapped clock while noting whether interface_answer_awaited()
 * held. Each sleep is kept as its own record with its length, while spins fold into one flag. The
 * destructor puts back the clock this one replaced, so instances must be destroyed in reverse
 * order of creation.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "foundation/run_waits.h"
#include "platform/clock.h"

namespace vx::test {

// A simulated bench's clock, installed over it, noting at each busy pass and each sleep whether
// the watchdog waits for an interface's answer (InterfaceAnswerAwaited).
class AwaitNotingClock final : public platform::Clock {
 public:
  // install_clock returns the clock it replaced, which is kept for the destructor to reinstall.
  explicit AwaitNotingClock(platform::Clock& clock) : clock_(clock), previous_(platform::install_clock(this)) {}
  ~AwaitNotingClock() override { platform::install_clock(previous_); }
  // A copy would reinstall the previous clock a second time when destroyed.
  AwaitNotingClock(const AwaitNotingClock&) = delete;
  AwaitNotingClock& operator=(const AwaitNotingClock&) = delete;

  std::uint64_t counter_frequency() override { return clock_.counter_frequency(); }
  std::uint64_t read_counter() override { return clock_.read_counter(); }
  std::uint64_t monotonic_microseconds() override { return clock_.monotonic_microseconds(); }
  void sleep_microseconds(std::uint64_t microseconds) override {
    sleeps.push_back({microseconds, interface_answer_awaited()});
    clock_.sleep_microseconds(microseconds);
  }
  void spin() override {
    // Sticky: once any spin saw an awaited answer, later spins cannot clear it.
    awaited_in_spin = awaited_in_spin || interface_answer_awaited();
    clock_.spin();
  }
  void wait_step(std::uint64_t microseconds) override { clock_.wait_step(microseconds); }
  void wait_readable(std::span<pollfd> fds, std::optional<std::uint64_t> microseconds) override {
    clock_.wait_readable(fds, microseconds);
  }

  struct Sleep {
    std::uint64_t microseconds;
    bool awaited;
  };
  std::vector<Sleep> sleeps;
  // False when no sleep was recorded at all.
  bool awaited_in_sleep() const {
    return std::any_of(sleeps.begin(), sleeps.end(), [](const Sleep& sleep) { return sleep.awaited; });
  }
  bool awaited_in_spin = false;

 private:
  platform::Clock& clock_;
  platform::Clock* previous_;
};

}  // namespace vx::test
