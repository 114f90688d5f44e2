#pragma once

#include <cstdint>

#include "interface/byte_protocol.h"

// The command byte the interface answers itself, its memory-read sub-command,
// the acknowledgement it sends back, and the byte helpers every sender of such
// frames uses.
namespace vx {

inline constexpr std::uint8_t interface_command = 7, memory_read = 4, acknowledgement = 0xEE;

inline std::uint8_t offset_sub_command(std::uint8_t sub_command) {
  return static_cast<std::uint8_t>(byte_protocol().command_offset + sub_command);
}

inline std::uint8_t hi(std::uint32_t value) { return static_cast<std::uint8_t>(value >> 8); }
inline std::uint8_t lo(std::uint32_t value) { return static_cast<std::uint8_t>(value); }

}  // namespace vx
