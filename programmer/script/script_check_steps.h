#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "foundation/short_text.h"
#include "programmer/engine/choose_module.h"
#include "programmer/engine/file_roles.h"
#include "programmer/engine/line_parameters.h"
#include "programmer/engine/program_commands.h"
#include "programmer/script/script_look_ahead.h"
#include "programmer/script/script_uploads.h"
#include "programmer/engine/serial_number_file.h"
#include "programmer/engine/step_check.h"

// Each command's check as the script check asks it of a line before the line runs: what the
// command would refuse, touching no target and writing nothing, against what the lines before it
// leave (the object file, the serial file and number, the module, what the part holds); a line
// that is not refused moves that state on with what its command selects, writes or erases.
namespace vx::programmer {

// Object addresses low..high as the lines before leave them: erased, holding `values` from low,
// holding what `file` gives them, or holding what only the command will find.
struct PartChange {
  std::int32_t low = 0;
  std::int64_t high = 0;
  std::vector<std::uint8_t> values;
  ShortText file;
  bool erased = false;
  // A range erase (EB, EW) erases every page its range touches, by a page size only the
  // routine knows: beyond low..high a byte may be erased or kept.
  bool erases_whole_pages = false;
  bool unknown = false;
  // PT's trim, measured when the programmer runs: not known to a check made before.
  bool measured_trim = false;
};

struct ScriptCheckState {
  ShortText object_file;
  bool object_file_selected = false;
  ScriptUploads uploads;
  // The line in hand read what an upload before it leaves in its file.
  bool read_an_upload = false;
  // The run's roles with those the lines read so far claim.
  FileRoles roles;
  // What the lines write and erase, in their order, over what the part holds: what it will hold.
  std::vector<PartChange> changes;
  bool serial_selected = false;
  ShortText serial_file;
  std::optional<SerialNumber> serial_number;
  // PT programmed the trim.
  bool trim_programmed = false;
  // PT's value is measured by the run itself; a check made before it runs does not know it.
  bool trim_value_unknown = false;
  // A CM whose module only the part's RAM tells: its lines are checked when they run, unless the
  // caller approximates such a module from the algorithm file (fwrescue).
  bool module_known = true;
  std::function<void(const ShortText& algorithm_file)> approximate_module;
  // False over such an approximated module: which commands it enables is not known.
  bool enables_known = true;
  // Changes at every CM, RE and GO: the object file's checks hold for one module.
  std::uint32_t module_generation = 0;
  // The object file's checks already made for this module, so that a script that programs or
  // verifies one range many times reads its file once.
  std::map<std::tuple<std::uint16_t, std::string, std::int32_t, std::int32_t, std::uint32_t>, bool> passed_file_checks;
};

// What the part holds nowhere is known: the check starts before any erase.
PartChange unknown_part();
// A part the module erase left blank.
PartChange blank_part();
PartChange erased(std::int32_t low, std::int64_t high, bool whole_pages);

// The name is the file an upload of the lines before writes.
bool written_by_script(const ScriptCheckState& state, const ShortText& name);

// What each command's line, checked (programmer/script/command_lines.h), leaves for the lines after it,
// and what it refuses of what the lines before leave.
StepCheck choose_module_step(const CmParameters& parameters, ScriptCheckState& state);
StepCheck reset_step(const NoWords&, ScriptCheckState& state);
StepCheck start_code_step(const NoWords&, ScriptCheckState& state);
StepCheck object_file_step(const NamedFileLine& file, ScriptCheckState& state);
StepCheck upload_module_step(const UploadTarget& file, ScriptCheckState& state);
StepCheck upload_range_step(const UploadRangeLine& line, ScriptCheckState& state);
StepCheck program_module_step(const NoWords&, ScriptCheckState& state);
StepCheck program_range_step(const ParameterRange& range, ScriptCheckState& state);
// PB (word false) and PW (word true).
StepCheck program_values_step(const ValueLine& values, bool word, ScriptCheckState& state);
StepCheck program_bytes_step(const ValueLine& values, ScriptCheckState& state);
StepCheck program_words_step(const ValueLine& values, ScriptCheckState& state);
// EB (word false) and EW (word true).
StepCheck erase_range_step(const ParameterRange& range, bool word, ScriptCheckState& state);
StepCheck erase_byte_range_step(const ParameterRange& range, ScriptCheckState& state);
StepCheck erase_word_range_step(const ParameterRange& range, ScriptCheckState& state);
StepCheck erase_module_step(const NoWords&, ScriptCheckState& state);
StepCheck erase_if_not_blank_step(const NoWords&, ScriptCheckState& state);
StepCheck blank_check_module_step(const NoWords&, ScriptCheckState& state);
StepCheck verify_module_step(const NoWords&, ScriptCheckState& state);
StepCheck verify_range_step(const ParameterRange& range, ScriptCheckState& state);
StepCheck verify_crc_step(const NoWords&, ScriptCheckState& state);
StepCheck show_crc_step(const NoWords&, ScriptCheckState& state);
StepCheck crc_value_step(const CrcValueLine&, ScriptCheckState& state);
StepCheck program_trim_step(const NoWords&, ScriptCheckState& state);
StepCheck serial_file_step(const NamedFileLine& file, ScriptCheckState& state);
StepCheck serial_number_step(const NoWords&, ScriptCheckState& state);
StepCheck user_command_step(const UserParameter&, ScriptCheckState& state);

}  // namespace vx::programmer
