/*
 * Compares object-file records with device bytes over start..end within the module, skipping
 * preserved addresses, and words the two lines that report the first difference. compared_address
 * is the one test that both compare_record and record_compared apply to each byte.
 */
#include "programmer/engine/verify_compare.h"

#include "foundation/kstring.h"
#include "interface/target_operations.h"

namespace vx::programmer {
namespace {

std::int32_t address_at(std::int32_t record_address, std::size_t offset) {
  // The offset is added in unsigned arithmetic, so an address near the top of the int32 range
  // wraps instead of overflowing a signed add.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(record_address) + offset);
}

}  // namespace

bool compared_address(const ModuleWindow& window, std::int32_t start, std::int32_t end, std::int32_t address) {
  return address >= start && address <= end && address_in_module(window, address);
}

std::optional<VerifyMismatch> compare_record(const ModuleWindow& window, std::int32_t start, std::int32_t end,
                                             std::int32_t record_address, std::span<const std::uint8_t> bytes,
                                             const DeviceByteReader& read_device) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::int32_t address = address_at(record_address, i);
    if (!compared_address(window, start, end, address)) continue;
    const std::optional<std::uint8_t> device = device_byte_value(read_device(window.device_address(address)));
    // An unreadable device byte is nullopt, which equals no file byte, so it counts as a mismatch
    // unless its address is preserved.
    if (device == bytes[i] || address_preserved(window, address)) continue;
    return VerifyMismatch{address, device, bytes[i]};
  }
  return std::nullopt;
}

bool record_compared(const ModuleWindow& window, std::int32_t start, std::int32_t end, std::int32_t record_address,
                     std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // Returns on the first byte that a verify would compare; the rest of the record is not looked
    // at.
    if (compared_address(window, start, end, address_at(record_address, i))) return true;
  }
  return false;
}

ShortText verify_error_line(const VerifyMismatch& mismatch) {
  return "Verify error at address $" + address_to_hex5(static_cast<std::uint32_t>(mismatch.address)) + ".";
}

ShortText verify_bytes_line(const VerifyMismatch& mismatch) {
  const ShortText device = mismatch.device ? "$" + hex_byte(*mismatch.device) : ShortText("unreadable");
  return "Byte in module is " + device + " and should be $" + hex_byte(mismatch.file) + ".\x07";
}

}  // namespace vx::programmer
