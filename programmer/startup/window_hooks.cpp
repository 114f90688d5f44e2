/*
 * Gives the windows layer the start-up functions it calls, as one set of callbacks passed to
 * install_startup_hooks. The instance message and the hide flag are wrapped in lambdas, so they
 * are read when the windows ask for them rather than when the hooks are installed.
 */
#include "programmer/startup/window_hooks.h"

#include "programmer/startup/command_line.h"
#include "programmer/startup/default_desktop.h"
#include "programmer/startup/firmware_update_start.h"
#include "programmer/startup/shutdown.h"
#include "programmer/startup/single_instance.h"
#include "programmer/windows/startup_hooks.h"

namespace vx::programmer {

void install_window_hooks() {
  install_startup_hooks({
      .instance_message = [] { return single_instance().messages.instance; },
      .install_default_desktop = install_default_desktop,
      .hide_main_window = [] { return command_line().hide_main_window; },
      .hold_close_during_update = hold_close_during_update,
      .say_script_not_run_after_update = say_script_not_run_after_update,
      .shutdown_programmer = shutdown_programmer,
      .close_instance_mapping = close_instance_mapping,
  });
}

}  // namespace vx::programmer
