#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "foundation/file_role.h"
#include "foundation/loader_trace.h"
#include "foundation/microsecond_timer.h"
#include "foundation/program_trace.h"
#include "foundation/run_files.h"
#include "foundation/run_control.h"
#include "foundation/run_state.h"
#include "foundation/run_waits.h"
#include "platform/ws/application.h"
#include "platform/ws/form.h"
#include "platform/ws/messages.h"
#include "support/scoped_platform.h"
#include "support/stalled_fifo.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

using platform::SlowReader;

// A pipe written without blocking whose reader takes nothing: its room is all taken.
class FullPipe {
 public:
  FullPipe() {
    if (pipe2(ends_, O_NONBLOCK | O_CLOEXEC) != 0) return;
    const std::string block(4096, '-');
    while (write(ends_[1], block.data(), block.size()) > 0) {
    }
    while (write(ends_[1], block.data(), 1) > 0) {
    }
  }
  ~FullPipe() {
    close(ends_[0]);
    close(ends_[1]);
  }
  FullPipe(const FullPipe&) = delete;
  FullPipe& operator=(const FullPipe&) = delete;

  int writer() const { return ends_[1]; }
  // The reader takes what the pipe holds.
  void drain() const {
    char buffer[4096];
    while (read(ends_[0], buffer, sizeof buffer) > 0) {
    }
  }

 private:
  int ends_[2] = {-1, -1};
};

// A run with a script, headless, on a virtual clock.
class SlowReaderWaitTest : public testing::Test {
 protected:
  void SetUp() override { reset_microsecond_timer(); }
  void TearDown() override {
    reset_run_state();
    reset_run_waits_state();
    reset_microsecond_timer();
    ws::reset_application();
  }

  test::ScopedVirtualClock clock_;
  FullPipe pipe_;
};

// Where the write may not wait (a hold) it keeps the bytes at once; a cancel, a signal's close or
// a close the wait takes from the window gives the write up within a look or two, never ending the
// run from inside the write; a reader that reads again lets it write on.
TEST_F(SlowReaderWaitTest, TheWaitKeepsGivesUpOrWritesOnAsTheRunStands) {
  std::optional<ws::Form> window;
  std::optional<CancelHold> cancel_hold;
  std::optional<SignalEndingHold> signal_hold;
  struct Case {
    const char* name;
    std::function<void()> set_up;
    SlowReader answer;
  };
  const Case cases[] = {
      {"a write-back's hold", [&] { cancel_hold.emplace(); }, SlowReader::keep},
      {"an update's signal hold", [&] { signal_hold.emplace(); }, SlowReader::keep},
      {"a pending cancel", [] { run_state().abort_flag = true; }, SlowReader::give_up},
      {"a close the wait takes", [&] { ws::post_message(window->handle(), ws::msg::close); }, SlowReader::give_up},
      {"a reader that reads", [&] { pipe_.drain(); }, SlowReader::writable},
  };
  constexpr std::uint64_t two_looks_ns = 20'000'000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ws::reset_application();
    ws::set_headless(true);
    ws::set_exception_handler([](const std::exception&) {});
    reset_run_state();
    run_state().waits_take_cancel = true;
    window.emplace();
    window->on_close = [](ws::Form&, ws::CloseAction&) { terminate_program(5); };
    const WorkUnderWay script;
    c.set_up();
    const std::uint64_t start = clock_->now_nanoseconds();
    EXPECT_EQ(wait_for_slow_reader(pipe_.writer()), c.answer);
    EXPECT_LE(clock_->now_nanoseconds() - start, two_looks_ns);
    EXPECT_FALSE(run_state().script_finished);
    cancel_hold.reset();
    signal_hold.reset();
    window.reset();
  }
}

// A write made while the wait takes input (a line a window's handler writes) keeps its bytes for
// the wait under way. That is the module's state, which a reset starts anew.
TEST_F(SlowReaderWaitTest, AWriteInsideTheWaitKeepsItsBytesUntilTheStateIsReset) {
  ws::set_headless(true);
  run_state().waits_take_cancel = true;
  const WorkUnderWay script;
  run_waits_state().slow_reader_waiting = true;
  EXPECT_EQ(wait_for_slow_reader(pipe_.writer()), SlowReader::keep);
  reset_run_waits_state();
  EXPECT_FALSE(run_waits_state().slow_reader_waiting);
  pipe_.drain();
  EXPECT_EQ(wait_for_slow_reader(pipe_.writer()), SlowReader::writable);
}

// A trace written to a pipe whose reader stopped waits for it as the log does, taking the run's
// cancel: a cancel gives the write up and the run goes on to take it. Before, a trace's stream
// blocked in its write until the reader read again.
TEST_F(SlowReaderWaitTest, ATraceToAPipeWhoseReaderStoppedGivesItsWriteUpOnACancel) {
  struct Trace {
    const char* name;
    std::function<void(const std::string& fifo)> write_lines;
  };
  const Trace traces[] = {
      {"the program trace",
       [](const std::string& fifo) {
         reset_program_trace();
         if (!trace_open(fifo)) _exit(2);
         program_trace().buffered = false;
         trace_line("RESET_CABLE");
         trace_close();
       }},
      {"the loader trace",
       [](const std::string& fifo) {
         reset_loader_trace();
         if (!debugtext_open(fifo)) _exit(2);
         debugtext_line("PUT_LINE");
         debugtext_flush();
       }},
      {"a trace stream",
       [](const std::string& fifo) {
         const OwnedFile file = open_run_stream(fifo, FileRole::trace_file, platform::InPlaceStart::emptied);
         if (!file) _exit(2);
         std::fputs("00 01 02\r\n", file.get());
         if (std::fflush(file.get()) == 0) _exit(3);
       }},
  };
  for (const Trace& trace : traces) {
    SCOPED_TRACE(trace.name);
    test::TempDir dir;
    const test::StalledFifo fifo(dir.file("trace.fifo"));
    fifo.fill();
    const pid_t writer = fork();
    if (writer == 0) {
      // A write that still blocks ends here, long after a look's time.
      alarm(30);
      ws::set_headless(true);
      run_state().waits_take_cancel = true;
      platform::install_slow_reader_wait(wait_for_slow_reader);
      const WorkUnderWay script;
      run_state().abort_flag = true;
      trace.write_lines(fifo.path());
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status)) << "the write held the run";
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
  }
}

}  // namespace
}  // namespace vx
