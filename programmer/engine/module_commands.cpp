#include "programmer/engine/module_commands.h"

#include "foundation/kstring.h"
#include "foundation/run_control.h"
#include "foundation/status_output.h"
#include "interface/interface_speed.h"
#include "interface/target_connection.h"
#include "interface/target_operations.h"
#include "programmer/engine/choose_module.h"
#include "programmer/script/command_help_list.h"
#include "programmer/script/command_loop.h"
#include "programmer/engine/programmer_run.h"

namespace vx::programmer {

void reset_chip_command() {
  programmer_run().current_address = -1;
  reset_command_tables();
  init_prg();
}

void start_target_code() {
  if (FORCE_BACKGROUND_MODE()) {
    RESUME();
    delay_milliseconds(100);
    WRITELN_TO_DEBUG(" Frequency ~ " + long_to_str(static_cast<std::int32_t>(sync_with_retry(10))));
  }
  CommandTable& table = command_table();
  for (std::uint16_t n = 1; n <= command_count; ++n) {
    table.entries[n].enabled = command_catalogue()[n - 1].default_enable;
  }
  rebuild_command_list();
}

void show_algorithm_source() {}

}  // namespace vx::programmer
