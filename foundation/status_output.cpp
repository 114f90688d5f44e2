/*
 * Sends the programmer's status text to stderr before the status window exists, to the window's
 * list of at most max_lines lines, and to the log file while recording. WRITELN_TO_DEBUG adds
 * whole lines and WRITE_TO_DEBUG appends to an open line, and each calls the other: the first
 * WRITE opens its line through WRITELN, and a WRITELN on an open line finishes it through WRITE.
 * in_output, set by OutputScope, marks such a nested call so the log gets each text once and
 * line_finished runs once per line. All of this state lives in one StatusOutput shared through
 * status_output().
 */
#include "foundation/status_output.h"

#include <algorithm>
#include <cstdio>

#include "foundation/program_trace.h"
#include "foundation/run_state.h"
#include "platform/ws/shell.h"

namespace vx {
namespace {

constexpr char backspace = 8;
constexpr char bell = 7;
constexpr std::string_view log_failure_text = "Error in Logfile - Closing";

StatusOutput status_state;

// Needs a live, unsuppressed view and a running program. It is false whenever before_status_window
// is true, since that needs the view to be null.
bool output_possible() {
  const RunState& run = run_state();
  return !status_state.output_suppressed && !status_state.window_destroyed && status_state.view != nullptr &&
         !run.program_ending && run.gui_status != nullptr;
}

bool recording() { return run_state().gui_status != nullptr && run_state().gui_status->log_recording(); }

// Before the status window exists a failing start-up must still be seen: its lines go to stderr.
bool before_status_window() {
  const RunState& run = run_state();
  return status_state.view == nullptr && !status_state.window_destroyed && !status_state.output_suppressed &&
         !run.program_ending && run.gui_status != nullptr;
}

void write_before_status_window(const ShortText& text, bool end_line) {
  std::string line = without_status_marks(text);
  if (end_line) line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Each backspace takes the character before it; a leading one goes alone.
std::string with_backspaces_applied(std::string_view text) {
  std::string result;
  for (char c : text) {
    if (c != backspace) {
      result += c;
    } else if (!result.empty()) {
      result.pop_back();
    }
  }
  return result;
}

// Recording stops, the window says why once, and the script goes on.
void close_failed_log(bool end_line_after_message) {
  // Recording is turned off first so that the failure message written below is not sent to the
  // failing log.
  run_state().gui_status->set_log_recording(false);
  // Cleared so that the nested WRITELN_TO_DEBUG runs as a top-level write and draws its line.
  status_state.in_output = false;
  END_DEBUG_LINE();
  WRITELN_TO_DEBUG(log_failure_text);
  if (end_line_after_message) END_DEBUG_LINE();
  status_state.log_file.close();
}

// Keeps in_output and the view's update counter balanced, whatever a view throws.
class OutputScope {
 public:
  explicit OutputScope(bool with_update) : with_update_(with_update) {
    // The view must be non-null here; every caller has just passed output_possible.
    status_state.in_output = true;
    if (with_update_) status_state.view->begin_update();
  }
  ~OutputScope() {
    // The view is checked again because it can have been cleared while the output ran.
    if (with_update_ && status_state.view != nullptr) {
      // Swallowed because a destructor must not throw; in_output is still reset below.
      try {
        status_state.view->end_update();
        status_state.view->repaint_now();
      } catch (...) {
      }
    }
    status_state.in_output = false;
  }
  OutputScope(const OutputScope&) = delete;
  OutputScope& operator=(const OutputScope&) = delete;

 private:
  bool with_update_;
};

void append_new_line(std::string_view text) {
  std::string line = with_backspaces_applied(text);
  // Bells in a new line are dropped without sounding; only extend_open_line beeps for them.
  std::erase(line, bell);
  status_state.lines.push_back(std::move(line));
  if (status_state.lines.size() > StatusOutput::max_lines) status_state.lines.pop_front();

  StatusListView& view = *status_state.view;
  const auto count = static_cast<std::int32_t>(status_state.lines.size());
  if (count != view.item_count()) view.set_num_items(count);
  if (view.top_index() != view.item_count() - 1) view.set_top_index(view.item_count() - 1);
  if (view.item_count() != 0) view.redraw_item(view.item_count() - 1);
  // Scrolls to the last line and clears any selection, so new output always stays in view.
  if (view.item_index() != -1) view.set_item_index(-1);
}

void extend_open_line(std::string_view text) {
  if (!status_state.lines.empty()) {
    // Backspaces are applied over the joined text, so they can erase characters written earlier on
    // the same line, as the spinner's steps do.
    std::string line = with_backspaces_applied(status_state.lines.back() + std::string(text));
    const auto bells = std::erase(line, bell);
    for (std::size_t i = 0; i < bells; ++i) DEBUG_BEEP();
    status_state.lines.back() = std::move(line);
  }
  StatusListView& view = *status_state.view;
  const std::int32_t count = view.item_count();
  if (count != 0) {
    const std::int32_t rows = view.row_height() > 0 ? view.client_height() / view.row_height() : 0;
    // Scrolls only when the last line is below the visible rows. With 10 rows, top 5 and 20 lines,
    // 10+5-1=14 < 19, so it scrolls to 19; with top 12, 21 is not below 19 and it stays.
    if (view.top_index() != count - 1 && rows + view.top_index() - 1 < count - 1) view.set_top_index(count - 1);
    view.redraw_item(count - 1);
  }
  if (view.item_index() != -1) view.set_item_index(-1);
}

}  // namespace

std::string without_status_marks(std::string_view text) {
  std::string copy(text);
  // Characters 0x01 to 0x03, the colour marks, are removed.
  std::erase_if(copy, [](char c) { return c >= 1 && c <= 3; });
  return copy;
}

StatusOutput& status_output() { return status_state; }

void reset_status_output() { status_state = StatusOutput{}; }

void WRITELN_TO_DEBUG(const ShortText& text) {
  if (trace_active()) trace_line("WRITELN_TO_DEBUG: " + text);
  if (before_status_window()) write_before_status_window(text, true);
  if (!output_possible()) return;
  // Only the outermost writer logs, so the WRITELN nested inside WRITE_TO_DEBUG does not log the
  // same text twice.
  if (recording() && !status_state.in_output && !status_state.log_file.write_line(without_status_marks(text))) {
    close_failed_log(false);
  }
  if (!output_possible()) return;

  // Called from WRITE_TO_DEBUG, this line is only the start of an open one.
  const bool starts_open_line = status_state.in_output;
  {
    OutputScope scope(true);
    // An open line is completed by appending this text to it through WRITE_TO_DEBUG, which does
    // not log again because in_output is set, and the line is then closed.
    if (status_state.line_open) {
      WRITE_TO_DEBUG(text);
      status_state.line_open = false;
    } else {
      append_new_line(text);
    }
  }
  // Only a top-level call finishes a line. The WRITELN nested in WRITE_TO_DEBUG opens a line,
  // which must not be reported as finished yet.
  if (!starts_open_line && status_state.view != nullptr && !status_state.lines.empty()) {
    status_state.view->line_finished(status_state.lines.back());
  }
}

void WRITE_TO_DEBUG(const ShortText& text) {
  if (trace_active()) trace_line("WRITE_TO_DEBUG: " + text);
  if (before_status_window()) write_before_status_window(text, false);
  if (!output_possible()) return;
  if (recording() && !status_state.in_output) {
    const std::string copy = without_status_marks(text);
    // A backspace followed by one character, such as "\b|", is a spinner step and is kept out of
    // the log.
    const bool spinner_step = copy.size() == 2 && copy[0] == backspace;
    if (!spinner_step && !status_state.log_file.write(copy)) close_failed_log(true);
  }
  if (!output_possible()) return;

  OutputScope scope(false);
  if (!status_state.line_open) {
    // The first piece of a line is drawn as a new line by the nested WRITELN, which neither logs
    // it nor finishes it; the line is then marked open.
    WRITELN_TO_DEBUG(text);
    status_state.line_open = true;
  } else {
    extend_open_line(text);
  }
}

void END_DEBUG_LINE() {
  // Closes an open line by appending nothing to it; does nothing when no line is open.
  if (status_state.line_open) WRITELN_TO_DEBUG("");
}

void DEBUG_BEEP() { ws::beep(); }

void STATUS_KEY_PRESS(char& key) {
  if (status_state.view != nullptr && !status_state.window_destroyed && !run_state().program_ending &&
      status_state.command_key_press) {
    status_state.command_key_press(key);
    // The key is zeroed once the command box has taken it; otherwise it only beeps and leaves the
    // key as it was.
    key = 0;
  } else {
    DEBUG_BEEP();
  }
}

void settings_not_saved(const std::string& file) {
  // The set's insert reports a name already present, which keeps this to one message per file per
  // run.
  if (!status_state.unsaved_settings_files.insert(file).second) return;
  // The name last: a status line holds 255 characters, and a long name is what gets cut.
  const ShortText line = "Settings not saved (the file cannot be written): " + ShortText(file);
  if (output_possible() || before_status_window()) {
    END_DEBUG_LINE();
    WRITELN_TO_DEBUG(line);
  } else {
    write_before_status_window(line, true);
    // At shutdown the window is gone but the log still records: the log is what an unattended run leaves.
    if (status_state.log_file.is_open()) {
      // An open line in the log is ended first so the message starts a line of its own.
      if (status_state.line_open) status_state.log_file.write_line("");
      status_state.log_file.write_line(without_status_marks(line));
    }
  }
}

void finish_open_status_line() {
  if (status_state.line_open && status_state.view != nullptr && !status_state.lines.empty()) {
    status_state.view->line_finished(status_state.lines.back());
  }
  // Cleared even when there is no view, so a later write starts a new line.
  status_state.line_open = false;
}

}  // namespace vx
