#pragma once

// Raw interface commands, which may erase or write what they reach. Visible only where
// VX_INTERFACE_COMMANDS is defined: the interface and the update engines.
#ifndef VX_INTERFACE_COMMANDS
#error "interface/command_stream.h is private to the module that asks for the permit: reach it through that module's steps"
#endif

#include <cstdint>

namespace vx {

void SEND_CMD(std::uint8_t b, std::int32_t timeout_ms);
// 1250 ms, or 3000 ms on a programmer reached over Ethernet.
void SEND_CMD_SHORT(std::uint8_t b);
void SEND_CMD_LONG(std::uint8_t b);

}  // namespace vx
