/*
 * Checks that TOvcTimerPool drives many triggers from one window-system timer on virtual time,
 * choosing its period and firing each trigger on the first tick at or after it is due. The fixture
 * records every firing through OnAllTriggers and counts timer messages with a message hook.
 * skip_ms moves the clock without handling messages, while run_ms advances one millisecond at a
 * time and handles what falls due. Period shows the timer currently requested, where 0 means none
 * is running.
 */
#include "controls/timer_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "controls/exceptions.h"
#include "platform/ws_test_support.h"

namespace vx::controls {
namespace {

// Sets up one pool per test, with records of its firings and of the timer messages seen.
class TimerPool : public ws::testing_support::WindowSystemTest {
 protected:
  // The pool is made on the fresh window system, on virtual time.
  void SetUp() override {
    // The pool is made only after the base set-up, so it uses the fresh window system.
    WindowSystemTest::SetUp();
    pool_ = std::make_unique<TOvcTimerPool>();
    // Each firing is recorded with the clock time in milliseconds and the elapsed total, and the
    // sender must be the pool itself.
    pool_->OnAllTriggers = [this](TOvcTimerPool& sender, std::int32_t handle, std::int32_t, std::int32_t total) {
      EXPECT_EQ(&sender, pool_.get());
      firings.push_back({handle, now_ms(), total});
    };
    // Counts timer messages and returns false, so the message is still handled and the pool goes
    // on firing.
    ws::set_message_hook([this](ws::Message& message) {
      if (message.id == ws::msg::timer) ++ticks;
      return false;
    });
  }
  void TearDown() override {
    // The pool is destroyed before the window system is torn down.
    pool_.reset();
    WindowSystemTest::TearDown();
  }

  TOvcTimerPool& pool() { return *pool_; }
  // Whole milliseconds, rounded down from the virtual clock's nanoseconds.
  std::uint64_t now_ms() { return clock_.now_nanoseconds() / 1'000'000; }
  // Time passes without the message loop looking.
  void skip_ms(std::uint64_t ms) { clock_.advance_nanoseconds(ms * 1'000'000); }
  // Time passes a millisecond at a time, the loop handling what falls due.
  void run_ms(std::uint64_t ms) {
    // One millisecond at a time, so a firing is recorded at the exact tick it falls on.
    for (std::uint64_t i = 0; i < ms; ++i) {
      skip_ms(1);
      ws::process_messages();
    }
  }
  // The times at which one trigger fired, in order.
  std::vector<std::uint64_t> times_of(std::int32_t handle) const {
    std::vector<std::uint64_t> times;
    for (const Firing& f : firings) {
      if (f.handle == handle) times.push_back(f.at_ms);
    }
    return times;
  }

  // One recorded firing: the trigger, the time, and the total elapsed value the pool passed.
  struct Firing {
    std::int32_t handle;
    std::uint64_t at_ms;
    std::int32_t total;
  };
  std::vector<Firing> firings;
  int ticks = 0;

 private:
  std::unique_ptr<TOvcTimerPool> pool_;
};

// 250 mod 100 = 50 ends the search below the pool's resolution of 55 ms.
TEST_F(TimerPool, HundredAndTwoFiftyTickEvery55) {
  // Ticks fall every 55 ms, so 10 come in 600 ms, the last at 550; fast fires on the first ticks
  // at or past each 100 (110, 220, ...), and slow at 275 and 550.
  const std::int32_t fast = pool().Add({}, 100);
  const std::int32_t slow = pool().Add({}, 250);
  EXPECT_EQ(pool().Period(), 55u);
  run_ms(600);
  EXPECT_EQ(ticks, 10);
  EXPECT_EQ(times_of(fast), (std::vector<std::uint64_t>{110, 220, 330, 440, 550}));
  EXPECT_EQ(times_of(slow), (std::vector<std::uint64_t>{275, 550}));
}

// 700 until due, then 400 and 200 until the step divides 1000.
TEST_F(TimerPool, ThousandFiredThreeHundredAgoGivesTwoHundred) {
  // Adding and at once removing a second trigger leaves only the first, with Period read after 300
  // of its 1000 ms have passed.
  pool().Add({}, 1000);
  run_ms(300);
  pool().Remove(pool().Add({}, 1000));
  EXPECT_EQ(pool().Period(), 200u);
}

TEST_F(TimerPool, AnOverdueTriggerIsDueNowAndKeepsFiring) {
  // Two seconds pass unseen, so the first trigger is already overdue when the second is added.
  const std::int32_t overdue = pool().Add({}, 1000);
  skip_ms(2000);
  pool().Add({}, 5000);
  EXPECT_EQ(pool().Period(), 55u);
  run_ms(2100);
  // Ticks fall at 2000 plus multiples of 55, so 3045 and 4035 are the first ticks at or past 3000
  // and 4000.
  EXPECT_EQ(times_of(overdue), (std::vector<std::uint64_t>{2055, 3045, 4035}));
  EXPECT_EQ(pool().Period(), 55u);
}

// A disabled trigger stays behind, and it alone runs no timer.
TEST_F(TimerPool, AOneShotFiresOnceAndStopsTheTimer) {
  // Added with its last argument false, this trigger needs no timer, so Period stays 0.
  pool().Add({}, 300, true, false);
  EXPECT_EQ(pool().Period(), 0u);
  // With false as third argument the trigger fires once at 100, after which nothing is left
  // needing a timer.
  const std::int32_t once = pool().Add({}, 100, false);
  EXPECT_EQ(pool().Period(), 100u);
  run_ms(1000);
  EXPECT_EQ(times_of(once), (std::vector<std::uint64_t>{100}));
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(pool().Period(), 0u);
}

TEST_F(TimerPool, ElapsedTotalStopsAtTheLargestInteger) {
  // Four firings of a billion ms would total more than 2147483647, so the totals stop at that
  // value from the third firing on.
  constexpr std::int32_t interval = 1'000'000'000;
  pool().Add({}, interval);
  for (int i = 0; i < 4; ++i) {
    skip_ms(interval);
    ws::process_messages();
  }
  ASSERT_EQ(firings.size(), 4u);
  const std::int32_t largest_total = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(firings[0].total, interval);
  EXPECT_EQ(firings[1].total, 2 * interval);
  EXPECT_EQ(firings[2].total, largest_total);
  EXPECT_EQ(firings[3].total, largest_total);
}

TEST_F(TimerPool, ATickCountWrappingPastItsTopStillFiresOnTime) {
  // The clock starts 30 ms short of 2^32 ms, so a 32-bit millisecond count wraps shortly after the
  // trigger is added.
  skip_ms((std::uint64_t{1} << 32) - 30);
  const std::uint64_t start = now_ms();
  const std::int32_t handle = pool().Add({}, 100);
  run_ms(250);
  EXPECT_EQ(times_of(handle), (std::vector<std::uint64_t>{start + 100, start + 200}));
  EXPECT_EQ(firings[0].total, 100);
}

TEST_F(TimerPool, IntervalsBelowOneMillisecondAreRefused) {
  // Zero, negative and the lowest int32 interval must all throw EOvcException.
  for (const std::int32_t interval : {0, -1, std::numeric_limits<std::int32_t>::min()}) {
    EXPECT_THROW(pool().Add({}, interval), EOvcException) << interval;
  }
  // The refused adds leave no timer running.
  EXPECT_EQ(pool().Period(), 0u);
}

// The trigger's own handler runs first; a failing one reaches the
// application's exception handler and ends the tick.
TEST_F(TimerPool, HandlersRunInOrderAndAFailureEndsTheTick) {
  // The exception handler collects error texts instead of letting the exception escape the message
  // loop.
  std::vector<std::string> calls;
  std::vector<std::string> errors;
  ws::set_exception_handler([&](const std::exception& error) { errors.push_back(error.what()); });
  pool().OnAllTriggers = [&](TOvcTimerPool&, std::int32_t handle, std::int32_t, std::int32_t) {
    calls.push_back("all " + std::to_string(handle));
  };
  // At 100 ms only first completes: its own handler runs before OnAllTriggers, and the throw in
  // failing ends the tick before last fires.
  const std::int32_t first = pool().Add(
      [&](TOvcTimerPool&, std::int32_t handle, std::int32_t interval, std::int32_t elapsed) {
        calls.push_back("own " + std::to_string(handle));
        EXPECT_EQ(interval, 100);
        EXPECT_EQ(elapsed, 100);
      },
      100);
  const std::int32_t failing = pool().Add(
      [](TOvcTimerPool&, std::int32_t, std::int32_t, std::int32_t) { throw std::runtime_error("jammed"); }, 100);
  const std::int32_t last = pool().Add({}, 100);
  run_ms(100);
  const std::string f = std::to_string(first);
  EXPECT_EQ(calls, (std::vector<std::string>{"own " + f, "all " + f}));
  EXPECT_EQ(errors, (std::vector<std::string>{"jammed"}));
  calls.clear();
  pool().Remove(failing);
  // With failing removed, the tick at 155 fires last, which the failed tick skipped; first is next
  // due at 200.
  run_ms(55);
  EXPECT_EQ(calls, (std::vector<std::string>{"all " + std::to_string(last)}));
}

// Handlers that remove triggers, their own included, leave the tick on firm ground.
TEST_F(TimerPool, HandlersMayRemoveTriggers) {
  // The handler removes the other trigger and itself in the middle of the tick.
  std::int32_t self = 0;
  std::int32_t other = 0;
  self = pool().Add(
      [&](TOvcTimerPool& sender, std::int32_t, std::int32_t, std::int32_t) {
        sender.Remove(other);
        sender.Remove(self);
      },
      100);
  other = pool().Add({}, 100);
  // A one-shot trigger, the only one left after the removals; once it has fired no timer is
  // needed, hence Period 0.
  const std::int32_t kept = pool().Add({}, 100, false);
  run_ms(300);
  EXPECT_EQ(times_of(self), (std::vector<std::uint64_t>{100}));
  EXPECT_TRUE(times_of(other).empty());
  // The removals moved it under the tick's index: it fires on the next tick.
  EXPECT_EQ(times_of(kept), (std::vector<std::uint64_t>{155}));
  EXPECT_EQ(pool().Period(), 0u);
}

}  // namespace
}  // namespace vx::controls
