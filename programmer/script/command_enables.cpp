/*
 * Keeps the command table's enabled and offered flags in step with the chosen module and the
 * script's user commands, through hooks the engine calls rather than direct calls.
 * install_command_enables registers all of them in one install_script_hooks call, together with
 * functions defined elsewhere for resetting tables, rebuilding the list, checking before an
 * unsecuring erase and warning of untaken words. The module-driven hooks read module_state() and
 * the declaration rows; the others write catalogue defaults or user slots. keep_command_table lets
 * a caller snapshot the table and restore it later.
 */
#include "programmer/script/command_enables.h"

#include <functional>

#include "programmer/engine/module_state.h"
#include "programmer/engine/script_hooks.h"
#include "programmer/script/command_declarations.h"
#include "programmer/script/command_help_list.h"
#include "programmer/script/command_loop.h"
#include "programmer/script/command_table.h"
#include "programmer/script/current_run.h"
#include "programmer/script/script_check.h"
#include "programmer/script/untaken_words.h"

namespace vx::programmer {
namespace {

// Rows declared not_by_module are skipped and keep their current flag. An every_module row has no
// offer function, so enabled_by yields true for it. The table is indexed by command number,
// starting from 1.
void set_enables() {
  const ModuleState& module = module_state();
  CommandTable& table = command_table();
  for (const CommandDeclaration& row : command_declarations()) {
    if (row.enabled.by_module()) table.entries[*row.number].enabled = row.enabled.enabled_by(module);
  }
}

void offer_module_commands() {
  CommandTable& table = command_table();
  const ModuleState& module = module_state();
  // Offered is set here independently of enabled: PT follows the module's trim setting, and the
  // three CRC commands VC, SC and VV follow !no_crc.
  table.entries[command::PT].offered = module.trim.enabled;
  for (const std::uint16_t code : {command::VC, command::SC, command::VV}) table.entries[code].offered = !module.no_crc;
}

// index counts from 0 over the user commands, so index 0 fills slot first_user_command; the slot
// is both enabled and offered at once.
void take_user_command(std::size_t index, const ShortText& mnemonic) {
  CommandEntry& command = command_table().entries[first_user_command + index];
  command.mnemonic = mnemonic;
  command.enabled = true;
  command.offered = true;
}

// Table entries run from 1 to command_count, while the catalogue is 0-based, hence n - 1.
void enable_catalogue_defaults() {
  CommandTable& table = command_table();
  for (std::uint16_t n = 1; n <= command_count; ++n) {
    table.entries[n].enabled = command_catalogue()[n - 1].default_enable;
  }
}

// The init-capture copies the table as it is at this call; calling the returned function later
// assigns that copy back and undoes every flag and mnemonic change made since.
std::function<void()> keep_command_table() {
  return [table = command_table()] { command_table() = table; };
}

}  // namespace

void install_command_enables() {
  install_script_hooks({.reset_command_tables = reset_command_tables,
                        .set_enables = set_enables,
                        .offer_module_commands = offer_module_commands,
                        .rebuild_command_list = rebuild_command_list,
                        .take_user_command = take_user_command,
                        .enable_catalogue_defaults = enable_catalogue_defaults,
                        .keep_command_table = keep_command_table,
                        .check_script_before_unsecuring_erase = check_script_before_unsecuring_erase,
                        .warn_untaken_word = warn_untaken_word});
}

}  // namespace vx::programmer
