#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/short_text.h"
#include "programmer/script/script_file.h"
#include "programmer/script/script_look_ahead.h"
#include "programmer/engine/engine_run.h"
#include "programmer/engine/line_words.h"
#include "programmer/engine/step_check.h"

// The command loop: reads the command file a line at a time, echoes each
// line, and runs the commands the loaded algorithm enables.
namespace vx::programmer {

// What the loop keeps of a run. The words of the command in hand are not here: its check is given
// its line, its handler only what the check made of it (programmer/script/command_declarations.h).
struct CommandLoop {
  ScriptFile command_file;
  bool command_file_given = false;
  // The command in hand; 0 before the first and between two.
  std::uint16_t command_code = 0;
  // A line of the command file was read: the script has begun.
  bool script_begun = false;
  // The script was checked whole before its first write.
  bool script_checked = false;
};

CommandLoop& command_loop();
void reset_command_loop();
// The line a script that ended well closes with instead, and ends 1, when the start-up's update of
// the interface failed (none: no line); the start-up installs it with its update.
void install_update_failure_line(std::optional<ShortText> (*line)());

// Back to the enables before any CM: at start-up, at every CM and at RE.
void reset_command_tables();
// What the loop refuses of a command's line before its handler runs: a command the algorithm does
// not enable (33), a line cut inside its parameters (39; a name at its end is its command's to
// refuse).
StepCheck command_line_check(std::uint16_t code, bool cut);
// The command a line's first word names, as the loop reads it; 0 for a remark.
std::uint16_t script_command_code(const ShortText& first_word);
// Reads lines until one holds an enabled command, and gives it; remarks are echoed on the
// way. Ends the script with 0 at the end of the file, with 33 at a command
// the algorithm does not enable.
ScriptCommand get_next_command();
// The command's row: its check of the line against the run as it stands, which ends the script
// with the command's result when it refuses, then its handler with what the check made of the line.
void run_command(EngineRun& run, const ScriptCommand& command);
// QU: the script ends as a success.
void quit_command(EngineRun& run);
// Runs commands until the script ends (CommandException) or the program terminates.
void usr_pickwindow_response();

}  // namespace vx::programmer
