/*
 * Builds the location table for one debug entry from DWARF location expressions and location
 * lists, writing into the shared slots and frame_bases of dwarf_state(). GET_FRAME_BASE fills
 * frame_bases from the enclosing subprogram's DW_AT_frame_base, either as one block expression or
 * by running ANALYZE_LOCATION_LIST and copying the slots it produced; it must run before a
 * variable whose expression is frame-relative is analysed. EVALUATE_LOCATION_EXPRESSION puts a
 * block-form location in slot 1. ANALYZE_LOCATION_LIST walks list entries, clips each to the scope
 * and hands each to EVALUATE_LOCATION_LIST_EXPRESSION. A full table or an allocation failure sets
 * debug error 20 and stops, leaving the slots filled so far.
 */
#include "loaders/dwarf_location.h"

#include <algorithm>
#include <new>
#include <optional>

#include "loaders/bounded_reader.h"
#include "loaders/debug_context.h"
#include "loaders/dwarf_constants.h"
#include "loaders/dwarf_expression.h"
#include "loaders/elf_module.h"

namespace vx::loaders {
namespace {

constexpr std::uint8_t code_location_memory = 20;
// Equals 1000 for a 1001-entry table; next_slot refuses once slot_count reaches it, so the highest
// slot it hands out is 1000.
constexpr std::int32_t last_slot = static_cast<std::int32_t>(location_table_size) - 1;
constexpr std::uint8_t mw_eabi_ppc_compiler = 2;

struct Range {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
};

// Both ranges include both ends, so ranges that share one address still overlap; e.g. {0x100,
// 0x1FF} against scope {0x180, 0x300} gives {0x180, 0x1FF}.
std::optional<Range> intersect(Range range, Range scope) {
  if (range.end < scope.start || range.start > scope.end) return std::nullopt;
  return Range{std::max(range.start, scope.start), std::min(range.end, scope.end)};
}

// Created on first use and kept in dwarf_state until the tables are released, so every evaluation
// runs on the same stack object.
TStDQue& expression_stack() {
  DwarfState& s = dwarf_state();
  if (!s.stack) s.stack = make_expression_stack();
  return *s.stack;
}

// The next slot, emptied; nothing (and code 20) when the table is full.
location_list_type* next_slot() {
  DwarfState& s = dwarf_state();
  if (s.slot_count >= last_slot) {
    set_debug_dll_error(code_location_memory);
    return nullptr;
  }
  // The pre-increment leaves slot_count equal to the index just handed out, so the filled slots
  // are 1 to slot_count and slot 0 is never used here.
  location_list_type& slot = s.slots[static_cast<std::size_t>(++s.slot_count)];
  slot = location_list_type{};
  return &slot;
}

// Addresses are stored as signed 32-bit fields by plain conversion; value stays 0 unless the
// caller passes the evaluated top of stack.
void fill(location_list_type& slot, Range range, std::int32_t kind, std::int32_t value = 0) {
  slot.range_start = static_cast<std::int32_t>(range.start);
  slot.range_end = static_cast<std::int32_t>(range.end);
  slot.kind = kind;
  slot.value = value;
}

// One slot of kind 98 per frame-base entry that overlaps the range; false on a full table.
bool frame_relative_slots(Range range, std::span<const std::uint8_t> expression) {
  DwarfState& s = dwarf_state();
  for (std::int32_t i = 0; i < s.frame_base_count; ++i) {
    const location_list_type& base = s.frame_bases[static_cast<std::size_t>(i)];
    const auto overlap =
        intersect({static_cast<std::uint32_t>(base.range_start), static_cast<std::uint32_t>(base.range_end)}, range);
    if (!overlap) continue;
    location_list_type* slot = next_slot();
    if (slot == nullptr) return false;
    fill(*slot, *overlap, location_frame_relative);
    slot->expression.assign(expression.begin(), expression.end());
    // Each slot carries both its own expression and the frame base's, so the two can be combined
    // later without looking up frame_bases again.
    slot->frame_base_expression = base.frame_base_expression;
  }
  return true;
}

std::uint32_t address_bytes(std::uint8_t address_size) {
  // Any other size, such as 0 or 8, is read as 4 bytes.
  return address_size == 1 || address_size == 2 || address_size == 4 ? address_size : 4;
}

std::uint32_t read_address(BoundedReader& reader, std::uint32_t size) {
  std::uint32_t value = 0;
  // Most significant byte first; e.g. bytes 12 34 with size 2 give 0x1234. Reading past the end is
  // detected by the caller through reader.overrun().
  for (std::uint32_t i = 0; i < size; ++i) value = value << 8 | reader.read_u8();
  return value;
}

// The amount added to a list entry's begin and end before they are compared with the scope.
std::uint32_t list_base(const debug_information_unit_type& unit, std::uint32_t end, std::uint32_t size,
                        std::uint32_t scope_start) {
  // 1u << 32 is undefined, so size 4 takes its all-ones value directly; size 2 gives 0xFFFF and
  // size 1 gives 0xFF.
  const std::uint32_t largest = size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1;
  if (unit.base_address != 0 || unit.end_address != 0) {
    // With a unit address range, an end at the largest address of this size gives base 0; any
    // other entry is taken as relative to the unit's base address.
    return end == largest ? 0 : static_cast<std::uint32_t>(unit.base_address);
  }
  // Without a unit range, compiler kind 2 makes entries relative to the start of the section that
  // holds scope_start, unless end is 0xFFFFFFFF.
  if (get_debug_compiler_kind() == mw_eabi_ppc_compiler && end != 0xFFFFFFFFu) return GET_SECTION_BASE(scope_start);
  return 0;
}

}  // namespace

// Fills frame_bases from the nearest enclosing subprogram or inlined subroutine; frame_base_count
// stays 0 when there is none, when it lacks DW_AT_frame_base, or when the attribute's form is
// neither a block nor a list offset.
void GET_FRAME_BASE(const EntryRef& entry) {
  DwarfState& s = dwarf_state();
  s.frame_base_count = 0;
  // Walking back over deeper entries meets exactly the enclosing ones.
  std::optional<EntryRef> subprogram;
  const auto& entries = entry.unit_record().entries;
  for (std::int32_t i = entry.entry_record().parent; i >= 0 && !subprogram;
       i = entries[static_cast<std::size_t>(i)].parent) {
    const std::optional<EntryRef> candidate = entry_of(entry.unit, i);
    if (candidate && (candidate->tag() == dw::TAG_subprogram || candidate->tag() == dw::TAG_inlined_subroutine)) {
      subprogram = candidate;
    }
  }
  if (!subprogram) return;
  const std::uint32_t high_pc = subprogram->number(dw::AT_high_pc);
  // high_pc is taken as an exclusive end address; e.g. low 0x1000 and high 0x2000 give {0x1000,
  // 0x1FFF}, while a high_pc of 0 gives an end of 0.
  const Range range{subprogram->number(dw::AT_low_pc), high_pc != 0 ? high_pc - 1 : 0};
  const int attribute = subprogram->attribute_index(dw::AT_frame_base);
  if (attribute < 0) return;
  const std::uint16_t form = subprogram->form_at(attribute);
  try {
    if (dw::is_block_form(form)) {
      location_list_type& base = s.frame_bases[0];
      base = location_list_type{};
      fill(base, range, 0);
      base.frame_base_expression = subprogram->entry_record().values[static_cast<std::size_t>(attribute)];
      s.frame_base_count = 1;
    } else if (dw::is_list_offset_form(form)) {
      // The end goes before the start in the argument order. Since frame_base_count was reset to 0
      // above, a frame-relative expression inside this list comes out as a plain address slot.
      ANALYZE_LOCATION_LIST(*subprogram, range.end, range.start, attribute);
      // Slot k becomes frame base k-1: slots count from 1 and frame bases from 0. Only the range
      // and the slot's expression bytes are kept.
      for (std::int32_t k = 1; k <= s.slot_count; ++k) {
        const location_list_type& slot = s.slots[static_cast<std::size_t>(k)];
        location_list_type& base = s.frame_bases[static_cast<std::size_t>(k - 1)];
        base = location_list_type{};
        base.range_start = slot.range_start;
        base.range_end = slot.range_end;
        base.frame_base_expression = slot.expression;
      }
      s.frame_base_count = s.slot_count;
    }
  } catch (const std::bad_alloc&) {
    set_debug_dll_error(code_location_memory);
  }
}

// Runs the block expression once and chooses the kind of slot 1 from how the evaluation ended; the
// whole scope becomes the slot's range.
void EVALUATE_LOCATION_EXPRESSION(const EntryRef& entry, std::uint32_t scope_end, std::uint32_t scope_start,
                                  int attribute) {
  DwarfState& s = dwarf_state();
  const Range scope{scope_start, scope_end};
  const dynamic_byte_array& expression = entry.entry_record().values[static_cast<std::size_t>(attribute)];
  s.slot_count = 1;
  location_list_type& slot = s.slots[1];
  slot = location_list_type{};
  try {
    const ExpressionResult result = evaluate_expression(expression, entry.unit_record().address_size, expression_stack());
    switch (result.end) {
      case ExpressionEnd::end_of_expression:
      // An extended dereference is stored like a finished expression, with the top of the stack as
      // the address value.
      case ExpressionEnd::extended_dereference:
        fill(slot, scope, location_address, result.top);
        break;
      case ExpressionEnd::in_register:
        fill(slot, scope, location_register);
        slot.register_number = result.register_number;
        break;
      case ExpressionEnd::held_as_bytes:
        fill(slot, scope, location_expression);
        slot.expression = expression;
        break;
      case ExpressionEnd::frame_base_relative:
        // Restarting the count at 0 makes frame_relative_slots begin at slot 1, giving one slot
        // per overlapping frame base.
        s.slot_count = 0;
        // On a full table the error is already set and the slots filled so far stay.
        if (!frame_relative_slots(scope, expression)) return;
        // No frame base overlaps the scope, or none was found: slot 1, still empty, becomes an
        // address slot with value 0.
        if (s.slot_count == 0) {
          s.slot_count = 1;
          fill(slot, scope, location_address);
        }
        break;
      case ExpressionEnd::unknown:
        fill(slot, scope, location_address);
        break;
    }
  } catch (const std::bad_alloc&) {
    set_debug_dll_error(code_location_memory);
  }
}

// Reads the list at the attribute's offset, one slot per entry that overlaps the scope, each
// entry's expression evaluated into its slot. A list cut short by the section's end, or by a
// length running past it, falls back to one address slot for the whole scope.
void ANALYZE_LOCATION_LIST(const EntryRef& entry, std::uint32_t scope_end, std::uint32_t scope_start, int attribute) {
  DwarfState& s = dwarf_state();
  const Range scope{scope_start, scope_end};
  s.slot_count = 0;
  const std::span<const std::uint8_t> section = elf_module().dynamic_byte_array;
  const debug_information_unit_type& unit = entry.unit_record();
  const std::uint32_t size = address_bytes(unit.address_size);
  BoundedReader reader(section);
  // The attribute's value is an offset into the list bytes.
  std::size_t offset = value_number(entry.entry_record().values[static_cast<std::size_t>(attribute)]);
  // At least two bytes must remain past offset; otherwise the walk stops and the fallback applies.
  while (offset + 1 < section.size()) {
    reader.seek(offset);
    const std::uint32_t begin = read_address(reader, size);
    const std::uint32_t end = read_address(reader, size);
    // An entry cut off by the end of the section ends the list like the end itself.
    if (reader.overrun()) break;
    // The end-of-list pair returns before the fallback, so a complete list with no overlapping
    // entry leaves slot_count at 0.
    if (begin == 0 && end == 0) return;
    // Two-byte big-endian length of the entry's expression; it must fit in the bytes that remain.
    const std::uint16_t length = reader.read_u16_be();
    if (reader.overrun() || length > reader.remaining()) break;
    const std::span<const std::uint8_t> expression = section.subspan(reader.position(), length);
    const std::uint32_t base = list_base(unit, end, size, scope_start);
    // end is exclusive; e.g. begin 0x10, end 0x20 and base 0x1000 give {0x1010, 0x101F} before
    // clipping to the scope.
    if (const auto overlap = intersect({begin + base, end + base - 1}, scope)) {
      location_list_type* slot = next_slot();
      if (slot == nullptr) return;
      fill(*slot, *overlap, location_address);
      // Works on the slot just taken, which is slot slot_count, and may replace it with several
      // slots.
      EVALUATE_LOCATION_LIST_EXPRESSION(entry, overlap->end, overlap->start, expression);
      if (get_debug_dll_error() != 0) return;
    }
    // Skips the expression bytes to reach the next entry.
    offset = reader.position() + length;
  }
  if (s.slot_count == 0) {
    s.slot_count = 1;
    location_list_type& slot = s.slots[1];
    slot = location_list_type{};
    fill(slot, scope, location_address);
  }
}

// Sets the kind and value of the slot at slot_count, which the caller has just taken and given the
// entry's range.
void EVALUATE_LOCATION_LIST_EXPRESSION(const EntryRef& entry, std::uint32_t range_end, std::uint32_t range_start,
                                       std::span<const std::uint8_t> expression) {
  DwarfState& s = dwarf_state();
  const Range range{range_start, range_end};
  location_list_type& slot = s.slots[static_cast<std::size_t>(s.slot_count)];
  slot.reserved = 0;
  slot.register_number = 0;
  try {
    const ExpressionResult result = evaluate_expression(expression, entry.unit_record().address_size, expression_stack());
    switch (result.end) {
      case ExpressionEnd::end_of_expression:
        fill(slot, range, location_address, result.top);
        break;
      case ExpressionEnd::in_register:
        fill(slot, range, location_register);
        slot.register_number = result.register_number;
        slot.expression.assign(expression.begin(), expression.end());
        break;
      case ExpressionEnd::held_as_bytes:
        fill(slot, range, location_expression);
        slot.expression.assign(expression.begin(), expression.end());
        break;
      case ExpressionEnd::frame_base_relative:
        // With one frame base, its range is not intersected: the slot keeps the list entry's range
        // and carries that frame base's expression.
        if (s.frame_base_count == 1) {
          fill(slot, range, location_frame_relative);
          slot.expression.assign(expression.begin(), expression.end());
          slot.frame_base_expression = s.frame_bases[0].frame_base_expression;
        } else if (s.frame_base_count == 0) {
          // With no frame base, the result is an address slot with value 0.
          fill(slot, range, location_address);
        } else {
          // With several frame bases, the current slot is given back and next_slot reuses its
          // index, so each overlapping frame base takes its own slot in its place.
          --s.slot_count;
          const std::int32_t before = s.slot_count;
          if (!frame_relative_slots(range, expression)) return;
          // When no frame base overlaps, one address slot for the whole range takes the index
          // back.
          if (s.slot_count == before) fill(*next_slot(), range, location_address);
        }
        break;
      case ExpressionEnd::extended_dereference:
      case ExpressionEnd::unknown:
        fill(slot, range, location_address);
        break;
    }
  } catch (const std::bad_alloc&) {
    set_debug_dll_error(code_location_memory);
  }
}

// Returns the load address of the first allocatable section holding address, or 0 when none does;
// indices outside the header table are skipped.
std::uint32_t GET_SECTION_BASE(std::uint32_t address) {
  const ElfModule& elf = elf_module();
  for (const std::int32_t index : elf.allocatable_sections) {
    if (index < 0 || static_cast<std::size_t>(index) >= elf.section_headers.size()) continue;
    const ElfSectionHeader& section = elf.section_headers[static_cast<std::size_t>(index)];
    // Subtracting first avoids computing sh_addr + sh_size; e.g. a section at 0x1000 of size 0x200
    // holds 0x1000 to 0x11FF.
    if (address >= section.sh_addr && address - section.sh_addr < section.sh_size) return section.sh_addr;
  }
  return 0;
}

}  // namespace vx::loaders
