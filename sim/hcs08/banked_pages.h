#pragma once

#include <cstdint>
#include <vector>

#include "sim/hcs08/device_config.h"

namespace vx::sim {

// The flash pages that only the paging window shows. Their bytes are named by flash addresses
// above 0xFFFF: (page << 16) | the window address. A part without paging has none.
class BankedPages {
 public:
  explicit BankedPages(const DeviceConfig& config);

  static bool banked(std::uint32_t flash_address) { return flash_address > 0xFFFF; }
  // The byte of a banked flash address (one that banked() holds for, of a banked page).
  std::uint8_t& at(std::uint32_t flash_address) { return bytes_[index(flash_address)]; }
  std::uint8_t at(std::uint32_t flash_address) const { return bytes_[index(flash_address)]; }
  bool all_erased() const;
  void erase();
  // Bytes in all banked pages.
  std::uint32_t size() const;

 private:
  std::size_t index(std::uint32_t flash_address) const {
    return (flash_address >> 16) * std::size_t{page_size_} + (flash_address & 0xFFFF) - window_first_;
  }

  std::uint32_t page_size_ = 0;
  std::uint16_t window_first_ = 0;
  std::uint32_t banked_count_ = 0;
  // Every page has its place; those of fixed pages stay unused and erased.
  std::vector<std::uint8_t> bytes_;
};

}  // namespace vx::sim
