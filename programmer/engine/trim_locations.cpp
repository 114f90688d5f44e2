/*
 * Decides whether a measured trim value can be used, and spreads it over the device's trim
 * locations for its trim type, in the order PT writes them.
 */
#include "programmer/engine/trim_locations.h"

namespace vx::programmer {

bool trim_value_valid(const TrimState& trim) {
  if (trim.type == TrimType::byte) {
    const auto byte = static_cast<std::uint8_t>(trim.value);
    // For byte trim only the low 8 bits count, and both 0x00 and 0xFF are refused.
    return byte != 0x00 && byte != 0xFF;
  }
  // For the wider types, a value of zero, or one whose low nine bits are all ones (such as 0x1FF),
  // is refused.
  return trim.value != 0 && (trim.value & 0x1FF) != 0x1FF;
}

std::vector<TrimLocation> trim_locations(const TrimState& trim) {
  if (trim.type == TrimType::byte) return {{trim.address, static_cast<std::uint8_t>(trim.value), "Trim"}};
  // The upper bits go to Trim and the lowest bit picks fine_mask or 0 for FTrim; 0x135 gives Trim
  // 0x9A and FTrim fine_mask.
  const auto trim_byte = static_cast<std::uint8_t>(trim.value >> 1);
  const std::uint8_t fine = (trim.value & 1) != 0 ? trim.fine_mask : 0;
  if (trim.type == TrimType::nine_bit) return {{trim.address, trim_byte, "Trim"}, {trim.fine_address, fine, "FTrim"}};
  // Two bits of the channel-26 reading share the fine-trim location; its low byte goes before it.
  const auto reading_bits = static_cast<std::uint8_t>((trim.channel26_reading >> 2) & 0xC0);
  return {{trim.address, trim_byte, "Trim"},
          {trim.fine_address, static_cast<std::uint8_t>(reading_bits | fine), "FTrim/ADC26H"},
          {static_cast<std::uint16_t>(trim.fine_address - 1), static_cast<std::uint8_t>(trim.channel26_reading),
           "ADC26L"}};
}

}  // namespace vx::programmer
