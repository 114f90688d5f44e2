// A run left open at its terminal after its script ("?" always, "!" after a failure) and then
// ended by signals: once, or twice in a row. The script's result stands, and the line says the
// signal came after the script ended.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "programmer_run.h"
#include "support/pty_pair.h"
#include "support/text_contains.h"

namespace vx::test::signal_after_script {
namespace {

struct LeftOpen {
  const char* what;
  const char* option;
  const char* script_tail;
  const char* ended;
  int result;
};

const LeftOpen runs[] = {
    {"a success", "?", "PB 9000 11\n", "SUCCESS - All programming steps completed.", 0},
    {"a failure", "!", "SS missing.s19\n", "ERROR 16 during script!", 16},
};

struct Signals {
  const char* what;
  std::vector<int> numbers;
};

// Two in a row are two different signals, or a real-time one twice: both reach the program.
const Signals signal_sets[] = {
    {"Ctrl-C", {SIGINT}},
    {"SIGTERM", {SIGTERM}},
    {"Ctrl-C and SIGTERM", {SIGINT, SIGTERM}},
    {"SIGTERM and SIGHUP", {SIGTERM, SIGHUP}},
    {"a real-time signal twice", {SIGRTMIN, SIGRTMIN}},
};

TEST(SignalAfterScript, ARunWhoseScriptHasEndedKeepsItsResult) {
  for (const LeftOpen& run : runs) {
    for (const Signals& signals : signal_sets) {
      SCOPED_TRACE(std::string(run.what) + ", " + signals.what);
      ProgrammerInstall install;
      PtyPair terminal;
      ASSERT_TRUE(terminal.ok());
      const std::string log = install.file("run.log");
      const std::string script =
          "CM " + std::string(VX_ALGORITHMS) + "/SIM60_BYTE.S8P 10B0\n" + run.script_tail;
      ChildProcess program(install.program(),
                           {"/LOGFILE", log, run.option, "NOSCAN", install.write("script.cfg", script), "USB1"},
                           install.environment(), terminal.slave_path());
      ASSERT_TRUE(program.wait_for_errors(run.ended)) << program.output() << program.errors();
      for (const int number : signals.numbers) program.signal(number);
      EXPECT_EQ(program.wait_for_exit(), run.result) << program.output() << program.errors();
      EXPECT_TRUE(contains(program.errors(), "CQUILLHCS08: ended by a signal after its script ended.\n"))
          << program.errors();
      for (const std::string& said : {program.errors(), read_file(log)}) {
        EXPECT_FALSE(contains(said, "before the script completed")) << said;
      }
    }
  }
}

}  // namespace
}  // namespace vx::test::signal_after_script
