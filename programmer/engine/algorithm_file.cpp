/*
 * Reads an algorithm file's keyword lines, each parsed by fixed 1-based columns, into the module's
 * state. When a run is acting on the part, it also carries out the lines that write to it, set its
 * clock or measure its trim. take_keyword_line is the path for one line: each keyword test in it
 * runs in turn, and the invalid flag the lines share, once set by an unreadable field, fails every
 * later field read of the file. read_module_place reads the same file without a part and keeps
 * only where the module lies. check_file_crc16 checks the text before the end-of-text mark against
 * the CRC stored after it.
 */
#include "programmer/engine/algorithm_file.h"

#include <array>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "foundation/kstring.h"
#include "foundation/run_control.h"
#include "foundation/status_output.h"
#include "foundation/text_lines.h"
#include "interface/clock_trim.h"
#include "interface/engine_settings.h"
#include "interface/interface_speed.h"
#include "interface/target_operations.h"
#include "interface/target_writes.h"
#include "loaders/bounded_reader.h"
#include "programmer/engine/module_state.h"
#include "programmer/engine/programmer_run.h"
#include "programmer/engine/script_hooks.h"
#include "programmer/engine/trim_locations.h"

namespace vx::programmer {
namespace {

// Only its first four characters, compared as text, are held against a REQUIRES_QUILL_VERSION=
// line.
constexpr std::string_view programmer_version = "1.71.00.00";
// Marks the end of the file's text; the bytes after it hold the stored CRC.
constexpr std::uint8_t end_of_text = 0x1A;

// One keyword line: its fields by 1-based columns. A field that does not read marks the
// algorithm file invalid (the module's, unless told), and every later field read fails too.
class KeywordLine {
 public:
  KeywordLine(const ShortText& line, bool& invalid) : line_(line), invalid_(invalid) {}

  bool is(std::string_view keyword) const { return line_.view().starts_with(keyword); }
  // Columns are 1-based, so slash_at(20) looks at line_[19]; a column past the line's end is never
  // a slash.
  bool slash_at(std::size_t column) const { return column <= line_.size() && line_[column - 1] == '/'; }
  template <typename... Columns>
  bool slashes_at(Columns... columns) const {
    return (slash_at(columns) && ...);
  }
  // Takes columns first to last inclusive: text(17, 24) gives eight characters, fewer when the
  // line ends sooner, and an empty text when the field starts past the end.
  ShortText text(std::size_t first, std::size_t last) const {
    return first > line_.size() ? ShortText() : line_.substr(first - 1, last - first + 1);
  }
  ShortText rest(std::size_t first) const { return first > line_.size() ? ShortText() : line_.substr(first - 1); }

  std::uint32_t hex32(std::size_t first, std::size_t last) {
    std::int32_t value = 0;
    // The '$' makes the field read as hex. A field running past the line's end fails, and so does
    // any read after an earlier failure.
    if (!complete(last) || !str_to_long("$" + text(first, last), value)) fail();
    return static_cast<std::uint32_t>(value);
  }
  std::uint16_t hex16(std::size_t first, std::size_t last) {
    std::uint16_t value = 0;
    if (!complete(last) || !str_to_word("$" + text(first, last), value)) fail();
    return value;
  }
  // The field reads as a word, and only its low byte is kept.
  std::uint8_t hex8(std::size_t first, std::size_t last) { return static_cast<std::uint8_t>(hex16(first, last)); }
  long double real(std::size_t first, std::size_t last) {
    long double value = 0;
    // Unlike the hex fields, no '$' is added; the field is trimmed of spaces before it is read.
    if (!complete(last) || !str_to_real(trim(text(first, last)), value)) fail();
    return value;
  }
  void fail() { invalid_ = true; }
  bool ok() const { return !invalid_; }

 private:
  bool complete(std::size_t last) const { return ok() && last <= line_.size(); }
  const ShortText& line_;
  bool& invalid_;
};

void add_range(KeywordLine& line, RangeList& list, std::size_t start_first, std::size_t end_first) {
  // Both ends are eight hex columns from their first column, so ADDR_RANGE= reads 12-19 and 21-28
  // around its slashes at 20 and 29.
  const std::uint32_t start = line.hex32(start_first, start_first + 7);
  const std::uint32_t end = line.hex32(end_first, end_first + 7);
  // A list with no room left would lose the range: the file is refused.
  if (line.ok() && !list.add(start, end)) line.fail();
}

// Where the module lies: NO_BASE_ADDRESS (with its base after "=") and ADDR_RANGE=.
void read_place_keywords(KeywordLine& line, bool& no_base_address, std::uint32_t& base, RangeList& module_ranges) {
  // NO_BASE_ADDRESS alone sets the flag. The base in columns 17-24 is read only with '=' at column
  // 16 and a slash at 25; otherwise it keeps its value.
  if (line.is("NO_BASE_ADDRESS")) {
    no_base_address = true;
    if (line.text(16, 16) == "=" && line.slash_at(25)) base = line.hex32(17, 24);
  }
  if (line.is("ADDR_RANGE=") && line.slashes_at(20, 29)) add_range(line, module_ranges, 12, 21);
}

void add_remap_triple(KeywordLine& line, ModuleState& module) {
  loaders::AddressRemapTable& table = module.remap;
  // Reads three eight-column hex fields between the slashes the caller checks at 24, 33 and 42.
  const loaders::RemapTriple triple{static_cast<std::int32_t>(line.hex32(16, 23)),
                                    static_cast<std::int32_t>(line.hex32(25, 32)),
                                    static_cast<std::int32_t>(line.hex32(34, 41))};
  if (!line.ok()) return;
  // A full table marks the file invalid rather than dropping the triple.
  if (table.count == loaders::AddressRemapTable::capacity) {
    line.fail();
    return;
  }
  table.triples[table.count++] = triple;
}

void switch_to_bus_clock() {
  // Sets bit 3 (0x08) of the status byte just read and writes the result as the control byte, then
  // waits 10 ms before syncing again at the new speed.
  WRITE_CONTROL(static_cast<std::uint8_t>(READ_STATUS_BYTE() | 0x08));
  delay_milliseconds(10);
  sync_and_set_speed(10);
}

void apply_blocking_mask(KeywordLine& line, ModuleState& module) {
  const std::uint32_t mask = line.hex32(15, 22);
  std::uint32_t low = 0;
  std::uint32_t high = 0xFFFFFFFF;
  // The range is optional: without slashes at both 32 and 41, the mask applies across the whole
  // 32-bit space, 0 to 0xFFFFFFFF.
  if (line.slashes_at(32, 41)) {
    low = line.hex32(24, 31);
    high = line.hex32(33, 40);
  }
  // On an unreadable field nothing changes, so any earlier BLOCKING_MASK= line stays in force.
  if (!line.ok()) return;
  module.blocking = true;
  module.blocking_mask = mask;
  module.blocking_low = low;
  module.blocking_high = high;
}

void set_stack_pointer(KeywordLine& line, EngineRun* acting) {
  const std::uint32_t value = line.hex32(8, 15);
  // Only the low 16 bits reach SP. Without a run acting on the part, the field is still checked
  // but not applied.
  if (!line.ok() || acting == nullptr) return;
  GET_PC();
  acting->target.registers.SP = static_cast<std::uint16_t>(value);
  PUT_PC();
}

void add_reset_condition(KeywordLine& line, ModuleState& module) {
  const ResetCondition condition{line.hex16(24, 27), line.hex8(29, 30), line.hex8(32, 33)};
  if (!line.ok()) return;
  // A third condition takes the place of the second.
  const std::size_t slot = module.reset_condition_count < 2 ? module.reset_condition_count++ : 1;
  module.reset_conditions[slot] = condition;
}

void apply_flash_paging(KeywordLine& line, ModuleState& module) {
  PagingWindow& window = module.window;
  // This two-column field is read only to check it: an unreadable value still marks the file
  // invalid, but the value is not kept.
  line.hex8(18, 19);
  const std::uint16_t low = line.hex16(21, 24);
  const std::uint16_t high = line.hex16(26, 29);
  const std::uint16_t page_register = line.hex16(31, 34);
  // The table holds one window: the first one stays.
  if (!line.ok() || window.in_use) return;
  window = PagingWindow{true, low, high, page_register, 0, false};
}

void write_byte_and_sync(KeywordLine& line, EngineRun* acting) {
  const std::uint8_t value = line.hex8(21, 22);
  const std::uint32_t address = line.hex32(24, 31);
  if (!line.ok() || acting == nullptr) return;
  WRITE_DATA_BYTE(address, value);
  // The new speed is a third of the run's sync parameter.
  sync_and_set_speed(acting->sync.sync_parameter / 3);
}

// True when value lies strictly within 1 of target on either side: 39,999,999.5 is near
// 40,000,000, but 39,999,999 is not.
bool near(long double value, long double target) { return value - target < 1 && target - value < 1; }

void apply_trim_range(KeywordLine& line, EngineRun* acting) {
  long double low = line.real(12, 19);
  long double high = line.real(21, 28);
  const long double scale = line.real(30, 37);
  if (!line.ok() || acting == nullptr) return;
  TrimSettings& trim = acting->interface_settings.trim;
  // Only the high end picks the divisor. Near 40,000,000, both bounds are divided by 1024
  // (40,000,000 gives 39,062.5); near 20,000,000, they are divided by 512. Any other high end
  // clears both bounds and the default reference.
  if (near(high, 40'000'000)) {
    trim.reference_min = low / 1024;
    trim.reference_max = high / 1024;
  } else if (near(high, 20'000'000)) {
    trim.reference_min = low / 512;
    trim.reference_max = high / 512;
  } else {
    trim.reference_min = 0;
    trim.reference_max = 0;
    trim.default_reference = 0;
  }
  // The scale is kept as given in every case, and the range is marked as already divided.
  trim.trim_scale = scale;
  trim.range_prescaled = true;
}

void apply_ics_range(KeywordLine& line, EngineRun* acting) {
  const long double low = line.real(11, 19);
  const long double high = line.real(21, 29);
  const long double scale = line.real(31, 39);
  if (!line.ok() || acting == nullptr) return;
  TrimSettings& trim = acting->interface_settings.trim;
  // Divides both bounds and the scale by ten, and marks the range as not prescaled, unlike
  // TRIM_RANGE=.
  trim.reference_min = low / 10;
  trim.reference_max = high / 10;
  trim.trim_scale = scale / 10;
  trim.range_prescaled = false;
}

void report_trim(const ShortText& text) {
  twiddle_stop();
  WRITE_TO_DEBUG(text);
  twiddle_start();
}

// The trim location's columns of each trim keyword, as its measurement reads them.
constexpr std::size_t byte_trim_location = 17;
// Nine-bit keywords keep the coarse location in columns 25-28 and the fine one in 30-33, each four
// hex columns.
constexpr std::size_t nine_bit_trim_location = 25;
constexpr std::size_t nine_bit_fine_location = 30;

// The locations PT writes for the keyword's trim type, whatever the measurement gives.
void read_trim_locations(KeywordLine& line, std::vector<TrimLocation>& locations) {
  const auto location_at = [&line](std::size_t first) { return line.hex16(first, first + 3); };
  TrimState trim;
  // These slash tests are the ones take_keyword_line and measure_nine_bit_trim apply, so reading
  // the place without the part finds the same lines.
  if (line.is("HCS08_TRIM=") && line.slashes_at(16, 21, 30)) {
    trim.type = TrimType::byte;
    trim.address = location_at(byte_trim_location);
  } else if ((line.is("09BIT_TRIM=") || line.is("09QD4_TRIM=")) && line.slashes_at(16, 21, 24, 29, 34, 43)) {
    trim.type = line.is("09QD4_TRIM=") ? TrimType::nine_bit_adc : TrimType::nine_bit;
    trim.address = location_at(nine_bit_trim_location);
    trim.fine_address = location_at(nine_bit_fine_location);
  } else {
    // Any other line leaves the list as it was.
    return;
  }
  locations = trim_locations(trim);
}

void measure_byte_trim(KeywordLine& line, ModuleState& module, bool acts) {
  const std::uint16_t trim_register = line.hex16(12, 15);
  const std::uint16_t location = line.hex16(byte_trim_location, byte_trim_location + 3);
  // The reference is eight hex columns at 22-29, read as 32 bits and passed on as a signed value.
  const std::uint32_t reference = line.hex32(22, 29);
  if (!line.ok()) return;
  TrimState& trim = module.trim;
  // Read without the part, the trim is one the run will measure: PT is offered, its value unknown.
  if (!acts) {
    trim.enabled = true;
    trim.type = TrimType::byte;
    trim.address = location;
    return;
  }
  std::uint8_t value = 0;
  // A failed measurement is reported and leaves the module's trim as it was, so any earlier
  // setting stays.
  if (!interface_trim_measure(trim_register, static_cast<std::int32_t>(reference), value)) {
    report_trim("Error measuring trim values.");
    return;
  }
  trim.enabled = true;
  trim.type = TrimType::byte;
  trim.value = value;
  trim.address = location;
  report_trim("(Recommended Trim = $" + hex_byte(value) + ")");
}

// Writes three bytes, waits 2 ms, then reads the word at 0x12; the caller keeps the reading only
// for the 09QD4_TRIM= type.
std::uint16_t read_channel26() {
  WRITE_DATA_BYTE(0x16, 0xB8);
  WRITE_DATA_BYTE(0x11, 0x00);
  WRITE_DATA_BYTE(0x10, 0x1A);
  delay_milliseconds(2);
  return READ_DATA_WORD(0x12);
}

void measure_nine_bit_trim(KeywordLine& line, TrimType type, ModuleState& module, bool acts) {
  // HCS08_TRIM= lines without their slashes are passed over by the caller. A nine-bit line missing
  // any of its six slashes instead marks the file invalid.
  if (!line.slashes_at(16, 21, 24, 29, 34, 43)) {
    line.fail();
    return;
  }
  const std::uint16_t trim_register = line.hex16(12, 15);
  const std::uint16_t fine_register = line.hex16(17, 20);
  const std::uint8_t fine_mask = line.hex8(22, 23);
  const std::uint16_t location = line.hex16(nine_bit_trim_location, nine_bit_trim_location + 3);
  const std::uint16_t fine_location = line.hex16(nine_bit_fine_location, nine_bit_fine_location + 3);
  const std::uint32_t reference = line.hex32(35, 42);
  if (!line.ok()) return;
  TrimState& trim = module.trim;
  if (!acts) {
    trim.enabled = true;
    trim.type = type;
    trim.address = location;
    trim.fine_address = fine_location;
    trim.fine_mask = fine_mask;
    return;
  }
  std::uint16_t value = 0;
  if (!measure_trim_9bit(trim_register, fine_register, fine_mask, static_cast<std::int32_t>(reference), value)) {
    report_trim("Error measuring trim values.");
    return;
  }
  trim.enabled = true;
  trim.type = type;
  trim.value = value;
  trim.address = location;
  trim.fine_address = fine_location;
  trim.fine_mask = fine_mask;
  if (type == TrimType::nine_bit_adc) trim.channel26_reading = read_channel26();
  // The measured value holds TRIM above its lowest bit and FTRIM in that bit: 0x135 reports a TRIM
  // of 0x9A and FTRIM=1.
  report_trim("(Recommended TRIM=$" + hex_word(static_cast<std::uint16_t>(value >> 1)) +
              ((value & 1) != 0 ? ",FTRIM=1)" : ",FTRIM=0)"));
}

StepCheck required_version_refusal(KeywordLine& line) {
  // The keyword fills columns 1-23: the version stands in 24-27, its point in 25.
  if (line.text(25, 25) != ".") {
    line.fail();
    return std::nullopt;
  }
  // Without the closing slash at 28, the line is accepted and asks for no version.
  if (!line.slash_at(28)) return std::nullopt;
  const ShortText required = line.text(24, 27);
  // Compares four characters as text: against the running "1.71", a required "1.50" or "1.71"
  // passes, and "1.80" refuses the algorithm.
  if (programmer_version.substr(0, 4) >= required.view()) return std::nullopt;
  // The refusal's lines start with an empty one, and the second ends with a bell character.
  StepRefusal refusal{{"", "Error loading algorithm. This algorithm requires " + ShortText(1, '\x07'),
                       "      version " + required + " of the flash programmer.",
                       "      You are currently running version " + ShortText(programmer_version) + "."},
                      result::algorithm_not_loaded};
  // Its lines split what is required; one line says it whole.
  refusal.why = "This algorithm requires version " + required + " of the flash programmer.";
  return refusal;
}

bool is_comment_keyword(const KeywordLine& line) {
  if (line.is("WARNING=")) return true;
  // WARNING= and COMMENT1= through COMMENT6= are the only comment keywords; COMMENT0= and
  // COMMENT7= are not.
  for (char n = '1'; n <= '6'; ++n) {
    if (line.is(std::string("COMMENT") + n + "=")) return true;
  }
  return false;
}

// The keywords that only set a flag.
void apply_flag_keywords(const KeywordLine& line, ModuleState& module) {
  // Each test is a prefix match, so any line beginning with one of these words sets its flag,
  // whatever follows.
  if (line.is("NO_SERIALIZE")) module.no_serialize = true;
  if (line.is("NO_CRC")) module.no_crc = true;
  if (line.is("NO_BYTE_WRITES")) module.no_byte_writes = true;
}

std::array<std::uint16_t, 256> make_crc_table() {
  std::array<std::uint16_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    // Each entry is its index moved into the high byte and put through eight shifts, most
    // significant bit first, with 0x1021 XORed in whenever the top bit falls out; entry 1 comes
    // out as 0x1021.
    std::uint32_t crc = i << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
    table[i] = static_cast<std::uint16_t>(crc);
  }
  return table;
}

// Built once at static initialisation, before any CRC is taken.
const std::array<std::uint16_t, 256> crc_table = make_crc_table();

std::uint16_t crc16_step(std::uint16_t crc, std::uint8_t byte) {
  // The table is indexed by the CRC's high byte; the low byte moves up, and the new byte enters
  // the low eight bits.
  return static_cast<std::uint16_t>(crc_table[crc >> 8] ^ ((crc << 8) & 0xFFFF) ^ byte);
}

std::optional<std::string> read_whole_file(const ShortText& file_name) {
  // The whole file is read as bytes and copied into a string; a failed read gives none.
  const std::optional<std::vector<std::uint8_t>> bytes = loaders::read_file_bytes(file_name);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

std::string_view text_before_mark(std::string_view file) {
  // Keeps everything before the first 0x1A; with no mark, find gives npos and the whole file is
  // kept.
  return file.substr(0, file.find(static_cast<char>(end_of_text)));
}

}  // namespace

// The extension is a dot, algorithm_family, then 'P'.
ShortText algorithm_extension() { return "." + ShortText(algorithm_family) + "P"; }

StepCheck take_keyword_line(const ShortText& text, ModuleState& module, EngineRun* acting) {
  // Without a run, the line is only recorded: clock switches, delays, part writes, SP, trim ranges
  // and trim measurements all need a run acting on the part.
  const bool acts = acting != nullptr;
  // Every read shares the module's invalid flag. A failure on an earlier line fails every field
  // here, and a failure here lasts for the rest of the file.
  KeywordLine line(text, module.invalid);
  apply_flag_keywords(line, module);
  read_place_keywords(line, module.no_base_address, module.cm_base_address, module.module_ranges);
  if (line.is("ERASE_CONFIRMATION=")) module.erase_confirmation = line.rest(20);
  if (line.is("DEVICE_HAS_EEPROM")) module.second_register_set = true;
  // This is a prefix test: any line starting with SET_HIGH_SPEED or _FAST switches the clock, but
  // only when a run is acting.
  if (acts && (line.is("SET_HIGH_SPEED") || line.is("_FAST"))) switch_to_bus_clock();
  if (line.is("DELAY=") && line.slash_at(11)) {
    std::int32_t milliseconds = 0;
    // The delay's columns 7-10 are trimmed and read without the '$' of the hex fields. An
    // unreadable value marks the file invalid; a readable one waits only when a run is acting.
    if (str_to_long(trim(line.text(7, 10)), milliseconds)) {
      if (acts) delay_milliseconds(milliseconds);
    } else {
      line.fail();
    }
  }
  if (line.is("ERASED_STATE=0")) module.erased_value = 0;
  if (line.is("MOVE_ADDRESSES=") && line.slashes_at(24, 33, 42)) add_remap_triple(line, module);
  // While keep_preserve is set, PRESERVE_RANGE= lines add nothing to the ranges already held.
  if (line.is("PRESERVE_RANGE=") && line.slashes_at(24, 33) && !module.keep_preserve)
    add_range(line, module.preserve_ranges, 16, 25);
  if (line.is("CRC_KEEPOUT_RANGE=") && line.slashes_at(27, 36)) add_range(line, module.crc_keepout_ranges, 19, 28);
  if (line.is("BLOCKING_MASK=") && line.slash_at(23)) apply_blocking_mask(line, module);
  if (line.is("SET_SP=") && line.slash_at(16)) set_stack_pointer(line, acting);
  if (line.is("BOUNDARY_MASK=") && line.slash_at(23)) {
    module.boundary_mask = line.hex32(15, 22);
    // The flag follows the file's state as a whole: after any earlier failure, the mask is stored
    // but boundary stays false.
    module.boundary = line.ok();
  }
  if (line.is("SHORT_TABLE")) module.short_table = true;
  if (line.is("SRECORD_SECTION_MASK=") && line.slash_at(30)) {
    module.section_mask = line.hex32(22, 29);
    module.section_masked = line.ok();
  }
  if (acts && line.is("NOSORT")) acting->programmer.options.sort_flag = false;
  if (line.is("BLANK_MODULE_ONLY")) module.blank_module_only = true;
  if (line.is("ADDRESS_PAGING=") && line.slashes_at(24, 33)) {
    module.paging_mask = line.hex32(16, 23);
    module.paging_offset = line.hex32(25, 32);
    // The complement is taken even when a field failed; address_paging then stays false, so the
    // values are stored but not marked in use.
    module.paging_complement = ~module.paging_mask;
    module.address_paging = line.ok();
  }
  if (line.is("PROGRAMMING_ALSO_DOES_VERIFY")) module.programming_also_verifies = true;
  if (line.is("WRITE_LONG=") && line.slashes_at(20, 29)) {
    const std::uint32_t value = line.hex32(12, 19);
    const std::uint32_t address = line.hex32(21, 28);
    // The WRITE_ lines write to the part only when a run is acting; read without one, their fields
    // are just checked.
    if (line.ok() && acts) WRITE_DATA_LONG(address, value);
  }
  if (line.is("WRITE_WORD=") && line.slashes_at(16, 25)) {
    const std::uint16_t value = line.hex16(12, 15);
    const std::uint32_t address = line.hex32(17, 24);
    if (line.ok() && acts) WRITE_DATA_WORD(address, value);
  }
  if (line.is("WRITE_BYTE=") && line.slashes_at(14, 23)) {
    const std::uint8_t value = line.hex8(12, 13);
    const std::uint32_t address = line.hex32(15, 22);
    if (line.ok() && acts) WRITE_DATA_BYTE(address, value);
  }
  // A WARNING= or COMMENTn= line ends here with no refusal, before the reset, paging, trim and
  // version keywords are tested.
  if (is_comment_keyword(line)) return std::nullopt;
  if (line.is("ERASE_REQUIRES_A_RESET=") && line.slashes_at(28, 31, 34)) add_reset_condition(line, module);
  if (line.is("DZ_EEPROM_PAGING=") && line.slashes_at(20, 29)) {
    const std::uint8_t or_value = line.hex8(18, 19);
    const std::uint32_t page_register = line.hex32(21, 28);
    // There is one fixed page register, so each readable DZ_EEPROM_PAGING= line replaces the last
    // one, unlike S08_FLASH_PAGING=, where the first stays.
    if (line.ok()) module.fixed_page = FixedPageRegister{true, page_register, or_value, 0, false};
  }
  if (line.is("S08_FLASH_PAGING=") && line.slashes_at(20, 25, 30, 35)) apply_flash_paging(line, module);
  if (line.is("WRITE_BYTE_AND_SYNC=") && line.slashes_at(23, 32)) write_byte_and_sync(line, acting);
  // TRIM_RANGE= is matched whatever its case; every other keyword is a case-sensitive prefix.
  if (upper_case(line.text(1, 11)) == "TRIM_RANGE=" && line.slashes_at(20, 29)) apply_trim_range(line, acting);
  if (line.is("ICS_RANGE=") && line.slashes_at(20, 30)) apply_ics_range(line, acting);
  if (line.is("HCS08_TRIM=") && line.slashes_at(16, 21, 30)) measure_byte_trim(line, module, acts);
  if (line.is("09BIT_TRIM=")) measure_nine_bit_trim(line, TrimType::nine_bit, module, acts);
  if (line.is("09QD4_TRIM=")) measure_nine_bit_trim(line, TrimType::nine_bit_adc, module, acts);
  // Only this keyword can refuse the algorithm; every other problem shows only as the module's
  // invalid mark.
  if (line.is("REQUIRES_QUILL_VERSION=")) return required_version_refusal(line);
  return std::nullopt;
}

void apply_keyword_line(EngineRun& run, const ShortText& line) {
  // A refusal unloads the algorithm and halts the script; a line without one changes only the
  // module and the part.
  if (const StepCheck refusal = take_keyword_line(line, run.module, &run)) refuse_algorithm(run.programmer, *refusal);
}

void refuse_algorithm(ProgrammerRun& programmer, const StepRefusal& refusal) {
  twiddle_stop();
  programmer.algorithm_loaded = false;
  halt_on_refusal(refusal);
}

bool read_user_line(EngineRun& run, const ShortText& text) {
  ModuleState& module = run.module;
  KeywordLine line(text, module.invalid);
  // Fields: name in 6-27, parameter flag in 28, label in 29-38, minimum in 40-47 and maximum in
  // 49-56 between slashes at 39, 48 and 57, and the text from 58 on.
  if (!line.is("USER=") || !line.slashes_at(39, 48, 57)) return false;
  // Once every user command slot is filled, a further USER= line counts as read but is recorded
  // nowhere.
  if (module.user_command_total == user_command_count) return true;
  std::uint16_t flag = 0;
  std::int32_t min = 0;
  std::int32_t max = 0;
  // An unreadable field rejects the line without marking the file invalid, unlike the keyword
  // reads; the caller gets false, as for a line that is not USER=.
  if (!str_to_word("$" + line.text(28, 28), flag) || !str_to_long("$" + line.text(40, 47), min) ||
      !str_to_long("$" + line.text(49, 56), max)) {
    return false;
  }
  UserCommand& user = module.user_commands[module.user_command_total];
  user.defined = true;
  user.name = line.text(6, 27);
  // Any nonzero hex digit in column 28 means the command takes one parameter word.
  user.takes_parameter = flag != 0;
  user.label = trim_trailing(line.text(29, 38));
  user.parameter_min = static_cast<std::uint32_t>(min);
  user.parameter_max = static_cast<std::uint32_t>(max);
  user.text = line.rest(58);
  // The hooks get the slot number and the first two characters of the name.
  run.hooks.take_user_command(module.user_command_total, user.name.substr(0, 2));
  ++module.user_command_total;
  return true;
}

bool read_reset_on_user_line(ModuleState& module, const ShortText& text) {
  KeywordLine line(text, module.invalid);
  if (!line.is("RESET_ON_USER=") || !line.slash_at(16)) return false;
  std::uint16_t digit = 0;
  // Reads a single hex digit in column 15. Digits 1 to user_command_count mark that user command,
  // in slot digit minus one; any other digit counts as read with nothing marked.
  if (!str_to_word("$" + line.text(15, 15), digit)) return false;
  if (digit >= 1 && digit <= user_command_count) module.user_commands[digit - 1].reset_after = true;
  return true;
}

std::optional<std::string> read_algorithm_text(const ShortText& file_name) {
  const std::optional<std::string> file = read_whole_file(file_name);
  if (!file) return std::nullopt;
  // The text stops at the end-of-text mark, so the stored CRC after it never reaches a keyword
  // reader.
  return std::string(text_before_mark(*file));
}

std::optional<ModulePlace> read_module_place(const ShortText& file_name) {
  const std::optional<std::string> text = read_algorithm_text(file_name);
  if (!text) return std::nullopt;
  ModulePlace place;
  // Uses a local flag rather than a module's: the first unreadable field stops the loop, and the
  // result is none.
  bool invalid = false;
  std::istringstream file(*text);
  ShortText line_text;
  while (!invalid && read_text_line(file, line_text)) {
    KeywordLine line(line_text, invalid);
    read_place_keywords(line, place.no_base_address, place.base, place.module_ranges);
    read_trim_locations(line, place.trim_locations);
    if (line.is("SRECORD_SECTION_MASK=") && line.slash_at(30)) place.section_mask = line.hex32(22, 29);
    if (line.is("SHORT_TABLE")) place.short_table = true;
    // Unlike take_keyword_line, no ok() check guards these masks; a failed read still turns the
    // whole result into none.
    if (line.is("BLOCKING_MASK=") && line.slash_at(23)) place.blocking_mask = line.hex32(15, 22);
  }
  if (invalid) return std::nullopt;
  return place;
}

FileCrc check_file_crc16(const ShortText& file_name) {
  FileCrc result;
  const std::optional<std::string> file = read_whole_file(file_name);
  // An unreadable file returns the result as it was built.
  if (!file) return result;
  const std::string_view text = text_before_mark(*file);
  // The CRC covers only the text before the mark, starting from the result's initial computed
  // value.
  for (const char c : text) result.computed = crc16_step(result.computed, static_cast<std::uint8_t>(c));
  // The mark, then the stored CRC, low byte first.
  const std::string_view trailer = std::string_view(*file).substr(text.size());
  // A match needs the mark and two more bytes: a trailer of 0x1A 0x34 0x12 holds 0x1234. With no
  // mark, the trailer is empty and matches is false.
  result.matches = trailer.size() >= 3 && (static_cast<std::uint8_t>(trailer[1]) |
                                           static_cast<std::uint8_t>(trailer[2]) << 8) == result.computed;
  return result;
}

}  // namespace vx::programmer
