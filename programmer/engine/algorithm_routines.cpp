/*
 * Runs the routines that the algorithm file downloads into target RAM, and keeps the right section
 * of those routines loaded. Each call writes its arguments into the parameter block at
 * entries[parameter_block] and into the register model. reload_algorithm_page then turns the
 * routine's entry into a RAM start, loading that section's records first when another section is
 * resident. run_routine starts the CPU there and waits, and the result comes back in H:X or in the
 * block's length word. The page functions bracket accesses with the page routines, the fixed page
 * register and the paging window, and install_page_selection hands them to the interface settings.
 */
#include "programmer/engine/algorithm_routines.h"

#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "foundation/run_control.h"
#include "foundation/status_output.h"
#include "interface/engine_settings.h"
#include "interface/srecord_download.h"
#include "interface/target_operations.h"
#include "interface/target_writes.h"
#include "programmer/engine/algorithm_file.h"
#include "programmer/engine/module_state.h"

namespace vx::programmer {
namespace {

// all sends the whole register model before the resume; pc_only sends just the PC, so the routine
// sees whatever the target's other registers hold.
enum class RegisterWrite : std::uint8_t { all, pc_only };
// freeze_then_key reports a stop without checking for a cancel and without reading the registers
// back.
enum class Wait : std::uint8_t { cancellable_with_grace, cancellable, freeze_then_key };

// After a cancel the routine may still finish: up to 1000 more polls.
constexpr std::int32_t cancel_grace_ms = 2000;

// Only the low 16 bits reach the block: call_program_routine passes a device address's bits 16-31
// through H and X instead.
void write_parameter(const ModuleState& module, std::uint32_t offset, std::uint32_t value) {
  WRITE_DATA_WORD(module.entries[entry::parameter_block] + offset, static_cast<std::uint16_t>(value));
}

std::uint16_t read_parameter(const ModuleState& module, std::uint32_t offset) {
  return READ_DATA_WORD(module.entries[entry::parameter_block] + offset);
}

// H takes bits 8-15 and X bits 0-7; higher bits are dropped, so 0x12345 gives H=0x23, X=0x45.
void set_hx(TMCURegisters& registers, std::uint32_t value) {
  registers.H = static_cast<std::uint8_t>(value >> 8);
  registers.X = static_cast<std::uint8_t>(value);
}

// H * 256 + X of the register model.
std::uint16_t routine_result(const TMCURegisters& registers) {
  return static_cast<std::uint16_t>(registers.H << 8 | registers.X);
}

// Starts the routine with the register model as it stands and waits for it; true when it
// stopped without a cancel.
bool run_routine(TMCURegisters& registers, std::uint32_t routine, RegisterWrite write, Wait wait) {
  // The PC is cut to 16 bits, so callers pass the RAM start that reload_algorithm_page returns,
  // not a sectioned entry.
  registers.PC = static_cast<std::uint16_t>(routine);
  if (write == RegisterWrite::all) {
    PUT_CPU_THINGS();
  } else {
    PUT_PC();
  }
  RESUME();
  switch (wait) {
    case Wait::cancellable_with_grace:
      WAIT_FOR_FREEZE_OR_KEY_DELAY(cancel_grace_ms);
      break;
    case Wait::cancellable:
      WAIT_FOR_FREEZE_OR_KEY();
      break;
    case Wait::freeze_then_key:
      if (!WAIT_FOR_FREEZE()) WAIT_FOR_FREEZE_OR_KEY();
      return true;
  }
  // The cancel is read before the registers are fetched back, and they are fetched in both cases.
  const bool cancelled = cancel_requested();
  GET_CPU_THINGS();
  return !cancelled;
}

// failed() is true when the wait was cancelled or H:X is not 0.
RoutineOutcome outcome_from_registers(const TMCURegisters& registers, bool stopped) {
  return RoutineOutcome{!stopped, routine_result(registers)};
}

// Erase and blank check report through the length word (+4). After a cancel the word is not read
// and the result stays 0, so cancelled alone makes failed() true.
RoutineOutcome outcome_from_result_word(const ModuleState& module, bool stopped) {
  return RoutineOutcome{!stopped, stopped ? read_parameter(module, parameter::length) : std::uint16_t{0}};
}

void call_page_routine(EngineRun& run, std::uint32_t routine, RegisterWrite write) {
  // The page routines' outcome is not examined: freeze_then_key always reports a stop.
  run_routine(run.target.registers, reload_algorithm_page(run, routine, true), write, Wait::freeze_then_key);
}

// The 1-based column where a record's data starts: 9 for S1 (after "S1", the count pair and four
// address digits), 11 for S2, and 13 for any other type.
std::uint16_t data_column(char type) { return type == '1' ? 9 : type == '2' ? 11 : 13; }

}  // namespace

// The file name is stored even when the text cannot be read, so a later reload_algorithm_page
// reads the same file. The stream is local, and download.file is cleared before returning.
void load_algorithm_records(EngineRun& run, const ShortText& file_name) {
  ModuleState& module = run.module;
  SrecordDownload& download = run.download;
  download.error = false;
  const std::optional<std::string> text = read_algorithm_text(file_name);
  module.download_file_name = file_name;
  if (!text) {
    download.error = true;
    return;
  }
  std::istringstream file(*text);
  download.file = &file;
  download.expected_next_address.reset();
  download.run_length = 0;
  while (file.peek() != std::char_traits<char>::eof()) {
    if (!read_srecord_line(false)) continue;
    if (download.error) break;
    std::uint32_t address = download.record_address;
    // With a section mask, only records of the current section are written, at their address
    // within it. The first record fixes that section when module.first_record is set. Example:
    // with mask 0xFFFF, a record at 0x21000 is in section 0x20000 and is written at 0x1000.
    if (module.section_masked) {
      const std::uint32_t section = address & ~module.section_mask;
      if (module.first_record) {
        module.current_section = section;
        module.first_record = false;
      }
      if (section != module.current_section) continue;
      address &= module.section_mask;
    }
    download.current_address = address;
    download.write_count = download.data_count;
    write_srecord_data_bytes(data_column(download.line[1]));
    if (download.error) break;
  }
  // After an error, the bytes still buffered are not sent.
  if (!download.error) flush_target_write_buffer();
  download.file = nullptr;
}

std::uint32_t reload_algorithm_page(EngineRun& run, std::uint32_t routine, bool show) {
  ModuleState& module = run.module;
  // An unused entry (0) or an unmasked module needs no load.
  if (!module.section_masked || routine == 0) return routine;
  const std::uint32_t start = routine & module.section_mask;
  const std::uint32_t section = routine & ~module.section_mask;
  if (section == module.current_section) return start;
  // Set before the load, which filters records against current_section, so the load brings in this
  // section's records. Example: with mask 0xFFFF, routine 0x31200 loads section 0x30000 and starts
  // at 0x1200.
  module.current_section = section;
  // The download shares the writer with the programming pipeline.
  const auto saved = std::make_unique<SrecordDownload>(run.download);
  if (show) {
    END_DEBUG_LINE();
    WRITE_TO_DEBUG("Loading programming algorithm routine...");
  }
  load_algorithm_records(run, module.download_file_name);
  if (show) WRITE_TO_DEBUG("Done.");
  // Restoring the saved state also restores its error flag, so an error in this reload does not
  // show in run.download.
  run.download = *saved;
  return start;
}

RoutineOutcome call_program_routine(EngineRun& run, const StepPermit&, std::uint32_t device_address,
                                    std::uint16_t length) {
  const ModuleState& module = run.module;
  // The word routine is used whenever its entry is not 0.
  const std::uint32_t routine =
      module.entries[entry::program_word] != 0 ? module.entries[entry::program_word] : module.entries[entry::program_byte];
  write_parameter(module, parameter::ram_buffer, module.entries[entry::ram_buffer]);
  write_parameter(module, parameter::address, device_address);
  write_parameter(module, parameter::length, length);
  const std::uint32_t start = reload_algorithm_page(run, routine, true);
  TMCURegisters& registers = run.target.registers;
  // Example: device address 0x018000 puts 0x8000 in the address word, with H=0x00 and X=0x01.
  registers.H = static_cast<std::uint8_t>(device_address >> 24);
  registers.X = static_cast<std::uint8_t>(device_address >> 16);
  return outcome_from_registers(registers, run_routine(registers, start, RegisterWrite::all, Wait::cancellable_with_grace));
}

RoutineOutcome call_erase_routine(EngineRun& run, const StepPermit&, std::size_t entry_number, std::uint32_t start,
                                  std::uint32_t size) {
  const ModuleState& module = run.module;
  write_parameter(module, parameter::address, start);
  write_parameter(module, parameter::length, size);
  const std::uint32_t pc = reload_algorithm_page(run, module.entries[entry_number], true);
  // Only the PC is written, so the routine takes its arguments from the block alone.
  const bool stopped = run_routine(run.target.registers, pc, RegisterWrite::pc_only, Wait::cancellable_with_grace);
  return outcome_from_result_word(module, stopped);
}

RoutineOutcome call_blank_check_routine(EngineRun& run, bool word_wise, std::uint32_t start, std::uint32_t size,
                                        std::uint32_t& first_non_blank) {
  const ModuleState& module = run.module;
  write_parameter(module, parameter::address, start);
  write_parameter(module, parameter::length, size);
  const std::size_t entry_number = word_wise ? entry::blank_check_word : entry::blank_check_byte;
  const std::uint32_t pc = reload_algorithm_page(run, module.entries[entry_number], true);
  TMCURegisters& registers = run.target.registers;
  const bool stopped = run_routine(registers, pc, RegisterWrite::pc_only, Wait::cancellable);
  const RoutineOutcome outcome = outcome_from_result_word(module, stopped);
  // H:X holds the address just past the first non-blank unit, so one unit is stepped back: 1 byte,
  // or 2 when word-wise. Example: word-wise 0x8012 gives 0x8010.
  if (outcome.failed()) first_non_blank = static_cast<std::uint32_t>(routine_result(registers) - (word_wise ? 2 : 1));
  return outcome;
}

RoutineOutcome call_module_enable_routine(EngineRun& run) {
  const ModuleState& module = run.module;
  // Reloaded without the loading messages.
  const std::uint32_t pc = reload_algorithm_page(run, module.entries[entry::module_enable], false);
  TMCURegisters& registers = run.target.registers;
  set_hx(registers, static_cast<std::uint32_t>(module.timing_factor));
  registers.A = static_cast<std::uint8_t>(module.fcdiv_value);
  return outcome_from_registers(registers, run_routine(registers, pc, RegisterWrite::all, Wait::cancellable));
}

RoutineOutcome call_user_routine(EngineRun& run, const StepPermit&, std::size_t index, std::uint32_t parameter) {
  const ModuleState& module = run.module;
  write_parameter(module, parameter::ram_buffer, module.entries[entry::ram_buffer]);
  write_parameter(module, parameter::address, module.entries[entry::module_start]);
  const std::uint32_t pc = reload_algorithm_page(run, module.entries[entry::first_user_routine + index], true);
  TMCURegisters& registers = run.target.registers;
  // Example: parameter 0x123456 gives A=0x12, H=0x34 and X=0x56.
  registers.A = static_cast<std::uint8_t>(parameter >> 16);
  set_hx(registers, parameter);
  return outcome_from_registers(registers, run_routine(registers, pc, RegisterWrite::all, Wait::cancellable));
}

void select_address_page(EngineRun& run, std::uint32_t address) {
  ModuleState& module = run.module;
  // The three mechanisms act independently. The page routine runs on every select, with the
  // address in the block.
  if (module.entries[entry::page_select] != 0) {
    write_parameter(module, parameter::address, address);
    call_page_routine(run, module.entries[entry::page_select], RegisterWrite::all);
  }
  FixedPageRegister& fixed = module.fixed_page;
  // The fixed page register is set only for addresses above 0xFFFF, and only once until restored.
  // The applied flag keeps a second select from saving the already-paged value.
  if (fixed.in_use && address > 0xFFFF && !fixed.applied) {
    fixed.saved = READ_DATA_BYTE(fixed.address);
    WRITE_DATA_BYTE(fixed.address, static_cast<std::uint8_t>(fixed.saved | fixed.or_value));
    fixed.applied = true;
  }
  PagingWindow& window = module.window;
  const std::uint32_t offset = address & 0xFFFF;
  // Example: with a window from 0x8000 to 0xBFFF, address 0x29000 has offset 0x9000, inside it, so
  // the page register gets 0x02.
  if (window.in_use && !window.applied && offset >= window.low && offset <= window.high) {
    window.saved = READ_DATA_BYTE(window.page_register);
    WRITE_DATA_BYTE(window.page_register, static_cast<std::uint8_t>(address >> 16));
    window.applied = true;
  }
}

// Saved bytes are written back only when applied. Clearing the flags lets the next select save
// afresh.
void restore_address_page(EngineRun& run) {
  ModuleState& module = run.module;
  if (module.entries[entry::page_restore] != 0) {
    call_page_routine(run, module.entries[entry::page_restore], RegisterWrite::pc_only);
  }
  FixedPageRegister& fixed = module.fixed_page;
  if (fixed.applied) {
    WRITE_DATA_BYTE(fixed.address, fixed.saved);
    fixed.applied = false;
  }
  PagingWindow& window = module.window;
  if (window.applied) {
    WRITE_DATA_BYTE(window.page_register, window.saved);
    window.applied = false;
  }
}

bool same_address_page(const ModuleState& module, std::uint32_t a, std::uint32_t b) {
  const PagingWindow& window = module.window;
  // Without a window, fixed page or page routine, one select reaches every address.
  if (!window.in_use && !module.fixed_page.in_use && module.entries[entry::page_select] == 0) return true;
  const auto place = [&window](std::uint32_t address) {
    const std::uint32_t offset = address & 0xFFFF;
    // The key is bank * 3 + side, where side is 0 below the window or without one, 1 inside it and
    // 2 above it. Example: with a window from 0x8000 to 0xBFFF, 0x19000 gives 4 and 0x1C000 gives
    // 5, so they differ.
    const std::uint32_t side = !window.in_use || offset < window.low ? 0 : offset <= window.high ? 1 : 2;
    return std::uint64_t{address >> 16} * 3 + side;
  };
  return place(a) == place(b);
}

void install_page_selection(EngineRun& run) {
  EngineSettings& settings = run.interface_settings;
  // The lambdas hold run by reference: run must outlive every use of these settings.
  settings.select_address_page = [&run](std::uint32_t address) { select_address_page(run, address); };
  settings.restore_address_page = [&run] { restore_address_page(run); };
  settings.same_address_page = [&run](std::uint32_t a, std::uint32_t b) { return same_address_page(run.module, a, b); };
}

}  // namespace vx::programmer
