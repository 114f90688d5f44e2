#pragma once

#include "programmer/engine/choose_module.h"
#include "programmer/engine/line_parameters.h"
#include "programmer/engine/program_commands.h"
#include "programmer/engine/range_parameters.h"
#include "programmer/script/script_check_steps.h"
#include "programmer/script/script_look_ahead.h"
#include "programmer/engine/step_check.h"

// Each command's check of its own line: what it refuses of the words behind the mnemonic, else
// what it makes of them, typed, for its handler. `state` is the run as it stands when the loop
// asks, the lines before as the script check leaves them when that check asks; neither touches
// the target or writes anything.
namespace vx::programmer {

Checked<CmParameters> choose_module_line(const ScriptCommand& line, const ScriptCheckState& state);
Checked<NamedFileLine> object_file_line(const ScriptCommand& line, const ScriptCheckState& state);
Checked<NamedFileLine> serial_file_line(const ScriptCommand& line, const ScriptCheckState& state);
Checked<UploadTarget> upload_module_line(const ScriptCommand& line, const ScriptCheckState& state);
Checked<UploadRangeLine> upload_range_line(const ScriptCommand& line, const ScriptCheckState& state);
Checked<ParameterRange> program_range_line(const ScriptCommand& line, const ScriptCheckState& state);
Checked<ValueLine> program_bytes_line(const ScriptCommand& line, const ScriptCheckState& state);
Checked<ValueLine> program_words_line(const ScriptCommand& line, const ScriptCheckState& state);
Checked<ParameterRange> erase_byte_range_line(const ScriptCommand& line, const ScriptCheckState& state);
Checked<ParameterRange> erase_word_range_line(const ScriptCommand& line, const ScriptCheckState& state);
Checked<ParameterRange> blank_check_range_line(const ScriptCommand& line, const ScriptCheckState& state);
Checked<ParameterRange> verify_range_line(const ScriptCommand& line, const ScriptCheckState& state);
Checked<ParameterRange> show_range_line(const ScriptCommand& line, const ScriptCheckState& state);
Checked<DelayLine> delay_line(const ScriptCommand& line, const ScriptCheckState& state);
Checked<CrcValueLine> crc_value_line(const ScriptCommand& line, const ScriptCheckState& state);
Checked<UserParameter> user_parameter_line(const ScriptCommand& line, const ScriptCheckState& state);

}  // namespace vx::programmer
