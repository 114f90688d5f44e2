/*
 * Builds S-record (S1, S2, S3) and Intel hex lines with valid checksums. Both add up every byte
 * after the record's type marker; S-records end with the ones' complement of the sum's low byte,
 * Intel hex with its two's complement.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vx::test {

// An S1, S2 or S3 line with its checksum, ended by CR LF unless told otherwise.
inline std::string srecord_line(std::uint32_t address, const std::vector<std::uint8_t>& data,
                                const std::string& ending = "\r\n", char type = '1') {
  // Type '1' gives 2 address bytes, '2' gives 3 and '3' gives 4.
  const unsigned address_bytes = static_cast<unsigned>(type - '1') + 2;
  // The count covers the address, the data and the checksum byte: S1 with 3 data bytes gives 2 + 3
  // + 1 = 6.
  const auto count = static_cast<unsigned>(address_bytes + data.size() + 1);
  unsigned sum = count;
  char field[16];
  std::snprintf(field, sizeof field, "S%c%02X", type, count);
  std::string line = field;
  // Writes the address most significant byte first, with i running from address_bytes - 1 down to
  // 0.
  for (unsigned i = address_bytes; i-- > 0;) {
    const unsigned byte = address >> (8 * i) & 0xFF;
    sum += byte;
    std::snprintf(field, sizeof field, "%02X", byte);
    line += field;
  }
  for (const std::uint8_t byte : data) {
    sum += byte;
    std::snprintf(field, sizeof field, "%02X", byte);
    line += field;
  }
  std::snprintf(field, sizeof field, "%02X", ~sum & 0xFF);
  return line + field + ending;
}

// An Intel hex record with its checksum, ended by LF: data (type 0) by default.
inline std::string intel_hex_line(std::uint16_t address, const std::vector<std::uint8_t>& data, std::uint8_t type = 0) {
  std::vector<std::uint8_t> fields{static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
                                   static_cast<std::uint8_t>(address), type};
  fields.insert(fields.end(), data.begin(), data.end());
  unsigned sum = 0;
  std::string line = ":";
  char field[4];
  for (const std::uint8_t byte : fields) {
    sum += byte;
    std::snprintf(field, sizeof field, "%02X", byte);
    line += field;
  }
  // A sum of 0x13 gives 0xED, so all bytes plus the checksum total zero modulo 256.
  std::snprintf(field, sizeof field, "%02X", -sum & 0xFF);
  return line + field + "\n";
}

}  // namespace vx::test
