#include "programmer/startup/main_block.h"

#include <cstdio>

#include "controls/intl_support.h"
#include "foundation/command_exception.h"
#include "foundation/exit_code.h"
#include "foundation/kstring.h"
#include "foundation/loader_trace.h"
#include "foundation/program_units.h"
#include "foundation/program_trace.h"
#include "foundation/run_control.h"
#include "foundation/settings_file.h"
#include "foundation/status_output.h"
#include "fwupdate/update_progress_form.h"
#include "interface/port_table.h"
#include "interface/power_dialog_form.h"
#include "interface/target_connection.h"
#include "platform/ws/application.h"
#include "platform/ws/messages.h"
#include "programmer/windows/adapter_form.h"
#include "programmer/windows/algorithm_source_window.h"
#include "programmer/startup/command_line.h"
#include "programmer/windows/connection_manager.h"
#include "programmer/windows/ethernet_address_window.h"
#include "programmer/windows/lpt_address_window.h"
#include "programmer/windows/main_window.h"
#include "programmer/windows/program_windows.h"
#include "programmer/startup/programmer_units.h"
#include "programmer/windows/run_view.h"
#include "programmer/startup/second_copy.h"
#include "programmer/startup/single_instance.h"
#include "programmer/windows/status_window.h"
#include "programmer/windows/trim_center_frequency_window.h"
#include "programmer/windows/window_colors.h"

namespace vx::programmer {
namespace {

bool terminating() { return run_state().program_ending; }

void close_main_window() {
  if (TMainWin1* main = program_windows().MainWin1.get()) {
    ws::post_message(main->handle(), ws::msg::close);
  } else {
    end_with_no_window_to_close();
  }
}

// A window whose creation ends the program leaves the start-up going on to the message loop.
template <typename Create>
void create_window(Create create) {
  try {
    create();
  } catch (const CommandException&) {
  }
}

}  // namespace

void create_program_windows() {
  ProgramWindows& windows = program_windows();
  create_window([&] {
    windows.MainWin1 = std::make_unique<TMainWin1>();
    ws::set_main_form(windows.MainWin1.get());
    windows.MainWin1->FormCreate();
  });
  windows.ChangeColor1 = std::make_unique<TChangeColor1>();
  windows.Algorithm_Source_window = std::make_unique<TAlgorithm_Source_window>();
  windows.TrimCenterFrequencyForm = std::make_unique<TTrimCenterFrequencyForm>();
  windows.IPForm1 = std::make_unique<TIPForm1>();
  if (!terminating()) {
    create_window([&] {
      windows.status1 = std::make_unique<Tstatus1>();
      windows.status1->FormCreate();
    });
  }
  if (!terminating()) windows.lptaddrform = std::make_unique<Tlptaddrform>();
  if (!terminating()) windows.connectiondialog2 = std::make_unique<Tconnectiondialog2>();
  if (!terminating()) {
    // Shown by each update; it installs itself as the engine's view.
    windows.askupdate_bdmquorvex1 = std::make_unique<fwupdate::Taskupdate_bdmquorvex1>();
    windows.askupdate_bdmquorvex1->hide();
    // The update window holds the keys while it runs: Esc there cancels the run as on the main window.
    windows.askupdate_bdmquorvex1->key_preview = true;
    windows.askupdate_bdmquorvex1->on_key_press = [](ws::Window&, char& key) {
      if (key == '\x1b' && program_windows().MainWin1 != nullptr) program_windows().MainWin1->FormKeyPress(key);
    };
    // Closing it is a cancel, as Esc is.
    windows.askupdate_bdmquorvex1->on_user_close = [] {
      char escape = '\x1b';
      if (program_windows().MainWin1 != nullptr) program_windows().MainWin1->FormKeyPress(escape);
    };
  }
  if (!terminating()) windows.adapter_form = std::make_unique<Tadapter_form>();
  windows.bdcpowerdialogform = std::make_unique<Tbdcpowerdialogform>();
  // Shown only when the target connection asks for the power to be switched.
  windows.bdcpowerdialogform->hide();
  target_connection().power_dialog = windows.bdcpowerdialogform.get();
}

namespace {

void run_command_line_stage() {
  try {
    if (!terminating()) parse_command_line();
    if (!terminating()) enable_command_timer();
  } catch (const CommandException&) {
    run_state().program_ending = true;
  }
}

void run_message_loop() {
  try {
    if (!ws::terminated()) ws::run();
  } catch (const CommandException&) {
  }
}

}  // namespace

int programmer_main_block(const std::vector<std::string>& parameters) {
  init_decimal_separator();
  start_run_control();
  reset_command_line(parameters);

  register_programmer_messages();
  if (probe_running_instance()) {
    const std::vector<std::string> undone = left_undone_by_second_copy();
    signal_first_copy(refused_run_note(undone));
    if (undone.empty()) return result::success.code;
    // What it was asked for did not happen: its caller must not read success.
    std::string line = "CQUILLHCS08 Programmer is already running; ";
    for (std::size_t i = 0; i < undone.size(); ++i) line += (i == 0 ? "" : "; ") + undone[i];
    std::fprintf(stderr, "%s.\n", line.c_str());
    return result::already_running.code;
  }
  if (const std::optional<std::string> note = lock_place_note()) std::fprintf(stderr, "%s\n", note->c_str());
  listen_for_later_copies();

  run_state().program_ending = false;
  read_window_switches();
  if (command_line().hide_main_window) ws::set_headless(true);
  ProgrammerRunView view;
  run_state().view = &view;
  install_run_signals(close_main_window, SignalEnding::script);
  hold_shared_files();
  // Released once the command line's refusals are behind: a run refused before it read its
  // settings writes neither them nor the registry store.
  hold_settings_until_read();
  // The script ends at a wait that lasts, as at its lines.
  run_state().waits_take_cancel = true;
  start_units(programmer_units());

  // The controls read the regional settings through this object.
  controls::create_intl_support();
  create_program_windows();
  run_command_line_stage();
  if (!terminating() && command_line().hide_main_window) ws::set_show_main_form(false);
  run_message_loop();

  finish_open_status_line();
  destroy_program_windows();
  controls::free_intl_support();
  close_all_ports();
  finish_units(programmer_units());
  drop_settings_hold();
  settle_signal_ending();
  run_state().view = nullptr;
  trace_finish();
  debugtext_finish();
  return process_exit_code(run_state().exit_code);
}

}  // namespace vx::programmer
