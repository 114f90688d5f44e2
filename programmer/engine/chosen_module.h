#pragma once

#include <cstdint>
#include <vector>

#include "foundation/run_control.h"
#include "programmer/engine/command_ranges.h"
#include "programmer/engine/module_window.h"
#include "programmer/engine/program_pipeline.h"
#include "programmer/engine/module_state.h"
#include "programmer/engine/range_list.h"

// The chosen module as the program, erase, verify and upload commands see
// it, taken from the module state that CM filled.
namespace vx::programmer {

ModuleWindow current_module_window(const ModuleState& module);
std::vector<RelativeRange> relative_ranges(const RangeList& list);
BlockingRules current_blocking_rules(const ModuleState& module);
// The raw byte of the read service (0-255, 256 unreadable, 257 outside the object ranges).
std::uint16_t read_device_byte(std::uint32_t device_address);
// With ADDRESS_PAGING a device address is read at (address AND NOT mask) + offset.
std::uint32_t paged_read_address(const ModuleState& module, std::uint32_t device_address);
// The entry of the program routine: the word routine when there is one.
std::uint32_t program_routine_entry(const ModuleState& module);

}  // namespace vx::programmer
