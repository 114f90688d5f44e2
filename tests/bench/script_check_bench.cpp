// The whole-script check's cost. First a whole run: CM, SS of a 56 KB image, EM, PM, then n pairs
// of EB 9000 90FF / PR 9000 90FF, with the production routines over the simulated WinDriver USB
// interface. The script is checked once, before EM, so the host's time grows with n in a straight
// line: the time a pair costs stays the same from a few pairs to a few thousand. Then the check
// alone over n different PR ranges of the same file: the script's last line is refused, so the
// check reads every range and the run ends before EM; a range costs the same from a few to a few
// thousand, as the file is read once.
// A tool run by `make bench-script-check`, not a test.
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <string>

#include "programmer/production_bench.h"

namespace vx::test {
namespace {

class ScriptCheckRun : public ProductionTest {
 public:
  void TestBody() override {}

  // The host's processor time of the run and its result: CM, then the lines `script` gives for the
  // image's name. A run that ends otherwise than `expected` has its lines written out.
  std::pair<std::int32_t, double> run_lines(const std::function<std::string(const std::string&)>& script_for,
                                            std::int32_t expected) {
    std::map<std::uint16_t, std::uint8_t> image;
    for (std::uint32_t a = 0x2000; a <= 0xFDFF; ++a) image[static_cast<std::uint16_t>(a)] = static_cast<std::uint8_t>(a * 7);
    image[0xFFBF] = 0xFE;
    const std::string big = object_file("big.s19", image);
    const std::string script = "CM " + algorithm("SIM60_PRODUCTION.S8P") + "\n" + script_for(big);
    const std::clock_t start = std::clock();
    const std::int32_t result = run_script(script);
    const double cpu_s = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    if (result != expected) std::fputs(dump().c_str(), stderr);
    return {result, cpu_s};
  }
};

std::string pairs_script(std::size_t pairs, const std::string& image) {
  std::string script = "SS " + image + "\nEM\nPM\n";
  for (std::size_t i = 0; i < pairs; ++i) script += "EB 9000 90FF\nPR 9000 90FF\n";
  return script;
}

// n PR lines, each over a range of its own, then an SS of a file that does not exist (16). The
// image is selected before EM, or after it: then the check, not the run, selects it.
std::string ranges_script(std::size_t ranges, const std::string& image, bool selected_after_em) {
  std::string script = selected_after_em ? "EM\nSS " + image + "\n" : "SS " + image + "\nEM\n";
  char line[32];
  for (std::size_t i = 0; i < ranges; ++i) {
    const auto start = static_cast<unsigned>(0x2000 + i * 8);
    std::snprintf(line, sizeof line, "PR %04X %04X\n", start, start + 0xFF);
    script += line;
  }
  return script + "SS no_such_file.s19\n";
}

// Prints a row per n; the number of failures (a result other than `expected`).
int table(const char* title, const char* unit, std::int32_t expected,
          const std::function<std::string(std::size_t, const std::string&)>& script,
          std::initializer_list<std::size_t> counts) {
  std::printf("%s\n\n%6s %7s %10s %10s (%s)\n", title, "n", "result", "CPU (s)", "CPU one (ms)", unit);
  int failures = 0;
  double first_each = 0;
  double last_each = 0;
  for (const std::size_t n : counts) {
    vx::test::ScriptCheckRun run;
    const auto [result, cpu_s] = run.run_lines([&](const std::string& image) { return script(n, image); }, expected);
    const double each_ms = cpu_s * 1000 / static_cast<double>(n);
    std::printf("%6zu %7d %10.2f %10.3f\n", n, result, cpu_s, each_ms);
    if (result != expected) ++failures;
    if (first_each == 0) first_each = each_ms;
    last_each = each_ms;
  }
  std::printf("\nThe last n's %s costs %.2fx the first's (linear: about 1 or less).\n\n", unit, last_each / first_each);
  return failures;
}

}  // namespace
}  // namespace vx::test

int main() {
  int failures = vx::test::table("A whole run: CM, SS of a 56 KB image, EM, PM, then n pairs of EB 9000 90FF / PR 9000 90FF",
                                 "a pair", 0, vx::test::pairs_script, {20u, 160u, 1000u, 2000u});
  for (const bool after_em : {false, true}) {
    failures += vx::test::table(after_em ? "The check alone: CM, EM, SS of a 56 KB image, n PR lines of different ranges, a refused SS"
                                         : "The check alone: CM, SS of a 56 KB image, EM, n PR lines of different ranges, a refused SS",
                                "a range", 16,
                                [after_em](std::size_t n, const std::string& image) {
                                  return vx::test::ranges_script(n, image, after_em);
                                },
                                {100u, 400u, 1000u, 3000u});
  }
  return failures == 0 ? 0 : 1;
}
