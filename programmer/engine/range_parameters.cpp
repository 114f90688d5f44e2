/*
 * Reads a start and an end hexadecimal word from a command's parameters and runs a start check and
 * an end check on them. The window form serves the range commands and the erase form serves EB and
 * EW.
 */
#include "programmer/engine/range_parameters.h"

#include "programmer/engine/line_words.h"
#include "programmer/engine/command_ranges.h"

namespace vx::programmer {
namespace {

template <class StartCheck, class EndCheck>
StepCheck range_check(const ShortText& parameters, ParameterRange* read, StartCheck check_start, EndCheck check_end) {
  // Position 1 is the first word; line_word moves the cursor on, so after the second read it marks
  // where the rest of the line starts.
  std::size_t cursor = 1;
  const std::optional<std::int32_t> start = hex_word_value(line_word(parameters, cursor));
  if (!start) return bad_hex_parameter();
  // The start is refused before the end word is read, so a bad start is reported even when the end
  // is malformed.
  if (RangeCheck failure = check_start(*start)) return parameter_refusal(*failure);
  const std::optional<std::int32_t> end = hex_word_value(line_word(parameters, cursor));
  if (!end) return bad_hex_parameter();
  // The end check also gets the start, so it can refuse an end below it.
  if (RangeCheck failure = check_end(*start, *end)) return parameter_refusal(*failure);
  const ParameterRange range{*start, *end, cursor};
  // Filled only when both words pass; on any refusal `read` keeps its old value.
  if (read != nullptr) *read = range;
  return std::nullopt;
}

}  // namespace

StepCheck window_range_check(const ShortText& parameters, const ModuleWindow& window, ParameterRange* read) {
  return range_check(
      parameters, read, [&window](std::int32_t start) { return check_window_start(window, start); },
      [&window](std::int32_t start, std::int32_t end) { return check_window_end(window, start, end); });
}

StepCheck erase_parameters_check(const ShortText& parameters, const ModuleWindow& window, bool word,
                                 ParameterRange* read) {
  // `word` is captured by value and given to both checks.
  return range_check(
      parameters, read, [&window, word](std::int32_t start) { return check_erase_start(window, start, word); },
      [&window, word](std::int32_t start, std::int32_t end) { return check_erase_end(window, start, end, word); });
}

}  // namespace vx::programmer
