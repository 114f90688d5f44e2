// A pipe named as the log or an upload whose reader stops reading never holds the run: a cancel
// made while a write waits for the reader ends the run with its line, and an erase's write-back
// whose log lines the pipe cannot take puts every preserved byte back all the same.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <string>

#include "programmer_run.h"
#include "support/stalled_fifo.h"
#include "support/text_contains.h"

namespace vx::test::stalled_pipe {
namespace {

const std::string byte_module_line = std::string("CM ") + VX_ALGORITHMS + "/SIM60_BYTE.S8P 10B0\n";
const std::string preserve_module_line = std::string("CM ") + VX_ALGORITHMS + "/SIM60_PRESERVE.S8P 10B0\n";
// A background command of EM's erase in the script below, before its write-back.
constexpr int erase_command = 3190;

// A cancel while the log waits for a reader that stopped: the run ends 1 with the cancel's line,
// not through the signal's watchdog.
TEST(StalledPipe, ACancelWhileTheLogWaitsForTheReaderEndsTheRun) {
  std::string remark_lines;
  for (int i = 0; i < 100'000; ++i) remark_lines += "remark line " + std::to_string(i) + "\n";
  const ProgrammerInstall install;
  const StalledFifo fifo(install.file("log.fifo"));
  ChildProcess run(install.program(), {"/LOGFILE", fifo.path(), "NOSCAN", install.write("script.cfg", remark_lines), "USB1"},
                   install.environment());
  ASSERT_TRUE(run.wait_for([&] { return fifo.full() && blocked_in_a_call(run.pid()); })) << run.output() << run.errors();
  run.signal(SIGINT);
  const std::optional<int> ended = run.wait_for_exit_within(10'000);
  if (!ended) run.signal(SIGKILL);
  ASSERT_TRUE(ended) << "the write held the run\n" << run.output();
  EXPECT_EQ(*ended, 1) << run.output() << run.errors();
  EXPECT_TRUE(contains(run.output(), "Canceled by user.\nERROR 1 during script!")) << run.output() << run.errors();
}

// The log's pipe is full from the erase on: the erase and its write-back go on, its lines reach the log
// once the reader reads again, and the preserved bytes are on the part.
TEST(StalledPipe, AnErasesWriteBackEndsWhileTheLogCannotBeWritten) {
  const ProgrammerInstall install;
  const std::string bench = read_file(install.file("bench.ini"));
  std::string frozen = bench;
  frozen.insert(frozen.find("[target]\n") + 9,
                "signal_after_bdc_command = " + std::to_string(erase_command) + "\nsignal = stop\n");
  install.write("bench.ini", frozen);
  const StalledFifo fifo(install.file("log.fifo"));
  const std::string script = byte_module_line + "PB FFB0 11 22 33 44\n" + preserve_module_line + "EM\n";
  ChildProcess run(install.program(), {"/LOGFILE", fifo.path(), "NOSCAN", install.write("erase.cfg", script), "USB1"},
                   install.environment());
  // What the run logs before the write-back fits in the pipe.
  ASSERT_TRUE(run.wait_for_stop()) << run.output();
  std::string log = fifo.drain();
  fifo.fill();
  run.signal(SIGCONT);
  const bool erased = run.wait_for_output("Module has been erased.", 20'000);
  // The reader reads again, to the run's end.
  run.wait_for([&] {
    log += fifo.drain();
    return false;
  });
  EXPECT_TRUE(erased) << "the write-back waited for the log\n" << run.output();
  EXPECT_EQ(run.wait_for_exit(), 0) << run.output() << run.errors();
  EXPECT_TRUE(contains(log, "Module has been erased.\r\n")) << log;
  install.write("bench.ini", bench);
  ChildProcess check(install.program(), {"NOSCAN", install.write("check.cfg", byte_module_line + "SM FFB0 FFB3\n"), "USB1"},
                     install.environment());
  EXPECT_EQ(check.wait_for_exit(), 0) << check.output();
  EXPECT_TRUE(contains(check.output(), "0000FFB0 11 22 33 44 \n")) << check.output();
}

// UM to a pipe whose reader stops: a cancel while the upload waits for the reader ends the run as
// a cancel of the upload does (Esc and SIGINT with the upload's own result, a close or SIGTERM
// with 1), not as a failed file.
TEST(StalledPipe, ACancelWhileAnUploadWaitsForTheReaderIsTheUploadsCancel) {
  struct Case {
    int sent;
    const char* name;
    int exit_code;
  };
  const Case cases[] = {{SIGINT, "SIGINT", 10}, {SIGTERM, "SIGTERM", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgrammerInstall install;
    const StalledFifo fifo(install.file("up.fifo"));
    ChildProcess run(install.program(), {"NOSCAN", install.write("upload.cfg", byte_module_line + "UM " + fifo.path() + "\n"), "USB1"},
                     install.environment());
    ASSERT_TRUE(run.wait_for([&] { return fifo.full() && blocked_in_a_call(run.pid()); })) << run.output() << run.errors();
    run.signal(c.sent);
    const std::optional<int> ended = run.wait_for_exit_within(10'000);
    if (!ended) run.signal(SIGKILL);
    ASSERT_TRUE(ended) << "the write held the run\n" << run.output();
    EXPECT_EQ(*ended, c.exit_code) << run.output() << run.errors();
    const std::string ending = " - Upload canceled by user.\nERROR " + std::to_string(c.exit_code) + " during script!";
    EXPECT_TRUE(contains(run.output(), ending)) << run.output() << run.errors();
  }
}

}  // namespace
}  // namespace vx::test::stalled_pipe
