#pragma once

#include <span>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/script_results.h"
#include "foundation/short_text.h"
#include "programmer/script/command_table.h"
#include "programmer/engine/engine_run.h"
#include "programmer/engine/file_roles.h"
#include "programmer/engine/line_parameters.h"
#include "programmer/engine/module_state.h"
#include "programmer/script/script_check_steps.h"
#include "programmer/script/script_look_ahead.h"
#include "programmer/engine/step_check.h"

// Every command of the programmer, declared once: its number and mnemonic with its help row, its
// check and handler, the words it takes, the file it names, what it writes, what enables it and
// whether the lines after it are read with the module it leaves. The loop, the catalogue, the
// script check, the words taken, the file roles and the enables are all read from here, and none
// of the parts below has a default: a row that leaves one out does not build.
namespace vx::programmer {

// A row's part that has no default: a row that leaves it out does not build, whatever the
// compiler (an omitted member is made from "{}", which this refuses).
template <class T>
class Required {
 public:
  constexpr Required(T value) : value_(value) {}  // NOLINT: rows give the value itself
  Required() = delete;
  constexpr const T& operator*() const { return value_; }
  constexpr const T* operator->() const { return &value_; }

 private:
  T value_;
};

// What the command does with its line. Its check reads the line's words and refuses them or makes
// its typed parameters of them (file names as it resolved them among them); the script check then
// moves its state on with what those parameters do (`step`). The loop runs the check and hands the
// parameters to the handler, which is given nothing else of its line: a word the check did not
// pass cannot reach it. A handler ends the script through internal_prog_halt when a step fails.
class CommandSteps {
 public:
  template <class Params>
  using LineCheck = Checked<Params> (*)(const ScriptCommand& line, const ScriptCheckState& state);
  template <class Params>
  using Step = StepCheck (*)(const Params& params, ScriptCheckState& state);
  template <class Params>
  using Handler = void (*)(EngineRun& run, const Params& params);

  // The whole check of a line for the script check: the line's, then what it leaves.
  using Check = StepCheck (*)(const ScriptCommand& line, ScriptCheckState& state);
  // The line checked against the run as it stands (`so_far`), then, when it passes, its handler
  // with the run it works on.
  using Run = void (*)(EngineRun& run, const ScriptCommand& line, const ScriptCheckState& so_far);

  template <class Params, LineCheck<Params> line_check, Step<Params> step, Handler<Params> handler>
  static constexpr CommandSteps checked() {
    return CommandSteps(&check_line<Params, line_check, step>, &run_line<Params, line_check, handler>);
  }
  // A command without words whose check looks at what the lines before leave.
  template <Step<NoWords> step, void (*handler)(EngineRun&)>
  static constexpr CommandSteps without_words() {
    return CommandSteps(&check_line<NoWords, no_words, step>, &run_plain<handler>);
  }
  // A command that can refuse nothing (HE, QU, SA).
  template <void (*handler)(EngineRun&)>
  static constexpr CommandSteps refusing_nothing() {
    return CommandSteps(nullptr, &run_plain<handler>);
  }
  CommandSteps() = delete;

  // None for a command that refuses nothing.
  constexpr Check check() const { return check_; }
  constexpr Run run() const { return run_; }

 private:
  constexpr CommandSteps(Check whole_check, Run runs) : check_(whole_check), run_(runs) {}

  static Checked<NoWords> no_words(const ScriptCommand&, const ScriptCheckState&) { return NoWords{}; }

  template <class Params, LineCheck<Params> line_check, Step<Params> step>
  static StepCheck check_line(const ScriptCommand& line, ScriptCheckState& state) {
    const Checked<Params> checked = line_check(line, state);
    if (checked.refused()) return checked.refusal();
    return step(checked.params(), state);
  }

  template <class Params, LineCheck<Params> line_check, Handler<Params> handler>
  static void run_line(EngineRun& run, const ScriptCommand& line, const ScriptCheckState& run_so_far) {
    const Checked<Params> checked = line_check(line, run_so_far);
    if (checked.refused()) halt_on_refusal(checked.refusal());
    handler(run, checked.params());
  }

  template <void (*handler)(EngineRun&)>
  static void run_plain(EngineRun& run, const ScriptCommand&, const ScriptCheckState&) {
    handler(run);
  }

  Check check_;
  Run run_;
};

// A step for a command whose line says all there is to check.
template <class Params>
StepCheck leaves_nothing(const Params&, ScriptCheckState&) {
  return std::nullopt;
}

// The words behind the mnemonic that the command reads; any further word is named as passed over.
class WordsTaken {
 public:
  static constexpr WordsTaken words(std::size_t count) { return WordsTaken(count, false, false); }
  // A file name or a list of values: the line's rest is its.
  static constexpr WordsTaken rest_of_line() { return WordsTaken(0, true, false); }
  // A user command: one word when its USER= line gives it a parameter.
  static constexpr WordsTaken user_parameter() { return WordsTaken(0, false, true); }
  constexpr std::size_t count() const { return count_; }
  constexpr bool takes_rest() const { return rest_; }
  constexpr bool by_user_line() const { return user_; }

 private:
  constexpr WordsTaken(std::size_t count, bool rest, bool user) : count_(count), rest_(rest), user_(user) {}
  std::size_t count_;
  bool rest_;
  bool user_;
};

// The file a command's line names, its role in the run and the command's result when the role is
// refused.
class FileNamed {
 public:
  using Name = ShortText (*)(const ScriptCommand& line);
  constexpr FileNamed(FileRole role, Name name_of, ScriptResult refused) : role_(role), name_(name_of), refused_(refused) {}
  static constexpr FileNamed none() { return FileNamed(); }
  constexpr bool names_a_file() const { return name_ != nullptr; }
  constexpr FileRole role() const { return role_; }
  ShortText name(const ScriptCommand& line) const { return name_(line); }
  constexpr const ScriptResult& refused() const { return refused_; }

 private:
  constexpr FileNamed() : role_(FileRole::object_file), name_(nullptr), refused_(result::success) {}
  FileRole role_;
  Name name_;
  ScriptResult refused_;
};

// What running the command may change: the part (an erase, a programming), a serial number spent,
// a file written. The script is checked whole before the first command that writes.
enum class Writes : std::uint8_t { nothing, erases_part, programs_part, spends_number, writes_file };

// Whether choosing a module enables the command: by what its algorithm file offers, for every
// module, or not by a module at all (the start commands stay as the catalogue enables them, a user
// command is enabled by its USER= line). set_enables() reads it at every CM and at the check's CM.
class ModuleEnable {
 public:
  using Offered = bool (*)(const ModuleState& module);
  static constexpr ModuleEnable when(Offered offered) { return ModuleEnable(offered, true); }
  static constexpr ModuleEnable every_module() { return ModuleEnable(nullptr, true); }
  static constexpr ModuleEnable not_by_module() { return ModuleEnable(nullptr, false); }
  constexpr bool by_module() const { return by_module_; }
  bool enabled_by(const ModuleState& module) const { return offered_ == nullptr || offered_(module); }

 private:
  constexpr ModuleEnable(Offered offered, bool by_module) : offered_(offered), by_module_(by_module) {}
  Offered offered_;
  bool by_module_;
};

// How the lines after the command are read: with the module and enables the lines before leave,
// or with those the command itself leaves (CM, RE, GO).
enum class ModuleAfter : std::uint8_t { as_before, anew };

struct CommandDeclaration {
  Required<std::uint16_t> number;
  Required<CommandCatalogueEntry> catalogue;
  CommandSteps steps;
  WordsTaken words;
  FileNamed file;
  Required<Writes> writes;
  ModuleEnable enabled;
  Required<ModuleAfter> module;
};

// One row for each number from 1 on, in order; the catalogue's numbers past the last row are unused.
std::span<const CommandDeclaration> command_declarations();
// The row of a command number; none for an unused number.
const CommandDeclaration* command_declaration(std::uint16_t number);

}  // namespace vx::programmer
