#pragma once

#include <fstream>
#include <vector>

#include "foundation/short_text.h"

namespace vx::programmer {

// A command file read line by line. A line ends at LF, CR or CR LF; only
// its first 255 characters are kept and the rest of it is skipped. A UTF-8 byte-order mark that
// opens the file is passed over.
class ScriptFile {
 public:
  // False when the file cannot be opened for reading.
  bool open(const ShortText& name);
  void close() { file_.close(); }
  bool is_open() const { return file_.is_open(); }
  bool at_end();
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
  // The lines after the last one read, read as read_line reads them; the next read_line still
  // reads the line after the last one read.
  std::vector<Line> lines_after();

 private:
  std::ifstream file_;
  bool line_cut_ = false;
  std::size_t lines_read_ = 0;
};

}  // namespace vx::programmer
