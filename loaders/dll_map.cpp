/*
 * Reads a program's object bytes from a text file of S-records and its debug information from a
 * binary map file of the same base name. Everything lives in one file-scope MapModule, so the
 * module handles one pair of files at a time. DEBUG_DLL_OPEN_MAP must run first: it finds either
 * file, or both, and leaves the S-record lines rewound. DEBUG_DLL_LOAD_MAP then gives one data
 * block per call. DEBUG_DLL_DEBUG_MAP puts the map's source files, line numbers and symbols.
 * DEBUG_DLL_CLOSE_MAP drops both files.
 */
#include "loaders/dll_map.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "foundation/file_checks.h"
#include "foundation/hex_digits.h"
#include "foundation/kstring.h"
#include "loaders/companion_file.h"
#include "loaders/current_debug_context.h"
#include "loaders/debug_context.h"
#include "loaders/format_modules.h"
#include "loaders/srecord_line.h"

namespace vx::loaders {
namespace {

// The byte the map header must start with, right after the signature.
constexpr std::uint8_t map_header_marker = 26;
// Scope end given to every map symbol, with scope start 0.
constexpr std::int32_t whole_program_scope_end = -1;

MapModule map_state;

// On success the bytes are kept in map_state and the reader is left just past the signature. The
// file must hold at least one byte more than the signature. On failure map_state is not touched.
bool is_map_file(const ShortText& name) {
  std::optional<std::vector<std::uint8_t>> bytes = read_file_bytes(name);
  if (!bytes || bytes->size() <= map_file_signature.size() ||
      !std::equal(map_file_signature.begin(), map_file_signature.end(), bytes->begin())) {
    return false;
  }
  map_state.map_bytes = std::move(*bytes);
  map_state.map = BoundedReader(map_state.map_bytes);
  map_state.map.seek(map_file_signature.size());
  map_state.map_open = true;
  return true;
}

// Blanks and tabs left out and case ignored: "S" and a type 1-3, then hexadecimal
// digits only, more than 7 characters in all.
bool qualifies_as_srecord_line(std::string_view line) {
  std::size_t count = 0;
  for (char raw : line) {
    if (raw == ' ' || raw == '\t') continue;
    const char c = upcase_char(raw);
    // Position decides the test: 0 needs 'S', 1 a type digit 1-3, the rest hex digits. So "s1 05
    // 0000 abcd" qualifies (12 counted characters), while "S10300" (6) and "S9030000FC" (type 9)
    // do not.
    const bool fits = count == 0   ? c == 'S'
                      : count == 1 ? c >= '1' && c <= '3'
                                   : (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (!fits) return false;
    ++count;
  }
  return count > 7;
}

bool starts_as_elf(const std::vector<std::uint8_t>& bytes) {
  constexpr std::array<std::uint8_t, 4> elf_magic{0x7F, 'E', 'L', 'F'};
  return bytes.size() >= elf_magic.size() && std::equal(elf_magic.begin(), elf_magic.end(), bytes.begin());
}

// A binary file (an ELF file above all, whose constant data may hold a line
// that looks like an S-record) is left to the modules after this one.
bool looks_binary(const std::vector<std::uint8_t>& bytes) {
  // Any zero byte anywhere makes the file binary, not only a leading ELF magic.
  return starts_as_elf(bytes) || std::find(bytes.begin(), bytes.end(), std::uint8_t{0}) != bytes.end();
}

// Returns at the first qualifying line, so the line reader is left past it; DEBUG_DLL_OPEN_MAP
// rewinds it. On false the bytes stay stored until the caller closes.
bool is_srecord_file(const ShortText& name) {
  std::optional<std::vector<std::uint8_t>> bytes = read_file_bytes(name);
  if (!bytes || looks_binary(*bytes)) return false;
  map_state.srecord_bytes = std::move(*bytes);
  const auto& stored = map_state.srecord_bytes;
  // The view points into srecord_bytes, so that vector must stay unchanged while srecord_lines is
  // used; both close paths reset the lines before clearing the bytes.
  map_state.srecord_lines = TextLines(std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size()));
  std::string_view line;
  while (map_state.srecord_lines.next(line)) {
    if (qualifies_as_srecord_line(line)) {
      map_state.srecord_open = true;
      return true;
    }
  }
  return false;
}

}  // namespace

bool text_without_srecord_lines(const ShortText& name) {
  const std::optional<std::vector<std::uint8_t>> bytes = read_file_bytes(name);
  if (!bytes || looks_binary(*bytes)) return false;
  TextLines lines(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  std::string_view line;
  while (lines.next(line)) {
    // One line that the record helpers accept as a data record is enough to return false.
    if (is_srecord_data_line(record_text(line))) return false;
  }
  return true;
}

std::optional<ShortText> srecord_text_refusal(const std::vector<std::uint8_t>& bytes) {
  if (starts_as_elf(bytes)) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  TextLines lines(text);
  std::string_view line;
  const bool holds_nul = text.find('\0') != std::string_view::npos;
  // The NUL pass runs only when the whole text holds a NUL, and reports the first such line,
  // counted from 1.
  for (std::size_t number = 1; holds_nul && lines.next(line); ++number) {
    if (line.find('\0') != std::string_view::npos) {
      return "a NUL byte on line " + long_to_str(static_cast<std::int32_t>(number));
    }
  }
  lines.rewind();
  std::optional<std::size_t> first_record_line;
  for (std::size_t number = 1; lines.next(line); ++number) {
    // Same test as is_srecord_file, so any line that would make the module open the file means no
    // refusal.
    if (qualifies_as_srecord_line(line)) return std::nullopt;
    if (!first_record_line && is_srecord_data_line(record_text(line))) first_record_line = number;
  }
  if (first_record_line) {
    return "no line that holds an S-record alone (line " + long_to_str(static_cast<std::int32_t>(*first_record_line)) +
           " has more after its record)";
  }
  return ShortText("no S-record line");
}

namespace {

void close_map_file() {
  map_state.map_open = false;
  map_state.map = BoundedReader();
  map_state.map_bytes.clear();
}

void close_srecord_file() {
  map_state.srecord_open = false;
  map_state.srecord_lines = TextLines();
  map_state.srecord_bytes.clear();
}

// One data line into the block. A count that is invalid, leaves no room for
// the address, or runs past the line's end, and any invalid digit, give error 2.
void read_srecord_object_line() {
  // The error and block length are cleared first. An early return with length 0 and no error
  // therefore means the data have ended, or no S-record file is open.
  MapModule& m = map_state;
  m.no_data = false;
  set_debug_dll_error(map_no_error);
  set_block_length(0);
  if (!m.srecord_open) return;
  std::string_view raw;
  std::string& line = m.upper_line;
  do {
    if (!m.srecord_lines.next(raw)) return;
    upper_record_text(raw, line);
  } while (!is_srecord_data_line(line));

  // The type digit gives the address width: S1 has 2 bytes, S2 has 3, S3 has 4.
  const std::size_t address_bytes = static_cast<std::size_t>(line[1] - '0') + 1;
  const std::uint32_t count = hex_pair(line, 2);
  // The count covers address, data and checksum, so it must exceed the address bytes, or the
  // length below would wrap. The line needs 4 leading characters plus two digits per counted byte.
  // Example: "S1070100AABBCCDD.." has count 7 and needs 18 characters, with address 0x0100 and
  // 7-2-1 = 4 data bytes.
  if (count > 0xFF || count < address_bytes + 1 || line.size() < 4 + 2 * std::size_t{count}) {
    set_debug_dll_error(map_invalid_hex);
    return;
  }
  std::uint32_t address = 0;
  for (std::size_t i = 0; i < address_bytes; ++i) address = address << 8 | hex_pair(line, 4 + 2 * i);
  const std::size_t length = count - address_bytes - 1;
  std::array<std::uint8_t, block_capacity> data{};
  bool valid = true;
  // The checksum pair is read too, so its digits are checked, though never compared. A hex_pair
  // result above 0xFF is taken as an invalid digit.
  for (std::size_t i = 0; i < address_bytes + length + 1; ++i) {
    const std::uint32_t value = hex_pair(line, 4 + 2 * i);
    valid = valid && value <= 0xFF;
    if (i >= address_bytes && i < address_bytes + length) data[i - address_bytes] = static_cast<std::uint8_t>(value);
  }
  if (!valid) {
    set_debug_dll_error(map_invalid_hex);
    return;
  }
  // The checksum is never compared: the module always skips that test.
  if (length == 0) {
    // No block is set; DEBUG_DLL_LOAD_MAP reads on while no_data stays true.
    m.no_data = true;
    return;
  }
  set_block_address(static_cast<std::int32_t>(address));
  set_block_data(data);
  set_block_length(static_cast<std::uint16_t>(length));
}

// Source files, then records of address, file, line and symbol name up to
// the end of the file. A file that ends inside them is an invalid header.
std::uint8_t read_map_debug_information() {
  // The reader starts just past the signature, where is_map_file left it.
  BoundedReader& map = map_state.map;
  const std::uint8_t marker = map.read_u8();
  const std::uint16_t value = map.read_u16_be();
  const std::uint8_t file_count = map.read_u8();
  // One overrun check after the grouped reads catches a file too short for its header.
  if (marker != map_header_marker || value == 0 || map.overrun()) return map_invalid_header;
  for (std::uint8_t i = 0; i < file_count; ++i) {
    const ShortText name = map.read_zstring();
    if (map.overrun()) return map_invalid_header;
    if (!PUT_DEBUG_FILE(name)) return map_no_file_space;
  }
  // Each record is a 32-bit little-endian address, a file byte, a big-endian line and a zero-ended
  // name. A record cut short is reported as an invalid header.
  while (!map.at_end()) {
    const auto address = static_cast<std::int32_t>(map.read_u32_le());
    const std::uint8_t file = map.read_u8();
    const std::uint16_t line = map.read_u16_be();
    const ShortText name = map.read_zstring();
    if (map.overrun()) return map_invalid_header;
    if (file != 0 && line != 0 && !PUT_DEBUG_LINE(address, file, line)) return map_no_line_space;
    if (name.empty()) continue;
    // The address entry must follow the symbol, since it takes get_last_debug_symbol.
    if (!PUT_DEBUG_SYMBOL(0, 0, nullptr, 0, whole_program_scope_end, address, name) ||
        !PUT_DEBUG_ADDRESS(address, get_last_debug_symbol())) {
      return map_no_symbol_space;
    }
  }
  return map_no_error;
}

}  // namespace

MapModule& map_module() { return map_state; }

void reset_map_module() { map_state = MapModule{}; }

void DEBUG_DLL_NAME_MAP() { set_debug_dll_name("S-RECORD/VLX-MAP"); }

ShortText DEBUG_DLL_FILTER_MAP() { return "S-RECORD Object File (*.s19) | *.phy;*.s19"; }

ShortText DEBUG_DLL_FILTER_MAP_UPDATER() { return "S-RECORD/VLX-MAP Object/Debug | *.map;*.s19"; }

// Codes without a case, 0 included, give the unknown text.
void DEBUG_DLL_ERROR_MAP() {
  switch (get_debug_dll_error()) {
    case map_no_file:
      set_debug_dll_error_text("ERROR - Neither MAP nor S-Record file " + get_load_file_name() + " exists.");
      break;
    case map_invalid_hex:
      set_debug_dll_error_text("ERROR - Invalid HEX character in S-Record file.");
      break;
    case map_invalid_checksum:
      set_debug_dll_error_text("ERROR - Invalid Checksum in S-Record file.");
      break;
    case map_invalid_header:
      set_debug_dll_error_text("ERROR - Invalid header in MAP file.");
      break;
    case map_no_file_space:
      set_debug_dll_error_text("ERROR - To Many Files or Insufficient Space.");
      break;
    case map_no_line_space:
      set_debug_dll_error_text("ERROR - Insufficient Space for Debug Line Numbers.");
      break;
    case map_no_symbol_space:
      set_debug_dll_error_text("ERROR - Insufficient Space for Debug Symbols.");
      break;
    case map_line_without_data:
      set_debug_dll_error_text("ERROR - An S-record line contains no data.");
      break;
    default:
      set_debug_dll_error_text("ERROR - Unknown");
      break;
  }
}

// Either file may be named; the other is looked for under the same base
// name. A file that exists but is neither fails without that search.
void DEBUG_DLL_OPEN_MAP() {
  // Both files are closed first, so a second open never keeps the last one's files. The given name
  // is stored as map_file_name even when it turns out to be an S-record file.
  MapModule& m = map_state;
  close_map_file();
  close_srecord_file();
  set_debug_dll_error(map_no_error);
  const ShortText name = get_load_file_name();
  m.map_file_name = name;
  // A name that does not exist skips this test and goes straight to the companion search with both
  // files closed.
  if (valid_file_exists(name)) {
    if (!is_map_file(name)) {
      close_map_file();
      m.srecord_file_name = name;
      if (!is_srecord_file(name)) {
        close_srecord_file();
        set_debug_dll_error(map_no_file);
        return;
      }
    }
  }
  if (!m.map_open) {
    // Looked for only when the given file was not a map file. A companion that is not a map leaves
    // the map closed.
    const std::optional<ShortText> companion = find_companion_file(name, ".MAP");
    if (companion && !is_map_file(*companion)) close_map_file();
  }
  if (!m.srecord_open) {
    const std::optional<ShortText> companion = find_companion_file(name, ".S19");
    if (companion) {
      m.srecord_file_name = *companion;
      if (!is_srecord_file(*companion)) close_srecord_file();
    }
  }
  // is_srecord_file left the reader past the first record line; loading must start at the top.
  if (m.srecord_open) m.srecord_lines.rewind();
  if (!m.map_open && !m.srecord_open) set_debug_dll_error(map_no_file);
}

void DEBUG_DLL_LOAD_MAP() {
  // Repeats past lines without data; no_data is reset by every call and set only for an empty data
  // line.
  do {
    read_srecord_object_line();
  } while (map_state.no_data);
}

void DEBUG_DLL_CLOSE_MAP() {
  close_srecord_file();
  close_map_file();
}

void DEBUG_DLL_DEBUG_MAP() {
  set_debug_dll_error(map_no_error);
  // Without a map file this succeeds with no debug information.
  if (map_state.map_open) set_debug_dll_error(read_map_debug_information());
}

// Opens the name through the module's own search, then restores the load file name and error code.
// The open closes any files the module held before.
std::optional<ShortText> srecord_file_of(const ShortText& name) {
  ModuleInterface& module = current_debug_context().module;
  const ShortText load_file_name = module.load_file_name;
  const std::uint8_t error = get_debug_dll_error();
  module.load_file_name = name;
  DEBUG_DLL_OPEN_MAP();
  std::optional<ShortText> file;
  if (map_state.srecord_open) file = map_state.srecord_file_name;
  DEBUG_DLL_CLOSE_MAP();
  module.load_file_name = load_file_name;
  set_debug_dll_error(error);
  return file;
}

DebugDll map_module_entry() {
  // The open function fills two of the table's slots.
  return {DEBUG_DLL_NAME_MAP,  DEBUG_DLL_ERROR_MAP, DEBUG_DLL_LOAD_MAP,   DEBUG_DLL_OPEN_MAP,
          DEBUG_DLL_CLOSE_MAP, DEBUG_DLL_DEBUG_MAP, DEBUG_DLL_FILTER_MAP, DEBUG_DLL_OPEN_MAP};
}

}  // namespace vx::loaders
