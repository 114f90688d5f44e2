#include "programmer/script_file.h"

#include <sys/stat.h>

#include <string>

#include "foundation/text_lines.h"

namespace vx::programmer {

bool ScriptFile::open(const ShortText& name) {
  file_.close();
  file_.clear();
  // A directory opens on Linux but holds no lines; a device could be endless.
  struct stat status {};
  if (stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  file_.open(name.str(), std::ios::binary);
  return file_.is_open();
}

// A closed file reads as one at its end.
bool ScriptFile::at_end() { return file_.peek() == std::char_traits<char>::eof(); }

bool ScriptFile::read_line(ShortText& line) {
  std::string text;
  const bool read = read_text_line(file_, text, ShortText::max_length + 1);
  line_cut_ = text.size() > ShortText::max_length;
  line = ShortText(text);
  return read;
}

}  // namespace vx::programmer
