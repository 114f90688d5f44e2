#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/short_text.h"

namespace vx::programmer {

// The longest name the programmer opens beside itself: the firmware file of a full-speed USB interface.
inline constexpr std::string_view longest_name_beside = "usbqxfs20bdmens.???";

// The flash programmer from start to end: single-instance test, windows,
// command line, the message loop in which the script runs, and shutdown.
// Returns the process exit code.
int programmer_main_block(const std::vector<std::string>& parameters);
// Start-up's windows in their order; once the program is ending, the later ones are not made.
void create_program_windows();

}  // namespace vx::programmer
