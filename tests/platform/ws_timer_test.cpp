/*
 * Tests timers that are delivered to message windows and read on the fixture's virtual clock.
 * set_timer and kill_timer act on a MessageWindow's handle, and the window's procedure gets
 * msg::timer with the timer id in wparam. The Timer component reports through on_timer and runs
 * only while it is enabled. Virtual time moves when run() is used or when a test calls
 * clock_.advance_nanoseconds, and process_messages then delivers whatever timers are due.
 */
#include <memory>
#include <utility>

#include "platform/ws/message_window.h"
#include "platform/ws/timer.h"
#include "support/test_loop_end.h"
#include "tests/platform/ws_test_support.h"

namespace vx::ws {
namespace {

using TimerTest = testing_support::WindowSystemTest;

// Timer 300 is due at 300 and 600, and timer 200 at 200, 400, 600 and 800. At 600 both are due,
// and 300 comes first because it was set first.
TEST_F(TimerTest, TwoTimersFireInDueOrderOnVirtualTime) {
  std::vector<std::pair<std::uintptr_t, std::uint64_t>> fired;
  MessageWindow window([&](MessageWindow& self, Message& m) -> LResult {
    if (m.id != msg::timer) return self.default_proc(m);
    fired.emplace_back(m.wparam, clock_.now_nanoseconds() / 1'000'000);
    // The sixth firing at 800 ends run(), so the virtual time never runs on without end.
    if (fired.size() == 6) TestLoopEnd::end();
    return 0;
  });
  ASSERT_TRUE(set_timer(window.handle(), 300, 300));
  ASSERT_TRUE(set_timer(window.handle(), 200, 200));
  run();
  const std::vector<std::pair<std::uintptr_t, std::uint64_t>> expected{
      {200, 200}, {300, 300}, {200, 400}, {300, 600}, {200, 600}, {200, 800}};
  EXPECT_EQ(fired, expected) << "a tie goes to the timer set first";
}

TEST_F(TimerTest, EachTimerFiresAtMostOncePerProcessing) {
  int ticks = 0;
  MessageWindow window([&](MessageWindow& self, Message& m) -> LResult {
    if (m.id != msg::timer) return self.default_proc(m);
    ++ticks;
    // After this jump the timer is due again at once, so a pass that rescanned its timers would
    // never finish.
    clock_.advance_nanoseconds(500'000'000);  // a handler slower than its timer
    return 0;
  });
  set_timer(window.handle(), 1, 100);
  clock_.advance_nanoseconds(100'000'000);
  process_messages();
  EXPECT_EQ(ticks, 1) << "a slow handler must not keep the processing going round";
  process_messages();
  EXPECT_EQ(ticks, 2);
}

TEST_F(TimerTest, KilledTimerAndDestroyedWindowFireNoMore) {
  int ticks = 0;
  auto handler = [&](MessageWindow& self, Message& m) -> LResult {
    if (m.id == msg::timer) ++ticks;
    return self.default_proc(m);
  };
  MessageWindow kept(handler);
  auto doomed = std::make_unique<MessageWindow>(handler);
  set_timer(kept.handle(), 1, 50);
  set_timer(doomed->handle(), 1, 50);
  EXPECT_TRUE(kill_timer(kept.handle(), 1));
  // The second kill fails because the first one already removed the timer.
  EXPECT_FALSE(kill_timer(kept.handle(), 1));
  doomed.reset();
  clock_.advance_nanoseconds(1'000'000'000);
  process_messages();
  EXPECT_EQ(ticks, 0);
  // A timer cannot be set without a window.
  EXPECT_FALSE(set_timer(no_window, 1, 50));
}

// The first period is counted from set_enabled(true): after 199 ms it has not fired, and at 200 ms
// it fires once.
TEST_F(TimerTest, TimerComponentRunsOnlyWhileEnabled) {
  Timer spinner(200, false);
  int ticks = 0;
  spinner.on_timer = [&](Timer&) { ++ticks; };
  clock_.advance_nanoseconds(1'000'000'000);
  process_messages();
  EXPECT_EQ(ticks, 0);
  spinner.set_enabled(true);
  clock_.advance_nanoseconds(199'000'000);
  process_messages();
  EXPECT_EQ(ticks, 0);
  clock_.advance_nanoseconds(1'000'000);
  process_messages();
  EXPECT_EQ(ticks, 1);
  spinner.set_enabled(false);
  clock_.advance_nanoseconds(1'000'000'000);
  process_messages();
  EXPECT_EQ(ticks, 1);
}

}  // namespace
}  // namespace vx::ws
