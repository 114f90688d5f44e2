/*
 * Holds the fixed catalogue of every command number, each entry with its mnemonic, help row, help
 * heading and two start-up flags, and the current command table that is rebuilt from it. The
 * catalogue is indexed by command number minus one, while the table's entries are indexed by the
 * number itself. reset_command_table_state comes first: it copies each catalogue offer flag into
 * the table's defaults. offer_command_by_default can then raise those defaults, and
 * restore_default_commands copies them into the live entries.
 */
#include "programmer/command_table.h"

namespace vx::programmer {
namespace {

// Fills every number past 35, so each catalogue slot still has a mnemonic and a blank help row.
constexpr CommandCatalogueEntry placeholder{"!}", "                         ", HelpCategory::none, false, false};

constexpr std::array<CommandCatalogueEntry, command_count> make_catalogue() {
  using enum HelpCategory;
  std::array<CommandCatalogueEntry, command_count> c{};
  // Rows are command number minus one: c[0] is command 1 (BM), and c[17] is command 18 (RE).
  c[0] = {"BM", "  BM Blank check module  ", erase_and_blank_check, false, true};
  c[1] = {"BR", "  BR Blank check range   ", erase_and_blank_check, false, true};
  c[2] = {"EB", "  EB Erase byte range    ", erase_and_blank_check, false, true};
  c[3] = {"EW", "  EW Erase word range    ", erase_and_blank_check, false, true};
  c[4] = {"EM", "  EM Erase module        ", erase_and_blank_check, false, true};
  c[5] = {"PB", "  PB Program bytes       ", program, false, true};
  c[6] = {"PW", "  PW Program words       ", program, false, true};
  c[7] = {"PM", "  PM Program module      ", program, false, true};
  c[8] = {"CM", "", configuration_and_display, true, true};
  c[9] = {"VM", "  VM Verify module (All Bytes)", verify, false, true};
  c[10] = {"VR", "  VR Verify range        ", verify, false, true};
  c[11] = {"UM", "  UM Upload module       ", other, false, true};
  c[12] = {"UR", "  UR Upload range        ", other, false, true};
  c[13] = {"SS", "  SS Specify Object File ", configuration_and_display, true, true};
  c[14] = {"SM", "  SM Show module         ", configuration_and_display, false, true};
  c[15] = {"HE", "  HE Help                ", other, true, true};
  c[16] = {"QU", "  QU Quit                ", other, true, true};
  c[17] = {"RE", "  RE Reset chip          ", configuration_and_display, true, true};
  // Commands 19 to 24 share the mnemonic uc, with empty help rows, under the algorithm-specific
  // heading.
  for (std::size_t n = 18; n < 24; ++n) c[n] = {"uc", "", algorithm_specific, false, false};
  c[24] = {"DE", "  DE Delay N Msecs       ", none, true, false};
  c[25] = {"VC", "  VC Verify CRC of Object File to Module", verify, false, false};
  c[26] = {"PT", "  PT Program Trim Value  ", program, false, false};
  c[27] = {"SA", "  SA Show Algorithm Source  ", other, false, true};
  c[28] = {"CS", "  CS Choose Serial File  ", configuration_and_display, false, true};
  c[29] = {"PS", "  PS Program Serial Number ", program, false, true};
  c[30] = {"GO", "  GO Start Code Running  ", other, true, false};
  c[31] = {"EN", "  EN Erase if not Blank ", erase_and_blank_check, false, true};
  c[32] = {"PR", "  PR Program Module Range", program, false, true};
  c[33] = {"SC", "  SC Show Module CRC", verify, false, false};
  c[34] = {"VV", "  VV Verify Module CRC to Value", verify, false, false};
  // Commands 36 up to command_count are unused and all get the placeholder.
  for (std::size_t n = 35; n < command_count; ++n) c[n] = placeholder;
  return c;
}

constexpr std::array<CommandCatalogueEntry, command_count> catalogue = make_catalogue();

CommandTable current_command_table;

}  // namespace

const std::array<CommandCatalogueEntry, command_count>& command_catalogue() { return catalogue; }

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
  // HelpCategory::none, or any value outside the enumeration, gives an empty heading.
  return "";
}

CommandTable& command_table() { return current_command_table; }

void reset_command_table_state() {
  current_command_table = CommandTable{};
  for (std::size_t n = 1; n <= command_count; ++n)
    current_command_table.entries[n].default_offered = catalogue[n - 1].offered_at_start;
  restore_default_commands();
}

void offer_command_by_default(std::int32_t number) {
  // Numbers outside 1 to command_count are passed over; the change reaches offered only at the
  // next restore_default_commands.
  if (number >= 1 && number <= command_count)
    current_command_table.entries[static_cast<std::size_t>(number)].default_offered = true;
}

void restore_default_commands() {
  for (std::size_t n = 1; n <= command_count; ++n) {
    CommandEntry& entry = current_command_table.entries[n];
    // Mnemonic and enable come back from the catalogue, so any change made to them since is lost;
    // offered follows the default, including numbers raised by offer_command_by_default.
    entry.mnemonic = catalogue[n - 1].mnemonic;
    entry.enabled = catalogue[n - 1].default_enable;
    entry.offered = entry.default_offered;
  }
}

}  // namespace vx::programmer
