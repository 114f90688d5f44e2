/*
 * Checks a programmer's update records against their regions and lays them out before anything is
 * erased. Limits are image addresses, offsets from a region's start, and record ends are summed in
 * 64 bits so a record near the top cannot wrap below a limit. The upgrade image is mapped onto two
 * sections in record order, and the section table and length/CRC trailers are written as
 * big-endian words.
 */
#include "fwupdate/programmer_files.h"

#include <string_view>

namespace vx::fwupdate {
namespace {

// Image address of each trailer: 0xF010FFF8 - 0xF0090000 = 0x7FFF8 and 0xF003FFF8 - 0xF0010000 =
// 0x2FFF8, so a record may end exactly at the trailer but not run into it.
constexpr std::uint32_t plain_limit = upgrade_trailer - section1_start;
constexpr std::uint32_t primary_limit = primary_kernel_trailer - primary_start;
constexpr std::uint32_t upgrade_address_limit = 0xCFE00;

void put_long(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  // Most significant byte first: 0x12345678 appends 12 34 56 78.
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
}

bool is_digit(std::uint8_t byte) { return byte >= '0' && byte <= '9'; }

}  // namespace

std::optional<ShortText> image_version_text(std::span<const FirmwareRecord> records) {
  // One slot per version byte; when records overlap, the later record's byte wins.
  std::array<std::optional<std::uint8_t>, 4> found{};
  for (const FirmwareRecord& record : records) {
    for (std::uint32_t at = 0; at < found.size(); ++at) {
      const std::uint64_t address = image_version_address + at;
      if (address >= record.address && address < std::uint64_t{record.address} + record.bytes.size()) {
        found[at] = record.bytes[address - record.address];
      }
    }
  }
  ShortText text;
  for (const std::optional<std::uint8_t>& byte : found) {
    if (!byte) return std::nullopt;
    text += static_cast<char>(*byte);
  }
  const std::string_view chars = text.view();
  // All four bytes were found, so four characters exist: "1.23" passes, while "12.3" or "1,23"
  // gives no version.
  if (!is_digit(chars[0]) || chars[1] != '.' || !is_digit(chars[2]) || !is_digit(chars[3])) return std::nullopt;
  return text;
}

bool records_end_below(std::span<const FirmwareRecord> records, std::uint32_t limit) {
  for (const FirmwareRecord& record : records) {
    if (std::uint64_t{record.address} + record.bytes.size() > limit) return false;
  }
  return true;
}

bool plain_image_fits(std::span<const FirmwareRecord> records) { return records_end_below(records, plain_limit); }
bool secondary_kernel_fits(std::span<const FirmwareRecord> records) { return records_end_below(records, plain_limit); }
bool primary_kernel_fits(std::span<const FirmwareRecord> records) { return records_end_below(records, primary_limit); }

std::optional<std::vector<PlacedRecord>> place_upgrade_records(std::span<const FirmwareRecord> records) {
  const std::array<std::uint32_t, 2> starts{section1_start, section2_start}, ends{section1_end, section2_end};
  std::vector<PlacedRecord> placed;
  std::size_t section = 0;
  std::uint32_t base = 0;
  for (const FirmwareRecord& record : records) {
    // Base starts at 0, so section 1 takes record addresses as image addresses; once section 2
    // begins, a record below its first address is refused.
    if (record.address >= upgrade_address_limit || record.address < base) return std::nullopt;
    // Section 1 holds 0xF010FF00 - 0xF0090000 = 0x7FF00 bytes: a record at 0x80000 would start
    // past that end, so it opens section 2 at 0xF0040000, and later records keep their offset from
    // it.
    if (std::uint64_t{starts[section]} + (record.address - base) >= ends[section]) {
      if (++section == starts.size()) return std::nullopt;
      base = record.address;
    }
    const std::uint64_t target = std::uint64_t{starts[section]} + (record.address - base);
    // A record that starts inside a section but runs past its end is refused, not split.
    if (target + record.bytes.size() > ends[section]) return std::nullopt;
    // Points into the caller's records, which must outlive the result.
    placed.push_back({&record, static_cast<std::uint32_t>(target), section});
  }
  return placed;
}

SectionTable empty_section_table() {
  SectionTable table{};
  table[0].target_start = section1_start;
  table[0].target_end = section1_end;
  table[1].target_start = section2_start;
  table[1].target_end = section2_end;
  return table;
}

std::vector<std::uint8_t> section_table_trailer(const SectionTable& table, std::size_t used) {
  std::vector<std::uint8_t> bytes;
  // Counts down from used - 1 to 0, so used = 2 gives 32 bytes with the second section first, and
  // used = 0 gives none.
  for (std::size_t k = used; k-- > 0;) {
    put_long(bytes, table[k].reserved);
    put_long(bytes, table[k].next_start);
    put_long(bytes, table[k].length);
    put_long(bytes, table[k].crc);
  }
  return bytes;
}

std::array<std::uint8_t, 8> length_crc_trailer(std::uint32_t length, std::uint32_t crc) {
  std::array<std::uint8_t, 8> bytes{};
  for (int i = 0; i < 4; ++i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    bytes[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  }
  return bytes;
}

}  // namespace vx::fwupdate
