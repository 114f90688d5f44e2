/*
 * Turns the module state that CM filled into the views the commands use: a window of base, module
 * start, size and the module and preserve ranges, and the blocking rules with which routines exist
 * and the RAM buffer size. It also maps device addresses through paging, picks the program
 * routine's entry and reads device bytes through the target read cache.
 */
#include "programmer/engine/chosen_module.h"

#include <algorithm>

#include "foundation/run_control.h"
#include "foundation/status_output.h"
#include "interface/target_read_cache.h"
#include "programmer/engine/module_state.h"

namespace vx::programmer {

std::vector<RelativeRange> relative_ranges(const RangeList& list) {
  std::vector<RelativeRange> ranges;
  for (const AddressRange& range : list) {
    ranges.push_back({static_cast<std::int32_t>(range.start), static_cast<std::int32_t>(range.end)});
  }
  return ranges;
}

ModuleWindow current_module_window(const ModuleState& state) {
  ModuleWindow window;
  window.cm_base = static_cast<std::int32_t>(state.cm_base_address);
  window.module_start = state.entries[entry::module_start];
  window.module_size = state.entries[entry::module_size];
  window.module_ranges = relative_ranges(state.module_ranges);
  window.preserve_ranges = relative_ranges(state.preserve_ranges);
  return window;
}

BlockingRules current_blocking_rules(const ModuleState& state) {
  BlockingRules rules;
  rules.blocking = state.blocking;
  rules.blocking_mask = state.blocking_mask;
  rules.blocking_low = state.blocking_low;
  rules.blocking_high = state.blocking_high;
  rules.boundary = state.boundary;
  rules.boundary_mask = state.boundary_mask;
  // A routine counts as present when its entry in the table is nonzero.
  rules.has_byte_routine = state.entries[entry::program_byte] != 0;
  rules.has_word_routine = state.entries[entry::program_word] != 0;
  // Clamps rather than truncates: a buffer entry of 0x12000 gives 0xFFFF, not 0x2000.
  rules.ram_buffer_size = static_cast<std::uint16_t>(std::min<std::uint32_t>(state.entries[entry::ram_buffer_size], 0xFFFF));
  return rules;
}

std::uint16_t read_device_byte(std::uint32_t device_address) { return read_target_byte_cached(device_address); }

std::uint32_t paged_read_address(const ModuleState& state, std::uint32_t device_address) {
  if (!state.address_paging) return device_address;
  // With mask 0xFF0000 and offset 0x8000, address 0x12ABCD reads at 0x00ABCD + 0x8000 = 0x012BCD.
  return (device_address & ~state.paging_mask) + state.paging_offset;
}

std::uint32_t program_routine_entry(const ModuleState& state) {
  // Gives 0 when neither routine entry is set.
  return state.entries[entry::program_word] != 0 ? state.entries[entry::program_word]
                                                 : state.entries[entry::program_byte];
}

}  // namespace vx::programmer
