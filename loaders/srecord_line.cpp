/*
 * Strips the blanks and tabs before a line's record, and gives that record text upper-cased for
 * decoding.
 */
#include "loaders/srecord_line.h"

#include <algorithm>

#include "foundation/kstring.h"

namespace vx::loaders {

std::string_view record_text(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  // A line of only blanks and tabs, or an empty one, gives an empty view rather than substr at
  // npos.
  return first == std::string_view::npos ? std::string_view() : line.substr(first);
}

void upper_record_text(std::string_view line, std::string& text) {
  text.assign(record_text(line));
  std::transform(text.begin(), text.end(), text.begin(), upcase_char);
}

}  // namespace vx::loaders
