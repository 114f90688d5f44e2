#pragma once

#include "foundation/short_text.h"
#include "platform/ws/types.h"

// What the windows ask of the start-up above them, which they cannot include: the main window
// answers a later copy's message, has the desktop file made to suit the screen, stays hidden as
// the command line asks and holds its close while an update runs; the status window's end saves
// what the run keeps and lets the instance mark go. The start-up installs its functions as one of
// its units (install_window_hooks), before it makes the windows.
namespace vx::programmer {

struct StartupHooks {
  // The message by which a later copy brings this one to the front; 0 while none is registered.
  ws::MessageId (*instance_message)() = nullptr;
  // Before the main window reads its layout from the desktop file; may end the program (97 to 99).
  void (*install_default_desktop)(const ShortText& desktop_file_name) = nullptr;
  bool (*hide_main_window)() = nullptr;
  // True when an update runs: the close waits and is asked again when the update has ended.
  bool (*hold_close_during_update)() = nullptr;
  // A run that ends before its script after an update at start-up says so, once.
  void (*say_script_not_run_after_update)() = nullptr;
  // The settings saved and what the run loaded freed, while the log still takes a line.
  void (*shutdown_programmer)() = nullptr;
  void (*close_instance_mapping)() = nullptr;
};

const StartupHooks& startup_hooks();
void install_startup_hooks(const StartupHooks& hooks);

}  // namespace vx::programmer
