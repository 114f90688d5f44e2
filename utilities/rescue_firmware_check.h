#pragma once

#include <optional>
#include <string>

#include "foundation/short_text.h"

// What fwrescue checks of a firmware file before it writes the command file or starts the
// programmer, whose command file erases the board before PM reads the file.
namespace vx::utilities {

// The line that refuses the file, or none: a file the updater's plain firmware reader refuses, or
// one that a command of the script fwrescue writes (`command_file`, its text) would refuse, asked
// of that command's own check with the module of the algorithm file (SS with the name as it reads
// it from its line, PM with the programmer's loader and range check, PT at the algorithm file's
// trim locations, VC of a byte the file gives a trim location, which PT overwrites).
std::optional<ShortText> rescue_file_refusal(const ShortText& firmware_file, const ShortText& algorithm_file,
                                             const std::string& command_file);

}  // namespace vx::utilities
