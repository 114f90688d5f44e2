#include "programmer/script/script_check.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <stdexcept>
#include <utility>

#include "foundation/kstring.h"
#include "foundation/run_control.h"
#include "foundation/status_output.h"
#include "programmer/engine/choose_module.h"
#include "programmer/script/command_declarations.h"
#include "programmer/script/command_enables.h"
#include "programmer/script/command_loop.h"
#include "programmer/script/command_table.h"
#include "programmer/engine/module_state.h"
#include "programmer/engine/object_file_check.h"
#include "programmer/engine/object_image_load.h"
#include "programmer/engine/object_record_lines.h"
#include "programmer/engine/programmer_run.h"
#include "programmer/script/current_run.h"
#include "programmer/script/script_check_steps.h"
#include "programmer/engine/serial_commands.h"

namespace vx::programmer {
namespace {

// The module and enables the check moves through are the run's own again when it ends.
class KeptModule {
 public:
  KeptModule() : module_(module_state()), table_(command_table()) {}
  ~KeptModule() {
    module_state() = std::move(module_);
    command_table() = std::move(table_);
  }
  KeptModule(const KeptModule&) = delete;
  KeptModule& operator=(const KeptModule&) = delete;

 private:
  ModuleState module_;
  CommandTable table_;
};

// The lines after these are read with the module and enables they leave, whatever came before.
bool sets_the_module(std::uint16_t code) {
  const CommandDeclaration* declaration = command_declaration(code);
  return declaration != nullptr && *declaration->module == ModuleAfter::anew;
}

StepCheck declared_check(const ScriptCommand& line, ScriptCheckState& state) {
  const CommandDeclaration* declaration = command_declaration(line.code);
  if (declaration == nullptr || declaration->steps.check() == nullptr) return std::nullopt;
  return declaration->steps.check()(line, state);
}

// The command the loop has in hand, where the check before the first write starts.
std::optional<ScriptCommand> in_hand;

// A later line as the loop would take it: refused by the loop (a command not enabled, a line cut
// inside its parameters), then by its command's check.
StepCheck later_line_check(const ScriptCommand& line, ScriptCheckState& state) {
  if (!state.module_known && !sets_the_module(line.code)) return std::nullopt;
  if (state.enables_known || sets_the_module(line.code)) {
    if (StepCheck refusal = command_line_check(line.code, line.cut)) return refusal;
  }
  return declared_check(line, state);
}

enum class Before { erase, write };

void say_refused_line(const ScriptCommand& line, Before before) {
  END_DEBUG_LINE();
  const ShortText where = "line " + long_to_str(line.line_number) + " of the command file would be refused";
  if (before == Before::erase) {
    WRITELN_TO_DEBUG("Error - Nothing is erased: " + where + " after the erase: " + line.text);
  } else {
    WRITELN_TO_DEBUG("Error - Nothing is written: " + where + ": " + line.text);
  }
}

// The command's own lines, each on a line of its own, and its result; a line its check already
// wrote when it was asked aloud (a format module's own refusal) is not written twice.
[[noreturn]] void halt_with_lines(const StepRefusal& refusal, std::size_t lines_before_aloud) {
  END_DEBUG_LINE();
  const std::deque<std::string>& shown = status_output().lines;
  std::set<std::string> written_aloud;
  for (std::size_t i = std::min(lines_before_aloud, shown.size()); i < shown.size(); ++i) {
    written_aloud.insert(trim(ShortText(without_status_marks(shown[i]))).str());
  }
  for (const ShortText& refusal_line : refusal.lines) {
    const ShortText text = trim(refusal_line);
    if (!text.empty() && !written_aloud.contains(text.str())) WRITELN_TO_DEBUG(text);
  }
  internal_prog_halt(refusal.result);
}

// How the run goes on after a refused line: the program halts, fwrescue reports it.
struct OnRefusal {
  bool halts = false;
  Before before = Before::write;
};

// The lines of `file` after the one it read last, up to the first QU. A refusal is said aloud when
// the run halts on it: its line, then the command's check asked again with its output (a format
// module that refused the file says why, as it would at the command).
std::optional<RefusedLine> check_later_lines(ScriptFile& file, ScriptCheckState& state, OnRefusal on_refusal) {
  // However many ranges ask of an object file, its lines are read once, and it is loaded once
  // for as long as the lines name it.
  const RememberedRecordLines remembered(programmer_run().remembered_files);
  const KeptCheckedObjectFile kept_file(programmer_run());
  auto line_number = static_cast<std::int32_t>(file.lines_read());
  std::optional<RefusedLine> refused;
  file.each_line_after([&](const ScriptFile::Line& read) {
    const std::optional<ScriptCommand> line = script_command_of(read, ++line_number, script_command_code);
    if (!line) return true;
    if (line->code == command::QU) return false;
    StepCheck refusal;
    state.read_an_upload = false;
    try {
      // What the checks write (a load's warnings) is the commands' own to show when they run.
      const QuietStatus quiet;
      refusal = later_line_check(*line, state);
    } catch (const std::runtime_error&) {
      // The input/output failure the command would meet (a file it could not rewrite) ends the
      // run as it would, before anything is written.
      if (on_refusal.halts) say_refused_line(*line, on_refusal.before);
      throw;
    }
    if (!refusal) return true;
    refused = RefusedLine{*line, *refusal};
    return false;
  });
  if (refused && on_refusal.halts) {
    say_refused_line(refused->line, on_refusal.before);
    forget_command_object_image(programmer_run());
    const std::size_t lines_before_aloud = status_output().lines.size();
    // An upload's image is no file the user knows by its name: its refusal's lines say it all.
    if (!state.read_an_upload) later_line_check(refused->line, state);
    halt_with_lines(refused->refusal, lines_before_aloud);
  }
  return refused;
}

}  // namespace

ScriptCheckState script_state_of_run() {
  const ProgrammerRun& run = programmer_run();
  ScriptCheckState state;
  state.roles = file_roles();
  state.changes = {unknown_part()};
  state.object_file = run.object_file_name;
  state.object_file_selected = run.object_file_specified;
  state.serial_selected = serial_state().selected;
  state.serial_file = run.serial_file_name;
  if (state.serial_selected) state.serial_number = serial_state().number;
  return state;
}

namespace {

Before before_command(std::uint16_t code) {
  const CommandDeclaration* declaration = command_declaration(code);
  return declaration != nullptr && *declaration->writes == Writes::erases_part ? Before::erase : Before::write;
}

}  // namespace

bool writes_anything(std::uint16_t code) {
  const CommandDeclaration* declaration = command_declaration(code);
  return declaration != nullptr && *declaration->writes != Writes::nothing;
}

void command_in_hand(const ScriptCommand& command) { in_hand = command; }

void check_script_before_first_write() {
  CommandLoop& loop = command_loop();
  if (loop.script_checked || loop.command_code == 0 || !in_hand) return;
  loop.script_checked = true;
  const KeptModule kept;
  const RememberedRecordLines remembered(programmer_run().remembered_files);
  ScriptCheckState state = script_state_of_run();
  {
    const QuietStatus quiet;
    // The command in hand says itself why it refuses, as it runs.
    if (declared_check(*in_hand, state)) return;
  }
  check_later_lines(command_loop().command_file, state, {true, before_command(in_hand->code)});
}

void check_script_before_unsecuring_erase() {
  CommandLoop& loop = command_loop();
  if (loop.script_checked) return;
  loop.script_checked = true;
  const KeptModule kept;
  // A file that does not load its entry table whole leaves a module that only the part's RAM tells:
  // the lines up to the next CM or RE are checked when they run.
  const std::unique_ptr<ModuleChoiceLeaves> module = ModuleChoiceLeaves::after_keyword_pass(current_run_context(), programmer_run().algorithm_file_name);
  ScriptCheckState state = script_state_of_run();
  state.module_known = module != nullptr;
  state.changes = {blank_part()};
  check_later_lines(command_loop().command_file, state, {true, Before::erase});
}

void install_script_check() {
  in_hand.reset();
  run_state().first_write_check = check_script_before_first_write;
}

std::optional<RefusedLine> script_text_refusal(const std::string& text,
                                               std::function<void(const ShortText& algorithm_file)> approximate_module) {
  install_command_enables();
  const KeptModule kept;
  reset_module_state();
  restore_default_commands();
  ScriptFile file;
  file.open_text(text);
  ScriptCheckState state;
  state.changes = {unknown_part()};
  state.trim_value_unknown = true;
  state.approximate_module = std::move(approximate_module);
  return check_later_lines(file, state, {});
}

}  // namespace vx::programmer
