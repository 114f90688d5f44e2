#pragma once

#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "foundation/script_results.h"
#include "foundation/short_text.h"

// What a command refuses, found before it touches the target or writes a file. Each command that
// can refuse an input has one function that answers this; the command, the script's check before
// an erase and fwrescue ask that same function.
namespace vx::programmer {

struct StepRefusal {
  StepRefusal(std::vector<ShortText> refusal_lines, ScriptResult refusal_result)
      : lines(std::move(refusal_lines)), result(refusal_result) {}

  // The status lines the command writes for it.
  std::vector<ShortText> lines;
  ScriptResult result;
  // The line among them that says why and where, for a caller that shows one; the last one when
  // empty.
  ShortText why;
  // The command's echo line is ended before the refusal's lines (an open line is not run on).
  bool ends_open_line = false;
};
using StepCheck = std::optional<StepRefusal>;

// What a command's check made of its line: the parameters it read and passed, typed, or why it
// refuses the line. A command's handler is given the parameters and nothing else of its line.
template <class Params>
class Checked {
 public:
  Checked(Params params) : outcome_(std::move(params)) {}  // NOLINT: a check returns what it read
  Checked(StepRefusal refusal) : outcome_(std::move(refusal)) {}  // NOLINT: or its refusal
  bool refused() const { return std::holds_alternative<StepRefusal>(outcome_); }
  const StepRefusal& refusal() const { return std::get<StepRefusal>(outcome_); }
  const Params& params() const { return std::get<Params>(outcome_); }

 private:
  std::variant<Params, StepRefusal> outcome_;
};

// The refusal's lines as they stand (a first empty line ends an open one), then the end of the
// script with its result.
[[noreturn]] void halt_on_refusal(const StepRefusal& refusal);

// Why the name a command takes from the rest of its line is not taken: the line was cut inside it,
// or it holds a control character (blanks and tabs around it aside). None otherwise.
std::optional<ShortText> name_refusal_reason(const ShortText& rest_of_line, bool cut);

// The file a command names on the rest of its line exists and its name is whole; otherwise
// "<kind> <name> not found." and why the name was not taken, ending with 16.
StepCheck named_file_check(const ShortText& rest_of_line, bool cut, const ShortText& kind);

}  // namespace vx::programmer
