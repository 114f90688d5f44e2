/*
 * Builds the programmer's unit list once: the interface layer's units first through units_above,
 * then its own entries, each with optional start, reset and finish hooks. Start hooks put in place
 * the run's services: the command table, page selection, the firmware update engine, window hooks,
 * object loading and the FTDI, serial and Ethernet transports. The last three also have finish
 * hooks. Entries with only a reset clear the state of one run, from command tokens and settings to
 * the module, run, file roles, application and shell.
 */
#include "programmer/startup/programmer_units.h"

#include <vector>

#include "interface/drivers/ftdi_binding.h"
#include "interface/ethernet_transport.h"
#include "interface/interface_units.h"
#include "interface/serial_transport.h"
#include "loaders/load_driver.h"
#include "loaders/object_image.h"
#include "platform/clock_readings.h"
#include "platform/ws/application.h"
#include "platform/ws/shell.h"
#include "programmer/engine/algorithm_routines.h"
#include "programmer/script/current_run.h"
#include "programmer/startup/command_line.h"
#include "programmer/script/command_loop.h"
#include "programmer/script/command_table.h"
#include "programmer/script/command_tokens.h"
#include "programmer/script/configuration_commands.h"
#include "programmer/startup/connection_settings.h"
#include "programmer/engine/file_roles.h"
#include "programmer/startup/firmware_update_start.h"
#include "programmer/engine/module_state.h"
#include "programmer/startup/network_card.h"
#include "programmer/engine/programmer_run.h"
#include "programmer/script/script_check.h"
#include "programmer/startup/window_hooks.h"

namespace vx::programmer {
namespace {

// Object files load through the format modules; MOVE_ADDRESSES= lines remap their addresses.
void start_object_loading() {
  // Format modules come first; the remap table then points at the run's module state.
  loaders::start_object_loading();
  loaders::install_address_remap_table(&module_state().remap);
}

void start_serial() { start_serial_transport(); }

void start_ethernet() {
  // The first argument is the monotonic clock in microseconds, narrowed to 32 bits; the second is
  // the registry address, empty for any card.
  start_ethernet_transport(static_cast<std::uint32_t>(platform::monotonic_microseconds()),
                           read_network_card_ip());
}

// The main block gives the command line its parameters before the single-instance check.
void reset_parameters() { reset_command_line(); }

// The interface's reads select the pages of the run's module.
void install_run_page_selection() {
  EngineRun& run = current_run_context();
  install_page_selection(run);
}

}  // namespace

std::span<const ProgramUnit> programmer_units() {
  // reset_command_table_state, install_window_hooks and install_script_check serve both as start
  // and reset; the other entries have one role each.
  static const std::vector<ProgramUnit> units = units_above(interface_units(), {
      {.start = reset_command_table_state, .reset = reset_command_table_state},
      {.start = install_run_page_selection},
      {.start = start_firmware_update},
      {.start = install_window_hooks, .reset = install_window_hooks},
      {.start = start_object_loading},
      {.start = start_ftdi_binding, .finish = finish_ftdi_binding},
      {.start = start_serial, .finish = finish_serial_transport},
      {.start = start_ethernet, .finish = finish_ethernet_transport},
      {.reset = reset_command_tokens},
      {.reset = FREE_CONFIGURATION_COMMANDS},
      {.reset = reset_startup_settings},
      {.reset = reset_parameters},
      {.reset = reset_command_loop},
      {.start = install_script_check, .reset = install_script_check},
      {.reset = reset_module_state},
      {.reset = reset_programmer_run},
      {.reset = reset_file_roles},
      {.reset = ws::reset_application},
      {.reset = ws::reset_shell},
  });
  // A static list, so the returned span stays valid for the whole program.
  return units;
}

}  // namespace vx::programmer
