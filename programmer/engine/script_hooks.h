#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "foundation/short_text.h"

// What the engine's module changes in the script above it, which the engine cannot include: the
// command table's enables, offers and help list follow the module CM loads, a word CM passes over
// is named by its mnemonic, and CM's unsecuring erase waits for the script's check. The script
// installs its functions in the run with its table (reset_command_table_state).
namespace vx::programmer {

struct ScriptHooks {
  // Back to the enables before any CM, the module's run flags with them.
  void (*reset_command_tables)() = nullptr;
  // The commands the run's module enables.
  void (*set_enables)() = nullptr;
  // PT when the module measures a trim, the CRC commands unless it has none.
  void (*offer_module_commands)() = nullptr;
  void (*rebuild_command_list)() = nullptr;
  // User command `index` (0-based) of the algorithm file's USER= lines: its mnemonic, enabled and offered.
  void (*take_user_command)(std::size_t index, const ShortText& mnemonic) = nullptr;
  // Every command back to its catalogue's enable (GO).
  void (*enable_catalogue_defaults)() = nullptr;
  // The command table as it stands, put back by the function given.
  std::function<void()> (*keep_command_table)() = nullptr;
  void (*check_script_before_unsecuring_erase)() = nullptr;
  void (*warn_untaken_word)(const ShortText& word, std::uint16_t code) = nullptr;
};

}  // namespace vx::programmer
