/*
 * Turns a refusal into status lines and a halt, and builds the refusal for a command that names a
 * file. A name that was cut, a name with a control character, or a file that does not exist gives
 * file_not_found, with the reason for refusing the name added when there is one.
 */
#include "programmer/engine/step_check.h"

#include <string_view>

#include "foundation/file_checks.h"
#include "foundation/kstring.h"
#include "foundation/run_control.h"
#include "foundation/status_output.h"

namespace vx::programmer {

void halt_on_refusal(const StepRefusal& refusal) {
  if (refusal.ends_open_line) END_DEBUG_LINE();
  for (const ShortText& line : refusal.lines) WRITELN_TO_DEBUG(line);
  internal_prog_halt(refusal.result);
}

std::optional<ShortText> name_refusal_reason(const ShortText& rest_of_line, bool cut) {
  // A cut line is refused before the name's characters are looked at.
  if (cut) return "File name longer than a name may be: " + trim(rest_of_line);
  std::string_view rest = rest_of_line.view();
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!rest.empty() && blank(rest.front())) rest.remove_prefix(1);
  while (!rest.empty() && blank(rest.back())) rest.remove_suffix(1);
  // Blanks and tabs at either end are dropped first, so only control characters inside the name
  // are refused.
  return control_character_refusal(rest);
}

StepCheck named_file_check(const ShortText& rest_of_line, bool cut, const ShortText& kind) {
  const ShortText name = trim(rest_of_line);
  const std::optional<ShortText> reason = name_refusal_reason(rest_of_line, cut);
  if (!reason && valid_file_exists(name)) return std::nullopt;
  // The empty first line is the one halt_on_refusal writes as it stands, and it ends any open
  // line.
  StepRefusal refusal{{"", kind + " " + name + " not found.\x07"}, result::file_not_found};
  if (reason) refusal.lines.push_back(*reason);
  return refusal;
}

}  // namespace vx::programmer
