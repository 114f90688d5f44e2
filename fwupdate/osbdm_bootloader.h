#pragma once

// An OSBDM board's raw packets, and its erases and writes through the bootloader. Visible only
// where VX_UPDATE_ENGINE is defined: the update engines.
#ifndef VX_UPDATE_ENGINE
#error "fwupdate/osbdm_bootloader.h is private to the module that asks for the permit: reach it through that module's steps"
#endif

#include <cstdint>
#include <span>

#include "foundation/run_control.h"

namespace vx {

// The board's erase and write take the permit of the question before the update's step.
bool osbdm_bootloader_erase_flash_block(const StepPermit& permit, std::uint32_t first, std::uint32_t last);
bool osbdm_bootloader_program_flash_block(const StepPermit& permit, std::uint32_t address,
                                          std::span<const std::uint8_t> data);
bool osbdm_sendpacket(std::span<const std::uint8_t> packet);

}  // namespace vx
