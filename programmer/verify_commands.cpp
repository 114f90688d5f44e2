/*
 * Verifies the part against the selected object file. Records come either from the loaded image,
 * when the sort flag is set, or from the file's data lines in file order. Each record is compared
 * with bytes read from the device while the read cache is switched on. The first difference, a
 * cancel, a failed load, a read that stops early, or a pass that compared no byte of the range
 * halts the script, each with its own result. verify_range reads a range from the command's line
 * and passes it to verify_module.
 */
#include "programmer/verify_commands.h"

#include <array>
#include <fstream>

#include "foundation/program_trace.h"
#include "foundation/run_control.h"
#include "foundation/status_output.h"
#include "interface/port_state.h"
#include "interface/target_operations.h"
#include "interface/target_read_cache.h"
#include "loaders/object_image.h"
#include "programmer/algorithm_routines.h"
#include "programmer/chosen_module.h"
#include "programmer/command_line.h"
#include "programmer/command_loop.h"
#include "programmer/object_file_check.h"
#include "programmer/object_file_data.h"
#include "programmer/object_image_load.h"
#include "programmer/program_commands.h"
#include "programmer/programmer_run.h"
#include "programmer/range_parameters.h"
#include "programmer/verify_compare.h"

namespace vx::programmer {
namespace {

// The records of the object file in the order the sort flag asks for; unsorted, the data lines
// PM programs (S-records and Intel hex).
class RecordSource {
 public:
  // The sort flag is read once here and fixes the source for the object's life.
  explicit RecordSource(const ShortText& name) : sorted_(command_line().sort_flag) {
    if (sorted_) {
      loaded_ = load_command_object_image();
    } else {
      const std::optional<ShortText> lines = object_lines_file(name);
      if (lines) file_.open(lines->str(), std::ios::binary);
      // loaded_ is false only when a lines file was found but could not be opened.
      loaded_ = !lines || file_.is_open();
    }
  }

  bool loaded() const { return loaded_; }
  // A line that does not read ended the records before the end of the file.
  bool bad() const { return !sorted_ && lines_.bad(); }

  bool next(ObjectDataRecord& record) {
    if (!sorted_) return lines_.next(record);
    std::uint16_t length = 0;
    if (!loaders::next_image_record(record.address, length, buffer_)) return false;
    // Copies at most the buffer's 256 bytes, even when the record's length is larger.
    record.bytes.assign(buffer_.begin(), buffer_.begin() + std::min<std::size_t>(length, buffer_.size()));
    return true;
  }

 private:
  bool sorted_;
  bool loaded_ = false;
  std::ifstream file_;
  // Declared after file_, so file_ is already constructed when lines_ is built on it.
  ObjectLineReader lines_{file_, true};
  std::array<std::uint8_t, 256> buffer_{};
};

[[noreturn]] void report_mismatch(const VerifyMismatch& mismatch) {
  const ShortText address = address_to_hex5(static_cast<std::uint32_t>(mismatch.address));
  WRITE_TO_DEBUG(ShortText(five_backspaces) + address + ". ");
  WRITELN_TO_DEBUG(verify_error_line(mismatch));
  const ShortText bytes = verify_bytes_line(mismatch);
  WRITELN_TO_DEBUG(bytes);
  if (trace_active()) {
    trace_line(verify_error_line(mismatch));
    // The trace gets the bytes line without its last character.
    trace_line(bytes.substr(0, bytes.size() - 1));
  }
  internal_prog_halt(result::verify_difference);
}

void check_object_file_selected(std::string_view message) {
  if (programmer_run().object_file_specified) return;
  WRITELN_TO_DEBUG("");
  // The message ends with the ASCII BEL character.
  WRITELN_TO_DEBUG(ShortText(message) + "\x07");
  internal_prog_halt(result::no_object_to_verify);
}

}  // namespace

void verify_module(std::int32_t start, std::int32_t end) {
  const ReadCacheSwitch cache(true);
  check_object_file_selected("Error - S record file is not selected.");
  check_srecord_ranges(start, end);
  WRITELN_TO_DEBUG("");
  WRITE_TO_DEBUG("Verifying.");
  WRITE_TO_DEBUG("\b Address $     ");

  RecordSource source(programmer_run().object_file_name);
  if (!source.loaded()) {
    // Nothing compared is no verify.
    WRITELN_TO_DEBUG("Error while loading S-record file.");
    internal_prog_halt(result::no_object_to_verify);
  }
  const ModuleWindow window = current_module_window();
  // With n = 20, ++records % n == 1 shows records 1, 21, 41 and so on; a PCI card port shows every
  // 100th instead.
  const std::uint32_t progress_every = port_state().port_kind == PortState::kind_pci_card ? 100 : 20;
  std::uint32_t records = 0;
  // Only printed after at least one record, because a run with none halts at the !compared check;
  // a record at 0x8000 with 16 bytes leaves 0x800F.
  std::int64_t last_address = start - 1;
  bool compared = false;
  ObjectDataRecord record;
  while (source.next(record)) {
    if (++records % progress_every == 1) {
      WRITE_TO_DEBUG(ShortText(five_backspaces) + address_to_hex5(static_cast<std::uint32_t>(record.address)));
    }
    if (const auto mismatch = compare_record(window, start, end, record.address, record.bytes, read_device_byte)) {
      report_mismatch(*mismatch);
    }
    // Once a record has touched the range this stays true, even if later records fall outside it.
    compared = compared || record_compared(window, start, end, record.address, record.bytes.size());
    last_address = static_cast<std::int64_t>(record.address) + static_cast<std::int64_t>(record.bytes.size()) - 1;
    // The abort is checked after the compare, so a difference in the current record is reported
    // before a cancel.
    if (check_abort()) {
      twiddle_stop();
      WRITELN_TO_DEBUG(" Verify canceled by user.");
      internal_prog_halt(result::verify_cancelled);
    }
  }
  // Only the unsorted pass can be bad; the sorted source always answers false.
  if (source.bad()) {
    // The rest of the file was never compared.
    WRITELN_TO_DEBUG(" Error while loading S-record file.");
    internal_prog_halt(result::no_object_to_verify);
  }
  if (!compared) {
    // A file that gave no byte of the range (a format the file-order pass cannot read, a file
    // without data) verified nothing.
    END_DEBUG_LINE();
    WRITELN_TO_DEBUG("Error - no valid data in range of module.");
    internal_prog_halt(result::no_data_in_range);
  }
  WRITE_TO_DEBUG(ShortText(five_backspaces) + address_to_hex5(static_cast<std::uint32_t>(last_address)) + ". ");
  WRITELN_TO_DEBUG("Verified.");
  restore_address_page();
}

void verify_range() {
  // Checked here as well, so a missing object file halts before the range words are read.
  check_object_file_selected("Error - S record file not selected.");
  const ModuleWindow window = current_module_window();
  const auto [start, end] = read_window_range(window);
  verify_module(start, end);
}

}  // namespace vx::programmer
