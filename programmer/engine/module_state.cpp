#include "programmer/engine/module_state.h"

#include "programmer/engine/programmer_run.h"

namespace vx::programmer {
namespace {

ModuleState current_module;

}  // namespace

ModuleState& module_state() { return current_module; }
void reset_module_state() { current_module = ModuleState{}; }

void reset_keyword_state() {
  ModuleState fresh;
  fresh.base_parameter = current_module.base_parameter;
  fresh.base_parameter_given = current_module.base_parameter_given;
  fresh.entries = current_module.entries;
  fresh.user_commands = current_module.user_commands;
  fresh.user_command_total = current_module.user_command_total;
  fresh.download_file_name = current_module.download_file_name;
  fresh.keep_preserve = current_module.keep_preserve;
  if (current_module.keep_preserve) fresh.preserve_ranges = std::move(current_module.preserve_ranges);
  fresh.timing_factor = current_module.timing_factor;
  fresh.fcdiv_value = current_module.fcdiv_value;
  // Until the first routine record says otherwise.
  fresh.algorithm_base_address = static_cast<std::uint32_t>(programmer_run().current_address);
  current_module = std::move(fresh);
}

std::uint32_t module_start() { return current_module.entries[entry::module_start]; }
std::uint32_t module_size() { return current_module.entries[entry::module_size]; }

std::uint32_t device_address(std::uint32_t object_address) {
  return object_address - current_module.cm_base_address + module_start();
}

}  // namespace vx::programmer
