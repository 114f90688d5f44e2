// Signals another process sends the programmer: during EM's write-back of its preserved range,
// where a fault's signal from outside is a request to end as SIGTERM is, and in the program's last
// moments, after its main block, where a second signal is only counted. The bench freezes the
// program at the point (`signal = stop`); the test sends the signals and lets it go on.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "programmer_run.h"
#include "signal_ending.h"
#include "support/text_contains.h"

namespace vx::test::outside_signals {
namespace {

std::string algorithm(const std::string& name) { return std::string(VX_ALGORITHMS) + "/" + name; }

const std::string byte_module = "CM " + algorithm("SIM60_BYTE.S8P") + " 10B0\n";
const std::string preserve_module = "CM " + algorithm("SIM60_PRESERVE.S8P") + " 10B0\n";
// EM's write-back of its preserved range runs from about its 3280th to its 3330th command.
constexpr std::uint32_t write_back_command = 3300;

std::string names(const std::vector<int>& numbers) {
  std::string text;
  for (const int number : numbers) text += (text.empty() ? "" : " and ") + std::string(strsignal(number));
  return text;
}

// One run per case, each in an install of its own, frozen at `frozen` (lines for the bench's
// target); at the freeze the test sends the case's signals, then lets the run go on.
class FrozenRuns {
 public:
  FrozenRuns(const std::string& script, const std::string& frozen, const std::vector<std::vector<int>>& cases) {
    for (const std::vector<int>& numbers : cases) {
      auto install = std::make_unique<ProgrammerInstall>();
      std::string bench = read_file(install->file("bench.ini"));
      benches_.push_back(bench);
      install->write("bench.ini", bench.insert(bench.find("[target]\n") + 9, frozen));
      runs_.push_back(std::make_unique<ChildProcess>(
          install->program(),
          std::vector<std::string>{"NOSCAN", "/LOGFILE", install->file("run.log"), install->write("script.cfg", script), "USB1"},
          install->environment()));
      installs_.push_back(std::move(install));
      cases_.push_back(numbers);
    }
  }

  // At each run's next freeze: `send` picks the signals, SIGCONT follows them.
  void at_freeze(const std::function<std::vector<int>(std::size_t)>& send) {
    for (std::size_t i = 0; i < runs_.size(); ++i) {
      ASSERT_TRUE(runs_[i]->wait_for_stop()) << runs_[i]->output() << runs_[i]->errors();
      for (const int number : send(i)) runs_[i]->signal(number);
      runs_[i]->signal(SIGCONT);
    }
  }

  const std::vector<int>& signals(std::size_t i) const { return cases_.at(i); }
  std::size_t size() const { return runs_.size(); }

  ProgrammerResult result(std::size_t i) {
    const int exit_code = runs_[i]->wait_for_exit();
    const int killed_by = runs_[i]->ending_signal();
    return {exit_code, runs_[i]->output(),
            runs_[i]->errors() + (killed_by != 0 ? "\nkilled by " + std::string(strsignal(killed_by)) : "")};
  }
  std::string log(std::size_t i) const { return read_file(installs_[i]->file("run.log")); }

  // Each install once more, its bench without the freeze, running `script`.
  std::vector<ProgrammerResult> then_run(const std::string& script) const {
    std::vector<ProgrammerLaunch> launches;
    for (std::size_t i = 0; i < installs_.size(); ++i) {
      installs_[i]->write("bench.ini", benches_[i]);
      launches.push_back({installs_[i].get(), {"NOSCAN", installs_[i]->write("check.cfg", script), "USB1"}});
    }
    return run_programmers(launches);
  }

 private:
  std::vector<std::unique_ptr<ProgrammerInstall>> installs_;
  std::vector<std::string> benches_;
  std::vector<std::unique_ptr<ChildProcess>> runs_;
  std::vector<std::vector<int>> cases_;
};

// The signals a fault raises, and two that end a process by default without one, sent by another
// process during the write-back, alone or two at once: each is a request to end, held until every
// preserved byte is back, then the run ends 1 with its line.
TEST(OutsideSignals, AFaultsSignalFromAnotherProcessWaitsForTheWriteBack) {
  const std::vector<std::vector<int>> cases = {{SIGIO},   {SIGSTKFLT}, {SIGTRAP},        {SIGSYS},        {SIGSEGV},
                                               {SIGABRT}, {SIGBUS},    {SIGIO, SIGTRAP}, {SIGSYS, SIGSTKFLT}};
  FrozenRuns runs(byte_module + "PB FFB0 11 22 33 44\n" + preserve_module + "EM\n",
                  "signal_after_bdc_command = " + std::to_string(write_back_command) + "\nsignal = stop\n", cases);
  runs.at_freeze([&](std::size_t i) { return runs.signals(i); });
  std::vector<ProgrammerResult> results;
  for (std::size_t i = 0; i < runs.size(); ++i) results.push_back(runs.result(i));
  const std::vector<ProgrammerResult> checks = runs.then_run(byte_module + "SM FFB0 FFB3\n");
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(names(runs.signals(i)));
    expect_ended_with_its_line(results[i], runs.log(i));
    EXPECT_TRUE(contains(results[i].output, "Re-programming preserved data range $0000FFB0-$0000FFBF ... Done."))
        << results[i].output;
    EXPECT_EQ(checks[i].exit_code, 0) << checks[i].output;
    EXPECT_TRUE(contains(checks[i].output, "0000FFB0 11 22 33 44 \n")) << results[i].output << checks[i].output;
  }
}

// A signal during the run, then a second one in the program's last moments (after its main block,
// where the bench's world ends): the second is only counted, and the run ends 1 with the first
// one's line, never killed by the second.
TEST(OutsideSignals, ASecondSignalAsTheRunEndsIsOnlyCounted) {
  const std::vector<std::vector<int>> cases = {{SIGTERM, SIGHUP}, {SIGQUIT, SIGTERM}, {SIGUSR1, SIGINT}};
  FrozenRuns runs(byte_module + "SM FF00 FFFF\nSM FF00 FFFF\n",
                  "signal_after_bdc_command = 1000\nsignal = stop\nsignal_at_end = yes\n", cases);
  runs.at_freeze([&](std::size_t i) { return std::vector<int>{runs.signals(i).front()}; });
  runs.at_freeze([&](std::size_t i) { return std::vector<int>{runs.signals(i).back()}; });
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(names(runs.signals(i)));
    const ProgrammerResult result = runs.result(i);
    EXPECT_EQ(result.exit_code, 1) << result.output << result.errors;
    EXPECT_TRUE(contains(result.errors, programmer_signal_line)) << result.errors;
  }
}

}  // namespace
}  // namespace vx::test::outside_signals
