/*
 * Works out, for a copy that finds the programmer already running, what its command line asked for
 * that will not happen, and builds the note sent to the first copy. Words that only choose a port
 * or interface lose nothing and are skipped. /LOGFILE, help, SHOWPORTS, existing command files and
 * any other word are each reported. The default quill.cfg is counted when no command file was
 * named and it exists.
 */
#include "programmer/startup/second_copy.h"

#include <optional>

#include "foundation/file_checks.h"
#include "foundation/kstring.h"
#include "programmer/startup/command_line.h"
#include "programmer/startup/program_files.h"

namespace vx::programmer {
namespace {

bool second_copy_digit_in(char c, char first, char last) { return c >= first && c <= last; }

// Words that only say how a run reaches its target: without a run of this copy they lose nothing.
bool only_sets_up_a_run(const ShortText& upper) {
  // Single characters "!", "?", "V" and the digits 1 to 8 count as run set-up.
  if (upper.size() == 1) return upper == "!" || upper == "?" || upper == "V" || second_copy_digit_in(upper[0], '1', '8');
  if (upper == "NOSCAN" || upper == "HIDEAPP" || upper == "/NCL08") return true;
  const std::string_view word = upper.view();
  if (word.starts_with("PORT=") || interface_word_type(upper)) return true;
  // "LPT3" counts while "LPT9" does not; PCI takes digits 1 to 9.
  if (word.starts_with("LPT") && upper.size() >= 4 && second_copy_digit_in(upper[3], '1', '8')) return true;
  if (word.starts_with("PCI") && upper.size() >= 4 && second_copy_digit_in(upper[3], '1', '9')) return true;
  std::int32_t n = 0;
  // USB needs a number above zero after it: "USB2" counts, "USB0" does not.
  return word.starts_with("USB") && str_to_long(upper.substr(3), n) && n > 0;
}

}  // namespace

std::vector<std::string> left_undone_by_second_copy() {
  const CommandLine& line = command_line();
  std::vector<std::string> undone;
  bool command_file_named = false;
  for (std::size_t i = 0; i < line.parameters.size(); ++i) {
    const ShortText& word = line.parameters[i];
    const ShortText upper = upper_case(word);
    if (upper == "/LOGFILE") {
      // The next word is taken as the log name and skipped, so it is not reported again as an
      // untaken word; at the end of the line the name is left out.
      const std::string name = i + 1 < line.parameters.size() ? " " + line.parameters[++i].str() : "";
      undone.push_back("no log was written (/LOGFILE" + name + ")");
    } else if (asks_for_help(word)) {
      undone.push_back("no help was shown (" + word.str() + ")");
    } else if (upper.view().starts_with("SHOWPORTS")) {
      undone.push_back("the port list was not written (" + word.str() + ")");
    } else if (only_sets_up_a_run(upper)) {
      continue;
    } else if (!line.cut[i] && !control_character_refusal(word.view()) && valid_file_exists(word)) {
      command_file_named = true;
      undone.push_back("the command file " + word.str() + " was not run");
    } else {
      undone.push_back("the word " + word.str() + " was not taken");
    }
  }
  // The default file is only reported when the line named no command file of its own.
  if (!command_file_named) {
    const std::optional<ShortText> default_file = beside_program("quill.cfg");
    if (default_file && valid_file_exists(*default_file)) {
      undone.push_back("the command file " + default_file->str() + " was not run");
    }
  }
  return undone;
}

std::string refused_run_note(const std::vector<std::string>& undone) {
  // An empty list gives an empty note, and the main block then returns success.
  if (undone.empty()) return {};
  std::string note = "New run not started, the programmer was already running: ";
  for (std::size_t i = 0; i < undone.size(); ++i) note += (i == 0 ? "" : "; ") + undone[i];
  return note + ". The lines below are those of the run already started.";
}

}  // namespace vx::programmer
