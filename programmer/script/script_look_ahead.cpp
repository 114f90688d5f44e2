/*
 * Reads a script's commands before they run, from the same ScriptFile the command loop reads. A
 * naming function picks out the lines that open with a command, and each is numbered by its place
 * in the file; the file keeps its own reading position.
 */
#include "programmer/script/script_look_ahead.h"

#include <string_view>

#include "foundation/kstring.h"
#include "programmer/script/command_loop.h"
#include "programmer/script/command_table.h"

namespace vx::programmer {
namespace {

// A code is the catalogue index plus one, which leaves 0 for no command; only two-letter words,
// compared upper-cased, can match.
std::uint16_t catalogue_code(const ShortText& first_word) {
  const ShortText word = upper_case(first_word);
  if (word.size() != 2) return 0;
  const auto& every_command = command_catalogue();
  for (std::size_t i = 0; i < every_command.size(); ++i) {
    if (every_command[i].mnemonic == word.view()) return static_cast<std::uint16_t>(i + 1);
  }
  return 0;
}

}  // namespace

std::optional<ScriptCommand> script_command_of(const ScriptFile::Line& read, std::int32_t line_number, CommandNaming naming) {
  ShortText line = read.text;
  std::size_t cursor = 1;
  const std::uint16_t code = naming(line_word(line, cursor));
  if (code == 0) return std::nullopt;
  const std::size_t comment = line.view().find(';');
  if (comment != std::string_view::npos) line.truncate(comment);
  return ScriptCommand{code, line_number, line, cursor, read.text, read.cut};
}

std::vector<ScriptCommand> script_commands_after(ScriptFile& file, CommandNaming naming) {
  std::vector<ScriptCommand> found;
  auto line_number = static_cast<std::int32_t>(file.lines_read());
  file.each_line_after([&](const ScriptFile::Line& read) {
    if (std::optional<ScriptCommand> command = script_command_of(read, ++line_number, naming)) {
      found.push_back(std::move(*command));
    }
    return true;
  });
  return found;
}

std::vector<ScriptCommand> script_commands(ScriptFile& file) {
  file.rewind();
  return script_commands_after(file, catalogue_code);
}

}  // namespace vx::programmer
