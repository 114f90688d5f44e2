#include "foundation/loader_trace.h"

#include "foundation/kstring.h"
#include "foundation/run_files.h"

namespace vx {
namespace {

constexpr std::size_t loader_blanks_per_depth = 5;
// The loader trace has no clock of its own: its time field is always 0.
constexpr std::uint32_t loader_trace_time = 0;

LoaderTrace loader_trace_state;

std::string indentation() { return std::string(loader_blanks_per_depth * loader_trace_state.depth, ' '); }

void end_open_line() {
  if (loader_trace_state.line_open) debugtext_line("");
}

void debugtext_write_line(const std::string& text) {
  if (!loader_trace_state.on || loader_trace_state.suppressed) return;
  std::string output = text;
  if (!loader_trace_state.line_open) {
    output.insert(0, indentation());
    loader_trace_state.line_open = true;
  }
  for (char c : output) {
    std::fputc(c, loader_trace_state.file.get());
    std::fflush(loader_trace_state.file.get());
  }
}

}  // namespace

LoaderTrace& loader_trace() { return loader_trace_state; }

void reset_loader_trace() { loader_trace_state = LoaderTrace{}; }

bool debugtext_open(const std::string& file_name) {
  debugtext_flush();
  loader_trace_state.file = open_run_stream(file_name, FileRole::trace_file, platform::InPlaceStart::emptied);
  loader_trace_state.on = loader_trace_state.file != nullptr;
  return loader_trace_state.on;
}

void debugtext_enter(std::string_view text) {
  if (!loader_trace_state.on) return;
  end_open_line();
  debugtext_line(text);
  ++loader_trace_state.depth;
}

void debugtext_exit() {
  if (!loader_trace_state.on) return;
  end_open_line();
  if (loader_trace_state.depth > 0) {
    --loader_trace_state.depth;
  } else {
    debugtext_line("DEBUGTEXT : error in keeping routine depth");
  }
}

void debugtext_line(std::string_view text) {
  debugtext_queue_line(std::string(text) + "\r\n");
  loader_trace_state.line_open = false;
}

void debugtext_queue_line(std::string_view text) {
  if (!loader_trace_state.lines) loader_trace_state.lines.emplace();
  if (!loader_trace_state.on) return;
  loader_trace_state.lines->push_back("[" + hex_long(loader_trace_time).str() + "]    " + indentation() + std::string(text));
}

void debugtext_flush() {
  if (loader_trace_state.lines) {
    for (const std::string& line : *loader_trace_state.lines) debugtext_write_line(line);
    loader_trace_state.lines.reset();
  }
  loader_trace_state.file.reset();
  loader_trace_state.on = false;
}

void debugtext_finish() {
  debugtext_line("Done.");
  debugtext_flush();
}

}  // namespace vx
