#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/short_text.h"

namespace vx {

// True when a regular file of that name exists and the name holds no '*' or '?',
// so a wildcard pattern never passes as a file.
bool valid_file_exists(const ShortText& name);
// The line that refuses a name holding a NUL or another control character; nothing for a name
// without one. Linux would take such a name cut at its NUL, which is another file's name.
std::optional<ShortText> control_character_refusal(std::string_view name);
// True when `valid_file_exists` and this process may read it: tried as the user the run runs as,
// opened without blocking and closed at once, nothing read.
bool readable_file_exists(const ShortText& name);
bool check_file_exists(const ShortText& name);

// Names in the drive form "X:..." name no drive on Linux and fail.
bool check_drive_ready(const ShortText& name, bool report);
// True when the name's directory exists or it has none.
bool check_path_valid(const ShortText& name, bool report);
// Turns the path checks off when the program's own path does not pass them.
void check_program_directory();

// Finds a file named without a directory in the default directory, then
// beside the program; the name then becomes that full path. A full path
// longer than `maximum_length` counts as not found: a cut path is a wrong one.
bool resolve_file_name(ShortText& name, std::uint8_t maximum_length);

}  // namespace vx
