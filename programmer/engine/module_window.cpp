/*
 * Converts between object-file and device addresses for the chosen module. It also tests an object
 * address against the module window, the module ranges and the preserve ranges, all measured from
 * the CM base. Module ranges, when present, replace the plain window test.
 */
#include "programmer/engine/module_window.h"

#include "foundation/kstring.h"
#include "interface/target_read_cache.h"

namespace vx::programmer {

std::uint32_t ModuleWindow::device_address(std::int32_t object_address) const {
  // Example: cm_base 0x8000, module_start 0x4000: object 0x8002 gives device 0x4002.
  return static_cast<std::uint32_t>(object_address) - static_cast<std::uint32_t>(cm_base) + module_start;
}

std::int32_t ModuleWindow::object_address(std::uint32_t device) const {
  return static_cast<std::int32_t>(device - module_start + static_cast<std::uint32_t>(cm_base));
}

std::optional<std::int32_t> ModuleWindow::window_object_address(std::uint64_t device) const {
  // The lower bound is tested first so the subtraction cannot wrap; a module_size of 0 rejects
  // every address.
  if (device < module_start || device - module_start >= module_size) return std::nullopt;
  return object_address(static_cast<std::uint32_t>(device));
}

std::int64_t ModuleWindow::window_end() const {
  // Example: cm_base 0x7FFFFFFF with size 2 gives 0x80000000, which 32 bits could not hold.
  return static_cast<std::int64_t>(cm_base) + static_cast<std::int64_t>(module_size) - 1;
}

bool ModuleWindow::in_window(std::int64_t object_address) const {
  return object_address >= cm_base && object_address <= window_end();
}

namespace {

bool in_relative_range(const ModuleWindow& window, const RelativeRange& range, std::int32_t object_address) {
  const std::int64_t a = object_address;
  // Both ends are inclusive and computed in 64 bits, so a large base plus a range end cannot
  // overflow.
  return static_cast<std::int64_t>(window.cm_base) + range.start <= a &&
         a <= static_cast<std::int64_t>(window.cm_base) + range.end;
}

}  // namespace

bool address_in_module(const ModuleWindow& window, std::int32_t object_address, std::size_t* range_number) {
  // Without module ranges, the whole window counts as the module.
  if (window.module_ranges.empty()) {
    const bool inside = window.in_window(object_address);
    if (range_number != nullptr) *range_number = inside ? 0 : 1;
    return inside;
  }
  std::size_t holder = 0;
  // The scan does not stop at the first hit: if ranges 1 and 3 both hold the address, 3 is
  // reported.
  for (std::size_t n = 0; n < window.module_ranges.size(); ++n) {
    if (in_relative_range(window, window.module_ranges[n], object_address)) holder = n + 1;
  }
  if (range_number != nullptr) *range_number = holder;
  return holder != 0;
}

bool address_preserved(const ModuleWindow& window, std::int32_t object_address) {
  return preserve_range_holding(window, object_address).has_value();
}

std::optional<RelativeRange> preserve_range_holding(const ModuleWindow& window, std::int32_t object_address) {
  // The first matching range in list order is returned.
  for (const RelativeRange& range : window.preserve_ranges) {
    if (in_relative_range(window, range, object_address)) return range;
  }
  return std::nullopt;
}

ShortText relative_range_text(const ModuleWindow& window, std::uint32_t start, std::uint32_t end) {
  const auto base = static_cast<std::uint32_t>(window.cm_base);
  return "$" + hex_long(base + start) + "-$" + hex_long(base + end);
}

std::optional<std::uint8_t> device_byte_value(std::uint16_t raw) {
  // Checked before the range test, so the marker gives 0xFF whatever its value.
  if (raw == outside_object_ranges) return 0xFF;
  // Any other value above a byte means the read failed.
  if (raw > 0xFF) return std::nullopt;
  return static_cast<std::uint8_t>(raw);
}

}  // namespace vx::programmer
