/*
 * Keeps the engine's single progress state and passes each update event to the installed view, or
 * to stderr when no view is installed. show_update_window starts a run, update_status records and
 * shows each line, and finish_update_success or finish_update_failure set the result mode, close
 * the window with the final message and version, then reset the interface. The result mode is set
 * before the window closes because the view's close reads it to choose its colour.
 */
#include "fwupdate/update_progress.h"

#include <cstdio>

#include "fwupdate/flash_update.h"
#include "fwupdate/update_decision.h"
#include "fwupdate/updater_link.h"

namespace vx::fwupdate {
namespace {

// The engine's one progress state; until a window installs itself its view is null and every text
// goes to stderr instead.
UpdateProgress current_progress;

void close_update_window(const ShortText& message, const ShortText& version) {
  if (current_progress.view != nullptr) {
    current_progress.view->close_update_window(message, version);
    return;
  }
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
}

}  // namespace

UpdateProgress& update_progress() { return current_progress; }

void install_update_progress_view(UpdateProgressView* view) { current_progress.view = view; }

void show_update_window() {
  current_progress.result_mode = update_running;
  // Cleared at each start so the status line read after an attempt is always one that attempt
  // wrote.
  current_progress.last_update_status = ShortText();
  UpdateDecision& decision = update_decision();
  const updater::UpdaterLink& link = updater::updater_link();
  // The updater's link reads 0.0 for an interface whose versions it cleared: there is nothing to show.
  if (decision.build == EngineBuild::updater && link.flash_version_major == 0 && link.flash_version_minor == 0) {
    decision.current_version_text = decision.original_version_text = ShortText();
  }
  if (current_progress.view != nullptr) current_progress.view->show_update_window();
}

void update_status(const ShortText& text) {
  current_progress.last_update_status = text;
  if (current_progress.view != nullptr) {
    current_progress.view->show_update_status(text);
    return;
  }
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

void finish_update_success() {
  current_progress.result_mode = update_succeeded;
  // A run that updated the FPGA design alone says so: the firmware is the one the programmer had.
  const UpdateDecision& decision = update_decision();
  close_update_window(decision.logic_only ? "FPGA design update successful." : "Firmware update successful.",
                      decision.update_version_text);
  // Success resets the interface into the firmware just written; the failure path below resets it
  // in the original mode instead.
  reset_interface_for_update(update_mode_updated);
}

void finish_update_failure() {
  current_progress.result_mode = update_failed_mode;
  close_update_window("Firmware update failed.", update_decision().current_version_text);
  reset_interface_for_update(update_mode_original);
}

}  // namespace vx::fwupdate
