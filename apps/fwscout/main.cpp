// fwscout lists the Quorvex Universal interfaces and OSBDM/OSJTAG boards on
// USB. With VX_SIM naming a scenario it lists the simulated devices.
#include "apps/simulation_start/simulation_start.h"
#include "foundation/program_directory_limit.h"
#include "foundation/run_control.h"
#include "platform/standard_descriptors.h"
#include "platform/ws/qt/qt_backend.h"
#include "utilities/scout_main_block.h"

int main() {
  vx::platform::open_closed_standard_descriptors();
  namespace scout = vx::utilities::fwscout_form;
  if (!vx::program_directory_fits("fwscout", scout::longest_name_beside)) {
    return vx::program_directory_too_long_exit_code;
  }
  vx::ws::install_display_backend(&vx::ws::qt::backend());
  // A reader of the list that goes away early must not end the run by a signal.
  vx::ignore_failed_write_signals();
  return vx::apps::run_with_simulation([] { return vx::utilities::fwscout_form::scout_main_block(); });
}
