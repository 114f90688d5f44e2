#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/short_text.h"

namespace vx {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// What the run control shows in the programmer's windows; the main and
// status windows implement it (a headless view writes to stderr).
class RunControlView {
 public:
  virtual ~RunControlView() = default;
  // The status window's result panel.
  virtual void show_result_panel(const ShortText& text, Rgb colour) = 0;
  // The main window's cancel button becomes its active control.
  virtual void activate_cancel_button() = 0;
  // The cancel button turns into an OK button captioned "Quit"; the main window takes the focus.
  virtual void turn_cancel_into_quit() = 0;
  // Record/stop buttons and open/close menu items follow the recording state.
  virtual void show_log_recording(bool recording) = 0;
};

// The application status object; while log recording is on, status output goes to the log too.
class Tgui_status {
 public:
  bool log_recording() const { return log_recording_; }
  void set_log_recording(bool on);

 private:
  bool log_recording_ = false;
};

// Program-wide state of one script run.
struct RunState {
  // The user's cancel: once set it stays until the script ends, so no step can drop it.
  bool abort_flag = false;
  // While above 0 a cancel waits (check_abort does not report it): work that must not stop halfway.
  std::uint32_t cancel_holds = 0;
  // What a program asks before the first step of a run that erases or writes (the programmer checks
  // its whole script); may_step_start calls it.
  void (*first_write_check)() = nullptr;
  // A run with a script (the programmer's): a wait that lasts ends the script on a cancel
  // (`foundation/run_waits.h`). The updater's window takes its ending itself.
  bool waits_take_cancel = false;
  // What steps under way must still say when the script ends before they do, innermost last.
  std::vector<std::function<void()>> halt_notes;
  // How a cancel taken at a look inside the command under way ends the script; empty: with
  // "Canceled by user." (`CommandCancel`).
  std::function<void()> command_cancel;
  std::uint8_t last_key = 0;
  bool command_running = false;
  std::int32_t last_script_result = 0;
  // What the process exits with.
  std::int32_t exit_code = 0;
  bool never_exit = false;            // "?"
  bool exit_only_on_success = false;  // "!"
  bool quit_requested = false;
  // The script reached its end, with success or failure.
  bool script_finished = false;
  // A signal had come before the script reached its end: the run is no success.
  bool signalled_before_finish = false;
  bool program_ending = false;
  // The ws delivery depth at which the run's work (the script) runs; -1 while none runs.
  int work_depth = -1;
  // An ending (Quit, a close, a signal) was asked while the work ran: it waits as the run's
  // cancel, and the run ends once the work has taken it.
  bool ending_asked = false;
  bool hide_application = false;
  std::uint32_t address_limit = 0xFFFFF;
  std::uint8_t address_digit_count = 5;
  ShortText default_directory;
  ShortText program_directory;
  bool path_checks_on = true;
  ShortText desktop_file_name = "CQUILLHCS08.DSK";
  std::unique_ptr<Tgui_status> gui_status;
  RunControlView* view = nullptr;
};

RunState& run_state();
void reset_run_state();

}  // namespace vx
