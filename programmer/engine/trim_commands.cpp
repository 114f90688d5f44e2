/*
 * Carries out PT. It refuses an unusable measured trim value, reloads the program routine, then
 * handles each trim location in turn. At each one it reads the byte held there: a preserved
 * non-blank byte is skipped, a non-blank byte other than the value is refused, a byte already
 * equal to the value is accepted, and a blank one is programmed and read back. The checks live in
 * their own functions so that other callers can ask the same questions; most failures write a line
 * and halt with programming_failed.
 */
#include "programmer/engine/trim_commands.h"

#include "foundation/kstring.h"
#include "foundation/run_control.h"
#include "foundation/status_output.h"
#include "interface/srecord_download.h"
#include "interface/target_operations.h"
#include "interface/target_read_cache.h"
#include "programmer/engine/algorithm_routines.h"
#include "programmer/engine/chosen_module.h"
#include "programmer/engine/module_state.h"
#include "programmer/engine/program_commands.h"
#include "programmer/engine/trim_locations.h"

namespace vx::programmer {
namespace {

[[noreturn]] void fail_trim(const ShortText& line) {
  WRITELN_TO_DEBUG(line);
  internal_prog_halt(result::programming_failed);
}

// `address` is the device's: the pipeline takes object addresses, which the CM base moves.
void program_one_byte(EngineRun& run, std::uint16_t address, std::uint8_t value) {
  run.download.error = false;
  // The device address becomes the object address the pipeline works in, and the pipeline is given
  // the range at to at + 3.
  const std::int32_t at = current_module_window(run.module).object_address(address);
  ProgramPipeline pipeline = module_pipeline(run.module, at, at + 3);
  // A trim location inside a preserved range is still the trim location.
  pipeline.set_allow_preserved(true);
  pipeline.add_program_byte(value);
  // Any failure of the collected write ends the run with programming_failed.
  if (!program_collected_blocks(run, pipeline, {}, ShownAddress::device)) fail_trim("Error during programming.");
}

}  // namespace

StepCheck trim_value_check(const TrimState& trim) {
  if (trim_value_valid(trim)) return std::nullopt;
  return StepRefusal{{" Error : Trim value is not valid."}, result::programming_failed};
}

StepCheck trim_location_check(std::uint16_t address, std::uint8_t held, std::optional<std::uint8_t> value,
                              std::string_view name) {
  // 0xFF counts as blank. When value is empty, held == value is false, so only 0xFF passes.
  if (held == 0xFF || held == value) return std::nullopt;
  return StepRefusal{{"Unable to program " + ShortText(name) + " Location $" + hex_word(address) + " as it is not blank($" +
                      hex_byte(held) + ")."},
                     result::programming_failed};
}

StepCheck trim_location_verify_check(std::uint16_t address, std::optional<std::uint8_t> file_byte, std::string_view name,
                                     std::optional<std::uint8_t> held) {
  // A location the file gives no byte passes. Otherwise the file's byte must equal held: file 0x5A
  // with held 0x5A passes, while an empty held refuses any byte.
  if (!file_byte || file_byte == held) return std::nullopt;
  return StepRefusal{{"The object file gives " + ShortText(name) + " Location $" + hex_word(address) + " a byte($" +
                      hex_byte(*file_byte) + "), where PT programs the measured trim."},
                     result::checksum_error};
}

void program_trim_location(EngineRun& run, std::uint16_t address, std::uint8_t value, std::string_view name) {
  const ShortText location = ShortText(name) + " Location ";
  const std::uint16_t raw = read_target_byte_cached(address);
  // A byte that cannot be read is neither blank nor the value.
  if (raw == unreadable_target_byte) {
    fail_trim("Unable to read " + location + "$" + hex_word(address) + ".");
  }
  // A byte outside the object's ranges is taken as blank (0xFF), so it is programmed.
  const auto held = static_cast<std::uint8_t>(raw == outside_object_ranges ? 0xFF : raw);
  if (held != 0xFF) {
    const ShortText held_text = "($" + hex_byte(held) + ")";
    const ModuleWindow window = current_module_window(run.module);
    // A non-blank preserved location is left as it is and PT goes on. A blank preserved one falls
    // through and is programmed, which is why program_one_byte allows preserved addresses.
    if (address_preserved(window, window.object_address(address))) {
      WRITELN_TO_DEBUG("Skipping Preserved " + location + "$" + hex_word(address) + " as it is not blank" + held_text +
                       ".");
      return;
    }
    // For a non-blank location that is not preserved, only a byte equal to value passes; nothing
    // is written, and the location is reported as programmed.
    if (const StepCheck refusal = trim_location_check(address, held, value, name)) halt_on_refusal(*refusal);
    WRITELN_TO_DEBUG(location + "($" + hex_word(address) + ") has been programmed " + held_text + ".");
    return;
  }
  WRITE_TO_DEBUG("Programming " + ShortText(name) + " value $" + hex_byte(value) + " to location $    ");
  program_one_byte(run, address, value);
  const std::uint8_t readback = READ_DATA_BYTE(address);
  // The read-back must match exactly; any other byte ends the run with programming_failed.
  if (readback != value) {
    fail_trim(" Failure. " + ShortText(name) + " value in device($" + hex_byte(readback) +
              ") does not match calculated value $" + hex_byte(value) + ".");
  }
  WRITELN_TO_DEBUG(" Success.");
}

void program_trim(EngineRun& run) {
  const TrimState& trim = run.module.trim;
  if (!trim.enabled) return;
  // Refusing here means nothing is written, and no routine is loaded, for an all-zeros or all-ones
  // trim value.
  if (const StepCheck refusal = trim_value_check(trim)) halt_on_refusal(*refusal);
  // The program routine is reloaded, and PC set to its entry, once before any location is written.
  run.target.registers.PC = static_cast<std::uint16_t>(reload_algorithm_page(run, program_routine_entry(run.module), true));
  END_DEBUG_LINE();
  // Locations are written in the order trim_locations gives, and a failure at one halts before the
  // later ones are touched.
  for (const TrimLocation& location : trim_locations(trim)) {
    program_trim_location(run, location.address, location.value, location.name);
  }
}

}  // namespace vx::programmer
