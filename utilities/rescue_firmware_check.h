#pragma once

#include <optional>

#include "foundation/short_text.h"

// What fwrescue checks of a firmware file before it writes the command file or starts the
// programmer, whose command file erases the board before PM reads the file.
namespace vx::utilities {

// The line that refuses the file, or none: a file the updater's plain firmware reader refuses, or
// one with a record outside every module range of the algorithm file (where PM's range check
// would refuse it after the erase).
std::optional<ShortText> rescue_file_refusal(const ShortText& firmware_file, const ShortText& algorithm_file);

}  // namespace vx::utilities
