#pragma once

#include <cstdint>
#include <vector>

#include "foundation/short_text.h"
#include "programmer/engine/file_roles.h"
#include "programmer/script/script_file.h"

// The files a command file will name, read before it runs: every file of the run is given its role
// before the first byte of any of them is written.
namespace vx::programmer {

struct NamedFile {
  FileRole role;
  ShortText name;
  // The command that names it; 0 for a word of the command line.
  std::uint16_t code = 0;
};

// The names its command lines give, as each command will take its name from its line, in the
// script's order up to the first QU (the lines after it never run); an object file brings the map or S-record file beside it that its loader
// reads too.
std::vector<NamedFile> files_named_by_script(ScriptFile& script);

}  // namespace vx::programmer
