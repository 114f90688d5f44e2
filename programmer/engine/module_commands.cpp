/*
 * Handlers for resetting the target and for starting its code. Each ends by rebuilding the command
 * state through the run's hooks.
 */
#include "programmer/engine/module_commands.h"

#include "foundation/kstring.h"
#include "foundation/run_control.h"
#include "foundation/status_output.h"
#include "interface/interface_speed.h"
#include "interface/target_connection.h"
#include "interface/target_operations.h"
#include "programmer/engine/choose_module.h"
#include "programmer/engine/programmer_run.h"
#include "programmer/engine/script_hooks.h"

namespace vx::programmer {

void reset_chip_command(EngineRun& run) {
  // Set to -1 before the command tables reset and init_prg reinitialises the run.
  run.programmer.current_address = -1;
  run.hooks.reset_command_tables();
  init_prg(run);
}

void start_target_code(EngineRun& run) {
  if (FORCE_BACKGROUND_MODE()) {
    RESUME();
    delay_milliseconds(100);
    // The value sync_with_retry returns after the 100 ms run is printed as the frequency.
    WRITELN_TO_DEBUG(" Frequency ~ " + long_to_str(static_cast<std::int32_t>(sync_with_retry(10))));
  }
  run.hooks.enable_catalogue_defaults();
  run.hooks.rebuild_command_list();
}

void show_algorithm_source(EngineRun&) {}

}  // namespace vx::programmer
