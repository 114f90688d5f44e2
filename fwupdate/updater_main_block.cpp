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
#include "platform/ws/messages.h"

namespace vx::updater {
namespace {

ShortText program_folder() {
  ShortText exe;
  GET_EXE_PATH(exe);
  return add_backslash(path_part(exe)).value_or(ShortText());
}

// A signal closes the window as its close box does: an update under way ends first.
void close_main_window() {
  if (ws::Form* main = ws::main_form()) {
    ws::post_message(main->handle(), ws::msg::close);
  } else {
    end_with_no_window_to_close();
  }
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
  remove_run_signals();
}

int updater_main_block(const std::function<void(Tupdatefirmwareselectionform&)>& sit_down) {
  const ShortText folder = program_folder();
  start_updater_units(folder);
  {
    fwupdate::Taskupdate_bdmquorvex1 progress;
    progress.hide();
    Tupdatefirmwareselectionform window(folder, progress);
    ws::set_main_form(&window);
    install_run_signals(close_main_window, SignalEnding::window);
    window.FormCreate();
    if (sit_down) sit_down(window);
    ws::run();
    ws::set_main_form(nullptr);
  }
  finish_updater_units();
  return process_exit_code(run_state().exit_code);
}

}  // namespace vx::updater
