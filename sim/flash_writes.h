#pragma once

#include <cstdint>
#include <functional>

namespace vx::sim {

// The writes a simulated device makes to its own flash. After each one the keeper (the state
// file's owner) saves the device, before the device answers, so a host killed at any point finds
// the device as far as it got; with `kill_after` set the process kills itself at that write
// (counted from 1), once it is saved, which lands a kill at a chosen point of the device's sequence.
// With `signal_after` set it sends itself `signal` there instead (a user's SIGTERM, SIGHUP or
// SIGINT), which the run handles as it would one from outside, or SIGSTOP, which freezes it there;
// `then_signal`, when set, follows it at once (two signals in a row).
class FlashWrites {
 public:
  explicit FlashWrites(std::uint32_t kill_after = 0, std::uint32_t signal_after = 0, int signal = 0, int then_signal = 0)
      : kill_after_(kill_after), signal_after_(signal_after), signal_(signal), then_signal_(then_signal) {}

  void set_keeper(std::function<void()> keep) { keep_ = std::move(keep); }
  void written();
  // The writes so far.
  std::uint32_t count() const { return count_; }

 private:
  std::uint32_t kill_after_;
  std::uint32_t signal_after_;
  int signal_;
  int then_signal_;
  std::uint32_t count_ = 0;
  std::function<void()> keep_;
};

}  // namespace vx::sim
