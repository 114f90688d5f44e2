/*
 * Derives which module commands are offered from the chosen module. A nonzero routine-table entry
 * offers the matching routine, and keyword flags withdraw or narrow it.
 */
#include "programmer/engine/module_offers.h"

namespace vx::programmer {

bool offers_blank_check(const ModuleState& module) {
  return module.entries[entry::blank_check_byte] != 0 || module.entries[entry::blank_check_word] != 0;
}

bool offers_range_blank_check(const ModuleState& module) {
  // Needs a blank-check routine, and is withdrawn when the module may only be checked whole.
  return offers_blank_check(module) && !module.blank_module_only;
}

bool offers_byte_range_erase(const ModuleState& module) { return module.entries[entry::erase_byte_range] != 0; }

bool offers_word_range_erase(const ModuleState& module) { return module.entries[entry::erase_word_range] != 0; }

bool offers_module_erase(const ModuleState& module) { return module.entries[entry::erase_module] != 0; }

bool offers_programming(const ModuleState& module) {
  return module.entries[entry::program_byte] != 0 || module.entries[entry::program_word] != 0;
}

bool offers_byte_programming(const ModuleState& module) {
  // Either programming entry is enough, so a module with only the word routine still offers byte
  // programming unless no_byte_writes is set.
  return offers_programming(module) && !module.no_byte_writes;
}

// Unlike byte programming, this needs the word entry itself.
bool offers_word_programming(const ModuleState& module) { return module.entries[entry::program_word] != 0; }

// CRC and serial numbers are on unless a flag turns them off; trim is on only once measured.
bool offers_crc(const ModuleState& module) { return !module.no_crc; }

bool offers_trim(const ModuleState& module) { return module.trim.enabled; }

bool offers_serial_numbers(const ModuleState& module) { return !module.no_serialize; }

}  // namespace vx::programmer
