/*
 * Checks and runs SM, DE and the algorithm's user commands. Each check reads the line's parameters
 * and returns a refusal or nothing, handing what it read through an optional out-parameter.
 * show_module dumps module bytes sixteen to a row and selects address pages as it crosses them.
 * delay_command waits with the spinner running. run_user_function calls an algorithm routine and
 * may choose the previous module again afterwards.
 */
#include "programmer/engine/utility_commands.h"

#include "foundation/kstring.h"
#include "foundation/run_control.h"
#include "foundation/status_output.h"
#include "interface/target_operations.h"
#include "programmer/engine/algorithm_routines.h"
#include "programmer/engine/choose_module.h"
#include "programmer/engine/chosen_module.h"
#include "programmer/engine/command_ranges.h"
#include "programmer/engine/command_numbers.h"
#include "programmer/engine/line_words.h"
#include "programmer/engine/module_state.h"

namespace vx::programmer {

StepCheck show_range_check(const ShortText& parameters, const ModuleWindow& window, ParameterRange* read) {
  // Both addresses are read before either is tested.
  std::size_t cursor = 1;
  // line_word moves cursor past each word it reads, so after both reads cursor marks where the
  // rest of the line starts, and the range keeps that position.
  const std::optional<std::int32_t> start = hex_word_value(line_word(parameters, cursor));
  if (!start) return bad_hex_parameter();
  const std::optional<std::int32_t> end = hex_word_value(line_word(parameters, cursor));
  if (!end) return bad_hex_parameter();
  if (RangeCheck failure = check_show_range(window, *start, *end)) return parameter_refusal(*failure);
  if (read != nullptr) *read = {*start, *end, cursor};
  return std::nullopt;
}

void show_module(EngineRun& run, const ParameterRange& range) {
  ModuleState& state = run.module;
  const ModuleWindow window = current_module_window(state);
  const std::uint32_t first = window.device_address(range.start);
  const std::uint32_t last = window.device_address(range.end);
  std::uint32_t shown_page = 0;
  std::uint32_t selected_at = first;
  // The loop breaks after last is shown instead of testing h <= last, so the final byte is
  // included and h never has to step past last.
  for (std::uint32_t h = first;; ++h) {
    const std::uint32_t index = h - first;
    // Every 16th byte starts a new row labelled with its object address: a dump from 0x100 labels
    // its rows 0x100, 0x110 and so on.
    if (index % 16 == 0) {
      // A long dump takes a cancel, and so a signal, row by row.
      take_pending_cancel();
      END_DEBUG_LINE();
      WRITE_TO_DEBUG(hex_long(static_cast<std::uint32_t>(window.object_address(h))) + " ");
    }
    // A page that the selection in place does not reach is shown in its stead.
    const bool other_page = !same_address_page(state, h, selected_at);
    if (other_page) restore_address_page(run);
    const std::uint32_t page = state.paging_mask & h;
    // A page is selected for the first byte and after a restore. With address paging on, it is
    // also selected whenever the byte's paged bits differ from those of the page last selected.
    if (index == 0 || other_page || (state.address_paging && page != shown_page)) {
      select_address_page(run, h);
      shown_page = page;
      selected_at = h;
    }
    WRITE_TO_DEBUG(hex_byte(READ_DATA_BYTE(paged_read_address(state, h))) + " ");
    if (h == last) break;
  }
  // The dump ends with a restore, as the loop's own page change begins with one.
  restore_address_page(run);
}

StepCheck delay_check(const ShortText& parameters, std::int32_t* read) {
  std::size_t cursor = 1;
  std::int32_t milliseconds = 0;
  // A word that does not read as a number becomes 0, so the test below refuses it just as it
  // refuses 0.
  if (!str_to_long(line_word(parameters, cursor), milliseconds)) milliseconds = 0;
  // A negative delay would wait nothing and pass as done.
  if (milliseconds <= 0) return StepRefusal{{ShortText(result::bad_delay.text)}, result::bad_delay};
  if (read != nullptr) *read = milliseconds;
  return std::nullopt;
}

void delay_command(EngineRun&, const DelayLine& delay) {
  WRITELN_TO_DEBUG("");
  WRITE_TO_DEBUG("Delaying.");
  twiddle_start();
  // One wait that sleeps and looks for a cancel at the display's pace: a wait a millisecond at a
  // time spun the whole delay on a core.
  delay_milliseconds(delay.milliseconds);
  if (check_abort()) halt_cancelled();
  twiddle_stop();
  WRITELN_TO_DEBUG("Done.");
}

StepCheck user_parameter_check(const ModuleState& module, const ShortText& parameters, std::uint16_t command_number,
                               std::uint32_t* read) {
  // The command number's offset from command::first_user picks the module's user command.
  const UserCommand& user = module.user_commands[command_number - command::first_user];
  std::uint32_t value = 0;
  // A routine without a parameter is tested with 0, so unless its min..max includes 0, every call
  // is refused.
  if (user.takes_parameter) {
    std::size_t cursor = 1;
    const std::optional<std::int32_t> parameter = hex_word_value(line_word(parameters, cursor));
    if (!parameter) return bad_hex_parameter();
    // A negative hex value turns into a large unsigned one and is then tested against the unsigned
    // range.
    value = static_cast<std::uint32_t>(*parameter);
  }
  if (value < user.parameter_min || value > user.parameter_max) {
    return StepRefusal{{"", "User parameter is not in the range " + hex_long(user.parameter_min) + " to " +
                                hex_long(user.parameter_max) + "."},
                       result::user_parameter_out_of_range};
  }
  if (read != nullptr) *read = value;
  return std::nullopt;
}

void run_user_function(EngineRun& run, std::uint16_t command_number, const UserParameter& parameter) {
  const std::size_t index = command_number - command::first_user;
  const UserCommand& user = run.module.user_commands[index];
  WRITELN_TO_DEBUG("");
  WRITE_TO_DEBUG("Started.");
  twiddle_start();
  const RoutineOutcome outcome = call_user_routine(run, may_step_start(), index, parameter.value);
  twiddle_stop();
  // The user's cancel is no failure of the routine.
  if (outcome.cancelled) halt_cancelled();
  if (outcome.failed()) {
    WRITELN_TO_DEBUG(result::user_routine_failed.text);
    internal_prog_halt(result::user_routine_failed);
  }
  WRITELN_TO_DEBUG("Done.");
  // A routine marked reset_after chooses the previous module again once it has finished.
  if (user.reset_after) {
    choose_previous_module(run);
    END_DEBUG_LINE();
  }
}

}  // namespace vx::programmer
