#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "foundation/log_file.h"
#include "foundation/short_text.h"
#include "foundation/status_view.h"

namespace vx {

// In a status line, what follows this character is drawn in the command
// colour (a command's echo); the log never holds it.
inline constexpr char command_colour_mark = '\x01';

// The line without its colour marks (0x01 to 0x03), as the log and the headless output write it.
std::string without_status_marks(std::string_view text);

// Everything the programmer tells its user: the status window's lines and,
// while recording, the log file.
struct StatusOutput {
  static constexpr std::size_t max_lines = 2000;

  // Quiet while a byte or word programming command writes its blocks, and while the look-ahead
  // runs later commands' checks (`QuietStatus`).
  bool output_suppressed = false;
  // Set for good once the status window is being destroyed.
  bool window_destroyed = false;
  bool line_open = false;
  // Guards the two writers re-entering each other, so the log gets each text once.
  bool in_output = false;
  std::deque<std::string> lines;
  std::uint32_t current_location = 0;
  LogFile log_file;
  bool spinner_running = false;
  std::uint8_t spinner_index = 0;

  // The status window's output list; none while no status window exists.
  StatusListView* view = nullptr;
  // The status window's command box key handler.
  std::function<void(char& key)> command_key_press;
  // Settings files (and the registry store) already reported as not saved in this run.
  std::set<std::string> unsaved_settings_files;
};

StatusOutput& status_output();
void reset_status_output();

// Keeps the status output quiet while it lives, then gives it back as it found it (a quiet stretch
// inside another stays quiet).
class QuietStatus {
 public:
  QuietStatus() : was_suppressed_(status_output().output_suppressed) { status_output().output_suppressed = true; }
  ~QuietStatus() { status_output().output_suppressed = was_suppressed_; }
  QuietStatus(const QuietStatus&) = delete;
  QuietStatus& operator=(const QuietStatus&) = delete;

 private:
  bool was_suppressed_;
};

void WRITELN_TO_DEBUG(const ShortText& text);
void WRITE_TO_DEBUG(const ShortText& text);
void END_DEBUG_LINE();
void DEBUG_BEEP();
void STATUS_KEY_PRESS(char& key);
// At exit: a line left open still reaches the headless output.
void finish_open_status_line();
// Once per file and run: a status line that names the settings file (or registry store) and says
// the settings were not saved. At shutdown, when the status window takes no more lines, it goes
// to stderr, so that it is still seen.
void settings_not_saved(const std::string& file);

void twiddle_start();
void twiddle_tick();
void twiddle_stop();

}  // namespace vx
