#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/short_text.h"
#include "programmer/script/script_look_ahead.h"
#include "programmer/engine/step_check.h"

// The command loop: reads the command file a line at a time, echoes each
// line, and runs the commands the loaded algorithm enables.
namespace vx::programmer {

// What the loop keeps of a run. The words of the command in hand are not here: its check is given
// its line, its handler only what the check made of it (programmer/script/command_declarations.h).
struct CommandLoop {
  // The command in hand; 0 before the first and between two.
  std::uint16_t command_code = 0;
  // A line of the command file was read: the script has begun.
  bool script_begun = false;
  // The script was checked whole before its first write.
  bool script_checked = false;
};

CommandLoop& command_loop();
void reset_command_loop();

// Takes back the five hexadecimal digits of the address a long command last showed.
inline constexpr std::string_view five_backspaces = "\b\b\b\b\b";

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
void run_command(const ScriptCommand& command);
// The next blank- or tab-separated word of the line from the 1-based cursor, which moves behind it;
// empty at the line's end.
ShortText line_word(const ShortText& line, std::size_t& cursor);
// A word read as bare hexadecimal digits ("$" is put in front, so a word with a prefix of its own
// fails); none for an empty word or one that does not read.
std::optional<std::int32_t> hex_word_value(const ShortText& word);
// What a command writes for such a word (the standard message, 39).
StepRefusal bad_hex_parameter();
// QU: the script ends as a success.
void quit_command();
// Runs commands until the script ends (CommandException) or the program terminates.
void usr_pickwindow_response();

}  // namespace vx::programmer
