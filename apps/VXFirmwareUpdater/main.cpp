// VXFirmwareUpdater, the interface firmware updater. With VX_SIM naming a
// scenario it runs against the simulated devices the scenario describes.
#include "apps/simulation_start/simulation_start.h"
#include "foundation/program_directory_limit.h"
#include "fwupdate/updater_main_block.h"
#include "platform/standard_descriptors.h"
#include "platform/ws/qt/qt_backend.h"
#include "utilities/desktop_required.h"

int main() {
  vx::platform::open_closed_standard_descriptors();
  if (!vx::program_directory_fits("VXFirmwareUpdater", vx::updater::longest_name_beside)) {
    return vx::program_directory_too_long_exit_code;
  }
  vx::ws::install_display_backend(&vx::ws::qt::backend());
  // Before the simulated world: a run that cannot start leaves no state file behind.
  if (!vx::utilities::desktop_usable("VXFirmwareUpdater")) return vx::utilities::no_desktop_exit_code;
  return vx::apps::run_with_simulation([] { return vx::updater::updater_main_block(); });
}
