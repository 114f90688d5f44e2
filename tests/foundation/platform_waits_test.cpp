// The platform's calls that can block for a time are reached through the waits module, whose
// waits take the run's cancel within a look however long the call may wait.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <type_traits>

#include "foundation/command_exception.h"
#include "foundation/microsecond_timer.h"
#include "foundation/run_control.h"
#include "foundation/run_state.h"
#include "foundation/run_waits.h"
#include "platform/file_lock.h"
#include "platform/net.h"
#include "platform/process.h"
#include "platform/wait_key.h"
#include "platform/ws/application.h"
#include "support/recording_list_view.h"
#include "support/temp_dir.h"
#include "support/test_wait_key.h"
#include "support/test_writer_key.h"
#include "tests/foundation/headless_run_with_waits.h"

namespace vx {
namespace {

constexpr std::int64_t program_wait_us = 20'000'000;
// Loose: a look is 10 ms of the wait's own time; this holds on the slowest machine.
constexpr auto taken_within = std::chrono::seconds(1);

// A run with a script, headless, with the user's cancel pending: every wait that can end the run
// ends it at its first look.
class PlatformWaitTest : public testing::Test {
 protected:
  void SetUp() override {
    test::start_headless_run_with_waits();
    run_state().abort_flag = true;
  }
  void TearDown() override {
    reset_run_state();
    reset_microsecond_timer();
    ws::reset_application();
  }

  // Runs `wait` and tells whether it ended the script with the cancel's line, within a second.
  template <typename Wait>
  void expect_cancel_taken(Wait wait) {
    const WorkUnderWay script;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(wait(), CommandException);
    EXPECT_LT(std::chrono::steady_clock::now() - start, taken_within);
    EXPECT_EQ(status_.lines(), (std::vector<std::string>{"Canceled by user.", "ERROR 1 during script!"}));
  }

  test::ScopedStatusOutput status_;
};

TEST_F(PlatformWaitTest, ThePlatformsWaitsTakeTheWaitsModulesKey) {
  EXPECT_FALSE((std::is_default_constructible_v<platform::WaitKey>));
  EXPECT_FALSE((std::is_invocable_v<decltype(&platform::Process::wait_until_changed), const platform::Process&,
                                    std::uint64_t>));
  EXPECT_FALSE((std::is_invocable_v<decltype(&platform::writable_within), int, std::uint64_t>));
}

// fwrescue's programmer, or any program waited for, that runs on: the wait for its end looks.
TEST_F(PlatformWaitTest, ACancelIsTakenWhileAProgramRunsOn) {
  int started = 0;
  std::optional<platform::Process> program = platform::Process::start("/bin/sh", {"-c", "sleep 30"}, started);
  ASSERT_TRUE(program);
  expect_cancel_taken([&] { wait_for_program(*program, program_wait_us); });
  ::kill(program->pid(), SIGKILL);
  int error = 0;
  while (!program->poll(error) && error == 0) program->wait_until_changed(platform::TestWaitKey::key(), 10'000);
}

// A file another run holds locked (the serial-number file): the wait for it looks between tries.
TEST_F(PlatformWaitTest, ACancelIsTakenWhileAnotherRunHoldsTheLock) {
  test::TempDir dir;
  const std::string file = dir.file("serial.txt");
  std::ofstream(file) << "SN0001\n";
  platform::FileLock other_run = platform::test_file_lock();
  ASSERT_TRUE(other_run.acquire(platform::TestWaitKey::key(), file, 0, nullptr));
  platform::FileLock lock = platform::test_file_lock();
  bool told = false;
  expect_cancel_taken([&] { wait_for_file_lock(lock, file, 60'000, [&told] { told = true; }, {}); });
  EXPECT_TRUE(told);
  EXPECT_FALSE(lock.held());
}

// A datagram that never comes: the wait for it looks.
TEST_F(PlatformWaitTest, ACancelIsTakenWhileNoDatagramComes) {
  platform::UdpSocket socket;
  socket.bind("127.0.0.1", 0, 0);
  std::uint8_t buffer[16];
  expect_cancel_taken([&] { receive_taking_cancel(socket, buffer, 20'000); });
}

}  // namespace
}  // namespace vx
