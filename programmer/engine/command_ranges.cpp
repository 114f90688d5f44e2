/*
 * Checks the start and end addresses that the range commands read against the module window, with
 * each failure carrying its script result and status text. It also cuts long device spans into
 * pieces the 16-bit algorithm routines can take. The erase and show checks build on the window
 * checks and return an empty optional on success.
 */
#include "programmer/engine/command_ranges.h"

#include <algorithm>
#include <utility>

#include "foundation/kstring.h"

namespace vx::programmer {
namespace {

constexpr std::string_view start_not_in_module = result::start_not_in_module.text;
constexpr std::string_view end_not_in_module = "Ending address is not in module or is less than starting address.";

// Widened to 64 bits first, so an address below cm_base gives a negative offset instead of
// wrapping.
std::int64_t offset_of(const ModuleWindow& window, std::int32_t address) {
  return static_cast<std::int64_t>(address) - window.cm_base;
}

}  // namespace

StepRefusal parameter_refusal(const ParameterFailure& failure) { return {{"", failure.message + "\x07"}, failure.result}; }

RangeCheck check_window_start(const ModuleWindow& window, std::int32_t start) {
  if (window.in_window(start)) return std::nullopt;
  return ParameterFailure{result::start_not_in_module, ShortText(start_not_in_module)};
}

RangeCheck check_window_end(const ModuleWindow& window, std::int32_t start, std::int32_t end) {
  if (window.in_window(end) && end >= start) return std::nullopt;
  return ParameterFailure{result::end_not_in_module, ShortText(end_not_in_module)};
}

RangeCheck check_erase_start(const ModuleWindow& window, std::int32_t start, bool word) {
  if (RangeCheck failure = check_window_start(window, start)) return failure;
  // A word erase needs an even offset from cm_base: with cm_base 0x8000, start 0x8003 gives offset
  // 3 and is refused as erase_start_odd.
  if (word && offset_of(window, start) % 2 != 0) {
    return ParameterFailure{result::erase_start_odd, result::erase_start_odd.text};
  }
  return std::nullopt;
}

RangeCheck check_erase_end(const ModuleWindow& window, std::int32_t start, std::int32_t end, bool word) {
  if (RangeCheck failure = check_window_end(window, start, end)) return failure;
  if (word && offset_of(window, end) % 2 != 0) {
    return ParameterFailure{result::erase_end_odd, result::erase_end_odd.text};
  }
  std::size_t start_range = 0;
  std::size_t end_range = 0;
  // Both ends must also lie in a module range, and in the same range by index, so one erase never
  // spans the gap between ranges. A failing start keeps the start's result code.
  if (!address_in_module(window, start, &start_range)) return ParameterFailure{result::start_not_in_module, "Address range not in module."};
  if (!address_in_module(window, end, &end_range)) return ParameterFailure{result::end_not_in_module, "Address range not in module."};
  if (start_range != end_range) return ParameterFailure{result::end_not_in_module, "Erase range is not contiguous memory."};
  return std::nullopt;
}

RangeCheck check_show_range(const ModuleWindow& window, std::int32_t start, std::int32_t end) {
  // Unlike the window tests, this bounds the offset by module_size and refuses any offset whose
  // device address (offset plus module_start) is negative. With module_start 0 and cm_base 0x8000,
  // start 0x7FFF gives offset -1 and is refused.
  const std::int64_t last = static_cast<std::int64_t>(window.module_size) - 1;
  const auto below_device = [&window](std::int64_t offset) { return offset + window.module_start < 0; };
  if (below_device(offset_of(window, start)) || offset_of(window, start) > last) {
    return ParameterFailure{result::start_not_in_module, ShortText(start_not_in_module)};
  }
  if (below_device(offset_of(window, end)) || offset_of(window, end) > last || end < start) {
    return ParameterFailure{result::end_not_in_module, ShortText(end_not_in_module)};
  }
  return std::nullopt;
}

std::vector<DevicePiece> routine_pieces(const ModuleWindow& window, std::uint32_t start, std::uint32_t size,
                                        const std::vector<std::uint32_t>& page_cuts) {
  if (size <= largest_routine_size) return {{start, size}};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;  // first, one past the last
  const std::uint64_t end = std::uint64_t{start} + size;
  if (window.module_ranges.empty()) spans.emplace_back(start, end);
  for (const RelativeRange& range : window.module_ranges) {
    // Each module range, inclusive at range.end, is moved to device addresses and clipped to
    // start..end. Ranges that miss the span add nothing, so if ranges exist but none overlaps, the
    // result is empty.
    const std::uint64_t first = std::max<std::uint64_t>(start, std::int64_t{window.module_start} + range.start);
    const std::uint64_t last = std::min<std::uint64_t>(end, std::int64_t{window.module_start} + range.end + 1);
    if (first < last) spans.emplace_back(first, last);
  }
  std::sort(spans.begin(), spans.end());
  std::vector<DevicePiece> pieces;
  for (auto [first, last] : spans) {
    while (first < last) {
      // A piece ends at the next 64 KB boundary unless a page cut comes first. For example, first
      // 0x1FFF0 in a span ending 0x20010 gives 0x1FFF0 with size 0x10, then 0x20000 with size
      // 0x10.
      std::uint64_t piece_end = std::min(last, (first | 0xFFFF) + 1);
      for (const std::uint32_t cut : page_cuts) {
        const std::uint64_t at = (first & ~std::uint64_t{0xFFFF}) + cut;
        // Only cuts strictly inside the piece shorten it, and the earliest such cut wins. A cut at
        // 0x8000 with first 0x17F00 ends the piece at 0x18000.
        if (at > first && at < piece_end) piece_end = at;
      }
      pieces.push_back({static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(piece_end - first)});
      first = piece_end;
    }
  }
  return pieces;
}

RangeCheck check_routine_size(std::uint64_t size) {
  if (size <= largest_routine_size) return std::nullopt;
  // The message shows the size truncated to 32 bits.
  return ParameterFailure{result::range_too_large, "Range of $" + hex_long(static_cast<std::uint32_t>(size)) +
                                  " bytes is larger than the algorithm routines can take."};
}

}  // namespace vx::programmer
