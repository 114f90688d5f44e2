// Status lines on a display against the same run headless: the programmer, built as a user runs
// it, with its windows on Qt's offscreen platform and then with VX_HEADLESS=1, for a command file
// of remarks that writes about 100,000 status lines and for the production example. Each figure
// is the median CPU time (user and system, all threads) of five runs of a fresh program
// directory, the two kinds taking turns, so a machine busy with other work moves both alike.
// A tool run by `make bench-display`, not a test: it reports and never fails on the figures.
// The example's install checks its files with GoogleTest's macros.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/production_run.h"

namespace vx::test {
namespace {

constexpr int runs = 5;
// Each remark writes two status lines: its own and the blank one before it.
constexpr int remarks = 50'000;

struct Workload {
  const char* name;
  double goal;  // the display's time as a multiple of the headless one
  bool remarks_only;
};

struct Timing {
  double seconds = 0;
  std::size_t lines = 0;
  int exit_code = -1;
};

std::string remark_script() {
  std::string text;
  for (int i = 0; i < remarks; ++i) text += "Status line " + std::to_string(i) + " of the display bench.\n";
  return text;
}

// The CPU time of the children waited for so far; the bench runs one at a time.
double children_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

Timing run_once(const Workload& workload, bool with_display) {
  ProductionRun bench;
  const std::vector<std::string> arguments =
      bench.arguments(workload.remarks_only ? remark_script() : bench.example_script());
  const double before = children_cpu_seconds();
  ChildProcess child(bench.install.program(), arguments, bench.install.environment(with_display));
  Timing timing;
  timing.exit_code = child.wait_for_exit();
  timing.seconds = children_cpu_seconds() - before;
  const std::string output = child.output();
  timing.lines = static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n'));
  return timing;
}

Timing median(std::vector<Timing> timings) {
  std::sort(timings.begin(), timings.end(), [](const Timing& a, const Timing& b) { return a.seconds < b.seconds; });
  Timing middle = timings[timings.size() / 2];
  // A failed run is reported whichever run it was.
  for (const Timing& timing : timings) {
    if (timing.exit_code != 0) middle.exit_code = timing.exit_code;
  }
  return middle;
}

struct Pair {
  Timing headless;
  Timing shown;
};

Pair measure(const Workload& workload) {
  std::vector<Timing> headless;
  std::vector<Timing> shown;
  for (int i = 0; i < runs; ++i) {
    headless.push_back(run_once(workload, false));
    shown.push_back(run_once(workload, true));
  }
  return {median(headless), median(shown)};
}

}  // namespace
}  // namespace vx::test

int main() {
  using vx::test::Workload;
  const Workload workloads[] = {{"status lines", 3.0, true}, {"production example", 1.3, false}};
  std::printf("%-20s %9s %12s %12s %7s %6s\n", "workload", "lines", "headless cpu", "display cpu", "ratio", "goal");
  for (const Workload& workload : workloads) {
    const auto [headless, shown] = vx::test::measure(workload);
    const double ratio = shown.seconds / headless.seconds;
    std::printf("%-20s %9zu %12.3f %12.3f %6.2fx %5.1fx%s\n", workload.name, headless.lines, headless.seconds,
                shown.seconds, ratio, workload.goal, ratio <= workload.goal ? "" : "  (above the goal)");
    if (headless.exit_code != 0 || shown.exit_code != 0) {
      std::printf("  exit codes: headless %d, display %d\n", headless.exit_code, shown.exit_code);
    }
  }
  return 0;
}
