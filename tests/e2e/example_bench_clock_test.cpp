#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "programmer_run.h"
#include "sim/hcs08/device_config.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

struct BenchPort {
  const char* scenario;  // in examples/
  std::vector<std::string> port;
};

// Every port of the example benches that reaches the target: the interfaces, and the stand-alone
// programmers, whose debug interface answers as their firmware.
const BenchPort bench_ports[] = {
    {"every-port.ini", {"PORT=1"}},
    {"every-port.ini", {"PORT=PCI1"}},
    {"every-port.ini", {"PORT=USB1", "INTERFACE=USBQUORVEX"}},
    {"every-port.ini", {"PORT=USB2", "INTERFACE=USBQUORVEX"}},
    {"every-port.ini", {"PORT=COM1", "INTERFACE=TAMBERLY"}},
    {"every-port.ini", {"PORT=127.0.0.2"}},
    {"every-port.ini", {"PORT=127.0.0.3"}},
    {"every-port.ini", {"PORT=USB1", "INTERFACE=TAMBERLY"}},
    {"programmers.ini", {"PORT=127.0.0.2"}},
    {"programmers.ini", {"PORT=127.0.0.3"}},
    {"programmers.ini", {"PORT=USB1", "INTERFACE=TAMBERLY"}},
};

// The example bench in a program directory of its own, with the production example's
// algorithm and application beside it.
std::unique_ptr<test::ProgrammerInstall> install_example_bench(const std::string& scenario) {
  auto install = std::make_unique<test::ProgrammerInstall>();
  const fs::path examples = fs::path(VX_EXAMPLE_SCENARIO).parent_path();
  fs::copy_file(examples / scenario, install->file("bench.ini"), fs::copy_options::overwrite_existing);
  fs::copy_file(fs::path(VX_ALGORITHMS) / "SIM60_PRODUCTION.S8P", install->file("SIM60_PRODUCTION.S8P"));
  fs::copy_file(fs::path(VX_PRODUCTION_EXAMPLE) / "app.s19", install->file("app.s19"));
  return install;
}

std::string first_match(const std::string& text, const std::string& pattern) {
  std::smatch match;
  return std::regex_search(text, match, std::regex(pattern)) ? match[1].str() : "";
}

// CM trims the part before it measures: to its nominal bus clock, within a trim step.
TEST(ExampleBenches, EveryPortMeasuresTheTargetsBusClockAndProgramsWithTheSameDivider) {
  const double bus_khz = sim::default_device().clock.nominal_bus_hz / 1000.0;

  std::vector<std::unique_ptr<test::ProgrammerInstall>> installs;
  std::vector<test::ProgrammerLaunch> launches;
  for (const BenchPort& bench : bench_ports) {
    installs.push_back(install_example_bench(bench.scenario));
    const test::ProgrammerInstall& install = *installs.back();
    // The script first: a PCI port word takes the word after it.
    std::vector<std::string> arguments = {install.write(
        "run.cfg", "CM " + install.file("SIM60_PRODUCTION.S8P") + "\nSS " + install.file("app.s19") + "\nPM\nVM\n")};
    arguments.insert(arguments.end(), bench.port.begin(), bench.port.end());
    launches.push_back({&install, arguments});
  }
  const std::vector<test::ProgrammerResult> results = test::run_programmers(launches);

  std::string fcdiv_of_first_port;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const test::ProgrammerResult& result = results[i];
    std::string name = bench_ports[i].scenario;
    for (const std::string& word : bench_ports[i].port) name += " " + word;
    SCOPED_TRACE(name);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    const std::string measured = first_match(result.output, R"(\(Bus Freq = (\d+)KHz\))");
    ASSERT_FALSE(measured.empty()) << result.output;
    EXPECT_NEAR(std::stod(measured), bus_khz, bus_khz / 100) << result.output;
    const std::string fcdiv = first_match(result.output, R"(Done\.\(FCDIV=\$([0-9A-F]{2})\))");
    ASSERT_FALSE(fcdiv.empty()) << result.output;
    if (i == 0) fcdiv_of_first_port = fcdiv;
    EXPECT_EQ(fcdiv, fcdiv_of_first_port);
  }
}

}  // namespace
}  // namespace vx
