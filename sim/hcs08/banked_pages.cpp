#include "sim/hcs08/banked_pages.h"

#include <algorithm>

namespace vx::sim {

BankedPages::BankedPages(const DeviceConfig& config) {
  if (!config.paging) return;
  const PagingConfig& paging = *config.paging;
  page_size_ = paging.page_size();
  window_first_ = paging.window.first;
  for (std::uint8_t page = 0; page < paging.page_count; ++page) {
    if (!paging.fixed_address(page)) ++banked_count_;
  }
  bytes_.assign(std::size_t{paging.page_count} * page_size_, 0xFF);
}

bool BankedPages::all_erased() const {
  return std::all_of(bytes_.begin(), bytes_.end(), [](std::uint8_t b) { return b == 0xFF; });
}

void BankedPages::erase() { std::fill(bytes_.begin(), bytes_.end(), std::uint8_t{0xFF}); }

std::uint32_t BankedPages::size() const { return banked_count_ * page_size_; }

}  // namespace vx::sim
