#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "foundation/short_text.h"
#include "programmer/engine/module_window.h"
#include "programmer/engine/program_pipeline.h"

// The byte comparison of the verify commands and the lines that report a difference.
namespace vx::programmer {

struct VerifyMismatch {
  // Object-file address.
  std::int32_t address = 0;
  // Nothing when the device byte could not be read.
  std::optional<std::uint8_t> device;
  std::uint8_t file = 0;
};

// An address in start..end and in the module: a verify compares its byte, unless preserved.
bool compared_address(const ModuleWindow& window, std::int32_t start, std::int32_t end, std::int32_t address);

// The first byte of the record that lies in start..end and in the module, is not preserved,
// and differs from the device; nothing when every such byte matches.
std::optional<VerifyMismatch> compare_record(const ModuleWindow& window, std::int32_t start, std::int32_t end,
                                             std::int32_t record_address, std::span<const std::uint8_t> bytes,
                                             const DeviceByteReader& read_device);

// Some byte of the record lies in start..end and in the module: a verify compares it.
bool record_compared(const ModuleWindow& window, std::int32_t start, std::int32_t end, std::int32_t record_address,
                     std::size_t count);

// "Verify error at address $....." and "Byte in module is $.. and should be $..." + bell.
ShortText verify_error_line(const VerifyMismatch& mismatch);
ShortText verify_bytes_line(const VerifyMismatch& mismatch);

}  // namespace vx::programmer
