#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/command_exception.h"
#include "foundation/run_state.h"
#include "foundation/script_results.h"
#include "foundation/status_output.h"
#include "interface/current_target_access.h"
#include "interface/target_operations.h"
#include "platform/ws/application.h"
#include "tests/interface/target_bench.h"

namespace vx {
namespace {

using target_testing::Bytes;
using target_testing::Medium;
using target_testing::TargetBench;

// Starts a routine at 0x0100 that the test has placed there.
void start_routine(TargetBench& bench, const Bytes& routine) {
  for (std::size_t i = 0; i < routine.size(); ++i) bench.mcu.poke(static_cast<std::uint16_t>(0x0100 + i), routine[i]);
  mcu_registers().PC = 0x0100;
  mcu_registers().SP = 0x0FFF;
  PUT_PC();
  RESUME();
}

const Bytes endless_loop = {0x20, 0xFE};  // BRA *

// Never reaches background either, but idles in wait mode with the watchdog off, so a minute of
// target time costs little host time even under a thread sanitizer.
const Bytes endless_wait = {0xA6, 0x02, 0xC7, 0x18, 0x02,  // LDA #$02; STA SOPT1
                            0x8F, 0x20, 0xFD};             // WAIT; BRA back to it

TEST(FreezeWaits, ARunawayRoutineEndsTheScriptAfterSixtySecondsAsTheTargetsFault) {
  for (const bool delayed : {false, true}) {
    SCOPED_TRACE(delayed ? "delayed wait" : "wait");
    TargetBench bench(Medium::ftdi);
    start_routine(bench, endless_wait);
    const std::uint64_t start_ns = bench.clock().now_nanoseconds();
    const std::size_t lines = status_output().lines.size();
    EXPECT_THROW(delayed ? WAIT_FOR_FREEZE_OR_KEY_DELAY(20) : WAIT_FOR_FREEZE_OR_KEY(), CommandException);
    const std::uint64_t waited_ns = bench.clock().now_nanoseconds() - start_ns;
    EXPECT_GE(waited_ns, 60'000'000'000u);
    EXPECT_LT(waited_ns, 60'100'000'000u);
    // Its own line and its own result, with no word of a cancel and no Esc for a caller to take
    // for the user's.
    EXPECT_EQ(run_state().last_script_result, result::routine_overrun.code);
    EXPECT_NE(run_state().last_key, 27);
    const std::vector<std::string> said(status_output().lines.begin() + static_cast<std::ptrdiff_t>(lines),
                                      status_output().lines.end());
    EXPECT_EQ(said, (std::vector<std::string>{"Error - The target routine did not stop within 60 seconds.",
                                            "ERROR 46 during script!"}));
    ws::reset_application();
    run_state().abort_flag = false;
  }
}

TEST(FreezeWaits, AnAbortEndsTheWaitAtOnce) {
  TargetBench bench(Medium::ftdi);
  start_routine(bench, endless_loop);
  run_state().abort_flag = true;
  bench.forget_sent();
  const std::size_t lines = status_output().lines.size();
  WAIT_FOR_FREEZE_OR_KEY();
  EXPECT_EQ(bench.sent().size(), 1u);
  EXPECT_EQ(status_output().lines.size(), lines);
}

TEST(FreezeWaits, AfterACancelTheDelayedWaitPollsHalfItsMillisecondsMore) {
  struct Case {
    std::int32_t milliseconds;
    std::size_t status_reads;
  };
  for (const Case& c : {Case{20, 1 + 10}, Case{21, 1 + 10}, Case{1, 1}, Case{-5, 1}}) {
    SCOPED_TRACE(c.milliseconds);
    TargetBench bench(Medium::ftdi);
    start_routine(bench, endless_loop);
    run_state().abort_flag = true;
    bench.forget_sent();
    WAIT_FOR_FREEZE_OR_KEY_DELAY(c.milliseconds);
    EXPECT_EQ(bench.sent({bdc::READ_STATUS}).size(), c.status_reads);
    ASSERT_FALSE(status_output().lines.empty());
    EXPECT_EQ(status_output().lines.back(), " Canceling ... ");
  }
}

TEST(FreezeWaits, TheExtraPollsStopWhenTheRoutineStops) {
  TargetBench bench(Medium::ftdi);
  // LDA #$20; loop: DBNZA loop; BGND - stops after a few microseconds of its own.
  start_routine(bench, {0xA6, 0x20, 0x4B, 0xFE, 0x82});
  run_state().abort_flag = true;
  bench.forget_sent();
  WAIT_FOR_FREEZE_OR_KEY_DELAY(1000);
  EXPECT_LT(bench.sent({bdc::READ_STATUS}).size(), 5u);
  EXPECT_EQ(bench.mcu.state(), sim::RunState::Background);
}

TEST(FreezeWaits, WithoutACancelNothingIsWritten) {
  TargetBench bench(Medium::ftdi);
  start_routine(bench, {0x82});
  const std::size_t lines = status_output().lines.size();
  WAIT_FOR_FREEZE_OR_KEY_DELAY(1000);
  EXPECT_EQ(status_output().lines.size(), lines);
  EXPECT_FALSE(run_state().abort_flag);
}

}  // namespace
}  // namespace vx
