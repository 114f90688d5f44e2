#pragma once

#include <optional>
#include <utility>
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
};
using StepCheck = std::optional<StepRefusal>;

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
