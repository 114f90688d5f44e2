#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/s8p/s8p_pack.h"

namespace vx::test {

// An algorithm file of the simulated part whose routine in entry `entry` of the table at 0x0100
// never stops: its first bytes become WAIT and a branch back to it, in the records that hold
// them (CM reads the download back against the file). The part idles there, so a minute of
// target time costs the run little.
inline std::string runaway_algorithm(const std::string& path, std::size_t entry, bool short_table) {
  std::ifstream file(path, std::ios::binary);
  const std::string packed{std::istreambuf_iterator<char>(file), {}};
  std::istringstream text(packed.substr(0, packed.find('\x1A')));
  struct Record {
    std::uint32_t address = 0;
    std::vector<std::uint32_t> fields;  // count, address, data
  };
  std::vector<std::string> lines;
  std::map<std::size_t, Record> records;
  std::map<std::uint32_t, std::uint32_t> ram;
  for (std::string line; std::getline(text, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("S1")) {
      Record record;
      const std::uint32_t count = static_cast<std::uint32_t>(std::stoul(line.substr(2, 2), nullptr, 16));
      for (std::uint32_t i = 0; i < count; ++i) {
        record.fields.push_back(static_cast<std::uint32_t>(std::stoul(line.substr(2 + 2 * i, 2), nullptr, 16)));
      }
      record.address = record.fields[1] << 8 | record.fields[2];
      for (std::size_t i = 3; i < record.fields.size(); ++i) {
        ram[record.address + static_cast<std::uint32_t>(i - 3)] = record.fields[i];
      }
      records[lines.size()] = record;
    }
    lines.push_back(line);
  }
  const std::uint32_t width = short_table ? 2 : 4;
  const std::uint32_t at = 0x0100 + width * static_cast<std::uint32_t>(entry);
  const std::uint32_t routine = ram.at(at + width - 2) << 8 | ram.at(at + width - 1);
  const std::array<std::uint32_t, 3> wait_loop = {0x8F, 0x20, 0xFD};  // WAIT; BRA back to it
  std::string joined;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const auto found = records.find(n);
    if (found == records.end()) {
      joined += lines[n] + "\n";
      continue;
    }
    Record& record = found->second;
    for (std::uint32_t i = 0; i < wait_loop.size(); ++i) {
      const std::uint32_t at_byte = routine + i;
      if (at_byte >= record.address && at_byte - record.address + 3 < record.fields.size()) {
        record.fields[at_byte - record.address + 3] = wait_loop[i];
      }
    }
    std::ostringstream line;
    line << "S1" << std::uppercase << std::hex << std::setfill('0');
    std::uint32_t sum = 0;
    for (const std::uint32_t field : record.fields) {
      line << std::setw(2) << field;
      sum += field;
    }
    line << std::setw(2) << (~sum & 0xFF);
    joined += line.str() + "\n";
  }
  const tools::PackedFile out = tools::pack_s8p({joined});
  return {out.bytes.begin(), out.bytes.end()};
}

}  // namespace vx::test
