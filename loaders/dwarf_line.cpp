/*
 * Reads the .debug_line section one unit at a time. Each unit's header is parsed into a new entry
 * of dwarf_state().line_headers and its files are passed to PUT_DEBUG_FILE. Its line program is
 * then run as a state machine over dwarf_state().registers, and each row with a nonzero line goes
 * to PUT_DEBUG_LINE. Multi-byte header fields and the set_address and fixed_advance_pc operands
 * are read big-endian. Any failure throws LineFailure, which ANALYZE_DEBUG_LINE turns into the
 * module's error code, ending the section; running out of memory gives its own code.
 */
#include "loaders/dwarf_line.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <optional>

#include "foundation/file_names.h"
#include "foundation/kstring.h"
#include "loaders/bounded_reader.h"
#include "loaders/current_load_driver.h"
#include "loaders/debug_context.h"
#include "loaders/dwarf_sections.h"
#include "loaders/dwarf_state.h"
#include "loaders/dwarf_warnings.h"
#include "loaders/load_driver.h"
#include "loaders/loader_trace_lines.h"

namespace vx::loaders {
namespace {

// Error codes handed to set_debug_dll_error through LineFailure: a refused file, a refused line
// row, out of memory, and any header or instruction that fails the version 2 checks.
constexpr std::uint8_t code_file_store = 13;
constexpr std::uint8_t code_line_store = 14;
constexpr std::uint8_t code_line_memory = 20;
constexpr std::uint8_t code_line_not_version_2 = 21;

// A version 2 unit shorter than this is treated as misaligned, and the search goes on from the
// next byte, except on the last try.
constexpr std::uint32_t minimum_unit_length = 11;
// Filler bytes before a header that are still searched through.
constexpr std::size_t header_search_bytes = 3;

// Opcodes from 10 up to opcode_base - 1 have no case here and are skipped using the operand counts
// in the header.
enum StandardOpcode : std::uint8_t {
  DW_LNS_copy = 1,
  DW_LNS_advance_pc = 2,
  DW_LNS_advance_line = 3,
  DW_LNS_set_file = 4,
  DW_LNS_set_column = 5,
  DW_LNS_negate_stmt = 6,
  DW_LNS_set_basic_block = 7,
  DW_LNS_const_add_pc = 8,
  DW_LNS_fixed_advance_pc = 9,
};

enum ExtendedOpcode : std::uint8_t {
  DW_LNE_end_sequence = 1,
  DW_LNE_set_address = 2,
  DW_LNE_define_file = 3,
  DW_LNE_set_discriminator = 4,
};

// Indexed by opcode - 1; the last three names are only shown in traces, since those opcodes are
// skipped.
constexpr const char* standard_opcode_names[] = {
    "DW_LNS_copy",         "DW_LNS_advance_pc",      "DW_LNS_advance_line",
    "DW_LNS_set_file",     "DW_LNS_set_column",      "DW_LNS_negate_stmt",
    "DW_LNS_set_basic_block", "DW_LNS_const_add_pc", "DW_LNS_fixed_advance_pc",
    "Potential DW_LNS_set_prologue_end", "Potential DW_LNS_set_epilogue_begin", "Potential DW_LNS_set_isa"};

// The firmware updater's build traces the whole analysis into the loader trace.
bool analysis_traced() { return load_driver().build == LoaderBuild::updater; }

// make_text is called only when tracing is on, so the trace text is never built otherwise.
template <typename MakeText>
void trace_analysis(MakeText make_text) {
  if (analysis_traced()) trace_value(make_text);
}

// The signed register is reinterpreted as unsigned before hex_long, so a negative value shows its
// two's complement bits.
ShortText row_hex8(std::int32_t value) { return hex_long(static_cast<std::uint32_t>(value)); }

void trace_registers() {
  trace_analysis([] {
    const StateRegisters& r = dwarf_state().registers;
    return "sr_address = $" + row_hex8(r.sr_address) + " sr_file = $" + row_hex8(r.sr_file) + " sr_line = $" +
           row_hex8(r.sr_line) + " sr_column = $" + row_hex8(r.sr_column) + " sr_is_stmt = $" + hex_byte(r.sr_is_stmt);
  });
}

void trace_header(const state_register_header_type& h, int unit) {
  trace_analysis([&] { return "ANALYZE_DEBUG_LINE - Processing Header #" + long_to_str(unit + 1); });
  trace_analysis([&] { return "srh_unit_length = $" + hex_long(h.srh_unit_length); });
  trace_analysis([&] { return "srh_version = $" + hex_word(h.srh_version); });
  trace_analysis([&] { return "srh_header_length = $" + hex_long(h.srh_header_length); });
  trace_analysis([&] { return "srh_minimum_instruction_length = $" + hex_byte(h.srh_minimum_instruction_length); });
  trace_analysis([&] { return "srh_default_is_stmt = $" + hex_byte(h.srh_default_is_stmt); });
  trace_analysis([&] { return "srh_line_base = " + long_to_str(h.srh_line_base); });
  trace_analysis([&] { return "srh_line_range = $" + hex_byte(h.srh_line_range); });
  trace_analysis([&] { return "srh_opcode_base = $" + hex_byte(h.srh_opcode_base); });
  for (const ShortText& directory : h.srh_include_directories) {
    trace_analysis([&] { return "srh_include_directories = " + directory; });
  }
  for (const ShortText& name : h.srh_file_names) trace_analysis([&] { return "srh_file_names = " + name; });
  if (h.srh_file_names.empty()) trace_analysis([] { return "There are no Source Files for this compiled unit."; });
}

// Ends the section: every failure stops the whole line program.
struct LineFailure {
  std::uint8_t code;
};

// Adds in unsigned arithmetic so that overflow wraps instead of being undefined; a negative delta
// passed as unsigned subtracts: 10 + 0xFFFFFFFD gives 7.
std::int32_t wrapping_add(std::int32_t a, std::uint32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + b);
}

// One file entry after its name; a directory beyond the list is refused.
void read_file_entry(BoundedReader& reader, state_register_header_type& header, const ShortText& name) {
  // Directory 0 means no folder is joined (see store_file), and 1 to size select
  // include_directories[index - 1], so an index equal to the size is still accepted.
  const std::uint32_t directory = reader.read_uleb128();
  if (directory > header.srh_include_directories.size()) throw LineFailure{code_line_not_version_2};
  header.srh_file_names.push_back(name);
  header.srh_directory_index.push_back(static_cast<std::int32_t>(directory));
  header.srh_time.push_back(static_cast<std::int32_t>(reader.read_uleb128()));
  header.srh_length.push_back(static_cast<std::int32_t>(reader.read_uleb128()));
}

// Both counters grow for every stored file, including define_file entries, so emit_row can turn a
// unit-local file number into a number across all units.
void store_file(const state_register_header_type& header, std::size_t file) {
  const ShortText& name = header.srh_file_names[file];
  ShortText path = name;
  if (const auto directory = static_cast<std::size_t>(header.srh_directory_index[file]); directory != 0) {
    const ShortText& folder = header.srh_include_directories[directory - 1];
    path = ShortText(file_names::join_directory(folder.view(), name.view()));
  }
  if (!PUT_DEBUG_FILE(path)) throw LineFailure{code_file_store};
  DwarfState& s = dwarf_state();
  ++s.file_index_total;
  ++s.file_index_total_this_cunit;
}

void emit_row(const char* opcode) {
  DwarfState& s = dwarf_state();
  StateRegisters& r = s.registers;
  trace_analysis([&] {
    return ShortText(opcode) + (r.sr_line != 0 ? " : Add debug line to 'Matrix'" : " : Ignored : Line number is 0.");
  });
  if (r.sr_line != 0) {
    // Example: earlier units stored 5 files and this unit 3, so the total is 8 and this_cunit is
    // 3; sr_file 1 maps to 5 + 1 = 6, the first file of this unit.
    const std::int32_t file = s.file_index_total - s.file_index_total_this_cunit + r.sr_file;
    if (!PUT_DEBUG_LINE(r.sr_address, file, r.sr_line)) throw LineFailure{code_line_store};
  }
  // These flags hold for one row only, so they are cleared after each emitted row.
  r.sr_basic_block = 0;
  r.sr_prologue_end = 0;
  r.sr_epilogue_begin = 0;
  trace_registers();
}

// Reads length and version at the unit start, or up to three bytes after it
// when they make no version 2 header; the end of the unit comes with them.
std::size_t read_unit_start(BoundedReader& reader, state_register_header_type& header) {
  // Example: if the word at the start reads as version 3, the warning is given once, and the
  // length and version are read again at start+1, start+2 and start+3; at start+3 only the version
  // must be 2.
  const std::size_t unit_start = reader.position();
  header.srh_unit_length = reader.read_u32_be();
  std::size_t unit_end = reader.position() + std::size_t{header.srh_unit_length};
  header.srh_version = reader.read_u16_be();
  // Version 1 is refused at once, with no search.
  if (header.srh_version == 1) throw LineFailure{code_line_not_version_2};
  if (header.srh_version == 2 && header.srh_unit_length >= minimum_unit_length) return unit_end;
  dwarf_warning({"Warning - DWARF line information not compliant with version 2.0",
                 "DWARF line information begins or ends unexpectedly", "Attempting to continue loading DWARF information"});
  for (std::size_t shift = 1; shift <= header_search_bytes; ++shift) {
    reader.seek(unit_start + shift);
    header.srh_unit_length = reader.read_u32_be();
    unit_end = reader.position() + std::size_t{header.srh_unit_length};
    header.srh_version = reader.read_u16_be();
    const bool last_try = shift == header_search_bytes;
    if (header.srh_version == 2 && (last_try || header.srh_unit_length >= minimum_unit_length)) return unit_end;
  }
  throw LineFailure{code_line_not_version_2};
}

// The header after length and version; gives the start of the program.
std::size_t read_header(BoundedReader& reader, state_register_header_type& header) {
  header.srh_header_length = reader.read_u32_be();
  // The header length counts from just after its own field, and any header bytes past the file
  // list are skipped by seeking here.
  const std::size_t program_start = reader.position() + std::size_t{header.srh_header_length};
  header.srh_minimum_instruction_length = reader.read_u8();
  header.srh_default_is_stmt = reader.read_u8();
  header.srh_line_base = static_cast<std::int8_t>(reader.read_u8());
  header.srh_line_range = reader.read_u8();
  header.srh_opcode_base = reader.read_u8();
  // Without them the special opcodes divide by zero, and a table that runs
  // into the program would give its opcodes as operand counts.
  if (header.srh_line_range == 0 || header.srh_opcode_base == 0) throw LineFailure{code_line_not_version_2};
  // Example: opcode_base 13 needs 12 operand-count bytes, which must all lie before program_start.
  if (reader.position() + header.srh_opcode_base - 1u > program_start) throw LineFailure{code_line_not_version_2};
  // Entry op - 1 is the number of ULEB128 operands of standard opcode op.
  header.srh_standard_opcode_lengths.resize(header.srh_opcode_base - 1u);
  reader.read_bytes(header.srh_standard_opcode_lengths);
  // Both the directory list and the file list end at an empty string.
  while (true) {
    const ShortText directory = reader.read_zstring();
    if (directory.empty()) break;
    header.srh_include_directories.push_back(directory);
  }
  while (true) {
    const ShortText name = reader.read_zstring();
    if (name.empty()) break;
    read_file_entry(reader, header, name);
  }
  return program_start;
}

// The length covers the sub-opcode byte and its operands, and the final seek to instruction_end
// skips any sub-opcode that has no case here; a zero length has no sub-opcode and reads nothing
// more.
void run_extended(BoundedReader& reader, state_register_header_type& header, int unit) {
  const std::uint32_t length = reader.read_uleb128();
  if (length == 0) return;
  const std::size_t instruction_end = reader.position() + std::size_t{length};
  StateRegisters& r = dwarf_state().registers;
  char misplaced = 0;
  switch (reader.read_u8()) {
    case DW_LNE_end_sequence:
      trace_analysis([] { return "Extended Opcode : DW_LNE_end_sequence"; });
      // The registers return to the unit's defaults; no row is emitted for this instruction.
      RESET_STATE_REGISTERS(unit);
      misplaced = 'A';
      break;
    case DW_LNE_set_address: {
      // The operand has the target's address size: 2 bytes on a small target.
      const std::uint32_t size = length - 1;
      if (size != 1 && size != 2 && size != 4) throw LineFailure{code_line_not_version_2};
      std::uint32_t address = 0;
      for (std::uint32_t i = 0; i < size; ++i) address = address << 8 | reader.read_u8();
      r.sr_address = static_cast<std::int32_t>(address);
      trace_analysis([&] { return "Extended Opcode : DW_LNE_set_address = $" + hex_long(address); });
      misplaced = 'B';
      break;
    }
    case DW_LNE_define_file: {
      const ShortText name = reader.read_zstring();
      read_file_entry(reader, header, name);
      // Stored at once, so the new file takes the next global number, after the unit's header
      // files.
      store_file(header, header.srh_file_names.size() - 1);
      trace_analysis([&] { return "Extended Opcode : DW_LNE_define_file : " + name; });
      misplaced = 'C';
      break;
    }
    case DW_LNE_set_discriminator:
      // The operand is read only when tracing; otherwise the seek to instruction_end skips it.
      if (analysis_traced()) {
        const std::uint32_t discriminator = reader.read_uleb128();
        trace_value([&] {
          return "Extended Opcode : DW_LNE_set_discriminator : Discriminator = $" + hex_long(discriminator) +
                 " - warning unused";
        });
        misplaced = 'D';
      }
      break;
    default:
      break;
  }
  // Traced only: the reading goes on at the instruction's end either way.
  if (misplaced != 0 && reader.position() != instruction_end) {
    // The letter tells which sub-opcode left the reader somewhere other than the instruction's
    // end.
    trace_analysis([&] { return ShortText("ERROR 42389") + misplaced + " - File pointer is not where we expect@@@@"; });
  }
  reader.seek(instruction_end);
}

void run_standard(BoundedReader& reader, const state_register_header_type& header, std::uint8_t op) {
  StateRegisters& r = dwarf_state().registers;
  // The bound keeps the name index inside the table; DW_LNS_copy is not traced here because
  // emit_row traces it.
  if (op != DW_LNS_copy && op <= std::size(standard_opcode_names)) {
    trace_analysis([&] { return ShortText("Standard Opcode : ") + standard_opcode_names[op - 1]; });
  }
  switch (op) {
    case DW_LNS_copy:
      emit_row("Standard Opcode : DW_LNS_copy");
      break;
    case DW_LNS_advance_pc:
      // The operand is scaled by the minimum instruction length: operand 3 with length 2 advances
      // by 6.
      r.sr_address = wrapping_add(r.sr_address, reader.read_uleb128() * header.srh_minimum_instruction_length);
      break;
    case DW_LNS_advance_line:
      // The signed delta is cast to unsigned, and wrapping_add makes a negative delta lower the
      // line.
      r.sr_line = wrapping_add(r.sr_line, static_cast<std::uint32_t>(reader.read_sleb128()));
      break;
    case DW_LNS_set_file:
      r.sr_file = static_cast<std::int32_t>(reader.read_uleb128());
      break;
    case DW_LNS_set_column:
      r.sr_column = static_cast<std::int32_t>(reader.read_uleb128());
      break;
    case DW_LNS_negate_stmt:
      r.sr_is_stmt ^= 1;
      break;
    case DW_LNS_set_basic_block:
      r.sr_basic_block = 1;
      break;
    case DW_LNS_const_add_pc:
      // The address step of special opcode 255: opcode_base 13 and line_range 14 give (255 - 13) /
      // 14 = 17, times the minimum instruction length.
      r.sr_address = wrapping_add(r.sr_address, static_cast<std::uint32_t>((255 - header.srh_opcode_base) /
                                                                          header.srh_line_range) *
                                                    header.srh_minimum_instruction_length);
      break;
    case DW_LNS_fixed_advance_pc:
      // The 16-bit operand is added as it is, without scaling.
      r.sr_address = wrapping_add(r.sr_address, reader.read_u16_be());
      break;
    default:
      // op is at least 1 and below opcode_base here, so op - 1 indexes the operand-count table
      // read from the header.
      for (std::uint8_t i = 0; i < header.srh_standard_opcode_lengths[op - 1u]; ++i) reader.read_uleb128();
      break;
  }
}

void run_special(const state_register_header_type& header, std::uint8_t op) {
  StateRegisters& r = dwarf_state().registers;
  // Example: op 75, opcode_base 13, line_base -5, line_range 14 give adjusted 62, an address step
  // of 62 / 14 = 4 times the minimum length, and a line step of -5 + 62 % 14 = +1, then a row.
  const unsigned adjusted = op - header.srh_opcode_base;
  r.sr_address = wrapping_add(r.sr_address, adjusted / header.srh_line_range * header.srh_minimum_instruction_length);
  r.sr_line = wrapping_add(r.sr_line, static_cast<std::uint32_t>(header.srh_line_base + static_cast<int>(
                                                                      adjusted % header.srh_line_range)));
  emit_row("Special Opcode");
}

void run_unit(BoundedReader& reader) {
  DwarfState& s = dwarf_state();
  // The header is pushed before reading, because RESET_STATE_REGISTERS looks it up by the unit's
  // index.
  s.line_headers.emplace_back();
  const int unit = static_cast<int>(s.line_headers.size() - 1);
  state_register_header_type& header = s.line_headers.back();
  // A unit length that runs past the section is cut to the section's end.
  const std::size_t unit_end = std::min(read_unit_start(reader, header), reader.size());
  const std::size_t program_start = read_header(reader, header);
  trace_header(header, unit);
  // Only the per-unit count restarts; file_index_total carries across units, so file numbers keep
  // rising.
  s.file_index_total_this_cunit = 0;
  for (std::size_t file = 0; file < header.srh_file_names.size(); ++file) store_file(header, file);
  RESET_STATE_REGISTERS(unit);
  reader.seek(program_start);
  // Instructions are read until the position reaches unit_end, and the next unit starts wherever
  // the last instruction left the reader.
  while (reader.position() < unit_end) {
    const std::uint8_t op = reader.read_u8();
    if (op == 0) {
      run_extended(reader, header, unit);
    } else if (op < header.srh_opcode_base) {
      run_standard(reader, header, op);
    } else {
      run_special(header, op);
    }
  }
}

}  // namespace

// The registers take their defaults, and is_stmt comes from the unit's header; unit must index an
// existing line header.
void RESET_STATE_REGISTERS(int unit) {
  DwarfState& s = dwarf_state();
  s.registers = StateRegisters{};
  s.registers.sr_is_stmt = s.line_headers[static_cast<std::size_t>(unit)].srh_default_is_stmt;
}

// The file counters restart for each section. Units are run while bytes remain, and the first
// failure ends the whole section and sets the error code; files and rows stored before the failure
// remain stored.
void ANALYZE_DEBUG_LINE(std::uint32_t section_start, std::uint32_t section_end) {
  const DwarfWarningsSaid warnings;
  DwarfState& s = dwarf_state();
  s.file_index_total = 0;
  s.file_index_total_this_cunit = 0;
  BoundedReader reader = section_reader(section_start, section_end);
  std::optional<TracedRoutine> traced;
  // The TracedRoutine exists only in the updater build and lasts until the function returns.
  if (analysis_traced()) traced.emplace("ANALYZE_DEBUG_LINE - Start *********************************************");
  try {
    while (reader.position() < reader.size()) run_unit(reader);
  } catch (const LineFailure& failure) {
    set_debug_dll_error(failure.code);
  } catch (const std::bad_alloc&) {
    set_debug_dll_error(code_line_memory);
  }
}

}  // namespace vx::loaders
