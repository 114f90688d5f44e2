/*
 * Tests the window system's message queue on the fixture's virtual clock clock_. Posted messages
 * stay in posting order and arrive only when a pass runs. Work left with at_next_pass runs once,
 * at the next pass or before a modal dialog settles. busy_pass_due reports true only when a busy
 * pass has something to take. Other cases cover posts to destroyed windows, the message hook, the
 * exception handler, sends, termination, idle blocking, registered message numbers and broadcasts.
 * BlockWatchingClock wraps the virtual clock to count each blocking wait, so a second thread knows
 * when the loop is blocked before it posts.
 */
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ws/message_window.h"
#include "platform/ws/registered_messages.h"
#include "platform/ws/reset.h"
#include "support/test_loop_end.h"
#include "tests/platform/ws_test_support.h"

namespace vx::ws {
namespace {

using testing_support::LoggingWindow;
using QueueTest = testing_support::WindowSystemTest;

TEST_F(QueueTest, PostedMessagesArriveInTheOrderPosted) {
  LoggingWindow first;
  LoggingWindow second;
  // wparam 10 and lparam 11 travel with the message and are read back from the first log entry
  // below.
  ASSERT_TRUE(post_message(first.handle(), msg::user + 1, 10, 11));
  ASSERT_TRUE(post_message(second.handle(), msg::user + 2));
  ASSERT_TRUE(post_message(first.handle(), msg::user + 3));
  // Posting only queues; nothing is delivered until process_messages runs.
  EXPECT_TRUE(first.log.empty()) << "nothing arrives before the loop runs";
  process_messages();
  // Each window sees its own messages in the global posting order: user+1 before user+3, while
  // user+2 goes to the second window.
  EXPECT_EQ(first.ids(), (std::vector<MessageId>{msg::user + 1, msg::user + 3}));
  EXPECT_EQ(second.ids(), (std::vector<MessageId>{msg::user + 2}));
  EXPECT_EQ(first.log.front().wparam, 10u);
  EXPECT_EQ(first.log.front().lparam, 11);
}

// Work for the next pass runs first in that pass, once; a dialog about to wait for the user has it
// done, and what it left painted, beforehand.
TEST_F(QueueTest, WorkForTheNextPassRunsThereOrBeforeAModalDialog) {
  LoggingWindow window;
  window.show();
  // Drains the show's pending messages, so the later paint can only come from the invalidate
  // inside the work.
  process_messages();
  std::vector<std::string> done;
  // The closure holds done and window by reference, so both must outlive the pass that runs it.
  at_next_pass([&] {
    done.emplace_back("work");
    window.invalidate();
  });
  post_message(window.handle(), msg::user);
  EXPECT_TRUE(done.empty());
  // The posted message is still queued, not logged, so clearing the log keeps it for the next
  // pass.
  window.log.clear();
  process_messages();
  ASSERT_EQ(done, std::vector<std::string>{"work"});
  EXPECT_EQ(window.ids(), std::vector<MessageId>{msg::user}) << "and the pass went on with its messages";
  process_messages();
  // A second pass does not run the work again: it runs once.
  EXPECT_EQ(done.size(), 1u);

  at_next_pass([&] {
    done.emplace_back("before the dialog");
    window.invalidate();
  });
  window.log.clear();
  // Runs the pending work and then the paint its invalidate asked for, which the any_of check on
  // the log confirms.
  settle_before_modal();
  EXPECT_EQ(done.back(), "before the dialog");
  const std::vector<Message>& log = window.log;
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const Message& m) { return m.id == msg::paint; }));
}

// Headless, work that keeps the loop from passing is given the loop's whole pass each time it asks.
TEST_F(QueueTest, WithoutADisplayABusyPassIsTheLoopsPass) {
  // Each entry pairs a label for failure output with the pass to run; without a display both must
  // take the same things.
  const std::pair<const char*, void (*)()> passes[] = {{"the loop's pass", &process_messages},
                                                        {"a busy pass", &process_messages_while_busy}};
  for (const auto& [name, pass] : passes) {
    LoggingWindow window;
    window.show();
    process_messages();
    window.log.clear();
    bool worked = false;
    at_next_pass([&worked] { worked = true; });
    post_message(window.handle(), msg::user);
    // The press arrives as a mouse_activate followed by the left_button_down, as the expected ids
    // show.
    post_input({window.handle(), msg::left_button_down, mk::left_button, make_lparam(1, 1)});
    set_timer(window.handle(), 1, 100);
    // 100,000,000 ns is 100 ms, exactly the timer's period, so the timer is due in this pass.
    clock_.advance_nanoseconds(100'000'000);
    window.invalidate();
    pass();
    EXPECT_TRUE(worked) << name;
    // Order taken: the posted message, then input, then the timer; the paint is checked separately
    // in the full log.
    EXPECT_EQ(window.ids(), (std::vector<MessageId>{msg::user, msg::mouse_activate, msg::left_button_down, msg::timer}))
        << name;
    const std::vector<Message>& log = window.log;
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const Message& m) { return m.id == msg::paint; })) << name;
  }
}

// Work that asks for every small unit (a script's lines) passes only when the pass has something
// to take; work left for the next pass and a window to paint wait for a pass that comes anyway.
TEST_F(QueueTest, ABusyPassIsDueOnlyWhenItHasSomethingToTake) {
  LoggingWindow window;
  window.show();
  // A pipe whose read end is watched only in the last case, and whose write end supplies the byte.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  process_messages();
  EXPECT_FALSE(busy_pass_due());
  bool worked = false;
  at_next_pass([&worked] { worked = true; });
  window.invalidate();
  // Pending next-pass work and an invalid region alone do not make a busy pass due.
  EXPECT_FALSE(busy_pass_due()) << "nothing arrived";
  std::thread sender;
  // Each case makes one kind of arrival; the loop below checks it makes a pass due, takes it, and
  // is no longer due.
  const std::pair<const char*, std::function<void()>> arrivals[] = {
      {"a posted message", [&] { post_message(window.handle(), msg::user); }},
      {"input", [&] { post_input({window.handle(), msg::left_button_down, mk::left_button, make_lparam(1, 1)}); }},
      {"a message sent from another thread",
       [&] {
         // send_message from another thread blocks until the main thread answers, so the case
         // yields until the send shows as due; the thread is joined after the busy pass takes it.
         sender = std::thread([&window] { send_message(window.handle(), msg::user); });
         while (!busy_pass_due()) std::this_thread::yield();
       }},
      {"a timer due",
       [&] {
         set_timer(window.handle(), 1, 100);
         // 100 ms of virtual time makes the 100 ms timer due.
         clock_.advance_nanoseconds(100'000'000);
       }},
      // Not looked at for every unit, but a display's pace later. Watched from here on: the clock
      // moves while a sending thread waits for its answer.
      {"a watched descriptor's data",
       [&] {
         // Reads one byte and posts a user message, so taking the data leaves a message in the
         // log.
         watch_descriptor(ends[0], [&window, &ends] {
           char byte = 0;
           if (read(ends[0], &byte, 1) == 1) post_message(window.handle(), msg::user);
         });
         // Starts the watching with a pass before any data exists, so the byte written next is new
         // to the loop.
         process_messages_while_busy();
         ASSERT_EQ(write(ends[1], "x", 1), 1);
         // Data on a watched descriptor is not due at once: descriptors are looked at on a paced
         // interval.
         EXPECT_FALSE(busy_pass_due());
         // 10,000,000 ns is 10 ms of virtual time, enough for the paced check of descriptors to
         // come due.
         clock_.advance_nanoseconds(10'000'000);
       }},
  };
  for (const auto& [name, arrive] : arrivals) {
    window.log.clear();
    arrive();
    EXPECT_TRUE(busy_pass_due()) << name;
    process_messages_while_busy();
    if (sender.joinable()) sender.join();
    EXPECT_FALSE(window.ids().empty()) << name << " was not taken";
    EXPECT_FALSE(busy_pass_due()) << name << ": the pass took it";
  }
  // The next-pass work ran in one of the busy passes above.
  EXPECT_TRUE(worked);
  // Stops watching before closing, so the loop keeps no callback on a closed descriptor.
  unwatch_descriptor(ends[0]);
  close(ends[0]);
  close(ends[1]);
  TestLoopEnd::end();
  // Once the loop is ended, a busy pass is reported due even with nothing queued.
  EXPECT_TRUE(busy_pass_due()) << "the loop's end";
}

TEST_F(QueueTest, PostToADestroyedWindowIsDropped) {
  // Held by unique_ptr so the window can be destroyed while a post to it is still queued.
  auto doomed = std::make_unique<LoggingWindow>();
  const WindowHandle gone = doomed->handle();
  LoggingWindow survivor;
  ASSERT_TRUE(post_message(gone, msg::user));
  ASSERT_TRUE(post_message(survivor.handle(), msg::user));
  doomed.reset();
  EXPECT_FALSE(post_message(gone, msg::user)) << "a dead handle takes no more posts";
  LoggingWindow newcomer;
  // A fresh handle for the newcomer means the queued post for gone can never reach it.
  EXPECT_NE(newcomer.handle(), gone) << "handles are never given out again";
  process_messages();
  // The queued post for the destroyed window went nowhere.
  EXPECT_TRUE(newcomer.ids().empty());
  EXPECT_EQ(survivor.ids(), (std::vector<MessageId>{msg::user}));
}

TEST_F(QueueTest, HookSeesEveryMessageFirstAndMayKeepIt) {
  LoggingWindow window;
  std::vector<MessageId> seen;
  // Returning true keeps the message from the window; only user+1 is kept, so the window logs only
  // user.
  set_message_hook([&](Message& m) {
    seen.push_back(m.id);
    return m.id == msg::user + 1;
  });
  post_message(window.handle(), msg::user);
  post_message(window.handle(), msg::user + 1);
  process_messages();
  EXPECT_EQ(seen, (std::vector<MessageId>{msg::user, msg::user + 1}));
  EXPECT_EQ(window.ids(), (std::vector<MessageId>{msg::user}));
}

TEST_F(QueueTest, ExceptionInAWindowProcedureGoesToTheApplicationHandler) {
  struct Throwing : Window {
    LResult window_proc(Message& m) override {
      // Throws only for user messages; all others take the default procedure.
      if (m.id == msg::user) throw std::runtime_error("Exiting Application...");
      return Window::window_proc(m);
    }
  } window;
  LoggingWindow after;
  std::vector<std::string> handled;
  // The handler receives the thrown exception, and the loop goes on to the next queued message.
  set_exception_handler([&](const std::exception& e) { handled.emplace_back(e.what()); });
  post_message(window.handle(), msg::user);
  post_message(after.handle(), msg::user);
  process_messages();
  EXPECT_EQ(handled, (std::vector<std::string>{"Exiting Application..."}));
  EXPECT_EQ(after.ids().size(), 1u) << "the loop goes on after the handler";
}

TEST_F(QueueTest, SendOnTheMainThreadAnswersAtOnce) {
  struct Answering : Window {
    LResult window_proc(Message& m) override { return m.id == msg::user ? 42 : Window::window_proc(m); }
  } window;
  // On the main thread the window procedure's result comes straight back.
  EXPECT_EQ(send_message(window.handle(), msg::user), 42);
  // A handle with no window gets 0.
  EXPECT_EQ(send_message(window.handle() + 1000, msg::user), 0);
}

TEST_F(QueueTest, TerminateEndsTheLoopAndProcessingStops) {
  LoggingWindow window;
  struct Quitting : Window {
    LResult window_proc(Message& m) override {
      // Ends the loop from inside a window procedure, while the other window's post is still
      // queued.
      if (m.id == msg::user) TestLoopEnd::end();
      return Window::window_proc(m);
    }
  } quitter;
  post_message(quitter.handle(), msg::user);
  post_message(window.handle(), msg::user);
  run();
  EXPECT_TRUE(terminated());
  EXPECT_TRUE(window.ids().empty()) << "nothing is handled once the application terminates";
}

// The test's virtual clock, telling another thread when the loop blocks and for how long at most.
class BlockWatchingClock final : public platform::Clock {
 public:
  // Wraps the given virtual clock, which is not owned and must outlive this object.
  explicit BlockWatchingClock(platform::VirtualClock& time) : time_(time) {}
  std::uint64_t counter_frequency() override { return time_.counter_frequency(); }
  std::uint64_t read_counter() override { return time_.read_counter(); }
  std::uint64_t monotonic_microseconds() override { return time_.monotonic_microseconds(); }
  void sleep_microseconds(std::uint64_t microseconds) override { time_.sleep_microseconds(microseconds); }
  void spin() override { time_.spin(); }
  void wait_step(std::uint64_t microseconds) override { time_.wait_step(microseconds); }
  // Records the wait's limit and counts the block before delegating, so the counting happens even
  // if the wait returns at once.
  void wait_readable(std::span<pollfd> fds, std::optional<std::uint64_t> microseconds) override {
    limit = microseconds;
    ++blocks;
    time_.wait_readable(fds, microseconds);
  }

  // Atomic because the poster thread reads it while the main thread increments it.
  std::atomic<int> blocks{0};
  // Timeout of the last blocking wait in microseconds; nullopt means no limit. Read only after the
  // poster is joined.
  std::optional<std::uint64_t> limit;

 private:
  platform::VirtualClock& time_;
};

// Idle, the loop neither spins nor sleeps its way to a timer on virtual time:
// it blocks, and a post from another thread is handled at once.
TEST_F(QueueTest, AnIdleLoopBlocksUntilAPostFromAnotherThread) {
  // One hour in milliseconds; the loop below runs once with no timer and once with this timer.
  const std::uint32_t hour_ms = 3'600'000;
  for (const std::optional<std::uint32_t> timer_ms : {std::optional<std::uint32_t>{}, std::optional{hour_ms}}) {
    reset_window_system();
    BlockWatchingClock watching(clock_);
    // Installed for this round; clock_ is reinstalled after the join, before watching goes out of
    // scope.
    platform::install_clock(&watching);
    std::vector<MessageId> handled;
    MessageWindow window([&](MessageWindow& self, Message& m) -> LResult {
      if (m.id == msg::user || m.id == msg::timer) handled.push_back(m.id);
      // The post ends the loop, so run returns after handling it.
      if (m.id == msg::user) TestLoopEnd::end();
      return self.default_proc(m);
    });
    if (timer_ms) set_timer(window.handle(), 1, *timer_ms);
    // Busy passes counted before run, to show the idle loop spent none.
    const std::uint64_t passes = clock_.busy_passes();
    std::thread poster([&] {
      platform::MonotonicClock real;
      while (watching.blocks == 0) real.sleep_microseconds(100);
      post_message(window.handle(), msg::user);
    });
    run();
    poster.join();
    platform::install_clock(&clock_);
    EXPECT_EQ(handled, std::vector<MessageId>{msg::user});
    // The loop blocked exactly once, and the post alone woke it.
    EXPECT_EQ(watching.blocks, 1);
    EXPECT_EQ(clock_.busy_passes(), passes);
    // With the hour timer the limit is 3,600,000 ms × 1000 = 3,600,000,000 µs, the timer's whole
    // period, as virtual time never moved.
    EXPECT_EQ(watching.limit, timer_ms ? std::optional<std::uint64_t>{std::uint64_t{*timer_ms} * 1000} : std::nullopt);
  }
}

TEST_F(QueueTest, RegisteredMessagesShareANumberPerNameInAnyCase) {
  // Two different names, the first checked to fall in the registered range.
  const MessageId instance = register_window_message("/opt/vx/CQUILLHCS08 CQUILLHCS08 Programmer Version 1.71.00.00");
  const MessageId maximize = register_window_message("VELMORIX - MAXIMIZE IDE!");
  EXPECT_GE(instance, msg::first_registered);
  EXPECT_NE(instance, maximize);
  // The same name in another case maps to the same number.
  EXPECT_EQ(register_window_message("velmorix - maximize ide!"), maximize);
  EXPECT_EQ(find_registered_message("VELMORIX - MAXIMIZE IDE!"), maximize);
  // The name is kept as first spelled when registered.
  EXPECT_EQ(registered_message_name(maximize), "VELMORIX - MAXIMIZE IDE!");
  EXPECT_FALSE(find_registered_message("never registered"));
  // An empty name gets 0, the same value returned when numbers run out.
  EXPECT_EQ(register_window_message(""), 0u);
}

TEST_F(QueueTest, RegisteredNumbersRunOutWithoutWrapping) {
  MessageId last = 0;
  // One new name per number in the registered range, so every number is taken.
  for (MessageId i = msg::first_registered; i <= msg::last_registered; ++i) {
    last = register_window_message("m" + std::to_string(i));
  }
  EXPECT_EQ(last, msg::last_registered);
  // No number is left; registration returns 0 instead of wrapping.
  EXPECT_EQ(register_window_message("one too many"), 0u);
}

TEST_F(QueueTest, BroadcastReachesTopLevelWindowsOnly) {
  LoggingWindow top;
  LoggingWindow child(&top);
  // Posted to top-level windows only; the child of top gets nothing.
  post_to_top_level_windows(msg::user + 7);
  process_messages();
  EXPECT_EQ(top.ids(), (std::vector<MessageId>{msg::user + 7}));
  EXPECT_TRUE(child.ids().empty());
}

}  // namespace
}  // namespace vx::ws
