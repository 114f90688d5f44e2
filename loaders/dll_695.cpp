#include "loaders/dll_695.h"

#include <algorithm>
#include <optional>

#include "foundation/file_checks.h"
#include "foundation/kstring.h"
#include "loaders/current_debug_context.h"
#include "loaders/debug_context.h"
#include "loaders/format_modules.h"
#include "loaders/ieee695_records.h"
#include "loaders/loader_trace_lines.h"

namespace vx::loaders {
namespace {

using ieee695::advance, ieee695::assign, ieee695::attribute, ieee695::load_data, ieee695::local_name,
    ieee695::read_address_descriptor, ieee695::read_assign, ieee695::read_debug_section,
    ieee695::read_externals_section, ieee695::read_header_attribute, ieee695::read_local_name,
    ieee695::read_module_begin, ieee695::read_value, ieee695::repeat_data, ieee695::section_begin, ieee695::seek;

constexpr std::uint32_t absolute_object_format = 1;
constexpr std::uint32_t object_format_attribute = 38;
constexpr std::size_t extension_part = 0;
constexpr std::size_t data_part = 5;

Ieee695Module ieee695_state;

void close_ieee695_file() {
  Ieee695Module& m = ieee695_state;
  m.file_open = false;
  m.file = BoundedReader();
  m.bytes.clear();
  m.more_bytes.clear();
  m.current_valid = false;
  m.repeat_count = 0;
}

// The AD extension part up to the object format attribute.
std::uint8_t read_extension_part() {
  Ieee695Module& m = ieee695_state;
  m.go_on = true;
  seek(m.part[extension_part]);
  while (m.go_on) {
    if (!m.current_valid) return ieee695_null_part;
    bool read = false;
    switch (m.current) {
      case assign:
        read = read_assign();
        break;
      case local_name:
        read = read_local_name();
        break;
      case attribute:
        read = read_header_attribute();
        if (m.header_attribute == object_format_attribute) m.go_on = false;
        break;
      default:
        break;
    }
    if (!read) return ieee695_null_part;
  }
  return m.last_number == absolute_object_format ? ieee695_no_error : ieee695_not_absolute;
}

std::uint8_t open_module() {
  Ieee695Module& m = ieee695_state;
  ShortText name = get_load_file_name();
  if (!valid_file_exists(name)) name = replace_extension(name, "695").value_or(name);
  m.file_name = name;
  if (!valid_file_exists(name)) return ieee695_no_file;
  std::optional<std::vector<std::uint8_t>> bytes = read_file_bytes(name);
  if (!bytes) return ieee695_no_file;
  m.bytes = std::move(*bytes);
  m.file = BoundedReader(m.bytes);
  advance();
  if (!read_module_begin()) return ieee695_no_module_begin;
  if (!read_address_descriptor()) return ieee695_no_address_descriptor;
  for (int i = 0; i < 8; ++i) {
    if (!read_assign()) return ieee695_missing_part_pointer;
  }
  if (m.part[extension_part] == 0 || m.part[data_part] == 0) return ieee695_null_part;
  const std::uint8_t code = read_extension_part();
  if (code != ieee695_no_error) return code;
  m.more_bytes.assign(Ieee695Module::more_bytes_capacity, 0);
  return ieee695_no_error;
}

// The next run of an LD record; false when the byte is no data count.
bool send_load() {
  const TracedRoutine traced("SEND_LOAD:");
  Ieee695Module& m = ieee695_state;
  if (!m.current_valid || m.current >= 0x80) return false;
  const std::uint8_t length = m.current;
  std::array<std::uint8_t, block_capacity> data{};
  for (std::uint8_t i = 0; i < length; ++i) {
    advance();
    if (!m.current_valid) return false;
    data[i] = m.current;
  }
  set_block_length(length);
  set_block_data(data);
  trace_value([&] { return "Block address = $" + hex_long(static_cast<std::uint32_t>(get_block_address())) +
                           ", length = $" + hex_byte(length); });
  advance();
  return true;
}

std::uint32_t address_after_block() {
  return static_cast<std::uint32_t>(get_block_address()) + get_block_length();
}

// The memory the records of `total` repeated bytes take, each record holding as many whole runs
// as one block does.
std::uint64_t repeated_records_memory(std::uint64_t total, std::size_t run_length) {
  const std::uint64_t per_record = block_capacity / run_length * run_length;
  const std::uint64_t rest = total % per_record;
  return total / per_record * object_record_memory(per_record) + (rest == 0 ? 0 : object_record_memory(rest));
}

// Twice the window's size, or the whole limit without a window.
std::uint64_t repeated_memory_limit(const ObjectSpan& window) {
  const ObjectSpan whole;
  if (window.first == whole.first && window.last == whole.last) return Ieee695Module::max_repeated_memory;
  const auto size = static_cast<std::uint64_t>(std::max<std::int64_t>(window.last - window.first + 1, 0));
  return std::min(2 * size, Ieee695Module::max_repeated_memory);
}

// Every repetition of the block must stay below 4 GiB and inside the loading program's window,
// and the records of all of them together within the memory limit of the load. Checked before
// any repetition is handed out; a refused repeat leaves its addresses for the program's report.
bool repeats_fit() {
  Ieee695Module& m = ieee695_state;
  const std::uint64_t total = (std::uint64_t{m.repeat_count} + 1) * get_block_length();
  const auto first = static_cast<std::int64_t>(static_cast<std::uint32_t>(get_block_address()));
  const std::int64_t last = first + static_cast<std::int64_t>(total) - 1;
  const ObjectSpan& window = current_debug_context().module.load_window;
  m.repeated_memory += repeated_records_memory(total, get_block_length());
  const bool fits = first >= window.first && last <= window.last &&
                    m.repeated_memory <= repeated_memory_limit(window) && last < std::int64_t{1} << 32;
  if (!fits) current_debug_context().module.refused_span = ObjectSpan{first, last};
  return fits;
}

// The next block of repetitions: as many runs as fill it, or as are still to come.
void hand_out_repetitions() {
  Ieee695Module& m = ieee695_state;
  const std::size_t run = m.repeated_run_length;
  const auto runs = static_cast<std::uint32_t>(std::min<std::size_t>(m.repeat_count, block_capacity / run));
  std::array<std::uint8_t, block_capacity> data{};
  for (std::size_t i = 0; i < runs; ++i) std::copy_n(m.repeated_run.begin(), run, data.begin() + i * run);
  set_block_data(data);
  set_block_length(static_cast<std::uint16_t>(runs * run));
  m.repeat_count -= runs;
  m.next_address = address_after_block();
}

// The block just read and its repetitions, handed out together.
void start_repetitions() {
  Ieee695Module& m = ieee695_state;
  m.repeated_run_length = get_block_length();
  std::array<std::uint8_t, block_capacity> data{};
  get_block_data(data);
  std::copy_n(data.begin(), m.repeated_run_length, m.repeated_run.begin());
  ++m.repeat_count;
  hand_out_repetitions();
}

// Records up to the next LD; false when one could not be read or the data
// part ended without a record that closes it.
bool read_data_records() {
  Ieee695Module& m = ieee695_state;
  std::uint32_t value = 0;
  while (m.go_on) {
    if (!m.current_valid) return false;
    switch (m.current) {
      case assign:
        if (!read_assign()) return false;
        break;
      case section_begin:
        advance();
        if (!read_value(value)) return false;
        break;
      case load_data:
        advance();
        m.data_continues = send_load();
        if (!m.data_continues) return false;
        m.next_address = address_after_block();
        // An empty block ends the data: it has nothing to repeat.
        if (m.repeat_count == 0 || get_block_length() == 0) {
          m.repeat_count = 0;
          return true;
        }
        if (!repeats_fit()) return false;
        start_repetitions();
        return true;
      case repeat_data:
        advance();
        if (!read_value(m.repeat_count)) return false;
        break;
      default:
        return true;
    }
  }
  return true;
}

// A block that came with the error is not handed out, nor repeated. Records that ran from inside
// the file to its end never met the module end.
void refuse_data_part() {
  const Ieee695Module& m = ieee695_state;
  const bool ran_to_the_end = !m.current_valid && m.part[data_part] < m.file.size();
  set_debug_dll_error(ran_to_the_end ? ieee695_no_module_end : ieee695_invalid_section_address);
  set_block_length(0);
  ieee695_state.repeat_count = 0;
}

}  // namespace

Ieee695Module& ieee695_module() { return ieee695_state; }

void reset_ieee695_module() { ieee695_state = Ieee695Module{}; }

void DEBUG_DLL_NAME_695() { set_debug_dll_name("IEEE695"); }

ShortText DEBUG_DLL_FILTER_695() { return "IEEE-695 Object/Debug | *.695"; }

void DEBUG_DLL_ERROR_695() {
  switch (get_debug_dll_error()) {
    case ieee695_no_file:
      set_debug_dll_error_text("ERROR - Load file " + ieee695_state.file_name + " does not exist.");
      break;
    case ieee695_invalid_string:
      set_debug_dll_error_text("ERROR - Invalid string in 695 file.");
      break;
    case ieee695_invalid_number:
      set_debug_dll_error_text("ERROR - Invalid count/number in 695 file.");
      break;
    case ieee695_no_module_begin:
      set_debug_dll_error_text("ERROR - Invalid 695 header, no Module Beginning.");
      break;
    case ieee695_no_address_descriptor:
      set_debug_dll_error_text("ERROR - Invalid 695 header, no Address Descriptor.");
      break;
    case ieee695_missing_part_pointer:
      set_debug_dll_error_text("ERROR - Invalid 695 header, missing File Part Pointer.");
      break;
    case ieee695_null_part:
      set_debug_dll_error_text("ERROR - Invalid 695 header, null Expansion or Data File Part.");
      break;
    case ieee695_invalid_expansion_part:
      set_debug_dll_error_text("ERROR - Invalid 695 header, Invalid Expansion File Part.");
      break;
    case ieee695_not_absolute:
      set_debug_dll_error_text("ERROR - Not an ABSOLUTE 695 file, can not be loaded.");
      break;
    case ieee695_invalid_section_address:
      set_debug_dll_error_text("ERROR - Invalid 695 file Section Address.");
      break;
    case ieee695_invalid_debug_block:
      set_debug_dll_error_text("ERROR - Invalid 695 file debug block.");
      break;
    case ieee695_no_debug_space:
      set_debug_dll_error_text("ERROR - Insufficient space to load 695 debug info.");
      break;
    case ieee695_no_memory:
      set_debug_dll_error_text("ERROR - Not enough memory to allocate data structures.");
      break;
    case ieee695_number_too_large:
      set_debug_dll_error_text("ERROR - Number too larger in IEEE695 value.");
      break;
    case ieee695_no_module_end:
      set_debug_dll_error_text("ERROR - 695 file ends without its Module End record.");
      break;
    default:
      set_debug_dll_error_text("ERROR - Unknown");
      break;
  }
}

// Also the module's test: the header part must describe an absolute module.
void DEBUG_DLL_OPEN_695() {
  const TracedRoutine traced("DEBUG_DLL_OPEN_695: Opening IEEE695 file...");
  Ieee695Module& m = ieee695_state;
  close_ieee695_file();
  m.part = {};
  m.next_address = 0;
  m.repeat_count = 0;
  m.repeated_memory = 0;
  m.last_number = 0;
  set_debug_dll_error(ieee695_no_error);
  const std::uint8_t code = open_module();
  set_debug_dll_error(code);
  if (code != ieee695_no_error) {
    close_ieee695_file();
    return;
  }
  m.data_continues = false;
  m.first_load = true;
  m.file_open = true;
}

void DEBUG_DLL_LOAD_695() {
  const TracedRoutine traced("DEBUG_DLL_LOAD_695: Loading binary information...");
  Ieee695Module& m = ieee695_state;
  set_debug_dll_error(ieee695_no_error);
  if (m.repeat_count == 0) set_block_length(0);
  set_block_address(static_cast<std::int32_t>(m.next_address));
  if (!m.file_open) return;
  if (m.first_load) {
    m.repeat_count = 0;
    m.first_load = false;
    m.go_on = true;
    seek(m.part[data_part]);
  }
  if (m.repeat_count != 0) {
    hand_out_repetitions();
    return;
  }
  bool read = false;
  if (m.data_continues && m.current_valid && m.current < 0x80) {
    read = m.data_continues = send_load();
    m.next_address = address_after_block();
  } else {
    read = read_data_records();
  }
  if (!read) refuse_data_part();
}

void DEBUG_DLL_CLOSE_695() { close_ieee695_file(); }

// The external part is read whatever the debug part gave; the first failure names the code.
void DEBUG_DLL_DEBUG_695() {
  set_debug_dll_error(ieee695_no_error);
  const std::uint8_t debug_code = read_debug_section();
  const std::uint8_t externals_code = read_externals_section();
  set_debug_dll_error(debug_code != ieee695_no_error ? debug_code : externals_code);
}

DebugDll ieee695_module_entry() {
  return {DEBUG_DLL_NAME_695,  DEBUG_DLL_ERROR_695, DEBUG_DLL_LOAD_695,   DEBUG_DLL_OPEN_695,
          DEBUG_DLL_CLOSE_695, DEBUG_DLL_DEBUG_695, DEBUG_DLL_FILTER_695, DEBUG_DLL_OPEN_695};
}

}  // namespace vx::loaders
