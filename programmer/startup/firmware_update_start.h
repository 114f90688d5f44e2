#pragma once

#include <optional>

#include "foundation/short_text.h"

// The firmware update engine in the programmer: its build of the update
// decision, the engine as the decision's steps and the link's services,
// the close request that waits while an update runs, and the update's
// lines in the status window and the log.
namespace vx::programmer {

void start_firmware_update();
// True when an update runs: the close is held back and asked again when the update has ended.
bool hold_close_during_update();
// A run that ends before its script after an update at start-up says so, with how the update
// ended; nothing when no update ran.
void say_script_not_run_after_update();
// When an update of the interface failed and no retry followed, the line a script that then
// succeeded ends with: what the script ran on (the interface's old firmware, or none that answers;
// a programmer's new firmware with its old FPGA design; a programmer's kernel). None otherwise.
std::optional<ShortText> firmware_update_failure_line();

}  // namespace vx::programmer
