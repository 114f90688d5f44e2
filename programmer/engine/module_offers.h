#pragma once

#include "programmer/engine/module_state.h"

// What a module's algorithm file offers, by its entry table and keywords: which of the commands
// that need a module it enables (a command row's `.enabled`, read by set_enables()).
namespace vx::programmer {

bool offers_blank_check(const ModuleState& module);
bool offers_range_blank_check(const ModuleState& module);
bool offers_byte_range_erase(const ModuleState& module);
bool offers_word_range_erase(const ModuleState& module);
bool offers_module_erase(const ModuleState& module);
bool offers_programming(const ModuleState& module);
bool offers_byte_programming(const ModuleState& module);
bool offers_word_programming(const ModuleState& module);
bool offers_crc(const ModuleState& module);
bool offers_trim(const ModuleState& module);
bool offers_serial_numbers(const ModuleState& module);

}  // namespace vx::programmer
