#include "programmer/script/script_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace vx::programmer {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

}  // namespace

bool ScriptFile::open(const ShortText& name) {
  close();
  file_.clear();
  // A directory opens on Linux but holds no lines; a device could be endless.
  struct stat status {};
  if (stat(name.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  file_.open(name.str(), std::ios::binary);
  if (!file_.is_open()) return false;
  rewind();
  return true;
}

void ScriptFile::open_text(std::string text) {
  close();
  text_.str(std::move(text));
  text_open_ = true;
  rewind();
}

void ScriptFile::rewind() {
  in().clear();
  in().seekg(0);
  lines_read_ = 0;
}

bool ScriptFile::holds_nul() {
  if (!is_open()) return false;
  const std::streampos position = in().tellg();
  in().clear();
  in().seekg(0);
  std::array<char, 4096> block{};
  bool found = false;
  while (!found && in()) {
    in().read(block.data(), block.size());
    const auto read = static_cast<std::size_t>(in().gcount());
    found = std::find(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(read), '\0') != block.begin() + static_cast<std::ptrdiff_t>(read);
  }
  in().clear();
  in().seekg(position);
  return found;
}

// A closed file reads as one at its end.
bool ScriptFile::at_end() { return in().peek() == std::char_traits<char>::eof(); }

// Blanks after the kept characters, or a comment, lose nothing of a command; any other character
// there would be a word or part of one that the command never sees. Editors begin a text with the
// UTF-8 byte-order mark, and files joined by cat carry one at each join: marks that open a line are
// no part of its command.
bool ScriptFile::read_line(ShortText& line) {
  constexpr int end = std::char_traits<char>::eof();
  constexpr std::string_view mark = byte_order_mark;
  int c = in().get();
  if (c == end) return false;
  std::string text;
  bool in_comment = false;
  bool at_start = true;
  line_cut_ = false;
  for (; c != end && c != '\n' && c != '\r'; c = in().get()) {
    if (text.size() < ShortText::max_length) {
      text += static_cast<char>(c);
    } else if (!in_comment && c != ' ' && c != '\t' && c != ';') {
      line_cut_ = true;
    }
    if (c == ';') in_comment = true;
    if (at_start && text == mark) {
      text.clear();
    } else {
      at_start = at_start && mark.starts_with(text);
    }
  }
  if (c == '\r' && in().peek() == '\n') in().get();
  line = ShortText(text);
  ++lines_read_;
  return true;
}

std::optional<std::size_t> ScriptFile::later_line_with_inner_mark() {
  std::size_t number = lines_read_;
  std::optional<std::size_t> found;
  each_line_after([&](const Line& line) {
    ++number;
    if (line.text.view().find(byte_order_mark) != std::string_view::npos) found = number;
    return !found;
  });
  return found;
}

void ScriptFile::each_line_after(const std::function<bool(const Line&)>& take) {
  if (!is_open()) return;
  const std::streampos position = in().tellg();
  // At the end of the file (the last line had no line end) nothing comes after.
  if (position == std::streampos(-1)) return;
  struct Resume {
    ScriptFile& file;
    std::streampos position;
    bool cut;
    std::size_t read;
    ~Resume() {
      file.in().clear();
      file.in().seekg(position);
      file.line_cut_ = cut;
      file.lines_read_ = read;
    }
  } const resume{*this, position, line_cut_, lines_read_};
  Line line;
  while (read_line(line.text)) {
    line.cut = line_cut_;
    if (!take(line)) break;
  }
}

}  // namespace vx::programmer
