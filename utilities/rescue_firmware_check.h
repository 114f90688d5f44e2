#pragma once

#include <optional>
#include <string>

#include "foundation/short_text.h"

// What fwrescue checks of a firmware file before it writes the command file or starts the
// programmer, whose command file erases the board before PM reads the file.
namespace vx::utilities {

// The line that refuses the file, or none: a file the updater's plain firmware reader refuses, one
// whose records leave the algorithm file's flash, a name SS would read otherwise from its line, or
// a file that a line of the script fwrescue writes (`command_file`, its text) would refuse, asked of
// the programmer's own check of that script, with the trim measured when the programmer runs.
std::optional<ShortText> rescue_file_refusal(const ShortText& firmware_file, const ShortText& algorithm_file,
                                             const std::string& command_file);

}  // namespace vx::utilities
