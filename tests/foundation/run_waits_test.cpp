#include "foundation/run_waits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/command_exception.h"
#include "foundation/microsecond_timer.h"
#include "foundation/run_control.h"
#include "platform/ws/application.h"
#include "platform/ws/form.h"
#include "platform/ws/messages.h"
#include "support/recording_list_view.h"
#include "support/scoped_platform.h"
#include "tests/foundation/headless_run_with_waits.h"

namespace vx {
namespace {

constexpr std::int64_t twenty_seconds_us = 20'000'000;
// A wait looks this often of its own time: the display's pace.
constexpr std::uint64_t look_interval_ns = 10'000'000;

// A run with a script, headless, on a virtual clock: a wait costs no real time.
class RunWaitTest : public testing::Test {
 protected:
  void SetUp() override {
    test::start_headless_run_with_waits();
    elapsed_microseconds();
  }
  void TearDown() override {
    reset_microsecond_timer();
    ws::reset_application();
  }

  std::uint64_t now_ns() { return clock_->now_nanoseconds(); }

  // Waits 20 s with the cancel made `at_us` into the wait; true when the wait ended the script.
  bool wait_cancelled_at(std::int64_t at_us, const std::function<void()>& cancel) {
    const std::uint64_t start = now_ns();
    bool made = false;
    try {
      wait_taking_cancel(twenty_seconds_us, [&] {
        if (!made && now_ns() - start >= static_cast<std::uint64_t>(at_us) * 1000) {
          made = true;
          made_at_ns_ = now_ns();
          cancel();
        }
      });
    } catch (const CommandException&) {
      ended_at_ns_ = now_ns();
      return true;
    }
    ended_at_ns_ = now_ns();
    return false;
  }

  test::ScopedVirtualClock clock_;
  std::optional<test::ScopedStatusOutput> status_{std::in_place};
  std::uint64_t made_at_ns_ = 0;
  std::uint64_t ended_at_ns_ = 0;
};

// Abort (the flag the button sets) and a close asked while the script runs (Quit, the window's
// close, a signal's close), at the start, in the middle and near the end of a 20 s wait: the
// script ends within a look of the cancel, with its line and 1.
TEST_F(RunWaitTest, ACancelAtAnyPointOfAWaitEndsTheScriptWithinALook) {
  ws::Form window;
  window.on_close = [](ws::Form&, ws::CloseAction&) { terminate_program(5); };
  struct Cancel {
    const char* name;
    std::function<void()> make;
  };
  const Cancel cancels[] = {
      {"Abort", [] { run_state().abort_flag = true; }},
      {"a close", [&window] { ws::post_message(window.handle(), ws::msg::close); }},
  };
  for (const Cancel& cancel : cancels) {
    for (const std::int64_t at_us : {std::int64_t{0}, std::int64_t{3'000'000}, std::int64_t{19'990'000}}) {
      SCOPED_TRACE(std::string(cancel.name) + " at " + std::to_string(at_us) + " us");
      status_.reset();
      status_.emplace();
      ws::reset_application();
      ws::set_headless(true);
      ws::set_exception_handler([](const std::exception&) {});
      run_state().waits_take_cancel = true;
      const WorkUnderWay script;
      ASSERT_TRUE(wait_cancelled_at(at_us, cancel.make)) << "the wait ran to its end";
      EXPECT_LE(ended_at_ns_ - made_at_ns_, 2 * look_interval_ns);
      EXPECT_EQ(run_state().exit_code, 1);
      EXPECT_EQ(status_->lines(), (std::vector<std::string>{"Canceled by user.", "ERROR 1 during script!"}));
    }
  }
}

// Under a hold (an erase's write-back, an interface update), in a program without a script (the
// updater), and once the script has finished, a wait runs its whole length and ends nothing; the
// cancel stays pending for what comes after.
TEST_F(RunWaitTest, AWaitWhereTheRunMayNotEndRunsItsWholeLength) {
  struct Case {
    const char* name;
    std::function<void()> set_up;
  };
  std::optional<CancelHold> cancel_hold;
  std::optional<SignalEndingHold> signal_hold;
  const Case cases[] = {
      {"a write-back's hold", [&] { cancel_hold.emplace(); }},
      {"an update's signal hold", [&] { signal_hold.emplace(); }},
      {"no script", [] { run_state().waits_take_cancel = false; }},
      {"after the script", [] { run_state().script_finished = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    status_.reset();
    status_.emplace();
    run_state().waits_take_cancel = true;
    c.set_up();
    const std::uint64_t start = now_ns();
    EXPECT_FALSE(wait_cancelled_at(0, [] { run_state().abort_flag = true; }));
    EXPECT_GE(now_ns() - start, std::uint64_t{twenty_seconds_us} * 1000);
    EXPECT_TRUE(run_state().abort_flag);
    EXPECT_TRUE(status_->lines().empty());
    cancel_hold.reset();
    signal_hold.reset();
  }
}

// A wait no longer than a look does not look (its loop does), so short delays in a row cost no
// pass of the window system; a longer one does.
TEST_F(RunWaitTest, OnlyAWaitLongerThanALookLooks) {
  const WorkUnderWay script;
  int passes = 0;
  ws::at_next_pass([&passes] { ++passes; });
  for (int delay = 0; delay < 100; ++delay) wait_taking_cancel(static_cast<std::int64_t>(look_interval_ns / 1000));
  EXPECT_EQ(passes, 0);
  wait_taking_cancel(static_cast<std::int64_t>(look_interval_ns / 1000) * 3);
  EXPECT_EQ(passes, 1);
}

// A poll for an interface's answer leaves the watchdog alone for the display's pace, then keeps it
// waiting until the poll ends; a poll that takes a cancel looks once a slice of its time has passed.
TEST_F(RunWaitTest, PollsHoldTheWatchdogOrLookOnlyOnceTheyOutlastALook) {
  {
    AnswerPoll answer;
    answer.pass();
    clock_->advance_nanoseconds(look_interval_ns - 1000);
    answer.pass();
    EXPECT_FALSE(interface_answer_awaited());
    clock_->advance_nanoseconds(1000);
    answer.pass();
    EXPECT_TRUE(interface_answer_awaited());
    answer.pass();
  }
  EXPECT_FALSE(interface_answer_awaited());
  const WorkUnderWay script;
  run_state().abort_flag = true;
  PollTakingCancel looks;
  looks.pass();
  clock_->advance_nanoseconds(look_interval_ns - 1000);
  EXPECT_NO_THROW(looks.pass());
  clock_->advance_nanoseconds(1000);
  EXPECT_THROW(looks.pass(), CommandException);
  EXPECT_EQ(status_->lines(), (std::vector<std::string>{"Canceled by user.", "ERROR 1 during script!"}));
}

}  // namespace
}  // namespace vx
