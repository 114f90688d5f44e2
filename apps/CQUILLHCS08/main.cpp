// CQUILLHCS08, the flash programmer. With VX_SIM naming a scenario it runs
// against the simulated devices the scenario describes.
#include <string>
#include <vector>

#include "apps/simulation_start/simulation_start.h"
#include "foundation/program_directory_limit.h"
#include "foundation/run_control.h"
#include "platform/standard_descriptors.h"
#include "platform/ws/qt/qt_backend.h"
#include "programmer/startup/main_block.h"

int main(int argc, char** argv) {
  vx::platform::open_closed_standard_descriptors();
  if (!vx::program_directory_fits("CQUILLHCS08", vx::programmer::longest_name_beside)) {
    return vx::program_directory_too_long_exit_code;
  }
  vx::ws::install_display_backend(&vx::ws::qt::backend());
  // A file that reaches the size limit fails its write, which the run reports, instead of
  // ending the run without a word. A reader of stdout that goes away (a closed terminal, `| head`)
  // must not end the run: the script, the device and the log file go on, and the lines for stdout
  // are dropped.
  vx::ignore_failed_write_signals();
  std::vector<std::string> parameters(argv + 1, argv + argc);
  return vx::apps::run_with_simulation(
      [&parameters] { return vx::programmer::programmer_main_block(parameters); });
}
