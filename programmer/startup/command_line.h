#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/short_text.h"

// The programmer's command line: the command file, the port and interface,
// a log file, the switches and tuning values. The values the interface
// layer reads (/NCL08, the delays) go into its connection_settings().
namespace vx::programmer {

struct CommandLine {
  // The words after the program's name.
  std::vector<ShortText> parameters;
  // Per word: longer than a text holds, so its parameter is only the first 255 characters.
  std::vector<bool> cut;

  std::uint16_t selected_port = 1;
  bool hide_main_window = false;
  bool scan_ethernet_discovery = true;
  bool user_lpt_address_set = false;
  std::uint32_t user_lpt_address = 0;
};

CommandLine& command_line();
void reset_command_line(const std::vector<std::string>& words = {});

// HIDEAPP anywhere hides the main window, unless "?" stands anywhere. The word
// after /LOGFILE is the log file's name and nothing else, here as everywhere.
void read_window_switches();
// "-h", "--help", "/?" and their like: the forms other programs take for help.
bool asks_for_help(const ShortText& word);
// The interface type of an INTERFACE= word (upper-cased, matched by its beginning); none for another.
std::optional<std::int32_t> interface_word_type(const ShortText& upper_word);
// The registry store is written from the first unit on and the desktop file from the first window
// on, both before the command-line stage gives every file its role: one that is also another file
// of the run is held unwritten for the whole run.
void hold_shared_files();
// The command-line stage: options, the command file and its ":" lines, the
// port. Every failure ends the script through internal_prog_halt.
void parse_command_line();

}  // namespace vx::programmer
