/*
 * Builds trace file names in a set folder, or else in the program's own folder, and writes trace
 * text files line by line with CRLF endings, with byte blocks written as lines of 16 bytes each.
 * Shared state lives in one TraceFiles object, which is reset by assigning a fresh one.
 */
#include "loaders/trace_files.h"

#include <algorithm>
#include <string>

#include "foundation/kstring.h"
#include "foundation/run_files.h"
#include "foundation/system_helpers.h"

namespace vx::loaders {
namespace {

constexpr std::size_t bytes_per_line = 16;

TraceFiles trace_state;

std::optional<ShortText> program_directory() {
  ShortText program;
  GET_EXE_PATH(program);
  return add_backslash(path_part(program));
}

}  // namespace

TraceFiles& trace_files() { return trace_state; }

void reset_trace_files() { trace_state = TraceFiles{}; }

std::optional<ShortText> trace_file_name(std::string_view file) {
  const std::optional<ShortText> directory = trace_state.directory ? trace_state.directory : program_directory();
  // No name when neither folder is known or the joined name would pass ShortText's maximum length.
  if (!directory || directory->size() + file.size() > ShortText::max_length) return std::nullopt;
  return *directory + file;
}

TraceTextFile::TraceTextFile(const std::optional<ShortText>& name) {
  if (name) file_ = open_run_stream(name->str(), FileRole::trace_file, platform::InPlaceStart::emptied);
}

void TraceTextFile::line(std::string_view text) {
  // With no name given, or a file that could not be opened, every write does nothing.
  if (file_ == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), file_.get());
  std::fputs("\r\n", file_.get());
}

void TraceTextFile::byte_block(std::span<const std::uint8_t> bytes) {
  for (std::size_t start = 0; start < bytes.size(); start += bytes_per_line) {
    const std::size_t end = std::min(bytes.size(), start + bytes_per_line);
    // Each line starts with one blank; 20 bytes give one line of 16 and one of 4.
    std::string line = " ";
    for (std::size_t i = start; i < end; ++i) line += hex_byte(bytes[i]).str();
    this->line(line);
  }
}

}  // namespace vx::loaders
