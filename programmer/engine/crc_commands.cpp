/*
 * Runs the VC, SC and VV commands by loading a small checksum routine into target RAM and letting
 * the target compute values block by block. VC walks the object image with ObjectBlockWalker and
 * compares each block's file value with the device's value. SC and VV split the module window into
 * runs of counted addresses and chain one value through them. Each command loads the routine first
 * and gives its RAM back through restore_routine_memory before it finishes or halts.
 * run_target_crc switches pages around every routine run.
 */
#include "programmer/engine/crc_commands.h"

#include "foundation/kstring.h"
#include "foundation/run_control.h"
#include "foundation/run_state.h"
#include "foundation/status_output.h"
#include "interface/srecord_download.h"
#include "interface/target_operations.h"
#include "interface/target_writes.h"
#include "loaders/object_image.h"
#include "programmer/engine/algorithm_routines.h"
#include "programmer/engine/chosen_module.h"
#include "programmer/engine/line_words.h"
#include "programmer/engine/crc_blocks.h"
#include "programmer/engine/crc_check_value.h"
#include "programmer/engine/crc_routine.h"
#include "programmer/engine/module_state.h"
#include "programmer/engine/object_file_check.h"
#include "programmer/engine/object_image_load.h"
#include "programmer/engine/programmer_run.h"

namespace vx::programmer {
namespace {

const ShortText kind(check_value_kind);

// The plain function form of cancel_requested, passed to next_block as the abort test.
bool aborted() { return cancel_requested(); }

[[noreturn]] void halt_checksum_cancelled(const ShortText& users_cancel) {
  WRITELN_TO_DEBUG(users_cancel);
  internal_prog_halt(result::checksum_error);
}

void restore_routine_memory(EngineRun& run, std::uint16_t routine) {
  Load_crc_algorithm(run.crc_routine, CrcRoutineMode::restore_memory, routine);
}

// Every way out after the routine was loaded gives the algorithm its RAM back first.
[[noreturn]] void fail_after_load(EngineRun& run, std::uint16_t routine, const ShortText& line, const ScriptResult& result) {
  // The error flag is set and the borrowed RAM restored before the halt, since internal_prog_halt
  // does not return.
  WRITELN_TO_DEBUG(line);
  run.download.error = true;
  restore_routine_memory(run, routine);
  internal_prog_halt(result);
}

// The pages of a block, switched as the page selection would but on the block's range.
void select_block_pages(ModuleState& module, std::uint32_t first, std::uint32_t last) {
  FixedPageRegister& fixed = module.fixed_page;
  // The fixed page register is set only for blocks at device address 0x10000 and up, and its
  // original byte is saved once. The applied flag stops a second save from overwriting that byte
  // with the altered value.
  if (fixed.in_use && first >= 0x10000 && !fixed.applied) {
    fixed.saved = READ_DATA_BYTE(fixed.address);
    WRITE_DATA_BYTE(fixed.address, static_cast<std::uint8_t>(fixed.saved | fixed.or_value));
    fixed.applied = true;
  }
  PagingWindow& window = module.window;
  // The window register is written only when the block's low 16 bits overlap low..high, with the
  // page taken from bits 16 and up of first. For example, first 0x28100 with window 0x8000-0xBFFF
  // writes 2.
  if (window.in_use && !window.applied && (first & 0xFFFF) <= window.high && window.low <= (last & 0xFFFF)) {
    window.saved = READ_DATA_BYTE(window.page_register);
    WRITE_DATA_BYTE(window.page_register, static_cast<std::uint8_t>(first >> 16));
    window.applied = true;
  }
}

// Whether SC and VV take the object address into the module's value.
bool module_address_counted(const ModuleWindow& window, const ModuleState& module, std::int64_t address) {
  return address_in_module(window, static_cast<std::int32_t>(address)) && !crc_excluded(module, address);
}

void restore_block_pages(ModuleState& module) {
  // Clearing applied lets the next block save the register afresh.
  if (module.fixed_page.applied) {
    WRITE_DATA_BYTE(module.fixed_page.address, module.fixed_page.saved);
    module.fixed_page.applied = false;
  }
  if (module.window.applied) {
    WRITE_DATA_BYTE(module.window.page_register, module.window.saved);
    module.window.applied = false;
  }
}

}  // namespace

bool object_byte_qualifies(const ModuleWindow& window, std::int64_t address) {
  const auto object_address = static_cast<std::int32_t>(address);
  return address_in_module(window, object_address) && !address_preserved(window, object_address);
}

std::uint16_t load_crc_routine(EngineRun& run) {
  ModuleState& module = run.module;
  reload_algorithm_page(run, program_routine_entry(module), true);
  // The routine goes in the RAM buffer unless the buffer holds fewer than crc_routine_size bytes.
  // In that case it overwrites the algorithm's base, whose bytes are saved first so
  // restore_routine_memory can put them back.
  auto routine = static_cast<std::uint16_t>(module.entries[entry::ram_buffer]);
  // Too small a buffer: the routine borrows the start of the algorithm itself.
  if (module.entries[entry::ram_buffer_size] < crc_routine_size) {
    routine = static_cast<std::uint16_t>(module.algorithm_base_address);
    Load_crc_algorithm(run.crc_routine, CrcRoutineMode::save_memory, routine);
  }
  // A failed read-back still restores RAM before halting; the restore does nothing if nothing was
  // saved.
  if (!Load_crc_algorithm(run.crc_routine, CrcRoutineMode::load, routine)) {
    WRITE_TO_DEBUG("Error loading " + kind + " Algorithm.");
    run.download.error = true;
    restore_routine_memory(run, routine);
    internal_prog_halt(result::checksum_algorithm_not_loaded);
  }
  return routine;
}

std::uint32_t run_target_crc(EngineRun& run, std::uint16_t routine, std::uint32_t first, std::uint32_t last,
                             std::uint32_t value_in) {
  ModuleState& module = run.module;
  // Block ends arrive as object addresses and become device addresses before pages are chosen.
  const std::uint32_t device_first = device_address(module, first);
  const std::uint32_t device_last = device_address(module, last);
  select_block_pages(module, device_first, device_last);
  const std::uint32_t value = run_crc_routine(run.target.registers, routine, device_first, device_last, value_in);
  // Pages go back after every block, so the next block's selection saves the original register
  // contents.
  restore_block_pages(module);
  return value;
}

StepCheck verify_crc_setting_check(const RunOptions& options, bool selected) {
  // The file test comes before the sort test, so a missing file is reported even when sorting is
  // off.
  if (!selected) return StepRefusal{{"Error - S record file is not selected.\x07"}, result::no_object_to_verify};
  if (!options.sort_flag) return StepRefusal{{ShortText(result::sorting_needed.text)}, result::sorting_needed};
  return std::nullopt;
}

StepCheck verify_crc_check(EngineRun& run, const ShortText& name, bool selected) {
  if (StepCheck refusal = verify_crc_setting_check(run.programmer.options, selected)) return refusal;
  const CheckedObjectFile checked(run.programmer, name);
  if (!load_command_object_image(run)) return StepRefusal{{"Error while loading S-record file."}, result::no_object_to_verify};
  const ModuleWindow window = current_module_window(run.module);
  // This walker only probes for one qualifying byte. Probing reads from the image, so the image is
  // rewound afterwards.
  const ObjectBlockWalker walker(loaders::next_image_byte,
                                 [&window](std::int64_t address) { return object_byte_qualifies(window, address); });
  const bool data = walker.more();
  loaders::rewind_object_image();
  if (!data) return StepRefusal{{"Error - no valid data in range of module."}, result::no_data_in_range};
  return std::nullopt;
}

void verify_crc(EngineRun& run) {
  END_DEBUG_LINE();
  ProgrammerRun& programmer = run.programmer;
  if (const StepCheck refusal = verify_crc_check(run, programmer.object_file_name, programmer.object_file_specified)) {
    // The engine's error flag tells of a checksum pass that failed; without a file none began.
    if (programmer.object_file_specified) run.download.error = true;
    halt_on_refusal(*refusal);
  }
  warn_of_srecord_mismatch(programmer);
  const std::uint16_t routine = load_crc_routine(run);
  END_DEBUG_LINE();
  WRITE_TO_DEBUG("Verifying object file " + kind + " to device ranges ... ");
  const ModuleWindow window = current_module_window(run.module);
  // The check has read from the image, so it is rewound before the real walk.
  loaders::rewind_object_image();
  ObjectBlockWalker walker(loaders::next_image_byte,
                           [&window](std::int64_t address) { return object_byte_qualifies(window, address); });
  END_DEBUG_LINE();
  while (walker.more() && !aborted()) {
    const CrcBlock block = walker.next_block(aborted);
    // A block cut short by a cancel is not sent to the target.
    if (aborted()) break;
    WRITE_TO_DEBUG("   block " + hex_long(static_cast<std::uint32_t>(block.first)) + "-" +
                   hex_long(static_cast<std::uint32_t>(block.last)) + " ... ");
    const std::uint32_t device = run_target_crc(run, routine, static_cast<std::uint32_t>(block.first),
                                                static_cast<std::uint32_t>(block.last), 0);
    // A cancelled routine left no value to compare.
    if (aborted()) break;
    // Both values start from 0 for each block, so the comparison is per block; the cumulative
    // value only appears in the success line.
    if (device != block.value) {
      fail_after_load(run, routine,
                      kind + " Error in block. (File = $" + check_value_hex(block.value) + ", Device = $" +
                          check_value_hex(device) + ")",
                      result::checksum_error);
    }
    WRITELN_TO_DEBUG("Ok.");
  }
  // Borrowed RAM is returned on success and on cancel alike, before the cancel halt.
  restore_routine_memory(run, routine);
  if (aborted()) halt_checksum_cancelled("Verify Checksum Canceled by user.");
  WRITELN_TO_DEBUG("   Checksum Verification Successful. (Cumulative " + kind + "=$" +
                   check_value_hex(walker.cumulative()) + ")");
}

StepCheck crc_module_data_check(const ModuleState& module, const ModuleWindow& window) {
  // Stops at the first counted address; a module with none costs a scan of the whole window.
  for (std::int64_t address = window.cm_base; address <= window.window_end(); ++address) {
    if (module_address_counted(window, module, address)) return std::nullopt;
  }
  return StepRefusal{{"Error - no valid data in range of module."}, result::no_data_in_range};
}

std::uint32_t calculate_device_crc(EngineRun& run) {
  ModuleState& module = run.module;
  const ModuleWindow window = current_module_window(module);
  if (const StepCheck refusal = crc_module_data_check(module, window)) halt_on_refusal(*refusal);
  const std::uint16_t routine = load_crc_routine(run);
  const std::vector<AddressRun> runs =
      qualifying_runs(window.cm_base, window.window_end(),
                      [&](std::int64_t address) { return module_address_counted(window, module, address); });
  std::uint32_t value = 0;
  for (const AddressRun& counted : runs) {
    if (aborted()) break;
    // Each run continues from the previous run's value, so the result equals one pass over all
    // counted addresses in ascending order.
    value = run_target_crc(run, routine, static_cast<std::uint32_t>(counted.first),
                           static_cast<std::uint32_t>(counted.last), value);
  }
  restore_routine_memory(run, routine);
  if (aborted()) halt_checksum_cancelled("Checksum calculation canceled by user.");
  return value;
}

void show_module_crc(EngineRun& run) {
  END_DEBUG_LINE();
  WRITE_TO_DEBUG("Calculating Device " + kind + " ... ");
  const std::uint32_t value = calculate_device_crc(run);
  WRITELN_TO_DEBUG(kind + "=$" + check_value_hex(value));
}

StepCheck crc_value_check(const ShortText& parameters, std::uint32_t* read) {
  std::size_t cursor = 1;
  const std::optional<std::int32_t> value = hex_word_value(line_word(parameters, cursor));
  if (!value) return bad_hex_parameter();
  // Only one word is read. Passing nullptr for read makes this a pure check.
  if (read != nullptr) *read = static_cast<std::uint32_t>(*value);
  return std::nullopt;
}

void verify_module_crc_value(EngineRun& run, const CrcValueLine& line) {
  const std::uint32_t expected = line.expected;
  END_DEBUG_LINE();
  WRITE_TO_DEBUG("Comparing Device " + kind + " to $" + check_value_hex(expected) + "... ");
  const std::uint32_t value = calculate_device_crc(run);
  const ShortText device = "(Device " + kind + " = $" + check_value_hex(value) + ")";
  // All 24 bits, sum and CRC alike, must match.
  if (value != expected) {
    WRITELN_TO_DEBUG("Error! " + kind + " does not match. " + device);
    internal_prog_halt(result::checksum_mismatch);
  }
  WRITELN_TO_DEBUG("Success! " + device);
}

}  // namespace vx::programmer
