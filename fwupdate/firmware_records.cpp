/*
 * Reads a firmware file into address records and builds the one-line "File error - " messages
 * shown when a file fails a check. read_firmware_file clears the loader's object records, reads
 * the image and keeps the reader's per-line address spans. It then walks the loaded records,
 * rejecting differing bytes at one address and files with no data. The other checks take that
 * FirmwareFile and report the first data line that breaks their rule, naming the check, the line
 * number and the file.
 */
#include "fwupdate/firmware_records.h"

#include <algorithm>
#include <array>

#include "foundation/kstring.h"
#include "fwupdate/object_walk.h"
#include "loaders/debug_context.h"
#include "loaders/object_image.h"
#include "loaders/srecord_image.h"

namespace vx::fwupdate {
namespace {

constexpr std::size_t walk_buffer_size = 4096;

// Copies each bank-1 object record from the first one on; a record longer than the 4096-byte
// buffer keeps only its first 4096 bytes.
std::vector<FirmwareRecord> walked_records() {
  std::vector<FirmwareRecord> records;
  std::array<std::uint8_t, walk_buffer_size> buffer{};
  std::int32_t address = 0;
  std::uint16_t length = 0;
  rewind_object_records_bank1();
  while (next_object_record_bank1(address, length, buffer)) {
    const std::size_t held = std::min<std::size_t>(length, buffer.size());
    records.push_back({static_cast<std::uint32_t>(address), {buffer.begin(), buffer.begin() + held}});
  }
  return records;
}

constexpr std::string_view file_error = "File error - ";

ShortText fault_text(std::string_view check, std::size_t line, const ShortText& name) {
  // The name goes last: a long path is cut rather than the line number.
  return file_error + ShortText(check) + " on line " + long_to_str(static_cast<std::int32_t>(line)) + " of " +
         name;
}

ShortText read_fault_text(const ShortText& name) {
  const loaders::SrecordImageReader& reader = loaders::srecord_image_reader();
  // Turns the reader's stored fault into a line; an unreadable file, or no recorded fault, gives
  // the plain "cannot read" line.
  switch (reader.fault) {
    case loaders::ImageFault::bad_record: return fault_text("record cannot be read", reader.fault_line, name);
    case loaders::ImageFault::checksum: return fault_text("checksum does not match", reader.fault_line, name);
    case loaders::ImageFault::no_end_record:
      return fault_text("no end record after the data", reader.fault_line, name);
    case loaders::ImageFault::none:
    case loaders::ImageFault::unreadable_file: break;
  }
  return file_error + ShortText("cannot read ") + name;
}

// The last line in file order that gives the address a byte: the one that brought the second value.
std::size_t line_of_address(std::span<const loaders::RecordLine> lines, std::uint64_t address) {
  // Each matching line overwrites found, so the last in file order wins; 0 when no line covers the
  // address.
  std::size_t found = 0;
  for (const loaders::RecordLine& line : lines) {
    if (line.address <= address && address < std::uint64_t{line.address} + line.length) found = line.line;
  }
  return found;
}

}  // namespace

FirmwareFile read_firmware_file(const ShortText& name, FirmwareFileForm form) {
  // Earlier records and any remap table are cleared, so the walk sees only this file's bytes at
  // their own addresses.
  loaders::clear_object_records();
  loaders::install_address_remap_table(nullptr);
  FirmwareFile file;
  file.name = name;
  const loaders::FirmwareImageRead read = loaders::read_firmware_image(name, form == FirmwareFileForm::scrambled);
  // The line spans are moved out before the result is checked, so the file holds them whatever the
  // outcome.
  file.lines = std::move(loaders::srecord_image_reader().data_lines);
  if (read != loaders::FirmwareImageRead::read) {
    // Only a damaged read counts as damaged; every other failed read counts as unreadable.
    file.fault = read == loaders::FirmwareImageRead::damaged ? FirmwareFileFault::damaged : FirmwareFileFault::unreadable;
    file.fault_line = read_fault_text(name);
    return file;
  }
  std::vector<FirmwareRecord> records = walked_records();
  // Conflicts are checked before emptiness.
  if (const std::optional<std::uint64_t> conflict = first_conflicting_address(records)) {
    file.fault = FirmwareFileFault::damaged;
    file.fault_line = fault_text("second value for address $" + hex_long(static_cast<std::uint32_t>(*conflict)),
                                 line_of_address(file.lines, *conflict), name);
    return file;
  }
  if (records.empty()) {
    file.fault = FirmwareFileFault::no_data;
    file.fault_line = file_error + ShortText("not a firmware file, no data record in ") + name;
    return file;
  }
  file.records = std::move(records);
  return file;
}

std::optional<std::uint64_t> first_conflicting_address(std::span<const FirmwareRecord> records) {
  // Each byte as its address above its value: sorted and made unique, two neighbours
  // with the same address are two values for it. 64 bits keep addresses past 4 GB apart.
  std::vector<std::uint64_t> bytes;
  for (const FirmwareRecord& record : records) {
    for (std::size_t i = 0; i < record.bytes.size(); ++i) {
      // Address 0x100 with byte 0xAB becomes 0x100AB.
      bytes.push_back((std::uint64_t{record.address} + i) << 8 | record.bytes[i]);
    }
  }
  std::sort(bytes.begin(), bytes.end());
  // Identical duplicates collapse here, so only differing bytes at one address remain neighbours,
  // and the sort puts the lowest such address first.
  bytes.erase(std::unique(bytes.begin(), bytes.end()), bytes.end());
  const auto pair =
      std::adjacent_find(bytes.begin(), bytes.end(), [](std::uint64_t a, std::uint64_t b) { return a >> 8 == b >> 8; });
  if (pair == bytes.end()) return std::nullopt;
  return *pair >> 8;
}

std::optional<ShortText> line_outside_block(const FirmwareFile& file, std::uint64_t first, std::uint64_t last) {
  for (const loaders::RecordLine& line : file.lines) {
    const std::uint64_t end = std::uint64_t{line.address} + line.length;
    // end - 1 is the line's last byte. The reported address is the line's start when it begins
    // below first, else the first byte past last: with first 0, last 0xFF, a line at 0xF0 of 0x20
    // bytes reports 0x100.
    if (line.address < first || end - 1 > last) {
      const std::uint64_t outside = line.address < first ? line.address : std::max<std::uint64_t>(line.address, last + 1);
      return fault_text("address $" + hex_long(static_cast<std::uint32_t>(outside)) + " outside the update block",
                        line.line, file.name);
    }
  }
  return std::nullopt;
}

std::optional<ShortText> first_line_not_fitting(const FirmwareFile& file, const LineFits& fits, std::string_view where) {
  for (const loaders::RecordLine& line : file.lines) {
    // The callback alone decides; the message gives the line's first and last byte addresses.
    if (fits(line.address, line.length)) continue;
    return fault_text("addresses $" + hex_long(line.address) + " to $" + hex_long(line.address + line.length - 1) + " " +
                          ShortText(where),
                      line.line, file.name);
  }
  return std::nullopt;
}

std::optional<ShortText> line_breaking_run(const FirmwareFile& file, std::uint64_t start) {
  std::vector<loaders::RecordLine> lines = file.lines;
  // Sorted on a copy; stable, so lines at one address keep their file order.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const loaders::RecordLine& a, const loaders::RecordLine& b) { return a.address < b.address; });
  if (!lines.empty() && lines.front().address != start) {
    return fault_text("the image starts at $" + hex_long(lines.front().address) + ", not at $" +
                          hex_long(static_cast<std::uint32_t>(start)),
                      lines.front().line, file.name);
  }
  // next is where the following line must start: a line beyond it leaves a gap, a line before it
  // overlaps. With start 0, a 16-byte line at 0 followed by one at 0x20 reports a gap before the
  // second.
  std::uint64_t next = start;
  for (const loaders::RecordLine& line : lines) {
    const ShortText address = "$" + hex_long(line.address);
    if (line.address > next) return fault_text("a gap in the image before " + address, line.line, file.name);
    if (line.address < next) return fault_text("address " + address + " given twice", line.line, file.name);
    next = std::uint64_t{line.address} + line.length;
  }
  // Only an empty list gets here with this case: it passes the start check and the loop.
  if (lines.empty()) {
    return file_error + ShortText("no data at $") + hex_long(static_cast<std::uint32_t>(start)) + " in " + file.name;
  }
  return std::nullopt;
}

ShortText version_disagreement_line(const ShortText& image_version, const ShortText& name_version,
                                    const ShortText& file) {
  return file_error + ShortText("the image holds version ") + image_version + ", its name says " + name_version + ": " + file;
}

ShortText file_error_sentence(const ShortText& line) {
  // Lines without the prefix, or already ending in '.', return unchanged; a full line loses its
  // last character so the stop still fits.
  if (!line.view().starts_with(file_error) || line.view().ends_with('.')) return line;
  return (line.full() ? line.substr(0, ShortText::max_length - 1) : line) + ".";
}

}  // namespace vx::fwupdate
