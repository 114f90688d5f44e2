#include "foundation/program_trace.h"

#include "foundation/kstring.h"
#include "foundation/microsecond_timer.h"
#include "foundation/run_files.h"

namespace vx {
namespace {

constexpr std::uint8_t scramble_step = 0x1D;
constexpr std::size_t program_blanks_per_depth = 5;

ProgramTrace program_trace_state;

ShortText indented(const ShortText& text) {
  return ShortText(program_blanks_per_depth * program_trace_state.depth, ' ') + text;
}

ShortText hex_quad(std::uint64_t value) {
  return hex_long(static_cast<std::uint32_t>(value >> 32)) + hex_long(static_cast<std::uint32_t>(value));
}

// Hands the receiver its own copy, then indents the text.
ShortText deliver_and_indent(const ShortText& text) {
  if (program_trace_state.callback != nullptr) {
    const ShortText copy = indented("QUILL:" + text);
    program_trace_state.callback(copy.c_str());
  }
  return indented(text);
}

void scramble_line(std::string& line) {
  for (char& c : line) {
    const auto plain = static_cast<std::uint8_t>(c);
    c = static_cast<char>(static_cast<std::uint8_t>((plain ^ program_trace_state.scramble_previous) + program_trace_state.scramble_addend));
    program_trace_state.scramble_previous = plain;
    program_trace_state.scramble_addend = static_cast<std::uint8_t>(program_trace_state.scramble_addend + scramble_step);
  }
}

void trace_queue_line(const ShortText& text) {
  if (!program_trace_state.on && program_trace_state.callback == nullptr) return;
  ShortText line = deliver_and_indent(text);
  if (!program_trace_state.on) return;
  if (!program_trace_state.lines) program_trace_state.lines.emplace();
  if (program_trace_state.timestamps) {
    const std::int64_t now = elapsed_microseconds();
    const MicrosecondTimer& timer = microsecond_timer();
    line = "[" + hex_long(static_cast<std::uint32_t>(now)) + "(OSCount=$" + hex_quad(timer.last_raw_reading) +
           "(AppCount=$" + hex_quad(timer.last_relative_reading) + ",uS=$" +
           hex_quad(static_cast<std::uint64_t>(timer.last_microseconds)) + ")]    " + line;
  }
  program_trace_state.lines->push_back(line);
}

// `from_list` is the buffered path of trace_close.
void trace_write_line(const ShortText& text, bool from_list) {
  ShortText line;
  if (from_list) {
    line = indented(text);
  } else {
    if (!program_trace_state.on && program_trace_state.callback == nullptr) return;
    line = deliver_and_indent(text);
  }
  if (!program_trace_state.on) return;
  if (!from_list && program_trace_state.timestamps) {
    line = "[" + hex_long(static_cast<std::uint32_t>(elapsed_microseconds())) + "]    " + line;
  }
  // Built outside the 255-character limit, so a full line keeps its end of line.
  std::string output = line.str() + "\r\n";
  if (program_trace_state.scramble) scramble_line(output);
  std::fwrite(output.data(), 1, output.size(), program_trace_state.file.get());
  std::fflush(program_trace_state.file.get());
  if (program_trace_state.reopen_after_each_line) {
    program_trace_state.file.reset();  // closed before the file is opened again
    program_trace_state.file = open_run_stream(program_trace_state.file_name, FileRole::trace_file, platform::InPlaceStart::appended);
    if (program_trace_state.file == nullptr) program_trace_state.on = false;
  }
}

}  // namespace

ProgramTrace& program_trace() { return program_trace_state; }

void reset_program_trace() { program_trace_state = ProgramTrace{}; }

bool trace_open(const std::string& file_name) {
  trace_close();
  program_trace_state.file = open_run_stream(file_name, FileRole::trace_file, platform::InPlaceStart::emptied);
  if (program_trace_state.file == nullptr) return false;
  program_trace_state.file_name = file_name;
  program_trace_state.on = true;
  return true;
}

void trace_set_receiver(ProgramTrace::Receiver receiver) { program_trace_state.callback = receiver; }

bool trace_active() { return program_trace_state.on || program_trace_state.callback != nullptr; }

void trace_line(const ShortText& text) {
  if (program_trace_state.buffered) {
    trace_queue_line(text);
  } else {
    trace_write_line(text, false);
  }
}

void trace_enter(const ShortText& text) {
  if (!trace_active()) return;
  trace_line(text);
  ++program_trace_state.depth;
}

void trace_exit() {
  if (!trace_active()) return;
  if (program_trace_state.depth > 0) {
    --program_trace_state.depth;
  } else {
    trace_line("DEBUGORIS : error in keeping routine depth");
  }
}

void trace_close() {
  if (!program_trace_state.on) return;
  if (program_trace_state.buffered && program_trace_state.lines) {
    for (const ShortText& line : *program_trace_state.lines) trace_write_line(line, true);
    program_trace_state.lines.reset();
  }
  program_trace_state.file.reset();
  program_trace_state.on = false;
}

void trace_finish() {
  trace_line("Done.");
  trace_close();
}

}  // namespace vx
