/*
 * Checks the clock types against their rules: a VirtualClock whose time moves only when code
 * sleeps, waits or spins; the process-wide clock swapped by install_clock; and a MonotonicClock
 * read from the system. The virtual cases expect exact nanosecond and counter values, so each
 * expectation follows by arithmetic from the constructor's frequency and its second argument.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace vx::platform {
namespace {

TEST(VirtualClock, MovesOnlyWhenWaitingOrSpinning) {
  // The counter ticks 3'579'545 times a second. Each spin() moves time by 500 ns, so the two spins
  // after the 30 s sleep add 1'000 ns.
  VirtualClock virtual_clock(3'579'545, 500);
  EXPECT_EQ(virtual_clock.read_counter(), 0u);
  virtual_clock.sleep_microseconds(30'000'000);
  EXPECT_EQ(virtual_clock.monotonic_microseconds(), 30'000'000u);
  EXPECT_EQ(virtual_clock.read_counter(), 30u * 3'579'545u);
  virtual_clock.spin();
  virtual_clock.spin();
  EXPECT_EQ(virtual_clock.now_nanoseconds(), 30'000'001'000u);
}

TEST(VirtualClock, AWaitStepIsAtItsEndInOnePass) {
  // At 1 GHz the counter equals nanoseconds. wait_step jumps straight to its 30 s end and counts
  // as one busy pass, and a spin after it adds the second pass.
  VirtualClock virtual_clock(1'000'000'000, 500);
  virtual_clock.wait_step(30'000'000);
  EXPECT_EQ(virtual_clock.now_nanoseconds(), 30'000'000'000u);
  EXPECT_EQ(virtual_clock.busy_passes(), 1u);
  virtual_clock.spin();
  EXPECT_EQ(virtual_clock.now_nanoseconds(), 30'000'000'500u);
  EXPECT_EQ(virtual_clock.busy_passes(), 2u);
}

// An hour's limit would hang the test if a readable descriptor did not end the block.
TEST(VirtualClock, ABlockEndsWhenADescriptorIsReadyOrMovesTimeToItsLimit) {
  VirtualClock virtual_clock;
  const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  pollfd watched{fd, POLLIN, 0};
  const std::uint64_t hour_us = 3'600'000'000;

  // The fresh eventfd holds no count, so the look finds nothing and time jumps exactly to the
  // 1'500 us limit.
  virtual_clock.wait_readable({&watched, 1}, 1'500);
  EXPECT_EQ(virtual_clock.now_nanoseconds(), 1'500'000u) << "ran out: exactly at the limit";

  const std::uint64_t one = 1;
  ASSERT_EQ(write(fd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
  virtual_clock.wait_readable({&watched, 1}, hour_us);
  EXPECT_EQ(virtual_clock.now_nanoseconds(), 1'501'000u) << "readable at once: a spin's time, not the look's";
  // The count written is never read, so the descriptor stays readable and a block with no limit
  // returns at once instead of hanging.
  virtual_clock.wait_readable({&watched, 1}, std::nullopt);
  EXPECT_EQ(virtual_clock.busy_passes(), 0u) << "a block is no busy wait";
  close(fd);
}

TEST(VirtualClock, CounterOfAVeryFastFrequencyDoesNotOverflow) {
  // 100 days is 8.64e15 ns, and multiplying that by 2.5e9 would pass the uint64 range of about
  // 1.8e19. The expected count of 2.16e16 fits.
  VirtualClock virtual_clock(2'500'000'000);
  virtual_clock.advance_nanoseconds(100ull * 24 * 3600 * 1'000'000'000);  // 100 days
  EXPECT_EQ(virtual_clock.read_counter(), 100ull * 24 * 3600 * 2'500'000'000);
}

TEST(ClockInstall, InstalledClockServesEveryCallerUntilRestored) {
  VirtualClock virtual_clock;
  // install_clock returns the clock it replaces, so putting that one back hands back the virtual
  // clock and leaves the global clock as it was.
  Clock* previous = install_clock(&virtual_clock);
  clock().sleep_microseconds(5);
  EXPECT_EQ(virtual_clock.monotonic_microseconds(), 5u);
  EXPECT_EQ(install_clock(previous), &virtual_clock);
  EXPECT_NE(&clock(), &virtual_clock);
}

TEST(MonotonicClock, NeverRunsBackwardsAndSleepsAtLeastTheTime) {
  MonotonicClock real;
  const std::uint64_t before = real.monotonic_microseconds();
  real.sleep_microseconds(2'000);
  EXPECT_GE(real.monotonic_microseconds() - before, 2'000u);
  // The real clock's counter ticks in nanoseconds.
  EXPECT_EQ(real.counter_frequency(), 1'000'000'000u);
}

TEST(MonotonicClock, ABlockWithoutLimitEndsWhenADescriptorIsReady) {
  MonotonicClock real;
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "x", 1), 1);
  pollfd watched{ends[0], POLLIN, 0};
  // A byte already waits in the pipe, so the unlimited block returns, and it leaves POLLIN set in
  // revents for the caller.
  real.wait_readable({&watched, 1}, std::nullopt);
  EXPECT_NE(watched.revents & POLLIN, 0);
  close(ends[0]);
  close(ends[1]);
}

}  // namespace
}  // namespace vx::platform
