#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vx::test {

// An S1, S2 or S3 line with its checksum, ended by CR LF unless told otherwise.
inline std::string srecord_line(std::uint32_t address, const std::vector<std::uint8_t>& data,
                                const std::string& ending = "\r\n", char type = '1') {
  const unsigned address_bytes = static_cast<unsigned>(type - '1') + 2;
  const auto count = static_cast<unsigned>(address_bytes + data.size() + 1);
  unsigned sum = count;
  char field[16];
  std::snprintf(field, sizeof field, "S%c%02X", type, count);
  std::string line = field;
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

}  // namespace vx::test
