#include "programmer/engine/erase_commands.h"

#include <algorithm>

#include "foundation/kstring.h"
#include "foundation/run_control.h"
#include "foundation/status_output.h"
#include "interface/target_operations.h"
#include "interface/target_read_cache.h"
#include "programmer/engine/algorithm_routines.h"
#include "programmer/engine/choose_module.h"
#include "programmer/engine/chosen_module.h"
#include "programmer/engine/erase_hold.h"
#include "programmer/engine/flash_controller.h"
#include "programmer/engine/module_state.h"
#include "programmer/engine/program_commands.h"
#include "programmer/engine/programmer_run.h"
#include "programmer/engine/range_parameters.h"

namespace vx::programmer {
namespace {

ShortText range_text(const ModuleWindow& window, const AddressRange& range) {
  return relative_range_text(window, range.start, range.end);
}

// The erase and blank-check routines reach one page at a time.
RangeCheck check_one_page(const ModuleState& module, const ModuleWindow& window, std::int32_t start, std::int32_t end) {
  if (same_address_page(module, window.device_address(start), window.device_address(end))) return std::nullopt;
  return ParameterFailure{result::end_not_in_module, "Range crosses a page boundary."};
}

// The device spans one blank-check routine call covers, each within one page.
std::vector<DevicePiece> blank_check_pieces(const ModuleState& state, const ModuleWindow& window, std::uint32_t start,
                                            std::uint32_t size) {
  std::vector<std::uint32_t> page_cuts;
  if (state.window.in_use) page_cuts = {state.window.low, std::uint32_t{state.window.high} + 1};
  return routine_pieces(window, start, size, page_cuts);
}

std::uint32_t blank_check_size(const ParameterRange& range) {
  return static_cast<std::uint32_t>(range.end - range.start) + 1;
}

bool checked_word_wise(const ModuleState& module, const DevicePiece& piece) {
  return module.entries[entry::blank_check_word] != 0 && piece.start % 2 == 0 && piece.size % 2 == 0;
}

void free_preserved_bytes(ModuleState& module) {
  for (AddressRange& range : module.preserve_ranges) {
    range.saved.clear();
    range.all_erased = false;
  }
}

// The bytes live only in memory until they are written back: a kill or a power cut in between
// would lose them, so the log and the terminal keep them too, 16 to a line at their addresses.
void show_preserved_bytes(const ModuleWindow& window, const AddressRange& range) {
  constexpr std::size_t per_line = 16;
  const auto first = static_cast<std::uint32_t>(window.cm_base) + range.start;
  for (std::size_t at = 0; at < range.saved.size(); at += per_line) {
    ShortText line = "Preserved data at $" + hex_long(first + static_cast<std::uint32_t>(at)) + ":";
    for (std::size_t i = at; i < std::min(at + per_line, range.saved.size()); ++i) line += " " + hex_byte(range.saved[i]);
    WRITELN_TO_DEBUG(line);
  }
}

// The bytes go back where they were read: module start + start .. module start + end. Each range
// lies in the module (preserved_ranges_check).
void save_preserved_ranges(ModuleState& module, const ModuleWindow& window) {
  // Every read comes before the erase; a byte is unreadable only when its own read failed.
  const ReadCacheSwitch cache(true);
  for (AddressRange& range : module.preserve_ranges) {
    const std::uint32_t first = window.module_start + range.start;
    range.saved.resize(range.end - range.start + 1);
    for (std::size_t i = 0; i < range.saved.size(); ++i) {
      const std::uint32_t device = first + static_cast<std::uint32_t>(i);
      const std::optional<std::uint8_t> byte = device_byte_value(read_device_byte(device));
      if (!byte) {
        // Erasing now would lose data we could not keep.
        END_DEBUG_LINE();
        WRITELN_TO_DEBUG("Unable to read preserved data at address $" + address_to_hex5(device) + ".\x07");
        internal_prog_halt(result::preserved_range_unusable);
      }
      range.saved[i] = *byte;
    }
    range.all_erased = std::all_of(range.saved.begin(), range.saved.end(), [](std::uint8_t b) { return b == 0xFF; });
    if (!range.all_erased) {
      END_DEBUG_LINE();
      WRITE_TO_DEBUG("Preserving data range " + range_text(window, range) + " before erase ... ");
      WRITELN_TO_DEBUG("Done.");
      show_preserved_bytes(window, range);
    }
  }
}

void choose_module_again(EngineRun& run, bool keep_preserved) {
  ModuleState& state = run.module;
  state.keep_preserve = keep_preserved;
  choose_previous_module(run);
  state.keep_preserve = false;
}

void check_reset_conditions(EngineRun& run) {
  const ModuleState& state = run.module;
  for (std::size_t n = 0; n < state.reset_condition_count; ++n) {
    const ResetCondition condition = state.reset_conditions[n];
    if ((READ_DATA_BYTE(condition.address) & condition.mask) == condition.value) {
      choose_module_again(run, true);
      END_DEBUG_LINE();
    }
  }
}

bool holds_bytes_to_write_back(const RangeList& ranges) {
  return std::any_of(ranges.begin(), ranges.end(), [](const AddressRange& range) {
    return !range.all_erased && !range.saved.empty();
  });
}

// The erase left the security byte erased: the part is secured at its next reset, and the next
// CM would erase the data kept here. It is programmed unsecured before the data goes back, so
// whatever ends the run from here on, a kill included, leaves the part unsecured until a later
// step (PM with the application's security byte) programs it. A preserved security byte goes
// back with its range.
void keep_part_unsecured(EngineRun& run, const ModuleWindow& window) {
  const std::int32_t option = window.object_address(flash::NVOPT);
  if (!address_in_module(window, option) || address_preserved(window, option)) return;
  END_DEBUG_LINE();
  WRITE_TO_DEBUG("Programming security byte $" + hex_long(static_cast<std::uint32_t>(option)) + " unsecured ... ");
  ProgramPipeline pipeline = module_pipeline(run.module, window.cm_base, static_cast<std::int32_t>(window.window_end()));
  pipeline.set_current_address(option);
  pipeline.add_program_byte(flash::unsecured_option);
  bool programmed = false;
  {
    const QuietStatus quiet;
    programmed = program_collected_blocks(run, pipeline);
  }
  if (!programmed) {
    WRITELN_TO_DEBUG("Error during programming.");
    internal_prog_halt(result::programming_failed);
  }
  WRITE_TO_DEBUG("Done.");
}

// Each range's saved bytes are freed once they are back on the part: what still holds bytes is
// what a script that ends first did not write back.
void write_back_preserved_ranges(EngineRun& run, const ModuleWindow& window) {
  RangeList& ranges = run.module.preserve_ranges;
  if (ranges.count == 0 || ranges.ranges[0].saved.empty()) return;
  reload_algorithm_page(run, program_routine_entry(run.module), true);
  if (holds_bytes_to_write_back(ranges)) keep_part_unsecured(run, window);
  for (AddressRange& range : ranges) {
    if (range.all_erased || range.saved.empty()) continue;
    END_DEBUG_LINE();
    WRITE_TO_DEBUG("Re-programming preserved data range " + range_text(window, range) + " ...      ");
    const auto first = static_cast<std::int32_t>(static_cast<std::uint32_t>(window.cm_base) + range.start);
    ProgramPipeline pipeline = module_pipeline(run.module, window.cm_base, static_cast<std::int32_t>(window.window_end()));
    pipeline.set_allow_preserved(true);
    pipeline.set_current_address(first);
    for (const std::uint8_t byte : range.saved) pipeline.add_program_byte(byte);
    if (!program_collected_blocks(run, pipeline)) {
      WRITELN_TO_DEBUG("Error during programming.");
      internal_prog_halt(result::programming_failed);
    }
    WRITE_TO_DEBUG("\b\b\b\b\bDone.");
    range.saved.clear();
  }
}

void say_ranges_not_written_back(const ModuleState& module, const ModuleWindow& window) {
  for (const AddressRange& range : module.preserve_ranges) {
    if (range.all_erased || range.saved.empty()) continue;
    END_DEBUG_LINE();
    WRITELN_TO_DEBUG("Error - Preserved data range " + range_text(window, range) +
                     " was not written back; its bytes are listed above.\x07");
  }
}

// What the erase routine's end leaves the part holding, said before the preserved ranges go back;
// true when the routine failed on a part that is not secured.
bool say_erase_outcome(EngineRun& run, const RoutineOutcome& outcome, bool module_erase, bool secured) {
  if (outcome.cancelled) return false;
  if (outcome.failed()) {
    if (target_is_secured()) {
      choose_module_again(run, false);
      return false;
    }
    WRITELN_TO_DEBUG("Module could not be erased.\x07");
    return true;
  }
  if (secured) {
    WRITELN_TO_DEBUG("Module erasure reported no errors. (Can not verify secured device).");
  } else {
    WRITELN_TO_DEBUG(module_erase ? "Module has been erased." : "Memory range erase function complete.");
  }
  return false;
}

void erase_range(EngineRun& run, const ParameterRange& range, bool word) {
  const ModuleWindow window = current_module_window(run.module);
  erase_module(run, word ? entry::erase_word_range : entry::erase_byte_range, window.device_address(range.start),
               static_cast<std::uint32_t>(erase_size(range, word)));
}

}  // namespace

void erase_module(EngineRun& run, std::size_t routine_entry, std::uint32_t start, std::uint32_t size) {
  ModuleState& module = run.module;
  const ModuleWindow window = current_module_window(module);
  const bool module_erase = routine_entry == entry::erase_module;
  free_preserved_bytes(module);
  const bool preserving = module_erase && module.preserve_ranges.count != 0;
  const bool secured = target_is_secured();
  if (preserving && !secured) save_preserved_ranges(module, window);
  if (preserving && secured) {
    END_DEBUG_LINE();
    WRITELN_TO_DEBUG("WARNING - Device is secured: preserved data ranges cannot be saved before erase.");
  }

  WRITELN_TO_DEBUG("");
  WRITE_TO_DEBUG("Erasing.");
  twiddle_start();
  // Nothing is erased for a cancel that came before the erase.
  const StepPermit permit = may_step_start();
  RoutineOutcome outcome;
  bool not_erased = false;
  {
    // Whatever ends the erase, the preserved ranges go back on the part before the command ends.
    const EraseHold hold([&module, &window] { say_ranges_not_written_back(module, window); });
    // A range erase takes the low 16 bits of its start: its page is shown while it runs. The
    // module erase erases every page.
    if (!module_erase) select_address_page(run, start);
    outcome = call_erase_routine(run, permit, routine_entry, start, size);
    const CancelHold cancel_waits;
    if (!module_erase) restore_address_page(run);
    twiddle_stop();
    not_erased = say_erase_outcome(run, outcome, module_erase, secured);
    check_reset_conditions(run);
    if (!secured) write_back_preserved_ranges(run, window);
  }
  free_preserved_bytes(module);
  if (outcome.cancelled) {
    END_DEBUG_LINE();
    halt_cancelled();
  }
  // Programming over flash that did not erase would only spread the damage.
  if (not_erased) internal_prog_halt(result::module_not_erased);
}

void blank_check_module(EngineRun& run, std::uint32_t start, std::uint32_t size) {
  ProgrammerRun& programmer = run.programmer;
  ModuleState& module = run.module;
  programmer.blank_check_passed = false;
  const ModuleWindow window = current_module_window(module);
  if (const StepCheck refusal = blank_check_routines_check(module, start, size)) halt_on_refusal(*refusal);
  const std::vector<DevicePiece> pieces = blank_check_pieces(module, window, start, size);
  END_DEBUG_LINE();
  WRITE_TO_DEBUG("Blank Checking ... ");
  std::uint32_t first_non_blank = 0;
  bool word_wise = false;
  RoutineOutcome outcome{};
  for (const DevicePiece& piece : pieces) {
    word_wise = checked_word_wise(module, piece);
    // Each piece is reached through its page, at its 16-bit address; the routine's answer is
    // in that page too.
    select_address_page(run, piece.start);
    outcome = call_blank_check_routine(run, word_wise, piece.start & 0xFFFF, piece.size, first_non_blank);
    restore_address_page(run);
    // A cancelled check found nothing either way, and EN erases nothing after it.
    if (outcome.cancelled) halt_cancelled();
    if (outcome.failed()) {
      first_non_blank = (piece.start & ~0xFFFFu) | (first_non_blank & 0xFFFF);
      break;
    }
  }
  if (!outcome.failed()) {
    programmer.blank_check_passed = true;
    WRITELN_TO_DEBUG("Erased.");
    return;
  }
  select_address_page(run, first_non_blank);
  const std::uint32_t read_at = paged_read_address(module, first_non_blank);
  const ShortText where = address_to_hex5(static_cast<std::uint32_t>(window.object_address(first_non_blank)));
  WRITELN_TO_DEBUG("");
  if (word_wise) {
    WRITELN_TO_DEBUG("Module word not erased at address $" + where + " word is $" + hex_word(READ_DATA_WORD(read_at)) + ".");
  } else {
    WRITELN_TO_DEBUG("Module byte not erased at address $" + where + " byte is $" + hex_byte(READ_DATA_BYTE(read_at)) + ".");
  }
  restore_address_page(run);
  if (!programmer.en_flag) internal_prog_halt(word_wise ? result::word_not_erased : result::byte_not_erased);
}

void say_preserved_ranges_not_kept(const ModuleWindow& window) {
  for (const RelativeRange& range : window.preserve_ranges) {
    END_DEBUG_LINE();
    WRITELN_TO_DEBUG("WARNING - Device is secured: preserved data range " +
                     relative_range_text(window, static_cast<std::uint32_t>(range.start), static_cast<std::uint32_t>(range.end)) +
                     " cannot be kept.");
  }
}

StepCheck preserved_ranges_check(const ModuleWindow& window) {
  for (const RelativeRange& range : window.preserve_ranges) {
    const auto start = static_cast<std::uint32_t>(range.start);
    const auto end = static_cast<std::uint32_t>(range.end);
    // The file's range decides how much we hold; one beyond the module is no range to keep.
    if (end < start || end - start >= window.module_size) {
      const ShortText why = "Preserved data range " + relative_range_text(window, start, end) + " does not lie in the module.\x07";
      return StepRefusal{{"", why}, result::preserved_range_unusable};
    }
  }
  return std::nullopt;
}

void erase_module_command(EngineRun& run) {
  const ModuleState& module = run.module;
  if (const StepCheck refusal = preserved_ranges_check(current_module_window(module))) halt_on_refusal(*refusal);
  run.programmer.en_flag = false;
  erase_module(run, entry::erase_module, module_start(module), module_size(module));
}

void erase_if_not_blank_command(EngineRun& run) {
  const ModuleState& module = run.module;
  // Refused whether the part turns out blank or not: the look-ahead cannot tell which.
  if (const StepCheck refusal = preserved_ranges_check(current_module_window(module))) halt_on_refusal(*refusal);
  ProgrammerRun& programmer = run.programmer;
  programmer.en_flag = true;
  blank_check_module(run, module_start(module), module_size(module));
  programmer.en_flag = false;
  if (!programmer.blank_check_passed) erase_module(run, entry::erase_module, module_start(module), module_size(module));
}

void blank_check_module_command(EngineRun& run) {
  blank_check_module(run, module_start(run.module), module_size(run.module));
}

StepCheck blank_check_routines_check(const ModuleState& module, std::uint32_t start, std::uint32_t size) {
  for (const DevicePiece& piece : blank_check_pieces(module, current_module_window(module), start, size)) {
    if (!checked_word_wise(module, piece) && module.entries[entry::blank_check_byte] == 0) {
      return StepRefusal{{"", ShortText(result::no_byte_checking.text)}, result::no_byte_checking};
    }
  }
  return std::nullopt;
}

StepCheck blank_check_range_check(const ModuleState& module, const ShortText& parameters, const ModuleWindow& window,
                                  ParameterRange* read) {
  ParameterRange range;
  if (StepCheck refusal = window_range_check(parameters, window, &range)) return refusal;
  if (RangeCheck failure = check_one_page(module, window, range.start, range.end)) return parameter_refusal(*failure);
  if (StepCheck refusal = blank_check_routines_check(module, window.device_address(range.start), blank_check_size(range))) {
    return refusal;
  }
  if (read != nullptr) *read = range;
  return std::nullopt;
}

void blank_check_range(EngineRun& run, const ParameterRange& range) {
  const ModuleWindow window = current_module_window(run.module);
  blank_check_module(run, window.device_address(range.start), blank_check_size(range));
}

std::uint64_t erase_size(const ParameterRange& range, bool word) {
  return static_cast<std::uint64_t>(static_cast<std::int64_t>(range.end) - range.start) + (word ? 2 : 1);
}

StepCheck erase_range_check(const ModuleState& module, const ShortText& parameters, bool word, const ModuleWindow& window,
                            ParameterRange* read) {
  ParameterRange range;
  if (StepCheck refusal = erase_parameters_check(parameters, window, word, &range)) return refusal;
  if (RangeCheck failure = check_one_page(module, window, range.start, range.end)) return parameter_refusal(*failure);
  // A range erase with a cut size would erase less than asked and report success; the module
  // erase erases the whole part whatever its size word says.
  if (RangeCheck failure = check_routine_size(erase_size(range, word))) return parameter_refusal(*failure);
  if (read != nullptr) *read = range;
  return std::nullopt;
}

void erase_byte_range(EngineRun& run, const ParameterRange& range) { erase_range(run, range, false); }

void erase_word_range(EngineRun& run, const ParameterRange& range) { erase_range(run, range, true); }

}  // namespace vx::programmer
