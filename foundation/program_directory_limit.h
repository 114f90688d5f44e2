#pragma once

#include <string_view>

#include "foundation/script_results.h"

// File names hold at most 255 characters, and a name cut to fit names another file. A program
// whose directory leaves no room for the names it opens beside itself refuses to start, before it
// writes anything anywhere.
namespace vx {

inline constexpr int program_directory_too_long_exit_code = result::program_directory_too_long.code;

// True when the program's directory with its separator, plus its own name and plus
// `longest_name_beside` (the longest name it opens beside itself), each fit 255 characters.
// Otherwise one line on stderr, naming `program` and the limit, and false.
bool program_directory_fits(std::string_view program, std::string_view longest_name_beside);

}  // namespace vx
