#include "programmer/engine/object_file_data.h"

#include <fstream>
#include <string>

#include "foundation/hex_digits.h"
#include "foundation/kstring.h"
#include "foundation/text_lines.h"
#include "loaders/debug_context.h"
#include "loaders/dll_map.h"
#include "loaders/load_driver.h"
#include "programmer/engine/programmer_run.h"
#include "loaders/srecord_line.h"
#include "programmer/engine/object_record_lines.h"

namespace vx::programmer {
namespace {

// `count` pairs from `index` (0-based) as one big-endian number; false on a bad pair.
bool decode_pairs(std::string_view line, std::size_t index, std::size_t count, std::uint32_t& value) {
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t pair = hex_pair(line, index + 2 * i);
    if (pair > 0xFF) return false;
    value = value << 8 | pair;
  }
  return true;
}

bool decode_data(std::string_view line, std::size_t index, std::size_t count, std::vector<std::uint8_t>& bytes) {
  bytes.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t pair = hex_pair(line, index + 2 * i);
    if (pair > 0xFF) return false;
    bytes[i] = static_cast<std::uint8_t>(pair);
  }
  return true;
}

// `line` is a record text.
bool is_intel_hex_line(std::string_view line) { return line.size() >= 11 && line[0] == ':'; }

// An S-record line is read in upper case, as the S-record module reads it, letter digits included.
std::string upper_line(std::string_view raw) {
  std::string line;
  loaders::upper_record_text(raw, line);
  return line;
}

}  // namespace

ObjectLineKind parse_srecord_line(std::string_view raw, ObjectDataRecord& record) {
  if (!loaders::is_srecord_data_line(loaders::record_text(raw))) return ObjectLineKind::other;
  const std::string line = upper_line(raw);
  const std::size_t address_bytes = static_cast<std::size_t>(line[1] - '1') + 2;
  std::uint32_t count = 0;
  std::uint32_t address = 0;
  std::uint32_t checksum = 0;
  // The checksum pair must be there and read, as the module asks, although nothing compares it.
  if (!decode_pairs(line, 2, 1, count) || count < address_bytes + 1 || !decode_pairs(line, 4, address_bytes, address) ||
      !decode_pairs(line, 2 + 2 * std::size_t{count}, 1, checksum)) {
    return ObjectLineKind::bad;
  }
  record.address = static_cast<std::int32_t>(address);
  return decode_data(line, 4 + 2 * address_bytes, count - address_bytes - 1, record.bytes) ? ObjectLineKind::data
                                                                                           : ObjectLineKind::bad;
}

namespace {

struct IntelHexFields {
  std::uint32_t count = 0;
  std::uint32_t address = 0;
  std::uint32_t type = 0;
};

// The count, address and type of an Intel hex line; none for a line that is no record or whose
// fields do not read.
std::optional<IntelHexFields> intel_hex_fields(std::string_view line) {
  IntelHexFields fields;
  if (!is_intel_hex_line(line) || !decode_pairs(line, 1, 1, fields.count) || !decode_pairs(line, 3, 2, fields.address) ||
      !decode_pairs(line, 7, 1, fields.type)) {
    return std::nullopt;
  }
  return fields;
}

// A base-address record the reader takes: types 2 and 4 with two bytes at offset 0.
bool is_intel_hex_base(const IntelHexFields& fields) {
  return (fields.type == 2 || fields.type == 4) && fields.count == 2 && fields.address == 0;
}

}  // namespace

ObjectLineKind ObjectLineReader::parse_intel_hex_line(std::string_view line, ObjectDataRecord& record) {
  if (!is_intel_hex_line(line)) return ObjectLineKind::other;
  const std::optional<IntelHexFields> fields = intel_hex_fields(line);
  if (!fields) return ObjectLineKind::bad;
  const auto [count, address, type] = *fields;
  if (type == 0) {
    record.address = static_cast<std::int32_t>(intel_base_ + address);
    return decode_data(line, 9, count, record.bytes) ? ObjectLineKind::data : ObjectLineKind::bad;
  }
  if (is_intel_hex_base(*fields)) {
    std::uint32_t base = 0;
    if (!decode_pairs(line, 9, 2, base)) return ObjectLineKind::bad;
    intel_base_ = type == 2 ? base * 16 : base * 65536;
  }
  return ObjectLineKind::other;
}

// A record line holds at most 255 bytes; a longer line is read up to this length and the rest
// passed over, so that a hostile file cannot make the line grow without end.
constexpr std::size_t longest_line = 1024;

bool ObjectLineReader::next(ObjectDataRecord& record) {
  std::string line;
  while (!bad_ && read_text_line(file_, line, longest_line)) {
    ObjectLineKind kind = parse_srecord_line(line, record);
    const std::string_view text = loaders::record_text(line);
    srecord_lines_seen_ = srecord_lines_seen_ || kind != ObjectLineKind::other;
    intel_hex_lines_seen_ = intel_hex_lines_seen_ || is_intel_hex_line(text);
    if (kind == ObjectLineKind::other && intel_hex_) kind = parse_intel_hex_line(text, record);
    // A record without data bytes has no address range: the loaders pass it over too.
    if (kind == ObjectLineKind::data && !record.bytes.empty()) return true;
    bad_ = kind == ObjectLineKind::bad;
  }
  return false;
}

namespace {

// A record that reads (count, address and data) and whose checksum pair follows its data.
std::optional<SrecordMismatch::Kind> srecord_line_mismatch(std::string_view raw) {
  ObjectDataRecord record;
  if (parse_srecord_line(raw, record) != ObjectLineKind::data) return std::nullopt;
  const std::string line = upper_line(raw);
  const std::uint32_t count = hex_pair(line, 2);
  const std::size_t checksum_at = 2 + 2 * std::size_t{count};
  std::uint32_t sum = 0;
  for (std::size_t at = 2; at < checksum_at; at += 2) sum += hex_pair(line, at);
  if (hex_pair(line, checksum_at) != (~sum & 0xFF)) return SrecordMismatch::Kind::checksum;
  const std::size_t end = line.find_last_not_of(" \t") + 1;
  if (end > checksum_at + 2) return SrecordMismatch::Kind::count;
  return std::nullopt;
}

// An Intel hex line the reader takes (data, or a base address) whose bytes with the checksum do
// not sum to 0, or that holds characters after its checksum. The reader reads no checksum: a line
// without one is programmed, and named here.
std::optional<SrecordMismatch::Kind> intel_hex_line_mismatch(std::string_view raw) {
  const std::string_view line = loaders::record_text(raw);
  const std::optional<IntelHexFields> fields = intel_hex_fields(line);
  if (!fields || (fields->type != 0 && !is_intel_hex_base(*fields))) return std::nullopt;
  ObjectDataRecord record;
  if (!decode_data(line, 9, fields->count, record.bytes)) return std::nullopt;
  const std::size_t checksum_at = 9 + 2 * std::size_t{fields->count};
  std::uint32_t sum = 0;
  for (std::size_t at = 1; at <= checksum_at; at += 2) sum += hex_pair(line, at);
  if (hex_pair(line, checksum_at) > 0xFF || (sum & 0xFF) != 0) return SrecordMismatch::Kind::checksum;
  const std::size_t end = line.find_last_not_of(" \t") + 1;
  if (end > checksum_at + 2) return SrecordMismatch::Kind::count;
  return std::nullopt;
}

}  // namespace

std::optional<SrecordMismatch> first_srecord_mismatch(std::istream& file, bool intel_hex) {
  std::string line;
  for (std::size_t number = 1; read_text_line(file, line, longest_line); ++number) {
    if (const auto kind = srecord_line_mismatch(line)) return SrecordMismatch{*kind, number, false};
    // As the reader does, only a line that is no S-record line is read as Intel hex.
    ObjectDataRecord record;
    if (!intel_hex || parse_srecord_line(line, record) != ObjectLineKind::other) continue;
    if (const auto kind = intel_hex_line_mismatch(line)) return SrecordMismatch{*kind, number, true};
  }
  return std::nullopt;
}

std::uint8_t object_file_module(EngineRun& run, const ShortText& name) {
  loaders::ModuleInterface& module = run.loader.module;
  RememberedRecordFiles& remembered = run.programmer.remembered_files;
  module.load_file_name = name;
  // A module that took the file takes it again; a refusal (whose lines the module shows) and the
  // test trace's lines are the modules' own each time.
  const std::optional<std::uint8_t> known = run.driver.test_trace ? std::nullopt : remembered_module(remembered, name);
  if (known) {
    module.refusal_shown = false;
    module.object_file_format = *known;
    return *known;
  }
  const std::uint8_t found = loaders::TEST_LOAD_FILES();
  if (found != no_module) remember_module(remembered, name, found);
  return found;
}

std::optional<ShortText> srecord_file_of(RememberedRecordFiles& remembered, const ShortText& name) {
  return remembered_file(remembered, RememberedFile::srecord_file, name, [&name] { return loaders::srecord_file_of(name); });
}

std::optional<ShortText> object_lines_file(RememberedRecordFiles& remembered, const ShortText& name) {
  return remembered_file(remembered, RememberedFile::lines_file, name, [&remembered, &name]() -> std::optional<ShortText> {
    if (std::optional<ShortText> srecords = srecord_file_of(remembered, name)) return srecords;
    // A binary file (ELF, IEEE-695, a map file) is left to its format module: its bytes are no
    // lines. S-record lines that the module does not read are no records in file order either.
    if (!loaders::text_without_srecord_lines(name)) return std::nullopt;
    return name;
  });
}

std::optional<std::uint8_t> object_file_byte(RememberedRecordFiles& remembered, const ShortText& name,
                                             std::int32_t address) {
  const std::optional<ShortText> lines = object_lines_file(remembered, name);
  if (!lines) return std::nullopt;
  std::optional<std::uint8_t> byte;
  for (const ObjectDataRecord& record : record_lines(remembered, *lines, true)->records()) {
    const std::int64_t offset = std::int64_t{address} - record.address;
    if (offset >= 0 && offset < static_cast<std::int64_t>(record.bytes.size())) byte = record.bytes[static_cast<std::size_t>(offset)];
  }
  return byte;
}

bool record_within_ranges(const ModuleWindow& window, std::int32_t low, std::int32_t high, std::int32_t address,
                          std::size_t count) {
  const std::int64_t first = address;
  const std::int64_t last = first + static_cast<std::int64_t>(count) - 1;
  if (window.module_ranges.empty()) return low <= first && last <= high;
  for (const RelativeRange& range : window.module_ranges) {
    if (static_cast<std::int64_t>(window.cm_base) + range.start <= first &&
        last <= static_cast<std::int64_t>(window.cm_base) + range.end) {
      return true;
    }
  }
  return false;
}

ShortText invalid_addresses_line(std::int32_t address, std::size_t count) {
  const auto first = static_cast<std::uint32_t>(address);
  return "Invalid addresses in srecord block from $" + hex_long(first) + " to $" +
         hex_long(first + static_cast<std::uint32_t>(count) - 1) + ".";
}

}  // namespace vx::programmer
