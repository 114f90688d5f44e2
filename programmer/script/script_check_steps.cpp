#include "programmer/script/script_check_steps.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>

#include "foundation/kstring.h"
#include "programmer/engine/choose_module.h"
#include "programmer/engine/chosen_module.h"
#include "programmer/engine/command_ranges.h"
#include "programmer/script/command_table.h"
#include "programmer/engine/crc_commands.h"
#include "programmer/engine/erase_commands.h"
#include "programmer/engine/module_state.h"
#include "programmer/engine/object_file_check.h"
#include "programmer/engine/program_commands.h"
#include "programmer/engine/range_parameters.h"
#include "programmer/engine/serial_commands.h"
#include "programmer/engine/trim_commands.h"
#include "programmer/engine/trim_locations.h"
#include "programmer/engine/upload_commands.h"
#include "programmer/engine/utility_commands.h"
#include "programmer/engine/verify_commands.h"
#include "programmer/engine/verify_compare.h"
#include "programmer/script/current_run.h"

namespace vx::programmer {
// A file an upload before this line writes is there when SS runs: the upload's check found its
// folder, and the lines that read it check the addresses it will hold.
bool written_by_script(const ScriptCheckState& state, const ShortText& name) { return state.uploads.writes(name); }

namespace {

// What the part will hold at a device address: what the last line that wrote or erased it left
// there. Nothing where only the command that meets it can tell: the pages of a range erase may
// reach it, a command left it so, or PT put its measured trim there (`measured_trim`).
std::optional<std::uint8_t> held_at(const ScriptCheckState& state, const ModuleWindow& window, std::uint16_t address,
                                    bool* measured_trim = nullptr) {
  const std::int32_t at = window.object_address(address);
  for (auto change = state.changes.rbegin(); change != state.changes.rend(); ++change) {
    if (at < change->low || at > change->high) {
      if (change->erases_whole_pages) return std::nullopt;
      continue;
    }
    if (measured_trim != nullptr) *measured_trim = change->measured_trim;
    if (change->unknown || change->measured_trim) return std::nullopt;
    if (change->erased) return 0xFF;
    if (change->file.empty()) return change->values[static_cast<std::size_t>(at - change->low)];
    if (const std::optional<std::uint8_t> byte = programmed_object_byte(current_run_context(), change->file, at)) return *byte;
  }
  return std::nullopt;
}

// The bytes PB or PW programs: its values from its address on, up to where they leave the module.
PartChange values_written(const ValueLine& line, bool word, const ModuleWindow& window) {
  PartChange change;
  change.low = static_cast<std::int32_t>(window.cm_base + line.offset);
  for (const std::uint32_t value : line.values) {
    const std::int32_t at = change.low + static_cast<std::int32_t>(change.values.size());
    if (!address_in_module(window, at) || (word && !address_in_module(window, at + 1))) break;
    if (word) change.values.push_back(static_cast<std::uint8_t>(value >> 8));
    change.values.push_back(static_cast<std::uint8_t>(value));
  }
  change.high = change.low + static_cast<std::int64_t>(change.values.size()) - 1;
  return change;
}

// The object file as a line reads it: the file as it stands, or what an upload before the line
// leaves there.
struct ReadObjectFile {
  // The name the checks open; tells the file from any other the script reads or writes.
  ShortText name;
  std::optional<ScriptUploads::Image> upload;
};

// None where the system could make no image of what an upload leaves: its command checks it.
std::optional<ReadObjectFile> read_object_file(ScriptCheckState& state) {
  if (!state.object_file_selected) return ReadObjectFile{state.object_file, std::nullopt};
  std::optional<ScriptUploads::Image> image = state.uploads.image(state.object_file);
  if (!image) return ReadObjectFile{state.object_file, std::nullopt};
  if (image->name.empty()) return std::nullopt;
  state.read_an_upload = true;
  return ReadObjectFile{image->name, std::move(image)};
}

StepCheck as_the_commands(const ReadObjectFile& file, StepCheck refusal) {
  if (!refusal || !file.upload) return refusal;
  return file.upload->as_the_commands(*refusal);
}

// A check of the object file over a range, made once for each file, range and module.
StepCheck object_range_check(ScriptCheckState& state, const ReadObjectFile& file, std::uint16_t kind, std::int32_t low,
                             std::int32_t high, const std::function<StepCheck()>& check) {
  const auto key = std::make_tuple(kind, file.name.str(), low, high, state.module_generation);
  if (state.object_file_selected && state.passed_file_checks.contains(key)) return std::nullopt;
  StepCheck refusal = check();
  if (!refusal && state.object_file_selected) state.passed_file_checks.emplace(key, true);
  return as_the_commands(file, std::move(refusal));
}

// What the part holds over low..high after an upload's image is programmed there: the part's
// bytes when it was uploaded, not known here.
PartChange unknown_range(std::int32_t low, std::int64_t high) {
  PartChange change = unknown_part();
  change.low = low;
  change.high = high;
  return change;
}

// A verify of the object file after PT, over the object addresses it compares: the part holds the
// trim where the file may give a trim location another byte.
StepCheck trim_verify_check(const ScriptCheckState& state, const ModuleWindow& window,
                            const std::function<bool(std::int32_t)>& compared) {
  if (!state.trim_programmed) return std::nullopt;
  for (const TrimLocation& location : trim_locations(module_state().trim)) {
    const std::int32_t at = window.object_address(location.address);
    if (!compared(at)) continue;
    bool measured_trim = false;
    const std::optional<std::uint8_t> held = held_at(state, window, location.address, &measured_trim);
    if (!held && !measured_trim) continue;
    if (StepCheck refusal =
            trim_location_verify_check(location.address, programmed_object_byte(current_run_context(), state.object_file, at), location.name, held)) {
      return refusal;
    }
  }
  return std::nullopt;
}

StepCheck program_file_range(ScriptCheckState& state, std::uint16_t code, const ParameterRange& range) {
  const std::optional<ReadObjectFile> file = read_object_file(state);
  if (!file) {
    state.changes.push_back(unknown_range(range.start, range.end));
    return std::nullopt;
  }
  if (StepCheck refusal = object_range_check(state, *file, code, range.start, range.end, [&state, &file, &range] {
        return object_file_check(current_run_context(), file->name, state.object_file_selected, range.start, range.end);
      })) {
    return refusal;
  }
  if (file->upload) {
    state.changes.push_back(unknown_range(range.start, range.end));
  } else {
    state.changes.push_back({range.start, range.end, {}, state.object_file, false});
  }
  return std::nullopt;
}

StepCheck verify_file_range(ScriptCheckState& state, std::uint16_t code, const ParameterRange& range) {
  const std::optional<ReadObjectFile> file = read_object_file(state);
  if (!file) return std::nullopt;
  if (StepCheck refusal = object_range_check(state, *file, code, range.start, range.end, [&state, &file, &range] {
        return verify_module_check(current_run_context(), file->name, state.object_file_selected, range.start, range.end);
      })) {
    return refusal;
  }
  // What an upload leaves at a trim location is the part's byte: the verify finds it.
  if (file->upload) return std::nullopt;
  const ModuleWindow window = current_module_window(module_state());
  StepCheck refusal = trim_verify_check(state, window, [&window, &range](std::int32_t at) {
    return compared_address(window, range.start, range.end, at) && !address_preserved(window, at);
  });
  // VM and VR end as a verify that found a difference.
  if (refusal) refusal->result = result::verify_difference;
  return refusal;
}

ParameterRange whole_module(const ModuleWindow& window) {
  return {window.cm_base, static_cast<std::int32_t>(window.window_end())};
}

// After a new module, or code the part ran, nothing of what the part holds is known.
void module_changed(ScriptCheckState& state) {
  ++state.module_generation;
  state.changes = {unknown_part()};
  state.trim_programmed = false;
}

}  // namespace

PartChange unknown_part() {
  PartChange change;
  change.low = std::numeric_limits<std::int32_t>::min();
  change.high = std::numeric_limits<std::int64_t>::max();
  change.unknown = true;
  return change;
}

PartChange blank_part() {
  PartChange change = unknown_part();
  change.unknown = false;
  change.erased = true;
  return change;
}

PartChange erased(std::int32_t low, std::int64_t high, bool whole_pages) {
  PartChange change;
  change.low = low;
  change.high = high;
  change.erased = true;
  change.erases_whole_pages = whole_pages;
  return change;
}

StepCheck choose_module_step(const CmParameters& parameters, ScriptCheckState& state) {
  claim_file_role(parameters.name, FileRole::algorithm_file, state.roles);
  state.module_known = take_module_choice(current_run_context(), parameters);
  state.enables_known = state.module_known;
  if (!state.module_known && state.approximate_module) {
    state.approximate_module(parameters.name);
    state.module_known = true;
  }
  // The trim this CM's file measures is measured when the CM runs.
  state.trim_value_unknown = true;
  module_changed(state);
  return std::nullopt;
}

StepCheck reset_step(const NoWords&, ScriptCheckState& state) {
  restore_default_commands();
  module_state().entries[entry::module_enable] = 0;
  module_state().user_command_total = 0;
  state.module_known = true;
  state.enables_known = true;
  module_changed(state);
  return std::nullopt;
}

StepCheck start_code_step(const NoWords&, ScriptCheckState& state) {
  CommandTable& table = command_table();
  for (std::uint16_t n = 1; n <= command_count; ++n) table.entries[n].enabled = command_catalogue()[n - 1].default_enable;
  module_changed(state);
  return std::nullopt;
}

StepCheck object_file_step(const NamedFileLine& file, ScriptCheckState& state) {
  const ShortText& name = file.name;
  claim_file_role(name, FileRole::object_file, state.roles);
  state.object_file = name;
  state.object_file_selected = true;
  return std::nullopt;
}

StepCheck upload_module_step(const UploadTarget& file, ScriptCheckState& state) {
  const ModuleWindow window = current_module_window(module_state());
  state.uploads.upload(file.name, window, window.cm_base, window.window_end(),
                       file.way != platform::WriteWay::written_in_place);
  claim_file_role(file.name, FileRole::upload_file, state.roles);
  return std::nullopt;
}

StepCheck upload_range_step(const UploadRangeLine& line, ScriptCheckState& state) {
  const ModuleWindow window = current_module_window(module_state());
  state.uploads.upload(line.file.name, window, line.range.start, line.range.end,
                       line.file.way != platform::WriteWay::written_in_place);
  claim_file_role(line.file.name, FileRole::upload_file, state.roles);
  return std::nullopt;
}

StepCheck program_module_step(const NoWords&, ScriptCheckState& state) {
  return program_file_range(state, command::PM, whole_module(current_module_window(module_state())));
}

StepCheck program_range_step(const ParameterRange& range, ScriptCheckState& state) {
  return program_file_range(state, command::PR, range);
}

StepCheck program_values_step(const ValueLine& values, bool word, ScriptCheckState& state) {
  const ModuleWindow window = current_module_window(module_state());
  state.changes.push_back(values_written(values, word, window));
  return std::nullopt;
}

StepCheck program_bytes_step(const ValueLine& values, ScriptCheckState& state) {
  return program_values_step(values, false, state);
}

StepCheck program_words_step(const ValueLine& values, ScriptCheckState& state) {
  return program_values_step(values, true, state);
}

StepCheck erase_range_step(const ParameterRange& range, bool word, ScriptCheckState& state) {
  const auto size = static_cast<std::int64_t>(erase_size(range, word));
  state.changes.push_back(erased(range.start, range.start + size - 1, true));
  return std::nullopt;
}

StepCheck erase_byte_range_step(const ParameterRange& range, ScriptCheckState& state) {
  return erase_range_step(range, false, state);
}

StepCheck erase_word_range_step(const ParameterRange& range, ScriptCheckState& state) {
  return erase_range_step(range, true, state);
}

// The module erase leaves the part blank, a trim location past the module's end among it.
StepCheck erase_module_step(const NoWords&, ScriptCheckState& state) {
  if (StepCheck refusal = preserved_ranges_check(current_module_window(module_state()))) return refusal;
  state.changes.push_back(blank_part());
  return std::nullopt;
}

StepCheck erase_if_not_blank_step(const NoWords& words, ScriptCheckState& state) {
  if (StepCheck refusal = preserved_ranges_check(current_module_window(module_state()))) return refusal;
  if (StepCheck refusal = blank_check_routines_check(module_state(), module_start(module_state()), module_size(module_state()))) return refusal;
  return erase_module_step(words, state);
}

StepCheck blank_check_module_step(const NoWords&, ScriptCheckState&) {
  return blank_check_routines_check(module_state(), module_start(module_state()), module_size(module_state()));
}

StepCheck verify_module_step(const NoWords&, ScriptCheckState& state) {
  return verify_file_range(state, command::VM, whole_module(current_module_window(module_state())));
}

StepCheck verify_range_step(const ParameterRange& range, ScriptCheckState& state) {
  return verify_file_range(state, command::VR, range);
}

StepCheck verify_crc_step(const NoWords&, ScriptCheckState& state) {
  const std::optional<ReadObjectFile> file = read_object_file(state);
  if (!file) return verify_crc_setting_check(programmer_run().options, state.object_file_selected);
  if (StepCheck refusal = as_the_commands(*file, verify_crc_check(current_run_context(), file->name, state.object_file_selected))) return refusal;
  if (file->upload) return std::nullopt;
  const ModuleWindow window = current_module_window(module_state());
  return trim_verify_check(state, window, [&window](std::int32_t at) { return object_byte_qualifies(window, at); });
}

StepCheck show_crc_step(const NoWords&, ScriptCheckState&) { return crc_module_data_check(module_state(), current_module_window(module_state())); }

StepCheck crc_value_step(const CrcValueLine&, ScriptCheckState&) {
  return crc_module_data_check(module_state(), current_module_window(module_state()));
}

// PT leaves its value at each trim location that is not preserved; where the part's byte is not
// known here, PT finds what it finds.
StepCheck program_trim_step(const NoWords&, ScriptCheckState& state) {
  const TrimState& trim = module_state().trim;
  if (!trim.enabled) return std::nullopt;
  if (!state.trim_value_unknown) {
    if (StepCheck refusal = trim_value_check(trim)) return refusal;
  }
  const ModuleWindow window = current_module_window(module_state());
  std::vector<PartChange> written;
  for (const TrimLocation& location : trim_locations(trim)) {
    const std::int32_t at = window.object_address(location.address);
    if (address_preserved(window, at)) continue;
    PartChange change;
    change.low = at;
    change.high = at;
    const std::optional<std::uint8_t> held = held_at(state, window, location.address);
    if (!held) {
      change.unknown = true;
      written.push_back(change);
      continue;
    }
    const std::optional<std::uint8_t> value =
        state.trim_value_unknown ? std::nullopt : std::optional<std::uint8_t>(location.value);
    if (StepCheck refusal = trim_location_check(location.address, *held, value, location.name)) return refusal;
    if (value) {
      change.values = {*value};
    } else {
      change.measured_trim = true;
    }
    written.push_back(change);
  }
  state.changes.insert(state.changes.end(), written.begin(), written.end());
  state.trim_programmed = true;
  return std::nullopt;
}

StepCheck serial_file_step(const NamedFileLine& file, ScriptCheckState& state) {
  const ShortText& name = file.name;
  if (StepCheck refusal = serial_file_check(name, false, state.serial_number, state.roles)) return refusal;
  claim_file_role(name, FileRole::serial_number_file, state.roles);
  state.serial_file = name;
  state.serial_selected = true;
  return std::nullopt;
}

// PS programs the number in hand and leaves the file holding the next one for the PS after it.
StepCheck serial_number_step(const NoWords&, ScriptCheckState& state) {
  if (StepCheck refusal = serial_selection_check(state.serial_selected)) return refusal;
  // A file that could not be read here is read by PS itself.
  if (!state.serial_number) return std::nullopt;
  serial_file_rewrite_check(serial_state(), state.serial_file);
  SerialNumber& number = *state.serial_number;
  const ModuleWindow window = current_module_window(module_state());
  if (StepCheck refusal = serial_number_check(number, window)) return refusal;
  PartChange change;
  change.low = window.window_object_address(number.address).value();
  change.values = serial_storage_bytes(number);
  change.high = change.low + static_cast<std::int64_t>(change.values.size()) - 1;
  state.changes.push_back(change);
  advance_serial_number(number);
  return std::nullopt;
}

// A user routine may erase (a page, say): the module counts as blank after it.
StepCheck user_command_step(const UserParameter&, ScriptCheckState& state) {
  state.changes.push_back(blank_part());
  return std::nullopt;
}

}  // namespace vx::programmer
