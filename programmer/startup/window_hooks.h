#pragma once

// The start-up's answers to what the windows ask of it (windows/startup_hooks.h).
namespace vx::programmer {

void install_window_hooks();

}  // namespace vx::programmer
