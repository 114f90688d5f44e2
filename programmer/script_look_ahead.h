#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/short_text.h"
#include "programmer/script_file.h"

// The commands of a script, read before it runs from the very file the command loop will read.
namespace vx::programmer {

struct ScriptCommand {
  std::uint16_t code;
  std::int32_t line_number;
  // Its comment removed, as the command loop hands it to the command.
  ShortText line;
  // 1-based, behind the mnemonic: where the command's first parameter is looked for.
  std::size_t cursor;
};

// Every line of the file that begins with a command's mnemonic, from its first line to its end;
// the file is then read again from its start.
std::vector<ScriptCommand> script_commands(ScriptFile& file);

}  // namespace vx::programmer
