#pragma once

#include <memory>
#include <string>

#include "platform/ws/buttons.h"
#include "platform/ws/controls.h"
#include "platform/ws/form.h"
#include "platform/ws/menu.h"
#include "platform/ws/timer.h"

namespace vx::programmer {

// The main window: the frame of the status window, the cancel button that
// becomes "Quit" when a script ended, and the one-shot timer that starts
// the command loop.
class TMainWin1 final : public ws::Form {
 public:
  static constexpr std::uint32_t command_timer_ms = 100;
  static constexpr std::uint32_t twiddle_timer_ms = 200;

  TMainWin1();

  // Prepares the desktop file and places the window; may end the program (97 to 99).
  void FormCreate();
  void FormKeyPress(char& key);
  void FormClose(ws::CloseAction& action);
  // Abort cancels the script and becomes "Quit"; Quit ends the run as the window's close does.
  void CquillCancelBtnClick();
  // The user's cancel, Abort's and Esc's: the run ends at its next look for a cancel.
  void cancel_run();
  void Timer1Timer();
  void Timer2Timer();

  // The client area holds at least `smallest` (a child window's least size) below the button bar.
  void keep_room_for(ws::Size smallest);

  // The button becomes "Quit": the next click ends the program.
  void turn_cancel_into_quit();
  void activate_cancel_button();

  // Beside the button, apart from the status lines, the log and the result, which stay this
  // run's: that a later start of the programmer ran nothing, and what it left undone.
  void show_refused_run(const std::string& note);
  ws::Label& RefusedRunNote() { return *refused_run_; }

  ws::Panel& Panel2() { return *panel2_; }
  ws::Button& CquillCancelBtn() { return *cancel_; }
  // Where the child windows (the status window) live: what the panel leaves of the client area.
  ws::Window& ClientArea() { return *client_area_; }
  ws::Timer& Timer1() { return timer1_; }
  ws::Timer& Timer2() { return timer2_; }

  // The log controls of the button bar and of the menu, which this window never shows: their
  // enabled states follow log recording, and the two buttons only stop a running command.
  ws::Button& SpeedButton10() { return *record_log_; }
  ws::Button& SpeedButton15() { return *stop_log_; }
  ws::MenuItem& OpenLogfile1() { return open_log_; }
  ws::MenuItem& CloseLogfile1() { return close_log_; }
  void show_log_recording(bool recording);

 private:
  void place_refused_run_note();

  std::unique_ptr<ws::Panel> panel2_;
  std::unique_ptr<ws::Button> cancel_;
  std::unique_ptr<ws::Label> refused_run_;
  std::unique_ptr<ws::Window> client_area_;
  std::unique_ptr<ws::Button> record_log_;
  std::unique_ptr<ws::Button> stop_log_;
  ws::MainMenu log_menu_;
  ws::MenuItem& open_log_;
  ws::MenuItem& close_log_;
  ws::Timer timer1_;
  ws::Timer timer2_;
  // Quit, the window's close and a signal's close: this window's one way to end the run.
  void end_run();
  // An ending taken while a step that must finish runs: the window says so until the step ends.
  void show_ending_waits();
  bool closing_ = false;
  // The cancel button was pressed while it read "Abort".
  bool cancelled_ = false;
};

// Starts the command loop once, when the message loop runs.
void enable_command_timer();

}  // namespace vx::programmer
