#include "programmer/object_file_check.h"

#include <array>
#include <fstream>
#include <optional>

#include "foundation/kstring.h"
#include "foundation/run_control.h"
#include "foundation/status_output.h"
#include "loaders/debug_context.h"
#include "loaders/dll_map.h"
#include "loaders/load_driver.h"
#include "loaders/object_image.h"
#include "programmer/chosen_module.h"
#include "programmer/command_line.h"
#include "programmer/module_state.h"
#include "programmer/object_file_data.h"
#include "programmer/object_image_load.h"
#include "programmer/programmer_run.h"

namespace vx::programmer {
namespace {

void check_record(const ModuleWindow& window, std::int32_t low, std::int32_t high, std::int32_t address,
                  std::size_t count) {
  if (record_within_ranges(window, low, high, address, count)) return;
  twiddle_stop();
  WRITELN_TO_DEBUG(" Invalid address detected.");
  WRITELN_TO_DEBUG(invalid_addresses_line(address, count));
  internal_prog_halt(result::invalid_data);
}

[[noreturn]] void unreadable_object_file() {
  twiddle_stop();
  WRITELN_TO_DEBUG("Error reading S record file.\x07");
  internal_prog_halt(result::object_file_unreadable);
}

// S-record and Intel hex text is read line by line, whatever the load driver makes of it: a bad
// record ends the check. Intel hex lines are records where a pass reads them: in file order, and in
// a file no module takes (whose sorted load then fails).
void check_record_lines(const ModuleWindow& window, std::int32_t low, std::int32_t high, const ShortText& name,
                        bool intel_hex) {
  std::ifstream file(name.str(), std::ios::binary);
  ObjectLineReader reader(file, intel_hex);
  ObjectDataRecord record;
  while (reader.next(record)) {
    if (check_abort()) halt_cancelled();
    check_record(window, low, high, record.address, record.bytes.size());
  }
  if (reader.bad()) unreadable_object_file();
  if (reader.srecord_lines_seen() || reader.intel_hex_lines_seen()) return;
  // Nothing any command could read from it.
  twiddle_stop();
  END_DEBUG_LINE();
  WRITELN_TO_DEBUG(loaders::unknown_file_text(name));
  internal_prog_halt(result::programming_failed);
}

// The other formats are checked through their loaded records.
void check_loaded_records(const ModuleWindow& window, std::int32_t low, std::int32_t high) {
  if (!load_command_object_image()) {
    // A repeat the loader refused before expanding it is reported as its records would have been.
    const std::optional<loaders::ObjectSpan> refused = loaders::current_debug_context().module.refused_span;
    if (refused) {
      check_record(window, low, high, static_cast<std::int32_t>(refused->first),
                   static_cast<std::size_t>(refused->last - refused->first + 1));
    }
    unreadable_object_file();
  }
  std::int32_t address = 0;
  std::uint16_t length = 0;
  std::array<std::uint8_t, 256> bytes{};
  while (loaders::next_image_record(address, length, bytes)) check_record(window, low, high, address, length);
}

ShortText mismatch_line(const SrecordMismatch& mismatch, const ShortText& name) {
  const std::string_view what =
      mismatch.kind == SrecordMismatch::Kind::checksum ? "checksum does not match" : "count does not match the record";
  // The name goes last: a long path is cut rather than the line number.
  return "Warning - S-record " + ShortText(what) + " on line " +
         long_to_str(static_cast<std::int32_t>(mismatch.line)) + " of " + name;
}

}  // namespace

void warn_of_srecord_mismatch() {
  ProgrammerRun& run = programmer_run();
  if (run.srecord_sums_checked) return;
  run.srecord_sums_checked = true;
  const std::optional<ShortText> lines = object_lines_file(run.object_file_name);
  if (!lines) return;
  std::ifstream file(lines->str(), std::ios::binary);
  const std::optional<SrecordMismatch> mismatch = first_srecord_mismatch(file);
  if (!mismatch) return;
  END_DEBUG_LINE();
  WRITELN_TO_DEBUG(mismatch_line(*mismatch, *lines));
}

void check_srecord_ranges(std::int32_t low, std::int32_t high) {
  warn_of_srecord_mismatch();
  if (module_state().remap.count != 0 || command_line().skip_srecord_range_check) return;
  WRITELN_TO_DEBUG("");
  const ShortText& name = programmer_run().object_file_name;
  const std::uint8_t module = object_file_module(name);
  // A module that knew the file wrote why it refused it; that line stands alone.
  if (module == no_module && loaders::current_debug_context().module.refusal_shown) internal_prog_halt(result::object_file_unreadable);
  WRITE_TO_DEBUG("Checking range of S records.");
  twiddle_start();
  const ModuleWindow window = current_module_window();
  // A map file's records are the lines of the S-record file beside it.
  const std::optional<ShortText> lines = module == srecord_module ? loaders::srecord_file_of(name) : name;
  if (module == no_module || (module == srecord_module && lines)) {
    check_record_lines(window, low, high, *lines, module == no_module || !command_line().sort_flag);
  } else {
    check_loaded_records(window, low, high);
  }
  twiddle_stop();
  WRITELN_TO_DEBUG("Checked.");
}

}  // namespace vx::programmer
