#pragma once

#include <array>
#include <cstdint>

#include "programmer/command_table.h"

// Which routine runs each command, made from the commands' declarations
// (programmer/command_declarations.h). Commands without a handler are echoed and passed over.
namespace vx::programmer {

using CommandHandler = void (*)();

struct CommandDispatch {
  // Index 0 is unused.
  std::array<CommandHandler, command_count + 1> handlers{};
};

CommandDispatch& command_dispatch();
// Every declared command's handler, afresh.
void reset_command_dispatch();
// In place of a declared handler, for a test.
void register_command_handler(std::uint16_t code, CommandHandler handler);
// False when the command has no handler.
bool run_command_handler(std::uint16_t code);

}  // namespace vx::programmer
