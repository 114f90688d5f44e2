#include "programmer/windows/main_window.h"

#include <algorithm>
#include <cstdio>

#include "foundation/command_exception.h"
#include "foundation/run_control.h"
#include "foundation/run_state.h"
#include "foundation/settings_file.h"
#include "foundation/status_output.h"
#include "fwupdate/update_progress_form.h"
#include "interface/firmware_update_link.h"
#include "platform/ws/application.h"
#include "platform/ws/instance_channel.h"
#include "platform/ws/shell.h"
#include "programmer/script/current_run.h"
#include "programmer/script/command_loop.h"
#include "programmer/windows/program_windows.h"
#include "programmer/windows/startup_hooks.h"
#include "programmer/engine/programmer_run.h"
#include "programmer/windows/status_window.h"

namespace vx::programmer {
namespace {

constexpr std::uint8_t escape_key = 27;
constexpr const char* ending_waits_text =
    "Canceled by user: the run ends once the interface firmware update has ended.";

bool bring_to_front_on_instance_message(ws::Message& message) {
  if (message.id == 0 || message.id != startup_hooks().instance_message()) return false;
  ws::restore_application();
  if (TMainWin1* main = program_windows().MainWin1.get()) {
    main->set_focus();
    ws::bring_to_foreground(*main);
    // The message reaches every top-level window: the note is shown once.
    if (message.window == main->handle() && !ws::note_from_later_copy().empty()) {
      main->show_refused_run(ws::note_from_later_copy());
    }
  }
  return true;
}

// An unattended run must never hang or report success after an error of the program.
void end_script_after_unexpected_error(const std::exception& error) {
  END_DEBUG_LINE();
  WRITELN_TO_DEBUG(ShortText("WARNING!!!! = ") + error.what());
  try {
    // The script ended by an error of the program itself rather than of a step.
    internal_prog_halt(result::unexpected_error);
  } catch (const CommandException&) {
  }
}

}  // namespace

TMainWin1::TMainWin1()
    : panel2_(std::make_unique<ws::Panel>(this)),
      cancel_(std::make_unique<ws::Button>(panel2_.get())),
      refused_run_(std::make_unique<ws::Label>(panel2_.get())),
      client_area_(std::make_unique<ws::Window>(this)),
      record_log_(std::make_unique<ws::Button>(panel2_.get(), "Record Logfile")),
      stop_log_(std::make_unique<ws::Button>(panel2_.get(), "Stop Recording Logfile")),
      open_log_(log_menu_.add("&Open Logfile")),
      close_log_(log_menu_.add("&Close Logfile")),
      timer1_(command_timer_ms, false),
      timer2_(twiddle_timer_ms, true) {
  hide();
  key_preview = true;
  panel2_->set_align(ws::Align::top);
  panel2_->hide();
  client_area_->set_align(ws::Align::client);
  cancel_->set_kind(ws::ButtonKind::abort_button);
  // Clear of the panel's bevel.
  cancel_->set_bounds(8, 8, cancel_->width(), cancel_->height());
  cancel_->on_click = [this](ws::Window&) { CquillCancelBtnClick(); };
  refused_run_->hide();
  refused_run_->parent_color = false;
  refused_run_->set_color(ws::color::yellow);
  ws::Font note_font = refused_run_->font();
  note_font.bold = true;
  note_font.color = ws::color::maroon;
  refused_run_->set_font(note_font);
  refused_run_->set_word_wrap(true);
  panel2_->on_resize = [this](ws::Window&) { place_refused_run_note(); };
  for (ws::Button* log_button : {record_log_.get(), stop_log_.get()}) {
    log_button->hide();
    log_button->on_click = [](ws::Window&) {
      if (run_state().command_running) run_state().abort_flag = true;
    };
  }
  open_log_.visible = false;
  close_log_.visible = false;
  show_log_recording(false);
  on_key_press = [this](ws::Window&, char& key) { FormKeyPress(key); };
  on_close = [this](ws::Form&, ws::CloseAction& action) { FormClose(action); };
  timer1_.on_timer = [this](ws::Timer&) { Timer1Timer(); };
  timer2_.on_timer = [this](ws::Timer&) { Timer2Timer(); };
}

void TMainWin1::FormCreate() {
  menu = nullptr;
  ws::set_application_title("CQUILLHCS08 Programmer");
  ws::set_message_hook(bring_to_front_on_instance_message);
  RunState& run = run_state();
  startup_hooks().install_default_desktop(run.desktop_file_name);

  set_bounds(0, 0, width(), height());
  WindowLayout layout;
  layout.width = width();
  layout.height = height();
  layout.state = static_cast<std::int32_t>(window_state());
  layout.visible = visible();
  LOAD_WINDOW_LAYOUT(run.desktop_file_name, "MAINWIN", layout, false);
  set_window_state(static_cast<ws::WindowState>(std::clamp(layout.state, 0, 2)));
  set_bounds(layout.left, layout.top, layout.width, layout.height);
  if (!startup_hooks().hide_main_window()) show();
  set_caption("9S08JM60 Programmer");
  panel2_->show();
}

void TMainWin1::keep_room_for(ws::Size smallest) {
  constexpr int margin = 8;
  minimum_size = {std::max(smallest.width, cancel_->left() + cancel_->width() + margin),
                  panel2_->height() + smallest.height};
}

void TMainWin1::show_log_recording(bool recording) {
  record_log_->set_enabled(!recording);
  open_log_.enabled = !recording;
  stop_log_->set_enabled(recording);
  close_log_.enabled = recording;
}

// The status window decides what a key is: Esc is the run's cancel until the result is shown.
void TMainWin1::FormKeyPress(char& key) { STATUS_KEY_PRESS(key); }

void TMainWin1::FormClose(ws::CloseAction& action) {
  // The window never closes by itself: the run ends at its gate, or waits there.
  action = ws::CloseAction::none;
  end_run();
}

// An update under way finishes first and the close is asked again; an ending asked while the
// script runs waits at the gate (exit_application) as the script's cancel.
void TMainWin1::end_run() {
  if (closing_) return;
  if (startup_hooks().hold_close_during_update()) {
    show_ending_waits();
    return;
  }
  closing_ = true;
  RunState& run = run_state();
  // Closing before the script has ended cancels it, as the cancel button does: a run that never
  // reached its script must not read as a success.
  if (programmer_run().script_running || (!run.script_finished && !run.program_ending)) {
    if (!command_loop().script_begun) startup_hooks().say_script_not_run_after_update();
    run.abort_flag = true;
    run.last_key = escape_key;
    run.last_script_result = result::cancelled.code;
    // Before the script starts no step takes the cancel: the close says so itself and ends the run.
    if (!programmer_run().script_running) {
      run.ending_asked = true;
      halt_cancelled();
    }
  }
  terminate_program(run.last_script_result);
}

void TMainWin1::CquillCancelBtnClick() {
  if (cancel_->kind() == ws::ButtonKind::abort_button) {
    cancel_run();
    return;
  }
  end_run();
}

void TMainWin1::cancel_run() {
  RunState& run = run_state();
  run.abort_flag = true;
  run.last_key = escape_key;
  // A second Esc, or one after Abort: the cancel is made already.
  if (cancel_->kind() != ws::ButtonKind::abort_button) return;
  cancelled_ = true;
  turn_cancel_into_quit();
  run.last_script_result = result::cancelled.code;
  show_ending_waits();
}

void TMainWin1::show_ending_waits() {
  if (!firmware_update_link().busy) return;
  Tstatus1* status = program_windows().status1.get();
  if (status == nullptr) return;
  status->set_status_text_colour(ws::color::maroon);
  status->set_status_text(ending_waits_text);
  // The progress window may cover the status panel.
  if (fwupdate::Taskupdate_bdmquorvex1* progress = program_windows().askupdate_bdmquorvex1.get()) {
    progress->show_cancel_note(ending_waits_text);
  }
}

void TMainWin1::turn_cancel_into_quit() {
  cancel_->set_kind(ws::ButtonKind::ok);
  cancel_->set_caption("Quit");
  set_focus();
  activate_cancel_button();
}

void TMainWin1::activate_cancel_button() { set_active_control(cancel_.get()); }

void TMainWin1::show_refused_run(const std::string& note) {
  refused_run_->set_caption(note);
  refused_run_->show();
  place_refused_run_note();
  if (ws::headless()) {
    std::fprintf(stderr, "%s\n", note.c_str());
    std::fflush(stderr);
  }
}

// Right of the button across the bar, which grows to hold the whole note.
void TMainWin1::place_refused_run_note() {
  if (!refused_run_->visible()) return;
  constexpr int gap = 12;
  constexpr int margin = 6;
  const int left = cancel_->left() + cancel_->width() + gap;
  refused_run_->set_bounds(left, margin, std::max(0, panel2_->width() - left - margin), refused_run_->height());
  const int needed = refused_run_->top() + refused_run_->height() + margin;
  if (panel2_->height() < needed) panel2_->set_bounds(panel2_->left(), panel2_->top(), panel2_->width(), needed);
}

void TMainWin1::Timer1Timer() {
  timer1_.set_enabled(false);
  RunState& run = run_state();
  if (run.program_ending) return;
  ProgrammerRun& programmer = programmer_run();
  programmer.script_running = true;
  const WorkUnderWay script;
  try {
    ws::process_messages();
    // Cancelled or signalled at start-up (during an interface update, say): no command of the
    // script runs.
    if ((cancelled_ || signal_received()) && !run.program_ending) {
      startup_hooks().say_script_not_run_after_update();
      halt_cancelled();
    }
    if (!run.program_ending) usr_pickwindow_response();
  } catch (const CommandException&) {
  } catch (const std::exception& error) {
    end_script_after_unexpected_error(error);
  }
  run.command_running = false;
  programmer.script_running = false;
}

void TMainWin1::Timer2Timer() { twiddle_tick(); }

void enable_command_timer() {
  if (TMainWin1* main = program_windows().MainWin1.get()) main->Timer1().set_enabled(true);
}

}  // namespace vx::programmer
