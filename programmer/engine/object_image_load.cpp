/*
 * Loads the run's object file once through the load driver into the shared object image, serves it
 * back as records or single bytes, and finds the lowest address two records fill with different
 * bytes. load_command_object_image keeps the load's outcome in ProgrammerRun until
 * forget_command_object_image clears it. Each new load empties loaded_image, where the byte list
 * and the conflict result are cached. The conflict check reads the loaded image under the sort
 * flag and the text file's record lines otherwise.
 */
#include "programmer/engine/object_image_load.h"

#include <algorithm>
#include <array>
#include <limits>

#include "foundation/kstring.h"
#include "foundation/run_control.h"
#include "foundation/status_output.h"
#include "loaders/debug_context.h"
#include "loaders/object_image.h"
#include "programmer/engine/chosen_module.h"
#include "programmer/engine/module_state.h"
#include "programmer/engine/object_record_lines.h"
#include "programmer/engine/programmer_run.h"

namespace vx::programmer {
namespace {

std::vector<ObjectDataRecord> image_records(EngineRun& run) {
  std::vector<ObjectDataRecord> records;
  if (!load_command_object_image(run)) return records;
  ObjectDataRecord record;
  std::array<std::uint8_t, 256> buffer{};
  std::uint16_t length = 0;
  while (loaders::next_image_record(record.address, length, buffer)) {
    // The length is clamped to the 256-byte buffer so the copy never reads past it.
    record.bytes.assign(buffer.begin(), buffer.begin() + std::min<std::size_t>(length, buffer.size()));
    records.push_back(record);
  }
  // The image is left rewound so the next reader of the shared image starts at its first record.
  loaders::rewind_object_image();
  return records;
}

std::vector<ObjectDataRecord> file_records(ProgrammerRun& programmer) {
  const std::optional<ShortText> lines = object_lines_file(programmer.remembered_files, programmer.object_file_name);
  // A binary file has no record lines, so here it gives no records and so no conflict.
  if (!lines) return {};
  return record_lines(programmer.remembered_files, *lines, true)->records();
}

// The object addresses the range check lets through: the module's window, or the span of its
// module ranges. Remapped addresses and a skipped check leave the whole address space.
loaders::ObjectSpan object_load_window(const EngineRun& run) {
  if (run.module.remap.count != 0 || run.programmer.options.skip_srecord_range_check) return {};
  const ModuleWindow window = current_module_window(run.module);
  if (window.module_ranges.empty()) return {window.cm_base, window.window_end()};
  // Starting from the extreme values lets the first range set both ends; ranges 0..0xFF and
  // 0x400..0x4FF over base 0x1000 give 0x1000..0x14FF.
  loaders::ObjectSpan span{std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()};
  for (const RelativeRange& range : window.module_ranges) {
    span.first = std::min<std::int64_t>(span.first, std::int64_t{window.cm_base} + range.start);
    span.last = std::max<std::int64_t>(span.last, std::int64_t{window.cm_base} + range.end);
  }
  return span;
}

}  // namespace

bool load_command_object_image(EngineRun& run) {
  using Load = ProgrammerRun::ObjectImageLoad;
  ProgrammerRun& programmer = run.programmer;
  if (programmer.object_image_load == Load::none) {
    loaders::ModuleInterface& module = run.loader.module;
    // The window bounds only this load and is reset right after, so later driver loads are not
    // narrowed by it.
    module.load_window = object_load_window(run);
    programmer.loaded_image = {};
    // Keeping the outcome means a file that failed is not loaded again until the state is
    // forgotten.
    programmer.object_image_load = loaders::load_object_image(programmer.object_file_name) ? Load::loaded : Load::failed;
    module.load_window = loaders::ObjectSpan{};
  }
  if (programmer.object_image_load == Load::failed) {
    // A load the user cancelled is the user's cancel, not a file that failed to load.
    if (check_abort()) halt_cancelled();
    return false;
  }
  // Each call rewinds, so a caller starts at the first record even after another caller stopped
  // part way.
  loaders::rewind_object_image();
  return true;
}

void forget_command_object_image(ProgrammerRun& programmer) {
  programmer.object_image_load = ProgrammerRun::ObjectImageLoad::none;
  // Clearing this flag has the sums checked again with the next load.
  programmer.srecord_sums_checked = false;
}

// The records are taken by value because they are sorted here; the stable sort keeps file order
// among records with one start.
std::optional<std::int32_t> first_conflicting_address(std::vector<ObjectDataRecord> records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const ObjectDataRecord& a, const ObjectDataRecord& b) { return a.address < b.address; });
  // Sorted by start, no record reaches back before the one before it: one merged run of bytes
  // at a time holds everything a later record can overlap, and each byte is looked at once.
  std::optional<std::int64_t> first;
  std::int64_t run_start = 0;
  std::vector<std::uint8_t> run;
  for (const ObjectDataRecord& record : records) {
    const std::int64_t start = record.address;
    const std::int64_t run_end = run_start + static_cast<std::int64_t>(run.size());
    // A record starting at or past the run's end, an adjacent one included, cannot overlap it, so
    // it begins a new run.
    if (run.empty() || start >= run_end) {
      run_start = start;
      run = record.bytes;
      continue;
    }
    for (std::size_t i = 0; i < record.bytes.size(); ++i) {
      const std::int64_t at = start + static_cast<std::int64_t>(i);
      if (at >= run_end) {
        run.push_back(record.bytes[i]);
      } else if (run[static_cast<std::size_t>(at - run_start)] != record.bytes[i] && (!first || at < *first)) {
        first = at;
      }
    }
  }
  if (!first) return std::nullopt;
  return static_cast<std::int32_t>(*first);
}

const std::vector<LoadedByte>& loaded_image_bytes(ProgrammerRun& programmer) {
  std::optional<std::vector<LoadedByte>>& bytes = programmer.loaded_image.bytes;
  if (bytes) return *bytes;
  bytes.emplace();
  loaders::rewind_object_image();
  LoadedByte next;
  while (loaders::next_image_byte(next.address, next.byte)) bytes->push_back(next);
  loaders::rewind_object_image();
  return *bytes;
}

StepCheck conflicting_object_data_check(EngineRun& run) {
  std::optional<std::int32_t> conflict;
  if (run.programmer.options.sort_flag) {
    // A load that fails gives no records.
    if (load_command_object_image(run)) {
      // The outer optional marks the result as computed, so a file without a conflict is not
      // sorted again.
      std::optional<std::optional<std::int32_t>>& known = run.programmer.loaded_image.conflict;
      if (!known) known = first_conflicting_address(image_records(run));
      conflict = *known;
    }
  } else {
    conflict = first_conflicting_address(file_records(run.programmer));
  }
  if (!conflict) return std::nullopt;
  return StepRefusal{{"", "Object file holds different data for address $" +
                              hex_long(static_cast<std::uint32_t>(*conflict)) + ".\x07"},
                     result::object_file_unreadable};
}

}  // namespace vx::programmer
