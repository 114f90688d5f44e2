#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <string>

#include "support/child_process.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

const std::vector<std::string> headless{"VX_HEADLESS=1"};

struct HaltCase {
  const char* code;
  const char* switch_text;
  int exit_code;
  const char* panel;
};

TEST(RunControlProcess, ScriptResultBecomesTheExitCodeWithoutWaitingForAUser) {
  const HaltCase cases[] = {
      {"18", "!", 18, "ERROR 18 during script!"},
      {"18", "?", 18, "ERROR 18 during script!"},
      {"0", "", 0, "SUCCESS - All programming steps completed."},
      {"256", "", 255, "ERROR 256 during script!"},
      {"-3", "", 255, "ERROR -3 during script!"},
  };
  for (const HaltCase& c : cases) {
    test::ChildProcess host(VX_RUN_CONTROL_HOST, {"halt", c.code, c.switch_text}, headless);
    EXPECT_EQ(host.wait_for_exit(), c.exit_code) << c.code << c.switch_text;
    EXPECT_EQ(host.errors(), std::string(c.panel) + "\n");
    if (c.exit_code != 0) {
      EXPECT_EQ(host.output(), std::string(c.panel) + "\n");
    }
  }
}

// The script that took it claims success: a signal that came before is never dropped.
TEST(RunControlProcess, InterruptWhileACommandPollsIsTheEscapeKeyAndNoSuccess) {
  test::ChildProcess host(VX_RUN_CONTROL_HOST, {"poll"}, headless);
  ASSERT_TRUE(host.wait_for_output("polling"));
  host.signal(SIGINT);
  EXPECT_EQ(host.wait_for_exit(), 1);
  EXPECT_EQ(host.output(), "polling\ncancel 27\n");
  EXPECT_NE(host.errors().find("ended by a signal before the script completed."), std::string::npos) << host.errors();
}

// A run left open at its terminal after its script: the signal's close is taken by the loop, the
// script's result stands and the line says the signal came after it, and the watchdog, there for
// a main thread that cannot answer, does not cut a close that lasts over its second as on a busy
// machine.
TEST(RunControlProcess, ASlowCloseOfARunLeftOpenEndsWithTheScriptsResult) {
  test::PtyPair terminal;
  ASSERT_TRUE(terminal.ok());
  const std::string panel = "SUCCESS - All programming steps completed.\n";
  test::ChildProcess host(VX_RUN_CONTROL_HOST, {"halt", "0", "?", "slow-close"}, headless, terminal.slave_path());
  ASSERT_TRUE(host.wait_for_errors(panel)) << host.errors();
  host.signal(SIGTERM);
  EXPECT_EQ(host.wait_for_exit(), 0) << host.errors();
  EXPECT_EQ(host.errors(), panel + "vx_run_control_host: ended by a signal after its script ended.\n");
}

// A fault's signal is a request to end only when another process sends it: the program's own
// fault or abort keeps the action it had, and the process dumps (or the checker reports it).
TEST(RunControlProcess, AFaultsSignalFromOutsideIsARequestAndTheProgramsOwnFaultDumps) {
  for (const int number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGABRT}) {
    SCOPED_TRACE(strsignal(number));
    test::ChildProcess outside(VX_RUN_CONTROL_HOST, {"poll"}, headless);
    ASSERT_TRUE(outside.wait_for_output("polling"));
    outside.signal(number);
    EXPECT_EQ(outside.wait_for_exit(), 1) << "ended by signal " << outside.ending_signal();
    EXPECT_NE(outside.errors().find("ended by a signal before the script completed."), std::string::npos)
        << outside.errors();

    test::ChildProcess own(VX_RUN_CONTROL_HOST, {"raise", std::to_string(number)}, headless);
    own.wait_for_exit();
    // Under a sanitizer its own handler reports the fault and ends the program instead.
    EXPECT_TRUE(own.ending_signal() == number || own.errors().find("Sanitizer") != std::string::npos)
        << own.ending_signal() << own.errors();
    EXPECT_EQ(own.errors().find("ended by a signal"), std::string::npos) << own.errors();
  }
  test::ChildProcess fault(VX_RUN_CONTROL_HOST, {"fault"}, headless);
  fault.wait_for_exit();
  EXPECT_TRUE(fault.ending_signal() == SIGILL || fault.errors().find("Sanitizer") != std::string::npos)
      << fault.ending_signal() << fault.errors();
  EXPECT_EQ(fault.errors().find("ended by a signal"), std::string::npos) << fault.errors();
}

TEST(RunControlProcess, AFullLogMediumIsReportedOnceAndTheRunGoesOn) {
  test::ChildProcess host(VX_RUN_CONTROL_HOST, {"log", "/dev/full"}, headless);
  EXPECT_EQ(host.wait_for_exit(), 0);
  EXPECT_EQ(host.output(), "Error in Logfile - Closing\nfirst line\nsecond line\n");
}

TEST(RunControlProcess, ALogReceivesEveryLineOnce) {
  test::TempDir dir;
  test::ChildProcess host(VX_RUN_CONTROL_HOST, {"log", dir.file("run.log")}, headless);
  EXPECT_EQ(host.wait_for_exit(), 0);
  EXPECT_EQ(test::read_file(dir.file("run.log")), "first line\r\nsecond line\r\n");
}

}  // namespace
}  // namespace vx
