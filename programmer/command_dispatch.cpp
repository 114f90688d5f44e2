/*
 * Keeps one handler table indexed by command number; reset_command_dispatch clears it and refills
 * it from the declarations, register_command_handler overrides one number, and run_command_handler
 * runs one by number.
 */
#include "programmer/command_dispatch.h"

#include "programmer/command_declarations.h"

namespace vx::programmer {
namespace {

CommandDispatch dispatch_table;

}  // namespace

CommandDispatch& command_dispatch() { return dispatch_table; }

void reset_command_dispatch() {
  dispatch_table = CommandDispatch{};
  for (const CommandDeclaration& declaration : command_declarations()) {
    dispatch_table.handlers[declaration.number] = declaration.run.handler();
  }
}

void register_command_handler(std::uint16_t code, CommandHandler handler) {
  if (code >= 1 && code <= command_count) dispatch_table.handlers[code] = handler;
}

bool run_command_handler(std::uint16_t code) {
  // A number outside 1 to command_count, or one whose slot is empty, returns false and runs
  // nothing.
  if (code < 1 || code > command_count || dispatch_table.handlers[code] == nullptr) return false;
  dispatch_table.handlers[code]();
  return true;
}

}  // namespace vx::programmer
