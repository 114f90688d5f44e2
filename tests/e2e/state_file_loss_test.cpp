#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "programmer_run.h"
#include "support/temp_dir.h"

namespace vx::test {
namespace {

// The bench with its state file at `state_file`, relative to the install.
void use_state_file(const ProgrammerInstall& install, const std::string& state_file) {
  const std::string bench = read_file(install.file("bench.ini"));
  install.write("bench.ini", std::regex_replace(bench, std::regex("state_file = .*"), "state_file = " + state_file));
}

// A part whose flash writes cannot be kept ends the run as a failed write would: not 0, and said.
TEST(SimulatedStateFile, AWriteThatCannotBeKeptFailsTheRun) {
  struct Case {
    const char* state_file;
    bool kept;
  };
  const Case cases[] = {{"target.state", true}, {"blocker/target.state", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state_file);
    ProgrammerInstall install;
    install.write("blocker", "a file where a folder should be");
    use_state_file(install, c.state_file);
    std::filesystem::copy_file(std::string(VX_ALGORITHMS) + "/SIM60_BYTE.S8P", install.file("ALG.S8P"));
    const std::string script = install.write("erase.cfg", "CM " + install.file("ALG.S8P") + " 10B0\nEM\n");

    const ProgrammerResult result = run_programmer(install, {"NOSCAN", script, "USB1"});
    const std::string lost = " the state file " + install.file(c.state_file) + "; the simulated part lost a flash write\n";
    EXPECT_NE(result.errors.find("SUCCESS"), std::string::npos) << "the script itself passed: " << result.output;
    EXPECT_EQ(result.exit_code == 0, c.kept) << result.errors;
    EXPECT_EQ(result.errors.find(lost) != std::string::npos, !c.kept) << result.errors;
  }
}

}  // namespace
}  // namespace vx::test
