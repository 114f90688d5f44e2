/*
 * Holds the fixed catalogue of every command number, built once from the command declarations, and
 * the single working table a run changes. reset_command_table_state first seeds default_offered
 * from the catalogue's offered_at_start flags. It then copies mnemonics and enables in through
 * restore_default_commands and finally installs the command enables. offer_command_by_default
 * changes only default_offered, which reaches offered at the next restore.
 */
#include "programmer/script/command_table.h"

#include "programmer/script/command_declarations.h"
#include "programmer/script/command_enables.h"

namespace vx::programmer {
namespace {

// It is neither enabled nor offered at start, so an unused number is never listed and never
// enabled by default.
constexpr CommandCatalogueEntry placeholder{"!}", "                         ", HelpCategory::none, false, false};

// The declared commands' entries; the numbers no command has hold a mnemonic no line can give.
std::array<CommandCatalogueEntry, command_count> make_catalogue() {
  std::array<CommandCatalogueEntry, command_count> entries{};
  entries.fill(placeholder);
  // Numbers are 1-based, so command n lands at n - 1. A later declaration with the same number
  // replaces an earlier one.
  for (const CommandDeclaration& declaration : command_declarations()) entries[*declaration.number - 1] = *declaration.catalogue;
  return entries;
}

CommandTable current_command_table;

}  // namespace

const std::array<CommandCatalogueEntry, command_count>& command_catalogue() {
  // Built on the first call and kept, so every caller shares the one array.
  static const std::array<CommandCatalogueEntry, command_count> catalogue = make_catalogue();
  return catalogue;
}

std::string_view help_category_heading(HelpCategory category) {
  using enum HelpCategory;
  switch (category) {
    case configuration_and_display: return "Configuration and Display Commands";
    case erase_and_blank_check: return "Erase and Blank Check Commands";
    case program: return "Program Commands";
    case verify: return "Verify Commands";
    case algorithm_specific: return "Algorithm Specific Commands";
    case other: return "Other Commands";
    case none: break;
  }
  // none, and any value outside the listed cases, gives an empty heading.
  return "";
}

CommandTable& command_table() { return current_command_table; }

void reset_command_table_state() {
  current_command_table = CommandTable{};
  for (std::size_t n = 1; n <= command_count; ++n)
    current_command_table.entries[n].default_offered = command_catalogue()[n - 1].offered_at_start;
  restore_default_commands();
  install_command_enables();
}

void offer_command_by_default(std::int32_t number) {
  // Numbers outside 1 to command_count are ignored.
  if (number >= 1 && number <= command_count)
    current_command_table.entries[static_cast<std::size_t>(number)].default_offered = true;
}

void restore_default_commands() {
  for (std::size_t n = 1; n <= command_count; ++n) {
    CommandEntry& entry = current_command_table.entries[n];
    entry.mnemonic = command_catalogue()[n - 1].mnemonic;
    entry.enabled = command_catalogue()[n - 1].default_enable;
    entry.offered = entry.default_offered;
  }
}

}  // namespace vx::programmer
