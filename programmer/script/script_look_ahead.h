#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "foundation/short_text.h"
#include "programmer/script/script_file.h"

// The commands of a script, read before they run from the very file the command loop will read:
// the whole script for the files it names, the lines after an erase for what they will refuse.
namespace vx::programmer {

struct ScriptCommand {
  std::uint16_t code;
  std::int32_t line_number;
  // Its comment removed, as the command loop hands it to the command.
  ShortText line;
  // 1-based, behind the mnemonic: where the command's first parameter is looked for.
  std::size_t cursor;
  // The line as the file holds it, comment and all.
  ShortText text;
  // The line went on past what a text holds (ScriptFile::line_cut).
  bool cut = false;

  // What follows the mnemonic: the command's parameters.
  ShortText parameters() const { return cursor <= line.size() ? line.substr(cursor - 1) : ShortText(); }
};

// The command a line's first word names; 0 for none.
using CommandNaming = std::uint16_t (*)(const ShortText& first_word);

// The command a line of the file holds, as the command loop and the script check both read it; none
// for a remark.
std::optional<ScriptCommand> script_command_of(const ScriptFile::Line& read, std::int32_t line_number, CommandNaming naming);
// Every line after the last one the file has read that begins with a command's mnemonic, as
// `naming` reads it; the file then reads on from where it was.
std::vector<ScriptCommand> script_commands_after(ScriptFile& file, CommandNaming naming);
// Every command of the file from its first line, named by the catalogue (no module is chosen yet);
// the file is then read again from its start.
std::vector<ScriptCommand> script_commands(ScriptFile& file);

}  // namespace vx::programmer
