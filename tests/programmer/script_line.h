#pragma once

#include <optional>
#include <string>

#include "foundation/short_text.h"
#include "programmer/script/command_loop.h"
#include "programmer/script/script_look_ahead.h"

namespace vx::test {

// A command file's line as the loop reads it: its comment cut, the cursor behind its mnemonic, cut
// when it goes on past what a text holds. No command (code 0) for a line the table does not name.
inline programmer::ScriptCommand script_line(const std::string& text,
                                             programmer::CommandNaming naming = programmer::script_command_code) {
  const std::optional<programmer::ScriptCommand> command =
      programmer::script_command_of({ShortText(text), text.size() > ShortText::max_length}, 1, naming);
  return command.value_or(programmer::ScriptCommand{});
}

// The line's command as the loop runs it: its check of the line against the run, then its handler
// with what the check made of the line.
inline void run_line(const std::string& text) { programmer::run_command(programmer::current_run_context(), script_line(text)); }

}  // namespace vx::test
