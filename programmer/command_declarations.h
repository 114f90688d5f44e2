#pragma once

#include <span>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/script_results.h"
#include "foundation/short_text.h"
#include "programmer/command_table.h"
#include "programmer/file_roles.h"
#include "programmer/script_check_steps.h"
#include "programmer/script_look_ahead.h"
#include "programmer/step_check.h"

// Every command of the programmer, declared once: its number and mnemonic with its help row, the
// routine that runs it, its check, the words it takes, the file it names and what it writes. The
// dispatch, the catalogue, the script check, the words taken and the file roles are all read
// from here, and none of the parts below has a default: a row that leaves one out does not build.
namespace vx::programmer {

// What the command does when the loop reaches its line. A handler reads its words through its
// check (command_parameters()) and ends the script through internal_prog_halt when a step fails.
class CommandRun {
 public:
  using Handler = void (*)();
  constexpr CommandRun(Handler routine) : handler_(routine) {}  // NOLINT: rows name the routine
  CommandRun(std::nullptr_t) = delete;
  constexpr Handler handler() const { return handler_; }

 private:
  Handler handler_;
};

// What the command refuses of its line before it runs, asked by the script check of every line
// before the run's first write (and moving that check's state on with what the line does), or a
// row's explicit word that the command refuses nothing.
class CommandCheck {
 public:
  using Check = StepCheck (*)(const ScriptCommand& line, ScriptCheckState& state);
  constexpr CommandCheck(Check function) : check_(function) {}  // NOLINT: rows name the check
  CommandCheck(std::nullptr_t) = delete;
  static constexpr CommandCheck refuses_nothing() { return CommandCheck(); }
  // None for a command that refuses nothing.
  constexpr Check check() const { return check_; }

 private:
  constexpr CommandCheck() : check_(nullptr) {}
  Check check_;
};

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

struct CommandDeclaration {
  std::uint16_t number;
  CommandCatalogueEntry catalogue;
  CommandRun run;
  CommandCheck check;
  WordsTaken words;
  FileNamed file;
  Writes writes;
};

// One row for each number from 1 on, in order; the catalogue's numbers past the last row are unused.
std::span<const CommandDeclaration> command_declarations();
// The row of a command number; none for an unused number.
const CommandDeclaration* command_declaration(std::uint16_t number);

}  // namespace vx::programmer
