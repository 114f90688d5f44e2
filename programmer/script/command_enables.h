#pragma once

// The script's side of the engine's hooks (programmer/engine/script_hooks.h): the command table
// follows the module the engine loads.
namespace vx::programmer {

void install_command_enables();

}  // namespace vx::programmer
