// The whole-script check's cost in a whole run: CM, SS of a 56 KB image, EM, PM, then n pairs of
// EB 9000 90FF / PR 9000 90FF, with the production routines over the simulated WinDriver USB
// interface. The script is checked once, before EM, so the host's time grows with n in a straight
// line: the time a pair costs stays the same from a few pairs to a few thousand.
// A tool run by `make bench-script-check`, not a test.
#include <cstdio>
#include <ctime>
#include <map>
#include <string>

#include "programmer/production_bench.h"

namespace vx::test {
namespace {

class ScriptCheckRun : public ProductionTest {
 public:
  void TestBody() override {}

  // The host's processor time of the run and its result.
  std::pair<std::int32_t, double> run_pairs(std::size_t pairs) {
    std::map<std::uint16_t, std::uint8_t> image;
    for (std::uint32_t a = 0x2000; a <= 0xFDFF; ++a) image[static_cast<std::uint16_t>(a)] = static_cast<std::uint8_t>(a * 7);
    image[0xFFBF] = 0xFE;
    const std::string big = object_file("big.s19", image);
    std::string script = "CM " + algorithm("SIM60_PRODUCTION.S8P") + "\nSS " + big + "\nEM\nPM\n";
    for (std::size_t i = 0; i < pairs; ++i) script += "EB 9000 90FF\nPR 9000 90FF\n";
    const std::clock_t start = std::clock();
    const std::int32_t result = run_script(script);
    if (result != 0) std::fputs(dump().c_str(), stderr);
    return {result, static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC};
  }
};

}  // namespace
}  // namespace vx::test

int main() {
  std::printf("A whole run: CM, SS of a 56 KB image, EM, PM, then n pairs of EB 9000 90FF / PR 9000 90FF\n\n");
  std::printf("%6s %7s %10s %14s\n", "pairs", "result", "CPU (s)", "CPU a pair (ms)");
  int failures = 0;
  double first_per_pair = 0;
  double last_per_pair = 0;
  for (const std::size_t pairs : {20u, 160u, 1000u, 2000u}) {
    vx::test::ScriptCheckRun run;
    const auto [result, cpu_s] = run.run_pairs(pairs);
    const double per_pair_ms = cpu_s * 1000 / static_cast<double>(pairs);
    std::printf("%6zu %7d %10.2f %14.2f\n", pairs, result, cpu_s, per_pair_ms);
    if (result != 0) ++failures;
    if (first_per_pair == 0) first_per_pair = per_pair_ms;
    last_per_pair = per_pair_ms;
  }
  std::printf("\nA pair of 2000 costs %.2fx a pair of 20 (linear: about 1 or less).\n", last_per_pair / first_per_pair);
  return failures == 0 ? 0 : 1;
}
