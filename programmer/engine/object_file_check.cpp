#include "programmer/engine/object_file_check.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/file_checks.h"
#include "foundation/kstring.h"
#include "foundation/run_control.h"
#include "foundation/status_output.h"
#include "loaders/debug_context.h"
#include "loaders/dll_map.h"
#include "loaders/load_driver.h"
#include "loaders/object_image.h"
#include "programmer/engine/chosen_module.h"
#include "programmer/engine/module_state.h"
#include "programmer/engine/object_file_data.h"
#include "programmer/engine/object_image_load.h"
#include "programmer/engine/object_record_lines.h"
#include "programmer/engine/program_commands.h"
#include "programmer/engine/programmer_run.h"

namespace vx::programmer {
namespace {

StepCheck record_outside(const ModuleWindow& window, std::int32_t low, std::int32_t high, std::int32_t address,
                         std::size_t count) {
  if (record_within_ranges(window, low, high, address, count)) return std::nullopt;
  return StepRefusal{{" Invalid address detected.", invalid_addresses_line(address, count)}, result::invalid_data};
}

StepRefusal unreadable_object_file() { return {{"Error reading S record file.\x07"}, result::object_file_unreadable}; }

// S-record and Intel hex text is read line by line, whatever the load driver makes of it: a bad
// record ends the check. Intel hex lines are records where a pass reads them: in file order, and in
// a file no module takes (whose sorted load then fails).
StepCheck check_record_lines(RememberedRecordFiles& remembered, const ModuleWindow& window, std::int32_t low,
                             std::int32_t high, const ShortText& name, bool intel_hex) {
  const std::shared_ptr<const RecordLines> lines = record_lines(remembered, name, intel_hex);
  if (const ObjectDataRecord* outside = lines->first_outside(window, low, high)) {
    return record_outside(window, low, high, outside->address, outside->bytes.size());
  }
  if (lines->bad()) return unreadable_object_file();
  if (lines->srecord_lines_seen() || lines->intel_hex_lines_seen()) return std::nullopt;
  // Nothing any command could read from it.
  return StepRefusal{{"", loaders::unknown_file_text(name)}, result::programming_failed};
}

// The other formats are checked through their loaded records.
StepCheck check_loaded_records(EngineRun& run, const ModuleWindow& window, std::int32_t low, std::int32_t high) {
  if (!load_command_object_image(run)) {
    // A repeat the loader refused before expanding it is reported as its records would have been.
    const std::optional<loaders::ObjectSpan> refused = run.loader.module.refused_span;
    if (refused) {
      if (StepCheck outside = record_outside(window, low, high, static_cast<std::int32_t>(refused->first),
                                             static_cast<std::size_t>(refused->last - refused->first + 1))) {
        return outside;
      }
    }
    return unreadable_object_file();
  }
  std::int32_t address = 0;
  std::uint16_t length = 0;
  std::array<std::uint8_t, 256> bytes{};
  while (loaders::next_image_record(address, length, bytes)) {
    if (StepCheck outside = record_outside(window, low, high, address, length)) return outside;
  }
  return std::nullopt;
}

bool range_check_applies(const EngineRun& run) {
  return run.module.remap.count == 0 && !run.programmer.options.skip_srecord_range_check;
}

// The records against the module: what the range check refuses.
StepCheck srecord_range_check(EngineRun& run, std::int32_t low, std::int32_t high) {
  const ShortText& name = run.programmer.object_file_name;
  const std::uint8_t module = object_file_module(run, name);
  // A module that knew the file wrote why it refused it; that line stands alone.
  if (module == no_module && run.loader.module.refusal_shown) {
    return StepRefusal{{}, result::object_file_unreadable};
  }
  const ModuleWindow window = current_module_window(run.module);
  // A map file's records are the lines of the S-record file beside it.
  RememberedRecordFiles& remembered = run.programmer.remembered_files;
  const std::optional<ShortText> lines = module == srecord_module ? srecord_file_of(remembered, name) : name;
  if (module == no_module || (module == srecord_module && lines)) {
    return check_record_lines(remembered, window, low, high, *lines, module == no_module || !run.programmer.options.sort_flag);
  }
  return check_loaded_records(run, window, low, high);
}

// What the programming pass cannot read: sorted, a file no module takes (the load fails);
// unsorted, a file without record lines (a binary file).
StepCheck programming_pass_check(EngineRun& run, const ShortText& name) {
  if (!run.programmer.options.sort_flag) {
    if (object_lines_file(run.programmer.remembered_files, name)) return std::nullopt;
    return StepRefusal{{"", "No data to program."}, result::programming_failed};
  }
  if (object_file_module(run, name) != no_module) return std::nullopt;
  StepRefusal refusal{{"", loaders::unknown_file_text(name)}, result::programming_failed};
  const std::optional<std::vector<std::uint8_t>> bytes = loaders::read_file_bytes(name);
  if (const std::optional<ShortText> why = bytes ? loaders::srecord_text_refusal(*bytes) : std::nullopt) {
    refusal.why = "Object file " + name + " is not read as S-records: " + *why + ".";
    refusal.lines.push_back(refusal.why);
  }
  refusal.lines.push_back("Error during programming.");
  return refusal;
}

// The programming pass drops what lies outside low..high, outside the module or in a preserved
// range: a file that leaves it nothing programs nothing. Its blocks take their shape from the
// addresses and the module's blocking rules, whatever the part holds: one the RAM buffer cannot
// take ends it. A load or a line the pass cannot read ends it (without the range check, which
// refuses them first, nothing else finds them before the erase).
StepCheck programmed_data_check(EngineRun& run, std::int32_t low, std::int32_t high) {
  ProgramPipeline pipeline = module_pipeline(run.module, low, high, [](std::uint32_t) -> std::uint16_t { return 0xFF; });
  const auto cancel = [] {
    if (check_abort_when_due()) halt_cancelled();
  };
  if (!feed_object_range(run, pipeline, low, high, cancel)) return StepRefusal{{"", "Error during programming."}, result::programming_failed};
  const std::vector<ProgramBlock> blocks = pipeline.take_blocks();
  // CM refuses a buffer of 0 for a module that programs: 0 is a module whose entry table is not
  // known (fwrescue's approximation), whose buffer cannot be judged.
  const std::uint16_t buffer_size = current_blocking_rules(run.module).ram_buffer_size;
  const auto outgrown = [buffer_size](const ProgramBlock& block) { return block.bytes.size() > buffer_size; };
  const bool oversized =
      buffer_size != 0 && (pipeline.oversized() || std::any_of(blocks.begin(), blocks.end(), outgrown));
  if (!oversized && !blocks.empty()) return std::nullopt;
  const ShortText why = oversized ? ShortText(oversized_block_line) : ShortText("No data to program.");
  StepRefusal refusal{{"", why, "Error during programming."}, result::programming_failed};
  refusal.why = why;
  return refusal;
}

ShortText mismatch_line(const SrecordMismatch& mismatch, const ShortText& name) {
  const std::string_view what =
      mismatch.kind == SrecordMismatch::Kind::checksum ? "checksum does not match" : "count does not match the record";
  const std::string_view format = mismatch.intel_hex ? "Intel hex " : "S-record ";
  // The name goes last: a long path is cut rather than the line number.
  return "Warning - " + ShortText(format) + ShortText(what) + " on line " +
         long_to_str(static_cast<std::int32_t>(mismatch.line)) + " of " + name;
}

}  // namespace

void warn_of_srecord_mismatch(ProgrammerRun& programmer) {
  if (programmer.srecord_sums_checked) return;
  programmer.srecord_sums_checked = true;
  const std::optional<ShortText> lines = object_lines_file(programmer.remembered_files, programmer.object_file_name);
  if (!lines) return;
  std::ifstream file(lines->str(), std::ios::binary);
  // In file order (NOSORT) Intel hex lines are programmed as well.
  const std::optional<SrecordMismatch> mismatch = first_srecord_mismatch(file, !programmer.options.sort_flag);
  if (!mismatch) return;
  END_DEBUG_LINE();
  WRITELN_TO_DEBUG(mismatch_line(*mismatch, *lines));
}

namespace {

// The range check's status line around `check`: refusal lines follow its text.
void under_range_check_line(EngineRun& run, const std::function<StepCheck()>& check) {
  warn_of_srecord_mismatch(run.programmer);
  const bool ranges = range_check_applies(run);
  if (ranges) {
    WRITELN_TO_DEBUG("");
    const std::uint8_t module = object_file_module(run, run.programmer.object_file_name);
    // A module that knew the file wrote why it refused it; that line stands alone.
    if (module == no_module && run.loader.module.refusal_shown) {
      internal_prog_halt(result::object_file_unreadable);
    }
    WRITE_TO_DEBUG("Checking range of S records.");
    twiddle_start();
  }
  const StepCheck refusal = check();
  twiddle_stop();
  if (refusal) halt_on_refusal(*refusal);
  if (ranges) WRITELN_TO_DEBUG("Checked.");
}

}  // namespace

namespace {

}  // namespace

CheckedObjectFile::CheckedObjectFile(ProgrammerRun& programmer, const ShortText& name)
    : programmer_(programmer), kept_(programmer.object_file_name) {
  swapped_ = name != kept_;
  if (!swapped_) return;
  KeptObjectFile& run_file = programmer.kept_object_file;
  if (run_file.active && !run_file.name) run_file.name = kept_;
  programmer.object_file_name = name;
  forget_command_object_image(programmer);
}

CheckedObjectFile::~CheckedObjectFile() {
  if (!swapped_ || programmer_.kept_object_file.active) return;
  programmer_.object_file_name = kept_;
  forget_command_object_image(programmer_);
}

KeptCheckedObjectFile::KeptCheckedObjectFile(ProgrammerRun& programmer)
    : programmer_(programmer), outermost_(!programmer.kept_object_file.active) {
  programmer.kept_object_file.active = true;
}

KeptCheckedObjectFile::~KeptCheckedObjectFile() {
  if (!outermost_) return;
  const std::optional<ShortText> name = programmer_.kept_object_file.name;
  programmer_.kept_object_file = {};
  if (!name) return;
  programmer_.object_file_name = *name;
  forget_command_object_image(programmer_);
}

StepCheck srecord_range_refusal(EngineRun& run, std::int32_t low, std::int32_t high) {
  return range_check_applies(run) ? srecord_range_check(run, low, high) : std::nullopt;
}

void check_srecord_ranges(EngineRun& run, std::int32_t low, std::int32_t high) {
  under_range_check_line(run, [&] { return srecord_range_refusal(run, low, high); });
}

StepCheck object_file_check(EngineRun& run, const ShortText& name, bool selected, std::int32_t low, std::int32_t high) {
  if (!selected) return StepRefusal{{"", "Error - S record file is not selected.\x07"}, result::no_object_to_verify};
  const CheckedObjectFile checked(run.programmer, name);
  if (StepCheck refusal = srecord_range_refusal(run, low, high)) return refusal;
  if (StepCheck refusal = conflicting_object_data_check(run)) return refusal;
  if (StepCheck refusal = programming_pass_check(run, name)) return refusal;
  return programmed_data_check(run, low, high);
}

std::optional<std::uint8_t> programmed_object_byte(EngineRun& run, const ShortText& name, std::int32_t address) {
  RememberedRecordFiles& remembered = run.programmer.remembered_files;
  if (!run.programmer.options.sort_flag || object_lines_file(remembered, name)) {
    return object_file_byte(remembered, name, address);
  }
  const CheckedObjectFile checked(run.programmer, name);
  if (!load_command_object_image(run)) return std::nullopt;
  std::int32_t at = 0;
  std::uint8_t byte = 0;
  std::optional<std::uint8_t> found;
  // The sorted load gives its bytes in ascending address order.
  while (!found && loaders::next_image_byte(at, byte) && at <= address) {
    if (at == address) found = byte;
  }
  loaders::rewind_object_image();
  return found;
}

void check_object_file_for_programming(EngineRun& run, std::int32_t low, std::int32_t high) {
  const ProgrammerRun& programmer = run.programmer;
  if (!programmer.object_file_specified) {
    halt_on_refusal(*object_file_check(run, programmer.object_file_name, false, low, high));
  }
  under_range_check_line(run, [&] { return object_file_check(run, programmer.object_file_name, true, low, high); });
}

}  // namespace vx::programmer
