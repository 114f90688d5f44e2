/*
 * Routes the run's end-of-script signals to the status window and the main window, skipping any
 * that does not exist, and when headless also to the headless view.
 */
#include "programmer/windows/run_view.h"

#include "platform/ws/application.h"
#include "programmer/windows/main_window.h"
#include "programmer/windows/program_windows.h"
#include "programmer/windows/status_window.h"

namespace vx::programmer {
namespace {

// Packs red into the low byte, green into bits 8 to 15 and blue into bits 16 to 23; for example
// red 255, green 128, blue 0 gives 0x0080FF.
ws::Color window_colour(Rgb colour) {
  return static_cast<ws::Color>(colour.red) | static_cast<ws::Color>(colour.green) << 8 |
         static_cast<ws::Color>(colour.blue) << 16;
}

}  // namespace

void ProgrammerRunView::show_result_panel(const ShortText& text, Rgb colour) {
  if (Tstatus1* status = program_windows().status1.get()) {
    status->set_status_text_colour(window_colour(colour));
    status->set_status_text(text);
  }
  if (ws::headless()) headless_.show_result_panel(text, colour);
}

void ProgrammerRunView::activate_cancel_button() {
  if (TMainWin1* main = program_windows().MainWin1.get()) main->activate_cancel_button();
}

void ProgrammerRunView::show_log_recording(bool recording) {
  if (TMainWin1* main = program_windows().MainWin1.get()) main->show_log_recording(recording);
}

void ProgrammerRunView::turn_cancel_into_quit() {
  if (TMainWin1* main = program_windows().MainWin1.get()) main->turn_cancel_into_quit();
}

}  // namespace vx::programmer
