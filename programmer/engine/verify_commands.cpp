/*
 * Implements VM and VR. The checks refuse a missing selection, a bad range, or an object file that
 * cannot be loaded, does not read to its end or yields no byte in range. verify_module then
 * compares each record's bytes with the device through compare_record. RecordSource gives the
 * records either from the sorted, loaded image or from the object file's remembered record lines.
 * The check pass and the verify pass each open their own source over the same file. The first
 * difference halts the run with both bytes shown, and a cancel halts it as a cancelled verify.
 */
#include "programmer/engine/verify_commands.h"

#include <array>
#include <memory>

#include "foundation/program_trace.h"
#include "foundation/run_control.h"
#include "foundation/status_output.h"
#include "interface/port_state.h"
#include "interface/target_operations.h"
#include "interface/target_read_cache.h"
#include "loaders/object_image.h"
#include "programmer/engine/algorithm_routines.h"
#include "programmer/engine/chosen_module.h"
#include "programmer/engine/line_words.h"
#include "programmer/engine/object_file_check.h"
#include "programmer/engine/object_file_data.h"
#include "programmer/engine/object_image_load.h"
#include "programmer/engine/object_record_lines.h"
#include "programmer/engine/program_commands.h"
#include "programmer/engine/programmer_run.h"
#include "programmer/engine/range_parameters.h"
#include "programmer/engine/verify_compare.h"

namespace vx::programmer {
namespace {

// The records of the object file in the order the sort flag asks for; unsorted, the data lines
// PM programs (S-records and Intel hex).
class RecordSource {
 public:
  // The sort flag fixes the source for the whole pass: either the loaded image, read through
  // next_image_record, or the remembered record lines of the file.
  RecordSource(EngineRun& run, const ShortText& name) : sorted_(run.programmer.options.sort_flag) {
    if (sorted_) {
      loaded_ = load_command_object_image(run);
      return;
    }
    RememberedRecordFiles& remembered = run.programmer.remembered_files;
    const std::optional<ShortText> lines = object_lines_file(remembered, name);
    if (lines) lines_ = record_lines(remembered, *lines, true);
    // When there is no lines file, loaded_ is true and next() yields nothing, so such a file
    // reaches the no-data refusal instead of a load error.
    loaded_ = !lines_ || lines_->opened();
  }

  bool loaded() const { return loaded_; }
  // A line that does not read ended the records before the end of the file.
  bool bad() const { return lines_ && lines_->bad(); }

  bool next(ObjectDataRecord& record) {
    if (!sorted_) {
      // next_line_ walks the records once; a source is never rewound, so each pass builds a new
      // one.
      if (!lines_ || next_line_ == lines_->records().size()) return false;
      record = lines_->records()[next_line_++];
      return true;
    }
    std::uint16_t length = 0;
    if (!loaders::next_image_record(record.address, length, buffer_)) return false;
    // A record longer than the 256-byte buffer is cut to the buffer's size.
    record.bytes.assign(buffer_.begin(), buffer_.begin() + std::min<std::size_t>(length, buffer_.size()));
    return true;
  }

 private:
  bool sorted_;
  bool loaded_ = false;
  std::shared_ptr<const RecordLines> lines_;
  std::size_t next_line_ = 0;
  std::array<std::uint8_t, 256> buffer_{};
};

[[noreturn]] void report_mismatch(const VerifyMismatch& mismatch) {
  const ShortText address = address_to_hex5(static_cast<std::uint32_t>(mismatch.address));
  // five_backspaces overwrites the five-digit progress address with the mismatched address.
  WRITE_TO_DEBUG(ShortText(five_backspaces) + address + ". ");
  WRITELN_TO_DEBUG(verify_error_line(mismatch));
  const ShortText bytes = verify_bytes_line(mismatch);
  WRITELN_TO_DEBUG(bytes);
  if (trace_active()) {
    trace_line(verify_error_line(mismatch));
    // The trace copy drops the bytes line's last character, the bell that verify_bytes_line
    // appends.
    trace_line(bytes.substr(0, bytes.size() - 1));
  }
  internal_prog_halt(result::verify_difference);
}

StepCheck selection_check(bool selected, std::string_view message) {
  if (selected) return std::nullopt;
  return StepRefusal{{"", ShortText(message) + "\x07"}, result::no_object_to_verify};
}

// What the pass over the run's object file would end on before it compares a byte: a load that
// fails, a line that does not read (the rest of the file would go uncompared), or no byte of
// start..end in the module, which verifies nothing.
StepCheck verify_data_check(EngineRun& run, std::int32_t start, std::int32_t end) {
  RecordSource source(run, run.programmer.object_file_name);
  if (!source.loaded()) return StepRefusal{{"Error while loading S-record file."}, result::no_object_to_verify};
  const ModuleWindow window = current_module_window(run.module);
  bool compared = false;
  ObjectDataRecord record;
  while (source.next(record)) {
    // Every record is read even after one is found in range, so a bad line later in the file still
    // refuses the verify.
    compared = compared || record_compared(window, start, end, record.address, record.bytes.size());
  }
  if (source.bad()) return StepRefusal{{" Error while loading S-record file."}, result::no_object_to_verify};
  if (!compared) return StepRefusal{{"", "Error - no valid data in range of module."}, result::no_data_in_range};
  return std::nullopt;
}

[[noreturn]] void stop_verify() {
  twiddle_stop();
  WRITELN_TO_DEBUG(" Verify canceled by user.");
  internal_prog_halt(result::verify_cancelled);
}

}  // namespace

StepCheck verify_module_check(EngineRun& run, const ShortText& name, bool selected, std::int32_t start, std::int32_t end) {
  if (StepCheck refusal = selection_check(selected, "Error - S record file is not selected.")) return refusal;
  const CheckedObjectFile checked(run.programmer, name);
  if (StepCheck refusal = srecord_range_refusal(run, start, end)) return refusal;
  return verify_data_check(run, start, end);
}

StepCheck verify_range_parameters_check(const ShortText& parameters, bool selected, const ModuleWindow& window,
                                        ParameterRange* read) {
  if (StepCheck refusal = selection_check(selected, "Error - S record file not selected.")) return refusal;
  return window_range_check(parameters, window, read);
}

void verify_module(EngineRun& run, std::int32_t start, std::int32_t end) {
  const ReadCacheSwitch cache(true);
  const ProgrammerRun& programmer = run.programmer;
  if (const StepCheck refusal = selection_check(programmer.object_file_specified, "Error - S record file is not selected.")) {
    halt_on_refusal(*refusal);
  }
  // The checks of verify_module_check run again here and halt instead of returning, so a verify
  // reached without that check still stops on a missing file, a bad range or no data.
  check_srecord_ranges(run, start, end);
  WRITELN_TO_DEBUG("");
  WRITE_TO_DEBUG("Verifying.");
  WRITE_TO_DEBUG("\b Address $     ");
  if (const StepCheck refusal = verify_data_check(run, start, end)) halt_on_refusal(*refusal);

  // A fresh source is needed because the one in verify_data_check was local and has been used up.
  RecordSource source(run, programmer.object_file_name);
  const ModuleWindow window = current_module_window(run.module);
  // A cancel taken while a read waits (its retries) is the verify's.
  const CommandCancel cancelled_verify(stop_verify);
  // Progress is written on records 1, 21, 41 and so on, or 1, 101, 201 and so on with a PCI card
  // port.
  const std::uint32_t progress_every = run.port.port_kind == PortState::kind_pci_card ? 100 : 20;
  std::uint32_t records = 0;
  std::int64_t last_address = start - 1;
  ObjectDataRecord record;
  while (source.next(record)) {
    if (++records % progress_every == 1) {
      WRITE_TO_DEBUG(ShortText(five_backspaces) + address_to_hex5(static_cast<std::uint32_t>(record.address)));
    }
    if (const auto mismatch = compare_record(window, start, end, record.address, record.bytes, read_device_byte)) {
      report_mismatch(*mismatch);
    }
    // The address shown at the end is the last byte of the last record read in the file, not the
    // end of the range: a 16-byte record at 0x100 gives 0x10F. If no record is read, it stays
    // start - 1.
    last_address = static_cast<std::int64_t>(record.address) + static_cast<std::int64_t>(record.bytes.size()) - 1;
    // Cancel is polled once per record; a cancel that comes during a waiting read goes through
    // cancelled_verify.
    if (check_abort()) stop_verify();
  }
  WRITE_TO_DEBUG(ShortText(five_backspaces) + address_to_hex5(static_cast<std::uint32_t>(last_address)) + ". ");
  WRITELN_TO_DEBUG("Verified.");
  restore_address_page(run);
}

void verify_range(EngineRun& run, const ParameterRange& range) { verify_module(run, range.start, range.end); }

}  // namespace vx::programmer
