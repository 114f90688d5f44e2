// The signals' results as the reference gives them: SIGINT while a command runs is Esc, and the
// command ends with its own cancel result; SIGTERM and SIGHUP end the run with 1.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "programmer_run.h"
#include "support/text_contains.h"

namespace vx::test::signal_results {
namespace {

struct SignalCase {
  const char* signal;  // as the simulator's `signal` key names it
  int result;
  const char* line;
};

// Sent at the target's 2000th background debug command, in the middle of UM's reads.
TEST(SignalResults, SigintEndsUploadWithItsCancelResultAndTheOthersEndWithOne) {
  const SignalCase cases[] = {
      {"int", 10, "Upload canceled by user.\nERROR 10 during script!"},
      {"term", 1, ""},
      {"hup", 1, ""},
  };
  std::vector<ProgrammerInstall> installs(std::size(cases));
  std::vector<ProgrammerLaunch> launches;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ProgrammerInstall& install = installs[i];
    std::string bench = read_file(install.file("bench.ini"));
    bench.insert(bench.find("[target]\n") + 9,
                 std::string("signal_after_bdc_command = 2000\nsignal = ") + cases[i].signal + "\n");
    install.write("bench.ini", bench);
    const std::string script = "CM " + std::string(VX_ALGORITHMS) + "/SIM60_BYTE.S8P 10B0\nUM " +
                               install.file("upload.s19") + "\n";
    launches.push_back({&install, {"NOSCAN", install.write("script.cfg", script), "USB1"}});
  }
  const std::vector<ProgrammerResult> results = run_programmers(launches);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].signal);
    const ProgrammerResult& result = results[i];
    EXPECT_EQ(result.exit_code, cases[i].result) << result.output << result.errors;
    EXPECT_TRUE(contains(result.output, "CMD>UM ")) << "the signal came during UM\n" << result.output;
    EXPECT_TRUE(contains(result.output, cases[i].line)) << result.output;
    EXPECT_TRUE(contains(result.errors, "CQUILLHCS08: ended by a signal before the script completed.")) << result.errors;
  }
}

// PB programs its value quietly: a cancel it takes at its first write (Esc or a close) says
// itself on a line of its own after the command's echo, on the screen and in the log.
TEST(SignalResults, ACancelAtAQuietCommandsStartHasALineOfItsOwn) {
  const char* signals[] = {"int", "term"};
  std::vector<ProgrammerInstall> installs(std::size(signals));
  std::vector<ProgrammerLaunch> launches;
  for (std::size_t i = 0; i < std::size(signals); ++i) {
    ProgrammerInstall& install = installs[i];
    std::string bench = read_file(install.file("bench.ini"));
    bench.insert(bench.find("[target]\n") + 9, std::string("signal_after_write = 1\nsignal = ") + signals[i] + "\n");
    install.write("bench.ini", bench);
    const std::string script = "CM " + std::string(VX_ALGORITHMS) + "/SIM60_BYTE.S8P 10B0\nPB 9000 11 22\n";
    launches.push_back({&install, {"/LOGFILE", install.file("run.log"), "NOSCAN", install.write("script.cfg", script), "USB1"}});
  }
  const std::vector<ProgrammerResult> results = run_programmers(launches);
  for (std::size_t i = 0; i < std::size(signals); ++i) {
    SCOPED_TRACE(signals[i]);
    EXPECT_EQ(results[i].exit_code, 1) << results[i].output;
    EXPECT_TRUE(contains(results[i].output, "CMD>PB 9000 11 22\nCanceled by user.\n")) << results[i].output;
    const std::string log = read_file(installs[i].file("run.log"));
    EXPECT_TRUE(contains(log, "CMD>PB 9000 11 22\r\nCanceled by user.\r\n")) << log;
  }
}

}  // namespace
}  // namespace vx::test::signal_results
