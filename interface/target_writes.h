#pragma once

// Background-debug writes to the target's memory, its flash controller's registers among it.
// Visible only where VX_TARGET_WRITES is defined: the interface that makes them and the
// programmer, whose steps take the permit; scripts/include-rules.txt names each file.
#ifndef VX_TARGET_WRITES
#error "interface/target_writes.h is private to the module that asks for the permit: reach it through that module's steps"
#endif

#include <cstdint>

namespace vx {

void WRITE_DATA_BYTE(std::uint32_t address, std::uint8_t value);
void WRITE_DATA_WORD_INTERNAL(std::uint32_t address, std::uint16_t value);
void WRITE_DATA_WORD(std::uint32_t address, std::uint16_t value);
void WRITE_NEXT_WORD(std::uint32_t address, std::uint16_t value);
void WRITE_DATA_LONG(std::uint32_t address, std::uint32_t value);
void WRITE_NEXT_LONG(std::uint32_t address, std::uint32_t value);
void PUT_DATA_BYTE_BLOCK(std::uint32_t address, std::uint16_t count, const std::uint8_t* bytes);

}  // namespace vx
