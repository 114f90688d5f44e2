/*
 * Owns the one DwarfState that dwarf_state() returns, created during static initialisation.
 * release_dwarf_tables empties its tables in place, so references to it stay valid; it leaves
 * registers and the file index totals unchanged. reset_dwarf_state replaces the whole object,
 * which leaves any earlier reference dangling.
 */
#include "loaders/dwarf_state.h"


namespace vx::loaders {
namespace {

std::unique_ptr<DwarfState> current_dwarf_state = std::make_unique<DwarfState>();

}  // namespace

DwarfState& dwarf_state() { return *current_dwarf_state; }

void release_dwarf_tables() {
  DwarfState& s = *current_dwarf_state;
  s.strings = BoundedReader();
  s.abbreviation_units.clear();
  s.abbreviation_shift = 0;
  s.units.clear();
  s.unit_last_entries.clear();
  s.line_headers.clear();
  s.slots = LocationTable{};
  s.slot_count = 0;
  s.frame_bases = LocationTable{};
  s.frame_base_count = 0;
  s.stack.reset();
  s.warnings.clear();
}

void reset_dwarf_state() { current_dwarf_state = std::make_unique<DwarfState>(); }

}  // namespace vx::loaders
