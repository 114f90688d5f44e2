// RESET_DELAY's wait (up to 65,535 ms) takes a cancel and a signal as the command loops do: the
// host's own wait at start-up, and the status polls before it, end within a look of the signal;
// where the interface times the delay itself (CM's reset) the run ends when the interface answers.
// Either way the run ends through the script's cancel ("Canceled by user.", the ERROR line and 1),
// not the watchdog.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "programmer_run.h"
#include "support/text_contains.h"

namespace vx::test::reset_delay {
namespace {

using std::chrono::steady_clock;

struct Sent {
  int number;
  const char* name;
};
constexpr Sent signals_sent[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}};

// The wait of each run: as long as RESET_DELAY allows, in real time.
constexpr auto reset_delay = std::chrono::seconds(20);

// A headless run on a real-time bench with RESET_DELAY 20000, with its log.
class DelayedRun {
 public:
  // `target_keys` and `interface_keys` go into the bench's [target] and [interface 1].
  explicit DelayedRun(const std::string& script, const std::string& target_keys = "",
                      const std::string& interface_keys = "") {
    std::string bench = read_file(install_.file("bench.ini"));
    bench.replace(bench.find("mode = virtual"), 14, "mode = real");
    bench.insert(bench.find("[target]\n") + 9, target_keys);
    bench.insert(bench.find("[interface 1]\n") + 14, interface_keys);
    install_.write("bench.ini", bench);
    child_ = std::make_unique<ChildProcess>(
        install_.program(),
        std::vector<std::string>{"NOSCAN", "/LOGFILE", install_.file("rd.log"), "RESET_DELAY", "20000",
                                 install_.write("rd.cfg", script), "USB1"},
        install_.environment());
  }

  ChildProcess& child() { return *child_; }

  // Ended 1 by the script's cancel, said in the output and in the log, within `limit` of `since`.
  void expect_ended_by_the_cancel(steady_clock::time_point since, steady_clock::duration limit) {
    EXPECT_EQ(child_->wait_for_exit(), 1) << child_->output() << child_->errors();
    EXPECT_LT(steady_clock::now() - since, limit) << "the wait ran on after the signal";
    EXPECT_TRUE(contains(child_->output(), "Canceled by user.\nERROR 1 during script!")) << child_->output();
    EXPECT_TRUE(contains(read_file(install_.file("rd.log")), "Canceled by user.\r\nERROR 1 during script!\r\n"))
        << read_file(install_.file("rd.log"));
    EXPECT_TRUE(contains(child_->errors(), "ended by a signal before the script completed.")) << child_->errors();
  }

 private:
  ProgrammerInstall install_;
  std::unique_ptr<ChildProcess> child_;
};

const std::string script = "CM " + std::string(VX_ALGORITHMS) + "/SIM60_BYTE.S8P 10B0\nSM 9100 9110\n";

// The part does not stop at start-up: the host polls its status 200 times, then resets it into
// background and waits RESET_DELAY. Frozen at the background reset, the program's next step is
// that wait; frozen amid the polls, the run must end there, before the reset.
const std::string frozen_at_the_reset = "signal_after_background_reset = 1\nsignal = stop\n";
const std::string frozen_amid_the_polls = "signal_after_bdc_command = 100\nsignal = stop\n";

// The signal comes while the program is frozen at a point of its start-up and is taken as it goes
// on: the run ends there with the cancel's line, well before the wait would have, and no command
// runs.
TEST(ResetDelay, TheStartUpsWaitsTakeASignalAtOnce) {
  struct Point {
    const char* name;
    std::string target_keys;
    bool at_the_reset;
  };
  const Point points[] = {{"the host's wait", "", true}, {"the polls before the reset", frozen_amid_the_polls, false}};
  for (const Sent& sent : signals_sent) {
    for (const Point& point : points) {
      SCOPED_TRACE(std::string(sent.name) + " at " + point.name);
      DelayedRun run(script, point.target_keys, frozen_at_the_reset);
      ChildProcess& child = run.child();
      ASSERT_TRUE(child.wait_for_stop()) << child.output() << child.errors();
      child.signal(sent.number);
      const steady_clock::time_point continued_at = steady_clock::now();
      child.signal(SIGCONT);
      if (!point.at_the_reset) {
        EXPECT_FALSE(child.wait_for_stop()) << "the polls went on to the background reset";
        child.signal(SIGCONT);
      }
      // Not a bound on speed: what is left of the wait is more than this.
      run.expect_ended_by_the_cancel(continued_at, reset_delay / 2);
      EXPECT_FALSE(contains(child.output(), "CMD>CM")) << child.output();
    }
  }
}

// CM's reset is timed by the interface, which answers only after RESET_DELAY: a signal during it
// is taken as the interface answers, with the cancel's line (the watchdog waits for the answer),
// and CM goes no further. The runs side by side: each first waits out the start-up's reset.
TEST(ResetDelay, TheInterfacesWaitEndsTheRunWhenItAnswers) {
  struct Case {
    Sent sent;
    int point_ms;
    std::unique_ptr<DelayedRun> run;
  };
  std::vector<Case> cases;
  for (const Sent& sent : signals_sent) {
    for (const int point_ms : {1'000, 3'000}) cases.push_back({sent, point_ms, std::make_unique<DelayedRun>(script)});
  }
  for (Case& c : cases) {
    ChildProcess& child = c.run->child();
    ASSERT_TRUE(child.wait_for_output("CMD>CM")) << child.output() << child.errors();
  }
  const steady_clock::time_point cm_seen = steady_clock::now();
  for (const int point_ms : {1'000, 3'000}) {
    std::this_thread::sleep_until(cm_seen + std::chrono::milliseconds(point_ms));
    for (Case& c : cases) {
      if (c.point_ms == point_ms) c.run->child().signal(c.sent.number);
    }
  }
  for (Case& c : cases) {
    SCOPED_TRACE(std::string(c.sent.name) + " " + std::to_string(c.point_ms) + " ms into CM");
    c.run->expect_ended_by_the_cancel(steady_clock::now(), reset_delay * 2);
    EXPECT_FALSE(contains(c.run->child().output(), "Loading programming algorithm")) << c.run->child().output();
  }
}

}  // namespace
}  // namespace vx::test::reset_delay
