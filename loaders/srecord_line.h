#pragma once

#include <string_view>

// What makes a text line an S-record data line, for every reader of object files (the S-record
// module, and the programmer's range check and file-order passes), so that no reader takes a
// record another one passes over.
namespace vx::loaders {

// More than 7 characters, "S1", "S2" or "S3" first, in either case. Its digits are read with the
// line in upper case.
inline bool is_srecord_data_line(std::string_view line) {
  return line.size() > 7 && (line[0] == 'S' || line[0] == 's') && line[1] >= '1' && line[1] <= '3';
}

}  // namespace vx::loaders
