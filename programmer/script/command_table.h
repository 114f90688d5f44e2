#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/short_text.h"
#include "programmer/engine/command_numbers.h"

// The catalogue of the 70 command numbers and the working table that the
// algorithm file changes: mnemonics, enables and offered flags.
namespace vx::programmer {

// The help list's headings, in the order the list shows them; `none` is never listed.
enum class HelpCategory : std::uint8_t {
  configuration_and_display,
  erase_and_blank_check,
  program,
  verify,
  algorithm_specific,
  other,
  none,
};
inline constexpr HelpCategory listed_help_categories[] = {
    HelpCategory::configuration_and_display, HelpCategory::erase_and_blank_check, HelpCategory::program,
    HelpCategory::verify, HelpCategory::algorithm_specific, HelpCategory::other};
std::string_view help_category_heading(HelpCategory category);

// One command of the catalogue: everything the help list, the enables and the dispatcher know of it.
struct CommandCatalogueEntry {
  std::string_view mnemonic;
  // The help list's row as it stands, each with its own spacing; empty where the row is made at
  // run time (CM names the algorithm family, user commands their USER= names).
  std::string_view help_row;
  HelpCategory category = HelpCategory::none;
  bool default_enable = false;
  bool offered_at_start = false;
};

// Entry n - 1 describes command n.
const std::array<CommandCatalogueEntry, command_count>& command_catalogue();

struct CommandEntry {
  ShortText mnemonic;
  bool enabled = false;
  bool default_offered = false;
  bool offered = false;
};

struct CommandTable {
  // Index 0 is unused.
  std::array<CommandEntry, command_count + 1> entries{};
  // The command list: category headings and help rows.
  std::vector<ShortText> help_list;
};

CommandTable& command_table();
// Start values: the catalogue's mnemonics and enables, the first offered flags; the table is the
// one the engine's module changes from then on (programmer/engine/script_hooks.h).
void reset_command_table_state();

// ACTIVATECOMMAND= of the command line: offered by default for the rest of the process.
void offer_command_by_default(std::int32_t number);
// The catalogue's mnemonics, enables and default offered flags into the working table.
void restore_default_commands();

}  // namespace vx::programmer
