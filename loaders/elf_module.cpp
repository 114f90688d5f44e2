/*
 * Reads a 32-bit big-endian executable ELF file held wholly in memory, hands its loadable segments
 * out in blocks and passes its DWARF sections to the DWARF analyzers. All state lives in the one
 * ElfModule, elf_state, which the entry functions share. TEST checks the header only. OPEN reads
 * the header, section and program tables, orders the segments by load address and starts at the
 * first. Each LOAD gives the next block, DEBUG reads line, location and entry information, and
 * CLOSE drops everything but the address choice. Failures go through the debug DLL error code,
 * whose text ERROR builds from the table here.
 */
#include "loaders/elf_module.h"

#include <algorithm>
#include <array>
#include <new>
#include <utility>

#include "foundation/file_checks.h"
#include "foundation/kstring.h"
#include "foundation/status_output.h"
#include "loaders/current_debug_context.h"
#include "loaders/debug_context.h"
#include "loaders/dwarf_entries.h"
#include "loaders/dwarf_info.h"
#include "loaders/dwarf_line.h"
#include "loaders/dwarf_state.h"
#include "loaders/elf_readers.h"
#include "loaders/format_modules.h"
#include "loaders/phwarn.h"

namespace vx::loaders {
namespace {

constexpr std::array<std::uint8_t, 4> elf_file_magic{0x7F, 'E', 'L', 'F'};
constexpr std::size_t elf_ident_size = 16;
constexpr std::uint8_t elf_class_32 = 1;
constexpr std::uint8_t elf_data_big_endian = 2;
constexpr std::uint16_t et_exec = 2;
constexpr std::uint32_t section_with_bytes_types = 9;
constexpr std::uint8_t compiler_icc6812 = 1;
constexpr std::uint8_t compiler_ppc_eabi = 2;

// Texts by error code: the code indexes this table directly, and entry 0 also serves codes beyond
// its end. The missing-file code gets its text built in DEBUG_DLL_ERROR_ELF instead.
constexpr std::array<const char*, 24> error_texts{
    "ERROR - Unknown",
    "",
    "ERROR - Invalid ELF header.",
    "ERROR - File is not an executable ELF file.",
    "ERROR - ELF file incompatible with target architecture.",
    "ERROR - ELF file format is not Big Endian.",
    "ERROR - ELF file contains no program headers.",
    "ERROR - ELF program header contains incorrect alignment specification.",
    "ERROR - ELF file is not 32 bit format.",
    "ERROR - ELF file contains no section headers.",
    "ERROR - ELF program headers specify no loadable segments.",
    "ERROR - ELF section headers specify no allocatable sections.",
    "ERROR - ELF file contains no .debug_line section. Recompile file to include DWARF 2.0 debug information.",
    "ERROR - Memory allocation error during debug file analysis.",
    "ERROR - Memory allocation error during debug line analysis.",
    "ERROR - ELF file contains no .debug_abbrev section. Recompile file to include DWARF 2.0 debug information.",
    "ERROR - ELF file contains no .debug_info section. Recompile file to include DWARF 2.0 debug information.",
    "ERROR - ELF file does not specify C language source code. ELF functionality supports only the C language.",
    "ERROR - Debug information is not Dwarf version 2.0. ",
    "ERROR - Debug information is Dwarf version 1. Debugger currently supports version 2.0 only.",
    "ERROR - Memory allocation error. ",
    "ERROR - DWARF line number information is not version 2.0  Debug information not loaded.",
    "ERROR - DWARF debug abbreviation information is not valid  Debug information not loaded.",
    "",
};

// The one module state every function here reads and writes; elf_module hands out a reference to
// it.
ElfModule elf_state;

// Everything but the run-wide address choice, and the DWARF reader's tables.
void release_file_state() {
  // Saved before the reset, since assigning a fresh ElfModule would set them back to their
  // defaults.
  const bool use_p_paddr = elf_state.use_p_paddr;
  const bool ask = elf_state.ask_address_choice;
  elf_state = ElfModule{};
  release_dwarf_tables();
  elf_state.use_p_paddr = use_p_paddr;
  elf_state.ask_address_choice = ask;
}

// Marks the module closed so LOAD's loop reads nothing more, then drops the reader before the
// bytes it views.
void close_elf_file() {
  elf_state.file_open = false;
  elf_state.file = BoundedReader();
  elf_state.file_bytes = {};
}

// Ends an entry with an error code and the file closed; a reported code is
// also written as a status line, so that a rejected ELF file is seen even
// while other modules are tried.
void fail_elf(std::uint8_t code, bool report) {
  set_debug_dll_error(code);
  if (report) {
    DEBUG_DLL_ERROR_ELF();
    WRITELN_TO_DEBUG(get_debug_dll_error_text());
    current_debug_context().module.error_shown = true;
  }
  close_elf_file();
}

// Offsets and sizes are 32-bit values widened to 64 bits, so their sum cannot wrap: offset
// 0xFFFFFFF0 with size 0x20 gives 0x100000010, beyond the file rather than near its start.
bool fits_in_file(std::uint64_t offset, std::uint64_t size) { return offset + size <= elf_state.file_bytes.size(); }

// The load file, or its name with the extension "elf"; error 1 when neither exists.
bool find_load_file() {
  ShortText name = get_load_file_name();
  if (!valid_file_exists(name)) {
    // When the extension cannot be replaced, the name stays as it was and is checked again.
    if (const std::optional<ShortText> elf_name = replace_extension(name, "elf")) name = *elf_name;
    if (!valid_file_exists(name)) {
      // The name is kept even on failure so that the error text can show it.
      elf_state.file_name = name;
      set_debug_dll_error(elf_no_file);
      return false;
    }
  }
  elf_state.file_name = name;
  return true;
}

void read_header_fields() {
  ElfHeader& h = elf_state.header;
  elf_seek(elf_ident_size);
  h.e_type = elf_read_u16();
  h.e_machine = elf_read_u16();
  h.e_version = elf_read_u32();
  h.e_entry = elf_read_u32();
  h.e_phoff = elf_read_u32();
  h.e_shoff = elf_read_u32();
  h.e_flags = elf_read_u32();
  h.e_ehsize = elf_read_u16();
  h.e_phentsize = elf_read_u16();
  h.e_phnum = elf_read_u16();
  h.e_shentsize = elf_read_u16();
  h.e_shnum = elf_read_u16();
  h.e_shstrndx = elf_read_u16();
}

// Opens the file and checks what the test and the open both check: an
// ELF file of 32 bits, big-endian, executable. A file too short for the
// header, or one that cannot be read, is no ELF file to this module.
bool open_and_check_header() {
  std::optional<std::vector<std::uint8_t>> bytes = read_file_bytes(elf_state.file_name);
  // No reader exists yet, so the error is set without fail_elf and without a status line.
  if (!bytes || bytes->size() < elf_header_size) {
    set_debug_dll_error(elf_invalid_header);
    return false;
  }
  set_elf_file_bytes(std::move(*bytes));
  const std::vector<std::uint8_t>& file = elf_state.file_bytes;
  // A wrong magic fails without a status line; only files that claim to be ELF get their rejection
  // reported.
  if (!std::equal(elf_file_magic.begin(), elf_file_magic.end(), file.begin())) {
    fail_elf(elf_invalid_header, false);
    return false;
  }
  // Offsets 4 and 5 are the class and data-encoding bytes of the ELF identification; the size
  // check above guarantees they exist.
  if (file[4] != elf_class_32) {
    fail_elf(elf_not_32_bit, true);
    return false;
  }
  if (file[5] != elf_data_big_endian) {
    fail_elf(elf_not_big_endian, true);
    return false;
  }
  // The fields after the 16-byte identification are read through elf_read_*, which work on the
  // bytes set_elf_file_bytes installed above.
  read_header_fields();
  if (elf_state.header.e_type != et_exec) {
    fail_elf(elf_not_executable, true);
    return false;
  }
  return true;
}

// The header tables must lie in the file, and a section header must hold
// the 40 bytes every entry is read as.
bool header_tables_fit() {
  const ElfHeader& h = elf_state.header;
  if (!fits_in_file(h.e_phoff, std::uint64_t{elf_program_header_size} * h.e_phnum)) {
    fail_elf(elf_no_program_headers, true);
    return false;
  }
  // The string-table index must name an existing section, which lets read_section_names index
  // section_headers without a further check.
  if (elf_state.has_section_table &&
      (h.e_shentsize < elf_section_header_size || h.e_shstrndx >= h.e_shnum ||
       !fits_in_file(h.e_shoff, std::uint64_t{h.e_shentsize} * h.e_shnum))) {
    fail_elf(elf_no_section_headers, true);
    return false;
  }
  return true;
}

void read_section_headers() {
  const ElfHeader& h = elf_state.header;
  for (std::size_t i = 0; i < h.e_shnum; ++i) {
    // Each entry starts e_shentsize bytes after the last, though only its first 40 bytes are read;
    // header_tables_fit has placed every entry inside the file.
    elf_seek(static_cast<std::uint32_t>(h.e_shoff + i * h.e_shentsize));
    ElfSectionHeader& s = elf_state.section_headers[i];
    s.sh_name = elf_read_u32();
    s.sh_type = elf_read_u32();
    s.sh_flags = elf_read_u32();
    s.sh_addr = elf_read_u32();
    s.sh_offset = elf_read_u32();
    s.sh_size = elf_read_u32();
    s.sh_link = elf_read_u32();
    s.sh_info = elf_read_u32();
    s.sh_addralign = elf_read_u32();
    s.sh_entsize = elf_read_u32();
  }
}

// Every section that has bytes in the file has all of them there.
bool section_extents_fit() {
  for (const ElfSectionHeader& s : elf_state.section_headers) {
    // NOBITS sections and empty ones are passed over, since they have no bytes to place.
    if (s.sh_type != sht_nobits && s.sh_size != 0 && !fits_in_file(s.sh_offset, s.sh_size)) {
      fail_elf(elf_invalid_header, true);
      return false;
    }
  }
  return true;
}

void read_section_names() {
  // Each name is an offset into the section-header string table that e_shstrndx picks.
  const std::uint64_t names_start = elf_state.section_headers[elf_state.header.e_shstrndx].sh_offset;
  for (std::size_t i = 0; i < elf_state.section_headers.size(); ++i) {
    const std::uint64_t offset = names_start + elf_state.section_headers[i].sh_name;
    // Only the kept characters are read: names without an end must not cost the rest of the file each.
    const BoundedReader& file = elf_file();
    elf_state.section_names[i] = file.text_at(static_cast<std::size_t>(std::min<std::uint64_t>(offset, file.size())));
    // A .vxcrt0 section later makes build_segment_table use physical addresses without asking.
    if (elf_state.section_names[i] == ".vxcrt0") elf_state.has_vxcrt0 = true;
  }
}

// The sections holding target bytes, ascending by address; equal addresses keep index order.
void build_allocatable_sections() {
  std::vector<std::int32_t>& table = elf_state.allocatable_sections;
  const std::vector<ElfSectionHeader>& sections = elf_state.section_headers;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const ElfSectionHeader& s = sections[i];
    // An entry needs the allocate flag, a type sharing a bit with section_with_bytes_types, and a
    // nonzero size.
    if ((s.sh_flags & shf_alloc) != 0 && (s.sh_type & section_with_bytes_types) != 0 && s.sh_size != 0) {
      table.push_back(static_cast<std::int32_t>(i));
    }
  }
  if (table.empty()) {
    // Only the error is set; open_file_and_tables sees this code after build_segment_table and
    // closes the file.
    set_debug_dll_error(elf_no_allocatable_sections);
    return;
  }
  // Example: sections 3 at 0x2000, 5 at 0x1000 and 7 at 0x1000 give the order 5, 7, 3.
  std::stable_sort(table.begin(), table.end(), [&](std::int32_t a, std::int32_t b) {
    return sections[static_cast<std::size_t>(a)].sh_addr < sections[static_cast<std::size_t>(b)].sh_addr;
  });
}

// Fills every program header and reports whether any is loadable; header_tables_fit has shown all
// e_phnum entries lie in the file.
bool read_program_headers() {
  const ElfHeader& h = elf_state.header;
  bool any_loadable = false;
  for (std::size_t i = 0; i < h.e_phnum; ++i) {
    elf_seek(static_cast<std::uint32_t>(h.e_phoff + i * elf_program_header_size));
    ElfProgramHeader& p = elf_state.program_headers[i];
    p.p_type = elf_read_u32();
    p.p_offset = elf_read_u32();
    p.p_vaddr = elf_read_u32();
    p.p_paddr = elf_read_u32();
    p.p_filesz = elf_read_u32();
    p.p_memsz = elf_read_u32();
    p.p_flags = elf_read_u32();
    p.p_align = elf_read_u32();
    any_loadable = any_loadable || p.p_type == pt_load;
  }
  return any_loadable;
}

void compute_image_bounds(std::uint32_t& lowest, std::uint32_t& highest) {
  const std::vector<ElfProgramHeader>& headers = elf_state.program_headers;
  // Lowest is seeded with the first loadable segment's address, not 0, so the minimum below is not
  // pinned at 0 for an image that starts higher.
  const auto first = std::find_if(headers.begin(), headers.end(), [](const auto& p) { return p.p_type == pt_load; });
  lowest = first != headers.end() ? first->p_vaddr : 0;
  highest = 0;
  for (const ElfProgramHeader& p : headers) {
    if (p.p_type != pt_load || (p.p_filesz == 0 && p.p_memsz == 0)) continue;
    lowest = std::min(lowest, p.p_vaddr);
    // The highest byte is inclusive: a segment at 0x100 with memsz 0x20 ends at 0x11F. With no
    // loadable segment both bounds stay 0.
    highest = std::max(highest, p.p_vaddr + p.p_memsz - 1);
  }
}

// The loadable segments in load-address order, the address field chosen
// by the run-wide choice or by the user's answer.
void build_segment_table() {
  std::uint32_t lowest = 0;
  std::uint32_t highest = 0;
  compute_image_bounds(lowest, highest);
  const std::vector<ElfProgramHeader>& headers = elf_state.program_headers;
  std::vector<ElfSegment>& segments = elf_state.segments;
  std::size_t same_address = 0;
  std::size_t zero_paddr = 0;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const ElfProgramHeader& p = headers[i];
    // Segments with no file bytes load nothing and are left out, though compute_image_bounds still
    // counts their memory.
    if (p.p_type != pt_load || p.p_filesz == 0) continue;
    if (!fits_in_file(p.p_offset, p.p_filesz)) {
      // A segment reaching past the file ends the table; the caller sees the error code and closes
      // the file.
      fail_elf(elf_invalid_header, true);
      return;
    }
    segments.push_back({static_cast<std::int32_t>(i), 0});
    if (p.p_paddr == p.p_vaddr) ++same_address;
    if (p.p_paddr == 0) ++zero_paddr;
  }
  if (segments.empty()) {
    set_debug_dll_error(elf_no_loadable_segments);
    return;
  }
  // The user is asked only when the two address fields differ somewhere and the physical ones are
  // not all zero. A .vxcrt0 section answers for physical addresses without a question.
  if (elf_state.ask_address_choice && same_address != segments.size() && zero_paddr != segments.size()) {
    elf_state.use_p_paddr = elf_state.has_vxcrt0 || ask_use_p_paddr();
  }
  for (ElfSegment& segment : segments) {
    const ElfProgramHeader& p = headers[static_cast<std::size_t>(segment.program_header)];
    // Example: a segment with vaddr 0x8000 and paddr 0 loads at 0 when physical addresses are
    // chosen.
    segment.load_address = elf_state.use_p_paddr ? p.p_paddr : p.p_vaddr;
  }
  // Stable, so segments with the same load address keep program-header order.
  std::stable_sort(segments.begin(), segments.end(),
                   [](const ElfSegment& a, const ElfSegment& b) { return a.load_address < b.load_address; });
  elf_state.image_lowest = lowest;
  elf_state.image_highest = highest;
}

// Precondition: index is below segments.size().
const ElfProgramHeader& segment_header(std::size_t index) {
  return elf_state.program_headers[static_cast<std::size_t>(elf_state.segments[index].program_header)];
}

// Makes the next LOAD read this segment's file bytes, starting at its load address.
void start_at_segment(std::size_t index) {
  elf_state.segment_index = index;
  elf_state.current_address = elf_state.segments[index].load_address;
  elf_seek(segment_header(index).p_offset);
}

// True, with the file closed, when the last analysis set an error; the code is left for ERROR to
// describe.
bool dwarf_failed() {
  if (get_debug_dll_error() == elf_no_error) return false;
  close_elf_file();
  return true;
}

// Debug information the reader cannot read (a later DWARF version, say) ends the open only when
// it is wanted; a load of object bytes alone goes on without it after a warning. True when the
// open goes on.
bool go_on_without_debug_information() {
  if (!current_debug_context().module.object_bytes_only) {
    close_elf_file();
    return false;
  }
  DEBUG_DLL_ERROR_ELF();
  ShortText reason = get_debug_dll_error_text();
  // The eight characters cut are the length of the "ERROR - " prefix, so the reason keeps its text
  // under a warning prefix.
  if (reason.view().starts_with("ERROR - ")) reason = "WARNING - " + reason.substr(8);
  WRITELN_TO_DEBUG(reason);
  WRITELN_TO_DEBUG("Debug information will not be loaded");
  // Clearing the error lets the open finish; with both presence flags false, DEBUG_DLL_DEBUG_ELF
  // then returns at once.
  set_debug_dll_error(elf_no_error);
  release_dwarf_tables();
  elf_state.debug_abbrev_present = false;
  elf_state.debug_info_present = false;
  elf_state.debug_dropped = true;
  return true;
}

void set_compiler_kind_of_producer() {
  // Upper-casing makes the match ignore case; any other producer leaves the compiler kind as it
  // was.
  const ShortText producer = upper_case(GET_DEBUG_PRODUCER());
  if (producer == "ICC6812" || producer == "A6812") {
    set_debug_compiler_kind(compiler_icc6812);
  } else if (producer == "MW EABI PPC C-COMPILER") {
    set_debug_compiler_kind(compiler_ppc_eabi);
  }
}

// The DWARF sections the open hands over, and the compiler kind their producer tells.
bool open_debug_sections() {
  const std::optional<std::int32_t> abbrev = find_elf_section(".debug_abbrev");
  if (!abbrev) {
    elf_state.debug_abbrev_present = false;
    WRITELN_TO_DEBUG("WARNING - ELF file does not contains DWARF 2.0 debug_abbrev section.");
    WRITELN_TO_DEBUG("Debug information will not be loaded");
    // A missing section is not an error: the open goes on with the presence flag false, which
    // later keeps DEBUG_DLL_DEBUG_ELF from reading anything.
    return true;
  }
  elf_state.debug_abbrev_present = true;
  const ElfSectionHeader& abbrev_header = elf_state.section_headers[static_cast<std::size_t>(*abbrev)];
  elf_state.debug_abbrev_offset = abbrev_header.sh_offset;
  elf_state.debug_abbrev_address = abbrev_header.sh_addr;
  const ElfExtent abbrev_extent = elf_section_extent(*abbrev);
  ANALYZE_DEBUG_ABBREV(abbrev_extent.start, abbrev_extent.end);
  // An analysis error is settled by go_on_without_debug_information: the open fails unless only
  // object bytes are wanted.
  if (get_debug_dll_error() != elf_no_error) return go_on_without_debug_information();
  const std::optional<std::int32_t> info = find_elf_section(".debug_info");
  if (!info) {
    elf_state.debug_info_present = false;
    WRITELN_TO_DEBUG("WARNING - ELF file does not contains DWARF 2.0 debug_info section.");
    WRITELN_TO_DEBUG("Debug information will not be loaded");
    return true;
  }
  elf_state.debug_info_present = true;
  const ElfExtent info_extent = elf_section_extent(*info);
  elf_state.debug_info_offset = info_extent.start;
  ANALYZE_DEBUG_INFO(info_extent.start, info_extent.end);
  if (get_debug_dll_error() != elf_no_error) return go_on_without_debug_information();
  // The producer is looked at only after .debug_info was analysed without error.
  set_compiler_kind_of_producer();
  return true;
}

bool open_file_and_tables() {
  ElfModule& m = elf_state;
  if (!find_load_file() || !open_and_check_header()) return false;
  // An unknown machine is only a warning, and loading goes on.
  if (m.header.e_machine != em_68hc08 && m.header.e_machine != em_starcore) {
    WRITELN_TO_DEBUG("WARNING - Unknown value specified for target architecture");
  }
  if (m.header.e_phnum < 1) {
    fail_elf(elf_no_program_headers, true);
    return false;
  }
  // Without section headers there are no names, so no DWARF sections are sought and no
  // allocatable-section table is built.
  m.has_section_table = m.header.e_shnum >= 1;
  if (!header_tables_fit()) return false;
  // Sized only after header_tables_fit, so the counts used are ones whose tables lie in the file.
  m.program_headers.resize(m.header.e_phnum);
  m.section_headers.resize(m.header.e_shnum);
  m.section_names.resize(m.header.e_shnum);
  if (m.has_section_table) {
    read_section_headers();
    if (!section_extents_fit()) return false;
    read_section_names();
    if (const std::optional<std::int32_t> strings = find_elf_section(".debug_str")) {
      const ElfExtent extent = elf_section_extent(*strings);
      // An empty or NOBITS .debug_str is not analysed.
      if (extent.end != extent.start) {
        m.debug_str = extent;
        ANALYZE_DEBUG_STR(extent.start, extent.end);
      }
    }
    build_allocatable_sections();
  }
  if (!read_program_headers()) {
    // No status line: the failure is left in the error code alone.
    fail_elf(elf_no_loadable_segments, false);
    return false;
  }
  if (!m.has_section_table) {
    WRITELN_TO_DEBUG("WARNING - ELF/DWARF file contains no section header table.");
    WRITELN_TO_DEBUG("No debug information will be loaded.");
  }
  build_segment_table();
  // This also catches the no-allocatable-sections code set earlier, which nothing had acted on
  // yet.
  if (get_debug_dll_error() != elf_no_error) {
    close_elf_file();
    return false;
  }
  // The open fails here only when debug information could not be read and more than object bytes
  // are wanted.
  if (m.has_section_table && !m.debug_dropped && !open_debug_sections()) return false;
  return true;
}

}  // namespace

ElfModule& elf_module() { return elf_state; }

// Unlike release_file_state, this also forgets the address choice and leaves the DWARF tables
// alone.
void reset_elf_module() { elf_state = ElfModule{}; }

// The reader is made over the module's own vector after the move, so it views the bytes the module
// holds.
void set_elf_file_bytes(std::vector<std::uint8_t> bytes) {
  elf_state.file_bytes = std::move(bytes);
  elf_state.file = BoundedReader(elf_state.file_bytes);
}

std::optional<std::int32_t> find_elf_section(const ShortText& name) {
  const std::vector<ShortText>& names = elf_state.section_names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<std::int32_t>(i);
  }
  return std::nullopt;
}

ElfExtent elf_section_extent(std::int32_t index) {
  // A negative or too large index gives a value-initialized extent.
  if (index < 0 || static_cast<std::size_t>(index) >= elf_state.section_headers.size()) return {};
  const ElfSectionHeader& section = elf_state.section_headers[static_cast<std::size_t>(index)];
  // A NOBITS section takes no room in the file, whatever its size.
  if (section.sh_type == sht_nobits) return {section.sh_offset, section.sh_offset};
  return {section.sh_offset, section.sh_offset + section.sh_size};
}

void DEBUG_DLL_NAME_ELF() { set_debug_dll_name("ELF/DWARF"); }

ShortText DEBUG_DLL_FILTER_ELF() { return "ELF/DWARF(2.0) | *.elf;*.abs;*.bin;*.out"; }

void DEBUG_DLL_ERROR_ELF() {
  const std::uint8_t code = get_debug_dll_error();
  if (code == elf_no_file) {
    set_debug_dll_error_text("ERROR - Load file " + elf_state.file_name + " does not exist.");
  } else {
    set_debug_dll_error_text(code < error_texts.size() ? error_texts[code] : error_texts[0]);
  }
}

// Checks only the header and that program headers exist, and leaves the file open on success; a
// later OPEN starts over through release_file_state.
void DEBUG_DLL_TEST_ELF() {
  set_debug_dll_error(elf_no_error);
  elf_state.file_open = false;
  if (!find_load_file() || !open_and_check_header()) return;
  if (elf_state.header.e_phnum < 1) {
    fail_elf(elf_no_program_headers, true);
    return;
  }
  elf_state.file_open = true;
}

void DEBUG_DLL_OPEN_ELF() {
  set_debug_dll_error(elf_no_error);
  // A failed open is not followed by a close: nothing of the last file may stay.
  release_file_state();
  ElfModule& m = elf_state;
  try {
    if (!open_file_and_tables()) return;
  } catch (const std::bad_alloc&) {
    // Memory running out while reading the tables ends the open with its own code and no status
    // line.
    fail_elf(elf_out_of_memory, false);
    return;
  }
  // bytes_remaining is the total LOAD will hand out across all segments.
  m.bytes_remaining = 0;
  for (std::size_t i = 0; i < m.segments.size(); ++i) m.bytes_remaining += segment_header(i).p_filesz;
  // Segments over one stretch of the file could ask for far more bytes than a small file holds;
  // a linker's segments together hold no more bytes than the file.
  if (m.bytes_remaining > m.file_bytes.size()) {
    fail_elf(elf_out_of_memory, false);
    return;
  }
  // segments is not empty here, since build_segment_table sets an error otherwise.
  start_at_segment(0);
  set_block_address(static_cast<std::int32_t>(m.current_address));
  m.file_open = true;
}

// Fills one block of at most block_capacity bytes from the current segment. A block stops at a
// segment's end, so it never spans two load addresses: for a segment loading 5 bytes at 0x1000,
// the block covers 0x1000 to 0x1004 and the next call starts at the next segment's load address.
// After the last segment bytes_remaining is 0, so later calls give empty blocks.
void DEBUG_DLL_LOAD_ELF() {
  set_debug_dll_error(elf_no_error);
  ElfModule& m = elf_state;
  std::array<std::uint8_t, block_capacity> block{};
  std::uint16_t length = 0;
  const std::uint32_t block_address = m.current_address;
  set_block_length(0);
  set_block_address(static_cast<std::int32_t>(block_address));
  while (m.bytes_remaining != 0 && m.file_open) {
    block[length++] = elf_read_u8();
    --m.bytes_remaining;
    const ElfProgramHeader& p = segment_header(m.segment_index);
    // The segment is finished when the block's end address reaches its load address plus its file
    // size.
    if (block_address + length == m.segments[m.segment_index].load_address + p.p_filesz) {
      if (m.segment_index + 1 == m.segments.size()) {
        m.current_address = block_address + length;
      } else {
        start_at_segment(m.segment_index + 1);
      }
      break;
    }
    if (length == block_capacity) {
      // A full block resumes at the next address in the same segment, with the reader already
      // positioned there.
      m.current_address = block_address + length;
      break;
    }
  }
  set_block_data(block);
  set_block_length(length);
}

void DEBUG_DLL_CLOSE_ELF() { release_file_state(); }

void DEBUG_DLL_DEBUG_ELF() {
  set_debug_dll_error(elf_no_error);
  ElfModule& m = elf_state;
  // Nothing is read unless the open succeeded and both .debug_abbrev and .debug_info were
  // analysed.
  if (!m.debug_abbrev_present || !m.debug_info_present || !m.file_open) return;
  const std::optional<std::int32_t> lines = find_elf_section(".debug_line");
  if (!lines) {
    // An old .line section without .debug_line is reported as first-version DWARF rather than as a
    // missing section.
    fail_elf(find_elf_section(".line") ? elf_dwarf_1 : elf_no_debug_line, false);
    return;
  }
  const ElfExtent line_extent = elf_section_extent(*lines);
  ANALYZE_DEBUG_LINE(line_extent.start, line_extent.end);
  if (dwarf_failed()) return;
  if (const std::optional<std::int32_t> locations = find_elf_section(".debug_loc")) {
    const ElfExtent extent = elf_section_extent(*locations);
    if (extent.end != extent.start) {
      try {
        // The location bytes are copied into the module before the entries are analysed; an empty
        // section leaves the array untouched.
        m.dynamic_byte_array.resize(extent.end - extent.start);
      } catch (const std::bad_alloc&) {
        fail_elf(elf_out_of_memory, false);
        return;
      }
      elf_seek(extent.start);
      for (std::uint8_t& byte : m.dynamic_byte_array) byte = elf_read_u8();
    }
  }
  ANALYZE_DEBUG_ENTRIES();
  // The result is not needed: on error the file is closed and the code stays for the caller.
  dwarf_failed();
}

DebugDll elf_module_entry() {
  return {DEBUG_DLL_NAME_ELF, DEBUG_DLL_ERROR_ELF, DEBUG_DLL_LOAD_ELF,  DEBUG_DLL_OPEN_ELF,
          DEBUG_DLL_CLOSE_ELF, DEBUG_DLL_DEBUG_ELF, DEBUG_DLL_FILTER_ELF, DEBUG_DLL_TEST_ELF};
}

}  // namespace vx::loaders
