/*
 * Turns each command's script line into typed values or a refusal. Each function takes the words
 * after the mnemonic and runs that command's engine check against the current module window or the
 * script state. It returns either the check's refusal or what the check wrote through its
 * out-pointers. None of them runs the command, so the handler only ever sees a line that passed.
 */
#include "programmer/script/command_lines.h"

#include "foundation/kstring.h"
#include "programmer/engine/chosen_module.h"
#include "programmer/engine/crc_commands.h"
#include "programmer/engine/erase_commands.h"
#include "programmer/engine/serial_commands.h"
#include "programmer/engine/upload_commands.h"
#include "programmer/engine/utility_commands.h"
#include "programmer/engine/verify_commands.h"
#include "programmer/script/current_run.h"

namespace vx::programmer {
namespace {

// A check's refusal, or the range it read.
Checked<ParameterRange> range_read(const StepCheck& refusal, const ParameterRange& range) {
  // A refusal wins. The range is handed on only when the check passed.
  if (refusal) return *refusal;
  return range;
}

// UM and UR end their echo line before a refusal of their file.
StepRefusal ending_open_line(StepRefusal refusal) {
  // Works on a copy, and the rest of the refusal is kept as the check made it.
  refusal.ends_open_line = true;
  return refusal;
}

}  // namespace

Checked<CmParameters> choose_module_line(const ScriptCommand& line, const ScriptCheckState& state) {
  const ShortText rest = line.parameters();
  // The check gets the raw rest and the cut flag. The parameters are parsed only after it passes,
  // so cm_parameters never sees a refused line.
  if (StepCheck refusal = choose_module_line_check(current_run_context(), rest, line.cut, state.roles)) return *refusal;
  return cm_parameters(rest);
}

Checked<NamedFileLine> object_file_line(const ScriptCommand& line, const ScriptCheckState& state) {
  const ShortText rest = line.parameters();
  // The trimmed name is both the key for written_by_script and the name handed on. The untrimmed
  // rest goes to the check together with the cut flag.
  const ShortText name = trim(rest);
  // A file the script writes before this line is checked when its command runs.
  if (!written_by_script(state, name)) {
    if (StepCheck refusal = object_file_selection_check(rest, line.cut, state.roles)) return *refusal;
  }
  return NamedFileLine{name};
}

Checked<NamedFileLine> serial_file_line(const ScriptCommand& line, const ScriptCheckState& state) {
  const ShortText rest = line.parameters();
  if (StepCheck refusal = serial_file_name_check(rest, line.cut, state.roles)) return *refusal;
  return NamedFileLine{trim(rest)};
}

Checked<UploadTarget> upload_module_line(const ScriptCommand& line, const ScriptCheckState& state) {
  const ShortText rest = line.parameters();
  // The name is set before the check so that the check can fill target.way in place. On a refusal
  // the target is dropped.
  UploadTarget target{upload_name(rest)};
  if (StepCheck refusal = upload_file_check(rest, line.cut, state.roles, &target.way)) return ending_open_line(*refusal);
  return target;
}

Checked<UploadRangeLine> upload_range_line(const ScriptCommand& line, const ScriptCheckState& state) {
  const ShortText parameters = line.parameters();
  // The window is read once, so both checks below judge the same module window.
  const ModuleWindow window = current_module_window(module_state());
  UploadRangeLine upload;
  // The range is checked first. A bad range refuses without ending the open line, while a refusal
  // of the file does end it.
  if (StepCheck refusal = window_range_check(parameters, window, &upload.range)) return *refusal;
  if (StepCheck refusal =
          upload_range_check(parameters, line.cut, window, &upload.file.name, state.roles, &upload.file.way)) {
    return ending_open_line(*refusal);
  }
  return upload;
}

Checked<ParameterRange> program_range_line(const ScriptCommand& line, const ScriptCheckState&) {
  ParameterRange range;
  const StepCheck refusal = window_range_check(line.parameters(), current_module_window(module_state()), &range);
  return range_read(refusal, range);
}

Checked<ValueLine> program_bytes_line(const ScriptCommand& line, const ScriptCheckState&) {
  ValueLine values;
  // false reads bytes. program_words_line is the same with true, for words.
  if (StepCheck refusal = value_line_check(line.parameters(), false, current_module_window(module_state()), &values)) return *refusal;
  return values;
}

Checked<ValueLine> program_words_line(const ScriptCommand& line, const ScriptCheckState&) {
  ValueLine values;
  if (StepCheck refusal = value_line_check(line.parameters(), true, current_module_window(module_state()), &values)) return *refusal;
  return values;
}

Checked<ParameterRange> erase_byte_range_line(const ScriptCommand& line, const ScriptCheckState&) {
  ParameterRange range;
  // Unlike the program and show range checks, the erase and blank-check checks are also given the
  // module state. Here false reads bytes, and erase_word_range_line passes true.
  const StepCheck refusal = erase_range_check(module_state(), line.parameters(), false, current_module_window(module_state()), &range);
  return range_read(refusal, range);
}

Checked<ParameterRange> erase_word_range_line(const ScriptCommand& line, const ScriptCheckState&) {
  ParameterRange range;
  const StepCheck refusal = erase_range_check(module_state(), line.parameters(), true, current_module_window(module_state()), &range);
  return range_read(refusal, range);
}

Checked<ParameterRange> blank_check_range_line(const ScriptCommand& line, const ScriptCheckState&) {
  ParameterRange range;
  const StepCheck refusal = blank_check_range_check(module_state(), line.parameters(), current_module_window(module_state()), &range);
  return range_read(refusal, range);
}

Checked<ParameterRange> verify_range_line(const ScriptCommand& line, const ScriptCheckState& state) {
  ParameterRange range;
  const StepCheck refusal =
      verify_range_parameters_check(line.parameters(), state.object_file_selected, current_module_window(module_state()), &range);
  return range_read(refusal, range);
}

Checked<ParameterRange> show_range_line(const ScriptCommand& line, const ScriptCheckState&) {
  ParameterRange range;
  const StepCheck refusal = show_range_check(line.parameters(), current_module_window(module_state()), &range);
  return range_read(refusal, range);
}

Checked<DelayLine> delay_line(const ScriptCommand& line, const ScriptCheckState&) {
  DelayLine delay;
  if (StepCheck refusal = delay_check(line.parameters(), &delay.milliseconds)) {
    // DE's refusal stands on a line of its own.
    refusal->lines.insert(refusal->lines.begin(), ShortText());
    return *refusal;
  }
  return delay;
}

Checked<CrcValueLine> crc_value_line(const ScriptCommand& line, const ScriptCheckState&) {
  CrcValueLine value;
  if (StepCheck refusal = crc_value_check(line.parameters(), &value.expected)) return *refusal;
  return value;
}

Checked<UserParameter> user_parameter_line(const ScriptCommand& line, const ScriptCheckState&) {
  UserParameter parameter;
  // The command's code goes to the check with its words, and the checked value lands in
  // parameter.value.
  if (StepCheck refusal = user_parameter_check(module_state(), line.parameters(), line.code, &parameter.value)) return *refusal;
  return parameter;
}

}  // namespace vx::programmer
