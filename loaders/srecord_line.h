#pragma once

#include <string>
#include <string_view>

// What makes a text line an object record, for every reader of object and firmware files (the
// S-record module, the S-record image reader, and the programmer's range check and file-order
// passes), so that no reader takes a record another one passes over.
namespace vx::loaders {

// The record a line holds starts at its first character that is no blank or tab: blanks and tabs
// before a record are passed over as those after it are. Empty for a line of only those.
std::string_view record_text(std::string_view line);

// The record text of a line in upper case, as every reader decodes its digits.
void upper_record_text(std::string_view line, std::string& text);

// More than 7 characters, "S1", "S2" or "S3" first, in either case; `line` is a record text.
inline bool is_srecord_data_line(std::string_view line) {
  return line.size() > 7 && (line[0] == 'S' || line[0] == 's') && line[1] >= '1' && line[1] <= '3';
}

}  // namespace vx::loaders
