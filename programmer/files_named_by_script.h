#pragma once

#include <vector>

#include "foundation/short_text.h"
#include "programmer/file_roles.h"

// The files a command file will name, read before it runs: the log is made before the script's
// first line, so a log that one of them would be must be refused before it empties that file.
namespace vx::programmer {

struct NamedFile {
  FileRole role;
  ShortText name;
};

// The names of its CM, SS, CS, UM and UR lines, as each command will take its name from its line.
std::vector<NamedFile> files_named_by_script(const ShortText& command_file);

}  // namespace vx::programmer
