#include "programmer/steps_after_erase.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "foundation/kstring.h"
#include "foundation/run_control.h"
#include "foundation/status_output.h"
#include "programmer/chosen_module.h"
#include "programmer/command_loop.h"
#include "programmer/command_ranges.h"
#include "programmer/command_table.h"
#include "programmer/crc_commands.h"
#include "programmer/erase_commands.h"
#include "programmer/file_roles.h"
#include "programmer/module_state.h"
#include "programmer/object_file_check.h"
#include "programmer/object_image_load.h"
#include "programmer/program_commands.h"
#include "programmer/programmer_run.h"
#include "programmer/range_parameters.h"
#include "programmer/script_look_ahead.h"
#include "programmer/serial_commands.h"
#include "programmer/step_check.h"
#include "programmer/trim_commands.h"
#include "programmer/trim_locations.h"
#include "programmer/upload_commands.h"
#include "programmer/utility_commands.h"
#include "programmer/verify_compare.h"
#include "programmer/verify_commands.h"

namespace vx::programmer {
namespace {

// Object addresses low..high as a later command leaves them: erased, holding `values` from low,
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
};

PartChange erased(std::int32_t low, std::int64_t high, bool whole_pages) {
  PartChange change;
  change.low = low;
  change.high = high;
  change.erased = true;
  change.erases_whole_pages = whole_pages;
  return change;
}

// What the commands read so far leave for the next one.
struct LaterState {
  ShortText object_file;
  bool object_file_selected = false;
  std::vector<ShortText> uploads;
  // The run's roles with those the commands read so far claim.
  FileRoles roles = file_roles();
  // What the commands since the erase write and erase, in their order: what the part will hold.
  std::vector<PartChange> changes;
  bool serial_selected = false;
  ShortText serial_file;
  std::optional<SerialNumber> serial_number;
  // PT programmed the trim since the erase.
  bool trim_programmed = false;
};

bool written_by_script(const LaterState& state, const ShortText& name) {
  return std::any_of(state.uploads.begin(), state.uploads.end(),
                     [&name](const ShortText& upload) { return upload == name || same_file(upload, name); });
}

// What the part will hold at a device address after the erase: what the last command that wrote
// or erased it left there. Nothing where only the command that meets it can tell: the pages of a
// range erase may reach it, or a command left it so.
std::optional<std::uint8_t> held_after_erase(const LaterState& state, const ModuleWindow& window, std::uint16_t address) {
  const std::int32_t at = window.object_address(address);
  for (auto change = state.changes.rbegin(); change != state.changes.rend(); ++change) {
    if (at < change->low || at > change->high) {
      if (change->erases_whole_pages) return std::nullopt;
      continue;
    }
    if (change->unknown) return std::nullopt;
    if (change->erased) return 0xFF;
    if (change->file.empty()) return change->values[static_cast<std::size_t>(at - change->low)];
    if (const std::optional<std::uint8_t> byte = programmed_object_byte(change->file, at)) return *byte;
  }
  return 0xFF;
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

// The object file is one the script writes after the erase: it is checked when its command runs.
bool file_written_later(const LaterState& state) {
  return state.object_file_selected && written_by_script(state, state.object_file);
}

// PT leaves its value at each trim location that is not preserved; where the part's byte is not
// known here, PT finds what it finds.
StepCheck later_trim_check(LaterState& state, const ModuleWindow& window) {
  const TrimState& trim = module_state().trim;
  if (!trim.enabled) return std::nullopt;
  if (StepCheck refusal = trim_value_check(trim)) return refusal;
  std::vector<PartChange> written;
  for (const TrimLocation& location : trim_locations(trim)) {
    const std::int32_t at = window.object_address(location.address);
    if (address_preserved(window, at)) continue;
    PartChange change;
    change.low = at;
    change.high = at;
    const std::optional<std::uint8_t> held = held_after_erase(state, window, location.address);
    if (!held) {
      change.unknown = true;
      written.push_back(change);
      continue;
    }
    if (StepCheck refusal = trim_location_check(location.address, *held, location.value, location.name)) return refusal;
    change.values = {location.value};
    written.push_back(change);
  }
  state.changes.insert(state.changes.end(), written.begin(), written.end());
  state.trim_programmed = true;
  return std::nullopt;
}

// A verify of the object file after PT, over the object addresses it compares: the part holds the
// trim where the file may give a trim location another byte.
StepCheck later_trim_verify_check(const LaterState& state, const ModuleWindow& window,
                                  const std::function<bool(std::int32_t)>& compared) {
  if (!state.trim_programmed) return std::nullopt;
  for (const TrimLocation& location : trim_locations(module_state().trim)) {
    const std::int32_t at = window.object_address(location.address);
    if (!compared(at)) continue;
    const std::optional<std::uint8_t> held = held_after_erase(state, window, location.address);
    if (!held) continue;
    if (StepCheck refusal =
            trim_location_verify_check(location.address, programmed_object_byte(state.object_file, at), location.name, held)) {
      return refusal;
    }
  }
  return std::nullopt;
}

// PS programs the number in hand and leaves the file holding the next one for the PS after it.
StepCheck later_serial_check(LaterState& state, const ModuleWindow& window) {
  if (StepCheck refusal = serial_selection_check(state.serial_selected)) return refusal;
  // A file that could not be read here is read by PS itself.
  if (!state.serial_number) return std::nullopt;
  serial_file_rewrite_check(state.serial_file);
  SerialNumber& number = *state.serial_number;
  if (StepCheck refusal = serial_number_check(number, window)) return refusal;
  PartChange change;
  change.low = static_cast<std::int32_t>(number.address);
  change.values = serial_storage_bytes(number);
  change.high = change.low + static_cast<std::int64_t>(change.values.size()) - 1;
  state.changes.push_back(change);
  advance_serial_number(number);
  return std::nullopt;
}

// The check of one later command; the state moves on with what the command selects.
StepCheck later_step_check(std::uint16_t code, const ShortText& parameters, bool cut, LaterState& state) {
  const ModuleWindow window = current_module_window();
  const ShortText name = trim(parameters);
  switch (code) {
    case command::SS: {
      // A file the script writes after the erase is checked when its command runs.
      if (!written_by_script(state, name)) {
        if (StepCheck refusal = object_file_selection_check(parameters, cut, state.roles)) return refusal;
      }
      claim_file_role(name, FileRole::object_file, state.roles);
      state.object_file = name;
      state.object_file_selected = true;
      return std::nullopt;
    }
    case command::UM:
      if (StepCheck refusal = upload_file_check(parameters, cut, state.roles)) return refusal;
      state.uploads.push_back(upload_name(parameters));
      claim_file_role(state.uploads.back(), FileRole::upload_file, state.roles);
      return std::nullopt;
    case command::UR: {
      ShortText upload;
      if (StepCheck refusal = upload_range_check(parameters, cut, window, &upload, state.roles)) return refusal;
      state.uploads.push_back(upload);
      claim_file_role(upload, FileRole::upload_file, state.roles);
      return std::nullopt;
    }
    case command::PM:
    case command::PR: {
      ParameterRange range{window.cm_base, static_cast<std::int32_t>(window.window_end())};
      if (code == command::PR) {
        if (StepCheck refusal = window_range_check(parameters, window, &range)) return refusal;
      }
      if (file_written_later(state)) return std::nullopt;
      if (StepCheck refusal =
              object_file_check(state.object_file, state.object_file_selected, range.start, range.end)) {
        return refusal;
      }
      state.changes.push_back({range.start, range.end, {}, state.object_file, false});
      return std::nullopt;
    }
    case command::PB:
    case command::PW: {
      ValueLine line;
      if (StepCheck refusal = value_line_check(parameters, code == command::PW, window, &line)) return refusal;
      state.changes.push_back(values_written(line, code == command::PW, window));
      return std::nullopt;
    }
    case command::EB:
    case command::EW: {
      ParameterRange range;
      if (StepCheck refusal = erase_range_check(parameters, code == command::EW, window, &range)) return refusal;
      const auto size = static_cast<std::int64_t>(erase_size(range, code == command::EW));
      state.changes.push_back(erased(range.start, range.start + size - 1, true));
      return std::nullopt;
    }
    case command::EN:
      if (StepCheck refusal = blank_check_routines_check(module_start(), module_size())) return refusal;
      state.changes.push_back(erased(window.cm_base, window.window_end(), false));
      return std::nullopt;
    case command::EM:
      state.changes.push_back(erased(window.cm_base, window.window_end(), false));
      return std::nullopt;
    case command::BM:
      return blank_check_routines_check(module_start(), module_size());
    case command::VM:
    case command::VR: {
      ParameterRange range{window.cm_base, static_cast<std::int32_t>(window.window_end())};
      if (code == command::VR) {
        if (StepCheck refusal = verify_range_parameters_check(parameters, state.object_file_selected, window, &range)) {
          return refusal;
        }
      }
      if (file_written_later(state)) return std::nullopt;
      if (StepCheck refusal = verify_module_check(state.object_file, state.object_file_selected, range.start, range.end)) {
        return refusal;
      }
      StepCheck refusal = later_trim_verify_check(state, window, [&window, &range](std::int32_t at) {
        return compared_address(window, range.start, range.end, at) && !address_preserved(window, at);
      });
      // VM and VR end as a verify that found a difference.
      if (refusal) refusal->result = result::verify_difference;
      return refusal;
    }
    case command::VC:
      if (file_written_later(state)) return verify_crc_setting_check(state.object_file_selected);
      if (StepCheck refusal = verify_crc_check(state.object_file, state.object_file_selected)) return refusal;
      return later_trim_verify_check(state, window, [&window](std::int32_t at) { return object_byte_qualifies(window, at); });
    case command::PT:
      return later_trim_check(state, window);
    case command::CS: {
      if (StepCheck refusal = serial_file_check(parameters, cut, state.serial_number, state.roles)) return refusal;
      claim_file_role(name, FileRole::serial_number_file, state.roles);
      state.serial_file = name;
      state.serial_selected = true;
      return std::nullopt;
    }
    case command::PS:
      return later_serial_check(state, window);
    case command::BR:
      return blank_check_range_check(parameters, window);
    case command::SM:
      return show_range_check(parameters, window);
    case command::DE:
      return delay_check(parameters);
    case command::VV:
      return crc_value_check(parameters);
    default:
      if (code >= command::first_user && code < command::first_user + user_command_count) {
        return user_parameter_check(parameters, code);
      }
      return std::nullopt;
  }
}

bool module_changes_after(std::uint16_t code) {
  return code == command::CM || code == command::RE || code == command::GO || code == command::QU;
}

void say_refused_line(std::int32_t line_number, const ShortText& line) {
  END_DEBUG_LINE();
  WRITELN_TO_DEBUG("Error - Nothing is erased: line " + long_to_str(line_number) +
                   " of the command file would be refused after the erase: " + line);
}

// The command's own lines, each on a line of its own, and its result.
[[noreturn]] void halt_with_lines(const StepRefusal& refusal) {
  END_DEBUG_LINE();
  for (const ShortText& refusal_line : refusal.lines) {
    const ShortText text = trim(refusal_line);
    if (!text.empty()) WRITELN_TO_DEBUG(text);
  }
  internal_prog_halt(refusal.result);
}

}  // namespace

void refuse_erase_before_refused_steps(std::optional<ErasedRange> range_erase) {
  ProgrammerRun& run = programmer_run();
  LaterState state;
  if (range_erase) state.changes.push_back(erased(range_erase->low, range_erase->high, true));
  state.object_file = run.object_file_name;
  state.object_file_selected = run.object_file_specified;
  state.serial_selected = serial_state().selected;
  state.serial_file = run.serial_file_name;
  if (state.serial_selected) state.serial_number = serial_state().number;
  for (const ScriptCommand& command : script_commands_after(run.command_file, script_command_code)) {
    // The loop refuses the line before its command runs.
    if (const StepCheck refusal = command_line_check(command.code, command.cut)) {
      say_refused_line(command.line_number, command.text);
      halt_with_lines(*refusal);
    }
    if (module_changes_after(command.code)) return;
    const ShortText parameters = command.parameters();
    std::optional<StepRefusal> refusal;
    try {
      // What the checks write (a load's warnings) is the commands' own to show when they run.
      const QuietStatus quiet;
      refusal = later_step_check(command.code, parameters, command.cut, state);
    } catch (const std::runtime_error&) {
      // The input/output failure the command would meet (a file it could not rewrite) ends the
      // run as it would, before the erase.
      say_refused_line(command.line_number, command.text);
      throw;
    }
    if (!refusal) continue;
    say_refused_line(command.line_number, command.text);
    // Asked again aloud, its load afresh: a format module that refused the file says why, as it
    // would at the command.
    forget_command_object_image();
    later_step_check(command.code, parameters, command.cut, state);
    halt_with_lines(*refusal);
  }
}

}  // namespace vx::programmer
