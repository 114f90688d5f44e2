#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/command_exception.h"
#include "foundation/microsecond_timer.h"
#include "foundation/run_control.h"
#include "foundation/run_waits.h"
#include "platform/ws/application.h"
#include "support/recording_list_view.h"
#include "support/scoped_platform.h"

namespace vx {
namespace {

constexpr std::uint64_t slice_ns = 10'000'000;
const std::vector<std::string> cancel_lines = {"Canceled by user.", "ERROR 1 during script!"};

// A run with a script and a cancel made, headless, on a virtual clock.
class ExchangeWaitTest : public testing::Test {
 protected:
  void SetUp() override {
    ws::reset_application();
    ws::set_headless(true);
    reset_microsecond_timer();
    elapsed_microseconds();
    run_state().waits_take_cancel = true;
    run_state().abort_flag = true;
  }
  void TearDown() override {
    reset_microsecond_timer();
    ws::reset_application();
  }

  std::uint64_t now_ns() { return clock_->now_nanoseconds(); }

  test::ScopedVirtualClock clock_;
  test::ScopedStatusOutput status_;
};

// Another process's lock is waited for in real time; a cancel ends the wait at its first look,
// a slice in, where the run may end. Under a hold the wait runs whole.
TEST_F(ExchangeWaitTest, AWaitOnAnotherProcessTakesACancelAtItsFirstLook) {
  const std::uint64_t start = now_ns();
  EXPECT_THROW(wait_on_another_process(60'000'000), CommandException);
  EXPECT_GE(now_ns() - start, slice_ns);
  EXPECT_LT(now_ns() - start, 2 * slice_ns);
  EXPECT_EQ(status_.lines(), cancel_lines);
}

TEST_F(ExchangeWaitTest, AWaitOnAnotherProcessUnderAHoldRunsWhole) {
  const CancelHold hold;
  const std::uint64_t start = now_ns();
  wait_on_another_process(25'000);
  EXPECT_EQ(now_ns() - start, 25'000'000u);
  EXPECT_TRUE(status_.lines().empty());
}

// A pause in an exchange is never cut: it sleeps its whole length, whatever cancel is made.
TEST_F(ExchangeWaitTest, APauseInAnExchangeIsNeverCutAndSleeps) {
  const std::uint64_t start = now_ns();
  const std::uint64_t busy_before = clock_->busy_passes();
  pause_in_exchange(100'000);
  EXPECT_EQ(now_ns() - start, 100'000'000u);
  EXPECT_EQ(clock_->busy_passes(), busy_before);
  EXPECT_TRUE(status_.lines().empty());
}

// A poll that only looks at what has come in spins while the answer is due within microseconds,
// then sleeps: a second of polling costs a millisecond of spins.
TEST_F(ExchangeWaitTest, AnIdlePollSleepsOnceItHasLasted) {
  const std::uint64_t start = now_ns();
  const std::uint64_t busy_before = clock_->busy_passes();
  AnswerPoll answer;
  while (now_ns() - start < 1'000'000'000) answer.idle_pass();
  EXPECT_LE(clock_->busy_passes() - busy_before, 1'000u);
  EXPECT_TRUE(interface_answer_awaited());
}

// The waits after a lost reply take a cancel at the display's pace where the run may end; before
// a loss, a pass is the exchange's and is never cut.
TEST_F(ExchangeWaitTest, WaitsTakeACancelOnlyOnceAReplyWasLost) {
  ReplyWaits waits;
  const std::uint64_t start = now_ns();
  while (now_ns() - start < 5 * slice_ns) {
    waits.pass();
    clock_->advance_nanoseconds(100'000);
  }
  waits.lost();
  const std::uint64_t lost_at = now_ns();
  try {
    for (;;) {
      waits.pass();
      clock_->advance_nanoseconds(100'000);
    }
  } catch (const CommandException&) {
  }
  EXPECT_LE(now_ns() - lost_at, slice_ns);
  EXPECT_EQ(status_.lines(), cancel_lines);
}

// A link that keeps a cut reply from passing for another's takes a cancel from its first wait,
// a slice into it; idle and thread passes look too.
TEST_F(ExchangeWaitTest, WaitsCutFromTheStartTakeACancelInTheirFirstSlice) {
  const std::vector<void (*)(ReplyWaits&)> passes = {
      [](ReplyWaits& waits) { waits.pass(); },
      [](ReplyWaits& waits) { waits.idle_pass(); },
  };
  for (std::size_t k = 0; k < passes.size(); ++k) {
    SCOPED_TRACE(k);
    const test::ScopedStatusOutput status;
    run_state().waits_take_cancel = true;
    run_state().abort_flag = true;
    ReplyWaits waits(ReplyWaits::Cut::from_start);
    const std::uint64_t start = now_ns();
    try {
      for (;;) {
        passes[k](waits);
        clock_->advance_nanoseconds(1'000);
      }
    } catch (const CommandException&) {
    }
    EXPECT_GE(now_ns() - start, slice_ns);
    EXPECT_LT(now_ns() - start, 2 * slice_ns);
    EXPECT_EQ(status.lines(), cancel_lines);
    ws::reset_application();
    ws::set_headless(true);
  }
}

}  // namespace
}  // namespace vx
