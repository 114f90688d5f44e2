/*
 * Runs the updater on a display from start to end. It finds the program's folder and starts the
 * units with it. It then builds the hidden progress window and the selection window as the main
 * form, installs the run signals and runs the message loop. Afterwards it finishes the units and
 * turns the stored exit code into the process's exit code.
 */
#include "fwupdate/updater_main_block.h"

#include "foundation/exit_code.h"
#include "foundation/kstring.h"
#include "foundation/program_units.h"
#include "foundation/run_control.h"
#include "foundation/run_state.h"
#include "foundation/system_helpers.h"
#include "fwupdate/firmware_selection_form.h"
#include "fwupdate/update_progress_form.h"
#include "fwupdate/updater_units.h"
#include "interface/port_table.h"
#include "platform/ws/application.h"

namespace vx::updater {
namespace {

ShortText program_folder() {
  // Takes the folder part of the executable's path with a trailing separator, or an empty text
  // when add_backslash gives no value.
  ShortText exe;
  GET_EXE_PATH(exe);
  return add_backslash(path_part(exe)).value_or(ShortText());
}

}  // namespace

void start_updater_units(const ShortText& folder) {
  init_decimal_separator();
  start_run_control();
  run_state().program_directory = folder;
  start_units(updater_units());
}

void finish_updater_units() {
  close_all_ports();
  finish_units(updater_units());
  settle_signal_ending();
}

int updater_main_block(const std::function<void(Tupdatefirmwareselectionform&)>& sit_down) {
  const ShortText folder = program_folder();
  start_updater_units(folder);
  {
    // The braces destroy both windows before finish_updater_units closes the ports and finishes
    // the units.
    fwupdate::Taskupdate_bdmquorvex1 progress;
    progress.hide();
    Tupdatefirmwareselectionform window(folder, progress);
    // The selection window is the main form from here until just before the window is destroyed.
    ws::set_main_form(&window);
    // A signal closes the window as its close box does: an update under way ends first.
    install_run_signals(close_main_form, SignalEnding::window);
    window.FormCreate();
    // The hook runs after FormCreate, so it sees a fully created window.
    if (sit_down) sit_down(window);
    ws::run();
    // Cleared before the window goes out of scope, so the platform is not left holding a pointer
    // to a destroyed form.
    ws::set_main_form(nullptr);
  }
  finish_updater_units();
  return process_exit_code(run_state().exit_code);
}

}  // namespace vx::updater
