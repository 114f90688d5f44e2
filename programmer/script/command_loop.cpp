#include "programmer/script/command_loop.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "foundation/file_checks.h"
#include "foundation/kstring.h"
#include "foundation/run_control.h"
#include "foundation/status_output.h"
#include "interface/target_connection.h"
#include "interface/target_read_cache.h"
#include "programmer/script/command_declarations.h"
#include "programmer/script/current_run.h"
#include "programmer/script/untaken_words.h"
#include "programmer/script/command_help_list.h"
#include "programmer/script/command_table.h"
#include "programmer/engine/object_image_load.h"
#include "programmer/script/script_check.h"

namespace vx::programmer {
namespace {

CommandLoop loop_state;
std::optional<ShortText> (*update_failure_line)() = nullptr;

// The script has done all it was asked, but an interface whose firmware update failed at start-up
// does not run what the update was to leave: the run does not end as a success, and says why.
[[noreturn]] void end_script_successfully() {
  // A cancel or signal no command took does not end as a success.
  take_every_pending_cancel();
  if (const std::optional<ShortText> failed = update_failure_line ? update_failure_line() : std::nullopt) {
    END_DEBUG_LINE();
    WRITELN_TO_DEBUG(*failed);
    internal_prog_halt(result::cancelled);
  }
  internal_prog_halt(result::success);
}

void at_end_of_script() {
  WRITELN_TO_DEBUG("");
  WRITELN_TO_DEBUG("");
  WRITELN_TO_DEBUG(" All programming steps completed.");
  end_script_successfully();
}

// The command with this mnemonic; 0 when none has it.
std::uint16_t find_command(const ShortText& word) {
  const CommandTable& table = command_table();
  for (std::uint16_t n = 1; n <= command_count; ++n) {
    if (table.entries[n].mnemonic == word) return n;
  }
  return 0;
}

bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool two_letters(const ShortText& word) { return word.size() == 2 && ascii_letter(word[0]) && ascii_letter(word[1]); }

// A mnemonic with anything but an ASCII letter glued on ("PM;program", "VM,", "EB1000", a no-break
// space or another byte above 0x7F); an ASCII letter after it makes a word of a remark ("Reset").
bool glued_mnemonic(const ShortText& word) {
  return word.size() > 2 && find_command(upper_case(word.substr(0, 2))) != 0 && !ascii_letter(word[2]);
}

}  // namespace

void quit_command(EngineRun&) {
  run_state().quit_requested = true;
  end_script_successfully();
}

CommandLoop& command_loop() { return loop_state; }

void reset_command_loop() { loop_state = CommandLoop{}; }

void install_update_failure_line(std::optional<ShortText> (*line)()) { update_failure_line = line; }

void reset_command_tables() {
  restore_default_commands();
  rebuild_command_list();
  ProgrammerRun& run = programmer_run();
  module_state().entries[entry::module_enable] = 0;
  module_state().user_command_total = 0;
  run.en_flag = false;
  run.blank_check_passed = false;
  run.algorithm_loaded = false;
}

StepCheck command_line_check(std::uint16_t code, bool cut) {
  if (!command_table().entries[code].enabled) {
    return StepRefusal{{ShortText(result::command_inactive.text)}, result::command_inactive};
  }
  // A command that takes a name from the rest of its line refuses a cut one with its own result;
  // any other would run on the part of its parameters that was kept.
  const CommandDeclaration* declaration = command_declaration(code);
  if (cut && (declaration == nullptr || !declaration->file.names_a_file())) {
    return StepRefusal{{"", "Error - The command line is longer than 255 characters: its end was not read."},
                       result::bad_parameter};
  }
  return std::nullopt;
}

std::uint16_t script_command_code(const ShortText& first_word) {
  const ShortText word = upper_case(first_word);
  return word.size() == 2 ? find_command(word) : 0;
}

ScriptCommand get_next_command() {
  loop_state.command_code = 0;
  ScriptFile& file = command_loop().command_file;
  ShortText read;
  for (;;) {
    // Between any two lines, a remark's or a configuration line's among them.
    take_pending_cancel();
    loop_state.script_begun = true;
    if (!file.read_line(read)) at_end_of_script();
    std::size_t cursor = 1;
    const ShortText written = line_word(read, cursor);
    const std::optional<ScriptCommand> command =
        script_command_of({read, file.line_cut()}, static_cast<std::int32_t>(file.lines_read()), script_command_code);
    if (command) {
      END_DEBUG_LINE();
      WRITE_TO_DEBUG("CMD>" + ShortText(1, command_colour_mark) + command->text);
      if (const StepCheck refusal = command_line_check(command->code, command->cut)) halt_on_refusal(*refusal);
      loop_state.command_code = command->code;
      return *command;
    }
    WRITELN_TO_DEBUG("");
    WRITELN_TO_DEBUG("");
    WRITE_TO_DEBUG("REM>" + ShortText(1, command_colour_mark) + read);
    // A mistyped mnemonic would otherwise pass unnoticed as a remark.
    if (two_letters(written) || glued_mnemonic(written)) {
      END_DEBUG_LINE();
      WRITE_TO_DEBUG("Warning - \"" + written + "\" is not a command; line taken as a remark.");
    }
  }
}

void run_command(EngineRun& run, const ScriptCommand& command) {
  const CommandDeclaration* declaration = command_declaration(command.code);
  if (declaration == nullptr) return;
  declaration->steps.run()(run, command, script_state_of_run());
}

void usr_pickwindow_response() {
  EngineRun& engine = current_run_context();
  RunState& run = run_state();
  for (;;) {
    const ScriptCommand command = get_next_command();
    if (run.program_ending) return;
    run.command_running = true;
    forget_command_object_image(engine.programmer);
    warn_untaken_words(command);
    command_in_hand(command);
    if (writes_anything(command.code)) check_script_before_first_write();
    run_command(engine, command);
    // The next command reads target memory afresh.
    target_read_cache().valid = false;
    // GO leaves the target running.
    if (loop_state.command_code != command::GO && !check_target_after_command()) {
      WRITELN_TO_DEBUG("Error communicating to target processor - try a RESET.");
    }
    // The last look for a cancel before the next command, while this one still counts as running
    // (a queued Esc is taken): a cancel during the check above never reaches the next command.
    take_every_pending_cancel();
    run.command_running = false;
  }
}

}  // namespace vx::programmer
