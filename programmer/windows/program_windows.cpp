/*
 * Owns the one ProgramWindows object that every caller reaches through program_windows(), and
 * destroy_program_windows tears its forms down in a set order.
 */
#include "programmer/windows/program_windows.h"

#include "fwupdate/update_progress_form.h"
#include "interface/power_dialog_form.h"
#include "interface/target_connection.h"
#include "programmer/windows/adapter_form.h"
#include "programmer/windows/algorithm_source_window.h"
#include "programmer/windows/connection_manager.h"
#include "programmer/windows/ethernet_address_window.h"
#include "programmer/windows/lpt_address_window.h"
#include "programmer/windows/main_window.h"
#include "programmer/windows/status_window.h"
#include "programmer/windows/trim_center_frequency_window.h"
#include "programmer/windows/window_colors.h"

namespace vx::programmer {
namespace {

ProgramWindows current_program_windows;

}  // namespace

ProgramWindows::ProgramWindows() = default;
// Defined here, where every form's header is included, so the unique_ptr members can destroy their
// complete types.
ProgramWindows::~ProgramWindows() = default;

ProgramWindows& program_windows() { return current_program_windows; }

void destroy_program_windows() {
  // Cleared first, so the target connection keeps no pointer to the power dialog freed on the next
  // line.
  target_connection().power_dialog = nullptr;
  current_program_windows.bdcpowerdialogform.reset();
  current_program_windows.adapter_form.reset();
  current_program_windows.askupdate_bdmquorvex1.reset();
  current_program_windows.connectiondialog2.reset();
  current_program_windows.lptaddrform.reset();
  // The status window's destructor runs FormDestroy while the main window, its parent, still
  // exists.
  current_program_windows.status1.reset();
  current_program_windows.IPForm1.reset();
  current_program_windows.TrimCenterFrequencyForm.reset();
  current_program_windows.Algorithm_Source_window.reset();
  current_program_windows.ChangeColor1.reset();
  current_program_windows.MainWin1.reset();
}

}  // namespace vx::programmer
