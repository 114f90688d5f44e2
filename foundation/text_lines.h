#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>

#include "foundation/short_text.h"

// The line splitting of every text file the programs read (object, firmware, algorithm and
// command files): a line ends at LF, CR LF or a lone CR. A line end not taken as one would
// join two records into one line, and the second would be lost without a word.
namespace vx {

// The lines of a text held in memory; a last line without a line end still counts.
class TextLines {
 public:
  TextLines() = default;
  explicit TextLines(std::string_view text) : text_(text) {}

  // False at the end of the text.
  bool next(std::string_view& line);
  void rewind() { position_ = line_feed_ = 0; }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
  // The first LF at or after the line being read, or the text's size; found again once passed.
  std::size_t line_feed_ = 0;
};

// The next line of a stream; its characters past `limit` are passed over. False when the
// stream is at its end.
bool read_text_line(std::istream& file, std::string& line, std::size_t limit);
// The same with the first 255 characters kept.
bool read_text_line(std::istream& file, ShortText& line);

}  // namespace vx
