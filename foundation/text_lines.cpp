/*
 * Splits text into lines at LF, CR LF or a lone CR, either across a string held in memory
 * (TextLines) or by reading a stream.
 */
#include "foundation/text_lines.h"

#include <algorithm>

namespace vx {

bool TextLines::next(std::string_view& line) {
  if (position_ >= text_.size()) {
    line = {};
    return false;
  }
  // Two searches for one character each: a search for either of two tests every character apart.
  if (line_feed_ <= position_) line_feed_ = std::min(text_.find('\n', position_), text_.size());
  // The CR search is limited to the text before the next LF, so a CR beyond it is not found early.
  const std::size_t end = std::min(text_.substr(0, line_feed_).find('\r', position_), line_feed_);
  line = text_.substr(position_, end - position_);
  // "a\r\nb": end is 1 and line_feed_ is 2, so the CR LF pair is skipped and position becomes 3;
  // "a\rb" moves on by one only.
  position_ = end + (end + 1 == line_feed_ && text_[end] == '\r' ? 2 : 1);
  return true;
}

bool read_text_line(std::istream& file, std::string& line, std::size_t limit) {
  line.clear();
  int c = file.get();
  if (c == std::char_traits<char>::eof()) return false;
  for (; c != std::char_traits<char>::eof() && c != '\n' && c != '\r'; c = file.get()) {
    // Characters past the limit are still read, so the next call starts on the next line.
    if (line.size() < limit) line += static_cast<char>(c);
  }
  // A CR followed by LF is one line end; a lone CR ends the line without consuming what follows.
  if (c == '\r' && file.peek() == '\n') file.get();
  return true;
}

bool read_text_line(std::istream& file, ShortText& line) {
  std::string text;
  const bool read = read_text_line(file, text, ShortText::max_length);
  line = ShortText(text);
  return read;
}

}  // namespace vx
