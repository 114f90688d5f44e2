#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>

namespace vx::test {

// Bytes by their address, as an object file or an upload holds them.
using AddressBytes = std::map<std::uint32_t, std::uint8_t>;

// The data bytes of an S-record file (S1, S2 and S3 records).
inline AddressBytes srecord_bytes(const std::string& path) {
  std::ifstream file(path);
  AddressBytes bytes;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 4 || line[0] != 'S' || line[1] < '1' || line[1] > '3') continue;
    const auto pair = [&line](std::size_t at) { return static_cast<std::uint32_t>(std::stoul(line.substr(at, 2), nullptr, 16)); };
    const std::size_t address_pairs = static_cast<std::size_t>(line[1] - '1') + 2;
    std::uint32_t address = 0;
    for (std::size_t i = 0; i < address_pairs; ++i) address = address << 8 | pair(4 + 2 * i);
    const std::size_t data = pair(2) - address_pairs - 1;
    for (std::size_t i = 0; i < data; ++i) bytes[address + static_cast<std::uint32_t>(i)] = static_cast<std::uint8_t>(pair(4 + 2 * (address_pairs + i)));
  }
  return bytes;
}

}  // namespace vx::test
