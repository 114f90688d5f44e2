#pragma once

#include <cstdint>

// What the program, verify and CRC commands check of the object file before they use it.
namespace vx::programmer {

// Once per command: a status line naming the file and its first S-record line whose checksum or
// count does not match. Such records are still taken as read.
void warn_of_srecord_mismatch();

// Every object-file record must lie inside the module; ends the script otherwise, and for a file
// that cannot be read.
void check_srecord_ranges(std::int32_t low, std::int32_t high);

}  // namespace vx::programmer
