#pragma once

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "foundation/short_text.h"

namespace vx::programmer {

// A command file read line by line. A line ends at LF, CR or CR LF; only
// its first 255 characters are kept and the rest of it is skipped. UTF-8 byte-order marks that
// open a line are passed over.
class ScriptFile {
 public:
  // False when the file cannot be opened for reading.
  bool open(const ShortText& name);
  // A command file's text, read as the file holding it would be: for a check of a script before
  // its file is written.
  void open_text(std::string text);
  void close() {
    file_.close();
    text_open_ = false;
  }
  bool is_open() const { return text_open_ || file_.is_open(); }
  bool at_end();
  // A NUL byte is in no text a user writes: the file is UTF-16 or no command file at all. The next
  // line read is the one it would have been.
  bool holds_nul();
  // The number of the first line after the last one read that holds a UTF-8 byte-order mark past
  // its start: where a file was joined to one whose last line had no line end. The next line read
  // is the one it would have been.
  std::optional<std::size_t> later_line_with_inner_mark();
  // Back to the first line, for one more reading of the same file.
  void rewind();
  // False at the end of the file.
  bool read_line(ShortText& line);
  // The last line read went on, before any ';', past the characters a text holds with more than
  // blanks: a word of its command was cut or lost.
  bool line_cut() const { return line_cut_; }
  // How many lines have been read.
  std::size_t lines_read() const { return lines_read_; }

  struct Line {
    ShortText text;
    bool cut = false;
  };
  // Each line after the last one read, read as read_line reads it, handed to `take` one at a time
  // (a long script is never held whole) until it answers false; the next read_line still reads the
  // line after the last one read, however `take` ends (an exception included).
  void each_line_after(const std::function<bool(const Line&)>& take);

 private:
  std::istream& in() { return text_open_ ? static_cast<std::istream&>(text_) : file_; }

  std::ifstream file_;
  std::istringstream text_;
  bool text_open_ = false;
  bool line_cut_ = false;
  std::size_t lines_read_ = 0;
};

}  // namespace vx::programmer
