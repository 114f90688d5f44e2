#pragma once

// A stand-alone programmer's raw command streams, erases, writes and logic reload. Visible only
// where VX_INTERFACE_COMMANDS is defined: the interface and the update engines.
#ifndef VX_INTERFACE_COMMANDS
#error "interface/programmer_writes.h is private to the module that asks for the permit: reach it through that module's steps"
#endif

#include <cstdint>
#include <span>

#include "foundation/run_control.h"

namespace vx {

// Link commands sent as they are.
bool sap_send_receive(std::span<const std::uint8_t> stream, std::uint8_t channel);
void sap_send(std::span<const std::uint8_t> stream, std::uint8_t channel);
// The erases and writes of the programmer's own flash, and its logic's reload, take the permit of
// the question before the update's step (an update holds it from its first erase).
std::uint8_t sap_erase_block(const StepPermit& permit, std::uint8_t block);
// Writes `length` bytes of `data` (never more than it holds) in chunks of
// the frame limit less 12; 0 at the first chunk refused.
std::uint8_t sap_write_memory(const StepPermit& permit, std::uint32_t address, std::uint16_t length, std::span<const std::uint8_t> data);
bool sap_update_logic(const StepPermit& permit);

}  // namespace vx
