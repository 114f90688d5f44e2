/*
 * Returns a module's keyword settings to their defaults while keeping what the routine table gave,
 * and maps object-file addresses to device addresses.
 */
#include "programmer/engine/module_state.h"

namespace vx::programmer {

void reset_keyword_state(ModuleState& module, std::uint32_t algorithm_base) {
  // Starts from a default ModuleState and copies across only the fields that must survive.
  ModuleState fresh;
  fresh.base_parameter = module.base_parameter;
  fresh.base_parameter_given = module.base_parameter_given;
  fresh.entries = module.entries;
  fresh.user_commands = module.user_commands;
  fresh.user_command_total = module.user_command_total;
  fresh.download_file_name = module.download_file_name;
  fresh.keep_preserve = module.keep_preserve;
  // Without keep_preserve the ranges stay at the fresh, empty default.
  if (module.keep_preserve) fresh.preserve_ranges = std::move(module.preserve_ranges);
  fresh.timing_factor = module.timing_factor;
  fresh.fcdiv_value = module.fcdiv_value;
  fresh.algorithm_base_address = algorithm_base;
  // All other fields, such as invalid, erased_value and the paging settings, return to their
  // defaults.
  module = std::move(fresh);
}

std::uint32_t module_start(const ModuleState& module) { return module.entries[entry::module_start]; }
std::uint32_t module_size(const ModuleState& module) { return module.entries[entry::module_size]; }

std::uint32_t device_address(const ModuleState& module, std::uint32_t object_address) {
  // CM base 0x8000, module start 0x10000: object 0x8010 maps to 0x10010. The arithmetic is
  // unsigned and wraps for addresses below the base.
  return object_address - module.cm_base_address + module_start(module);
}

}  // namespace vx::programmer
