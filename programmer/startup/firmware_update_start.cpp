/*
 * Takes over the firmware update engine for the programmer: start_firmware_update resets the
 * shared update_start record, builds the programmer's update decision, sets ReportedUpdate as its
 * steps and puts ask_update_firmware in place of the link's own service. ReportedUpdate runs the
 * flash engine's update between a debug line naming the attempt and one with its result, and
 * records the outcome in update_start. The ask wrapper reposts a close that
 * hold_close_during_update held back once the link is no longer busy.
 * say_script_not_run_after_update reports the recorded outcome once and then clears it.
 */
#include "programmer/startup/firmware_update_start.h"

#include "foundation/command_exception.h"
#include "foundation/run_control.h"
#include "foundation/status_output.h"
#include "fwupdate/flash_update.h"
#include "fwupdate/update_decision.h"
#include "interface/firmware_update_link.h"
#include "platform/ws/application.h"
#include "platform/ws/messages.h"
#include "programmer/script/command_loop.h"
#include "programmer/windows/main_window.h"
#include "programmer/windows/program_windows.h"

namespace vx::programmer {
namespace {

// Stays none until an attempt starts; an attempt is marked failed before it runs and becomes
// finished only on success.
enum class UpdateOutcome : std::uint8_t { none, finished, failed };

struct UpdateStart {
  // Set by hold_close_during_update while the link is busy; cleared when the held close is posted
  // again.
  bool close_held = false;
  // The last attempt of this run; its line tells a run that ends before its script why.
  UpdateOutcome outcome = UpdateOutcome::none;
};

// One record for the process; start_firmware_update sets it back to its defaults.
UpdateStart update_start;

ShortText attempt_text() {
  const fwupdate::UpdateDecision& decision = fwupdate::update_decision();
  // logic_only is tested before kernel_only, so a decision with both flags set gets the FPGA
  // design line.
  if (decision.logic_only) {
    return "Updating the interface's FPGA design; its firmware " + decision.current_version_text + " stays.";
  }
  if (decision.kernel_only) return "The programmer answers as its kernel " + decision.current_version_text + ".";
  return "Updating the interface firmware from " + decision.current_version_text + " to " +
         decision.update_version_text + ".";
}

ShortText finished_text() {
  const fwupdate::UpdateDecision& decision = fwupdate::update_decision();
  if (decision.logic_only) return "Interface FPGA design update finished.";
  return "Interface firmware update finished: the interface runs " + decision.update_version_text + ".";
}

// With no status from the engine, the line ends without the colon and its reason.
ShortText failed_text() {
  const ShortText last = fwupdate::flash_update_engine().last_update_status();
  return last.empty() ? ShortText("Interface firmware update failed.") : "Interface firmware update failed: " + last;
}

// The progress window goes with the update: the status window and the log keep what it did.
class ReportedUpdate final : public fwupdate::UpdateSteps {
 public:
  bool update_cable_firmware() override {
    END_DEBUG_LINE();
    WRITELN_TO_DEBUG(attempt_text());
    // Marked failed before the engine is called, so a CommandException thrown below leaves the
    // outcome that say_script_not_run_after_update reports.
    update_start.outcome = UpdateOutcome::failed;
    bool updated = false;
    try {
      updated = fwupdate::flash_update_engine().update_cable_firmware();
    } catch (const CommandException&) {
      // A lost reply ends the run here, before its script.
      END_DEBUG_LINE();
      WRITELN_TO_DEBUG(failed_text());
      say_script_not_run_after_update();
      throw;
    }
    // Only a true result raises the outcome to finished.
    if (updated) update_start.outcome = UpdateOutcome::finished;
    END_DEBUG_LINE();
    WRITELN_TO_DEBUG(updated ? finished_text() : failed_text());
    return updated;
  }
  ShortText last_update_status() const override { return fwupdate::flash_update_engine().last_update_status(); }
};

ReportedUpdate reported_update;

// A close held back during the update is asked again once it has ended, however it ended.
void ask_update_firmware(const ShortText& version_text) {
  // The guard's destructor runs whether the ask returns or throws. While the link is still busy it
  // keeps close_held set and posts nothing.
  struct CloseAfterUpdate {
    ~CloseAfterUpdate() {
      if (!update_start.close_held || firmware_update_link().busy) return;
      update_start.close_held = false;
      // Without a main window the flag is cleared and no close is posted.
      if (TMainWin1* main = program_windows().MainWin1.get()) ws::post_message(main->handle(), ws::msg::close);
    }
  } close_after_update;
  fwupdate::ask_update_firmware_after_reset(version_text);
  // A cancel held over the update is taken by the start-up's next wait: the line comes first.
  if (cancel_or_signal_pending() && !command_loop().script_begun) say_script_not_run_after_update();
}

}  // namespace

void start_firmware_update() {
  // A fresh record, so neither a held close nor an outcome from an earlier start carries over.
  update_start = UpdateStart{};
  install_update_failure_line(firmware_update_failure_line);
  fwupdate::reset_update_decision(fwupdate::EngineBuild::programmer);
  fwupdate::update_decision().steps = &reported_update;
  // Copies the link's services and replaces only ask_update_firmware, so the registered set keeps
  // every other service as it was.
  FirmwareUpdateServices services = firmware_update_link().services;
  services.ask_update_firmware = ask_update_firmware;
  register_firmware_update_services(services);
}

bool hold_close_during_update() {
  // False tells the caller to close at once, since no update is running.
  if (!firmware_update_link().busy) return false;
  update_start.close_held = true;
  return true;
}

std::optional<ShortText> firmware_update_failure_line() {
  const fwupdate::UpdateDecision& decision = fwupdate::update_decision();
  // The cases are tried in order: kernel only, then an FPGA failure with its firmware version,
  // then the plain firmware failure.
  if (!decision.update_failed) return std::nullopt;
  if (decision.kernel_only) {
    return "Error - The programmer runs only its kernel " + decision.current_version_text +
           ", no firmware; the script ran on the kernel.";
  }
  if (!decision.fpga_failed_on.empty()) {
    return "Error - The programmer's FPGA design was not updated; the script ran on its firmware " +
           decision.fpga_failed_on + " with the design it had.";
  }
  return ShortText("Error - The interface firmware update failed; the script ran on the firmware the interface had.");
}

void say_script_not_run_after_update() {
  // Outcome none means no attempt was made, or its line was already written.
  if (update_start.outcome == UpdateOutcome::none) return;
  END_DEBUG_LINE();
  WRITELN_TO_DEBUG(update_start.outcome == UpdateOutcome::finished
                       ? "The interface firmware update finished; the script did not run."
                       : "The interface firmware update failed; the script did not run.");
  // Said once, wherever the run ends.
  update_start.outcome = UpdateOutcome::none;
}

}  // namespace vx::programmer
