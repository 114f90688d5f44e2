#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "e2e/programmer_run.h"

namespace vx::test::desktop {

// How long a program told to end may take: far more than it needs, and short of the test's time
// limit, so a close that went astray fails at its step instead of hanging the run.
constexpr int exit_limit_ms = 30'000;

// The install's bench in real time, so that a delay or a held update takes as long as it says.
inline void use_real_time(const ProgrammerInstall& install) {
  std::string bench = read_file(install.file("bench.ini"));
  bench.replace(bench.find("mode = virtual"), 14, "mode = real");
  install.write("bench.ini", bench);
}

// The bench with the program frozen (SIGSTOP) at the `counter`'s n-th write or command.
inline std::string frozen_at(std::string bench, const std::string& counter, std::uint32_t n) {
  bench.replace(bench.find("[target]\n"), 9, "[target]\n" + counter + " = " + std::to_string(n) + "\nsignal = stop\n");
  return bench;
}

// A bench frozen by `frozen_at`, frozen once more at the part's m-th write.
inline std::string frozen_again_at_write(std::string bench, std::uint32_t m) {
  bench.replace(bench.find("[target]\n"), 9, "[target]\nsignal_again_after_write = " + std::to_string(m) + "\n");
  return bench;
}

// The install's settings for a run on the session's display: its bench, runtime and registry
// files, and no VX_HEADLESS.
inline std::vector<std::string> desktop_environment(const ProgrammerInstall& install) {
  std::vector<std::string> environment;
  for (const std::string& setting : install.environment()) {
    if (!setting.starts_with("VX_HEADLESS=")) environment.push_back(setting);
  }
  return environment;
}

}  // namespace vx::test::desktop
