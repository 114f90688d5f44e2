// Loops that can last take a cancel, and so a signal, at once: a long run of remark lines, the
// reads of bytes the interface never answers and the wait for the serial-number file that another
// run holds. The run ends through the script's cancel ("Canceled by user.", the ERROR line and 1
// in the status output and the log; an upload or a verify through its own), not through the
// signal's watchdog, and nothing after the cancel writes.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "programmer_run.h"
#include "support/text_contains.h"
#include "support/test_wait_key.h"
#include "support/test_writer_key.h"

namespace vx::test::lasting_loops {
namespace {

const std::string byte_module_line = std::string("CM ") + VX_ALGORITHMS + "/SIM60_BYTE.S8P 10B0\n";

struct Sent {
  int number;
  const char* name;
};
constexpr Sent signals_sent[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};

// The programmer with a log, running `script`, headless.
class LoopRun {
 public:
  LoopRun(const ProgrammerInstall& install, const std::string& script)
      : log_(install.file("run.log")),
        child_(install.program(), {"/LOGFILE", log_, "NOSCAN", install.write("script.cfg", script), "USB1"},
               install.environment()) {}

  ChildProcess& child() { return child_; }
  std::string log() const { return read_file(log_); }

  // The run ended 1 by the script's cancel, said in the output and in the log.
  void expect_ended_by_the_cancel() {
    EXPECT_EQ(child_.wait_for_exit(), 1) << child_.output() << child_.errors();
    EXPECT_TRUE(contains(child_.output(), "Canceled by user.\nERROR 1 during script!")) << child_.output();
    EXPECT_TRUE(contains(log(), "Canceled by user.\r\nERROR 1 during script!\r\n")) << log();
  }

 private:
  std::string log_;
  ChildProcess child_;
};

// Before CM, remark after remark: the cancel is taken at the next line, CM never starts.
TEST(LastingLoops, ALongRunOfRemarksTakesACancelAtTheNextLine) {
  std::string script;
  for (int i = 0; i < 100'000; ++i) script += "remark line " + std::to_string(i) + "\n";
  script += byte_module_line + "PB 9100 77\n";
  for (const Sent& sent : signals_sent) {
    SCOPED_TRACE(sent.name);
    const ProgrammerInstall install;
    LoopRun run(install, script);
    ASSERT_TRUE(run.child().wait_for_output("remark line 2000\n")) << run.child().errors();
    run.child().signal(sent.number);
    run.expect_ended_by_the_cancel();
    EXPECT_FALSE(contains(run.child().output(), "remark line 99999")) << "the remarks ran to their end";
    EXPECT_FALSE(contains(run.child().output(), "CMD>CM")) << run.child().output();
  }
}

// A bench in real time whose part leaves 0x1300-0x13FF unanswered: a read of the 1 KB block
// 0x1000-0x13FF fails, and the read cache reads its bytes again one at a time, the last 256 each
// waiting out its reply. The program freezes at the part's 2000th background debug command: for
// UM, UR, VM and VR alike among those byte reads (from about the 1680th command to the 2450th,
// the unanswered ones after them), so the command's work is under way, past its checks.
std::string frozen_in_the_byte_reads(std::string bench) {
  bench.replace(bench.find("mode = virtual"), 14, "mode = real");
  bench.insert(bench.find("[target]\n") + 9, "unreadable = 0x1300-0x13FF\nsignal_after_bdc_command = 2000\nsignal = stop\n");
  return bench;
}

// A cancel taken while the read cache reads a block's bytes one by one ends the command as its
// own cancel does between its bytes or records: its line, and its own result for the user's
// cancel (SIGINT), 1 for an ending asked (SIGTERM, SIGHUP). All runs at once, each signalled
// while frozen in its byte reads, then continued.
TEST(LastingLoops, ACancelInTheByteReadsOfAnUploadOrAVerifyIsTheCommandsOwn) {
  struct Command {
    const char* line;
    const char* cancel_line;
    int own_result;
  };
  const Command commands[] = {{"UM", " - Upload canceled by user.", 10},
                              {"UR 10B0 10FF", " - Upload canceled by user.", 10},
                              {"VM", " Verify canceled by user.", 4},
                              {"VR 10B0 10FF", " Verify canceled by user.", 4}};
  struct Run {
    const Command* command;
    Sent sent;
    int exit_code;
    std::unique_ptr<ProgrammerInstall> install;
    std::unique_ptr<LoopRun> run;
  };
  std::vector<Run> runs;
  for (const Command& command : commands) {
    for (const Sent& sent : signals_sent) {
      auto install = std::make_unique<ProgrammerInstall>();
      install->write("bench.ini", frozen_in_the_byte_reads(read_file(install->file("bench.ini"))));
      const bool upload = command.line[0] == 'U';
      const std::string script = upload ? std::string(command.line) + " " + install->file("up.s19") + "\n"
                                        : "SS " + install->write("app.s19", "S10510B01234F4\n") + "\n" + command.line + "\n";
      auto run = std::make_unique<LoopRun>(*install, byte_module_line + script);
      runs.push_back({&command, sent, sent.number == SIGINT ? command.own_result : 1, std::move(install), std::move(run)});
    }
  }
  for (Run& r : runs) {
    SCOPED_TRACE(std::string(r.command->line) + ", " + r.sent.name);
    ChildProcess& child = r.run->child();
    ASSERT_TRUE(child.wait_for_stop()) << child.output() << child.errors();
    ASSERT_TRUE(contains(child.output(), std::string("CMD>") + r.command->line)) << child.output();
    child.signal(r.sent.number);
    child.signal(SIGCONT);
    // Not a bound on speed: the unanswered bytes left would take minutes.
    const std::optional<int> ended = child.wait_for_exit_within(30'000);
    if (!ended) child.signal(SIGKILL);
    ASSERT_TRUE(ended) << "the reads went on\n" << child.output();
    EXPECT_EQ(*ended, r.exit_code) << child.output() << child.errors();
    const std::string said = r.command->cancel_line + ("\nERROR " + std::to_string(r.exit_code) + " during script!");
    EXPECT_TRUE(contains(child.output(), said)) << child.output();
    EXPECT_TRUE(contains(r.run->log(), r.command->cancel_line + std::string("\r\n"))) << r.run->log();
    EXPECT_FALSE(contains(child.output(), "Canceled by user.")) << child.output();
  }
}

// A delay in real time sleeps until its next look for a cancel: five seconds of DE cost well
// under a second of processor time over a run without them, where a delay that spins costs all of
// it, and the program sleeps about once a look, not once a millisecond.
TEST(LastingLoops, ADelaySleepsRatherThanSpins) {
  const ProgrammerInstall install;
  std::string bench = read_file(install.file("bench.ini"));
  bench.replace(bench.find("mode = virtual"), 14, "mode = real");
  install.write("bench.ini", bench);
  const auto usage_of = [&](const std::string& script) {
    ChildProcess run(install.program(), {"NOSCAN", install.write("delay.cfg", script), "USB1"}, install.environment());
    ChildProcess::Usage usage;
    EXPECT_EQ(run.wait_for_exit(usage), 0) << run.output() << run.errors();
    return usage;
  };
  const ChildProcess::Usage without_delay = usage_of("a remark\n");
  const ChildProcess::Usage with_delay = usage_of("DE 5000\n");
  EXPECT_LT(with_delay.cpu_seconds - without_delay.cpu_seconds, 0.5)
      << with_delay.cpu_seconds << " s against " << without_delay.cpu_seconds << " s";
  // 500 looks in five seconds; a sleep a millisecond long at a time would be 5000 waits.
  EXPECT_LT(with_delay.waits - without_delay.waits, 1500) << with_delay.waits << " waits against " << without_delay.waits;
}

// A wait for a serial programmer's reply sleeps until bytes come: a programmer that never answers
// its identity query keeps the start-up waiting out the link's time-out, seconds more than one
// that answers it with a wrong identity, after which both runs go the same way. Those seconds cost
// well under a fifth of their time in processor time, where a wait that spins costs a third and
// more of it.
TEST(LastingLoops, ASerialReplyWaitSleepsRatherThanSpins) {
  struct Run {
    double wall_seconds = 0;
    ChildProcess::Usage usage;
  };
  const auto run_with = [](const std::string& programmer_line) {
    const ProgrammerInstall install;
    std::string bench = read_file(VX_EVERY_PORT_SCENARIO);
    bench.replace(bench.find("mode = virtual"), 14, "mode = real");
    bench.insert(bench.find("com = 1\n") + 8, programmer_line + "\n");
    install.write("bench.ini", bench);
    const auto start = std::chrono::steady_clock::now();
    ChildProcess child(install.program(), {install.write("remark.cfg", "a remark\n"), "PORT=COM1", "INTERFACE=TAMBERLY"},
                       install.environment());
    Run run;
    EXPECT_EQ(child.wait_for_exit(run.usage), 0) << child.output() << child.errors();
    run.wall_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
  };
  const Run answered = run_with("identity = Not the programmer");
  const Run unanswered = run_with("unanswered_query = 0x0B");
  const double waited = unanswered.wall_seconds - answered.wall_seconds;
  ASSERT_GT(waited, 2.0) << "the start-up did not wait out the unanswered query";
  EXPECT_LT(unanswered.usage.cpu_seconds - answered.usage.cpu_seconds, waited / 5)
      << unanswered.usage.cpu_seconds << " s against " << answered.usage.cpu_seconds << " s, " << waited
      << " s more waited";
}

// CS, and PS after it, wait while another run holds the serial-number file: a cancel or signal
// during that wait ends the run there, no number is reserved and the file is as it was.
TEST(LastingLoops, TheSerialFileWaitTakesACancelAndReservesNothing) {
  const std::string serial_line = "0300009200393030393030393030";
  for (const bool at_ps : {false, true}) {
    for (const Sent& sent : signals_sent) {
      SCOPED_TRACE(std::string(at_ps ? "PS" : "CS") + " waiting, " + sent.name);
      const ProgrammerInstall install;
      // The wait for the file lasts as long as it says, so the signal comes within it.
      std::string bench = read_file(install.file("bench.ini"));
      bench.replace(bench.find("mode = virtual"), 14, "mode = real");
      // Between CS and PS the run stops at PB's write, until the other run has taken the file.
      if (at_ps) bench.insert(bench.find("[target]\n") + 9, "signal_after_write = 1\nsignal = stop\n");
      install.write("bench.ini", bench);
      const std::string serial_file = install.write("board.ser", serial_line);
      platform::FileLock other_run = platform::test_file_lock();
      if (!at_ps) {
        ASSERT_TRUE(other_run.acquire(platform::TestWaitKey::key(), serial_file, 0, nullptr));
      }
      LoopRun run(install, byte_module_line + "CS " + serial_file + "\nPB 9100 77\nPS\n");
      if (at_ps) {
        ASSERT_TRUE(run.child().wait_for_stop()) << run.child().output();
        // CS writes nothing to the part: the stop is PB's.
        ASSERT_TRUE(contains(run.child().output(), "CMD>CS")) << run.child().output();
        ASSERT_TRUE(other_run.acquire(platform::TestWaitKey::key(), serial_file, 0, nullptr));
        run.child().signal(SIGCONT);
      }
      ASSERT_TRUE(run.child().wait_for_output("Waiting for serial file")) << run.child().output();
      EXPECT_EQ(contains(run.child().output(), "CMD>PS"), at_ps) << run.child().output();
      run.child().signal(sent.number);
      run.expect_ended_by_the_cancel();
      other_run.release();
      EXPECT_EQ(read_file(serial_file), serial_line) << "a number was reserved";
      EXPECT_FALSE(contains(run.child().output(), "Programming serial number")) << run.child().output();
    }
  }
}

}  // namespace
}  // namespace vx::test::lasting_loops
