/*
 * Reads an object file's data records into memory in one pass. It then indexes them by first and
 * by last address, so the range check finds the earliest record in file order that lies outside a
 * programming range with two binary searches, and it caches the answer for module ranges by
 * layout. While a RememberedRecordLines guard lasts, the free functions key the read lines, found
 * file names and chosen modules by the file's stat identity, so an unchanged file is read once and
 * an edited one is read afresh. The outermost guard clears all of it when it ends; without a guard
 * every call reads or asks anew.
 */
#include "programmer/engine/object_record_lines.h"

#include <algorithm>
#include <fstream>
#include <numeric>
#include <tuple>

#include <sys/stat.h>

#include "foundation/run_control.h"

namespace vx::programmer {
namespace {

// Inclusive last address, widened so a record at the top of the 32-bit range does not overflow; a
// record with no bytes gives one below its start.
std::int64_t last_address(const ObjectDataRecord& record) {
  return std::int64_t{record.address} + static_cast<std::int64_t>(record.bytes.size()) - 1;
}

// The file's identity as it stands now: device, inode, size and modification time, so an edited
// file under the same name is a new key. A failed stat gives none, and the caller then reads
// without remembering.
std::optional<FileAsItStands> file_as_it_stands(const ShortText& name, bool intel_hex) {
  struct stat status {};
  if (::stat(name.c_str(), &status) != 0) return std::nullopt;
  return FileAsItStands{status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec,
                      intel_hex};
}

}  // namespace

RecordLines::RecordLines(const ShortText& name, bool intel_hex) {
  std::ifstream file(name.str(), std::ios::binary);
  opened_ = file.is_open();
  ObjectLineReader reader(file, intel_hex);
  ObjectDataRecord record;
  while (reader.next(record)) {
    if (check_abort_when_due()) halt_cancelled();
    records_.push_back(record);
  }
  bad_ = reader.bad();
  srecord_lines_seen_ = reader.srecord_lines_seen();
  intel_hex_lines_seen_ = reader.intel_hex_lines_seen();

  // Stable sort by first address, so equal addresses keep file order; lowest_before_[i] is the
  // least file index among the first i+1 of them. Example: records 0 at 0x100 (4 bytes), 1 at
  // 0x080 (2 bytes), 2 at 0x200 (1 byte) give firsts_ 0x080, 0x100, 0x200 and lowest_before_ 1, 0,
  // 0.
  std::vector<std::size_t> order(records_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [this](std::size_t a, std::size_t b) { return records_[a].address < records_[b].address; });
  for (const std::size_t n : order) {
    firsts_.push_back(records_[n].address);
    lowest_before_.push_back(lowest_before_.empty() ? n : std::min(lowest_before_.back(), n));
  }
  // Sorted again by last address; the loop below turns lowest_after_ into a suffix minimum, the
  // least file index among that record and every one that ends later.
  std::stable_sort(order.begin(), order.end(),
                   [this](std::size_t a, std::size_t b) { return last_address(records_[a]) < last_address(records_[b]); });
  for (const std::size_t n : order) lasts_.push_back(last_address(records_[n]));
  lowest_after_ = order;
  for (std::size_t i = order.size(); i-- > 1;) lowest_after_[i - 1] = std::min(lowest_after_[i - 1], lowest_after_[i]);
}

std::optional<std::size_t> RecordLines::first_outside_module(const ModuleWindow& window) const {
  // The key is the CM base, then each range's start and end, so windows with the same layout share
  // one answer, an answer of none included.
  std::vector<std::int64_t> key{window.cm_base};
  for (const RelativeRange& range : window.module_ranges) {
    key.push_back(range.start);
    key.push_back(range.end);
  }
  const auto known = outside_module_.find(key);
  if (known != outside_module_.end()) return known->second;
  std::optional<std::size_t> first;
  // A plain scan in file order that stops at the first record record_within_ranges rejects, with
  // low and high given as 0.
  for (std::size_t n = 0; n < records_.size() && !first; ++n) {
    if (!record_within_ranges(window, 0, 0, records_[n].address, records_[n].bytes.size())) first = n;
  }
  outside_module_.emplace(std::move(key), first);
  return first;
}

const ObjectDataRecord* RecordLines::first_outside(const ModuleWindow& window, std::int32_t low,
                                                   std::int32_t high) const {
  std::optional<std::size_t> first;
  if (!window.module_ranges.empty()) {
    first = first_outside_module(window);
  } else {
    // Outside low..high: starts below low, or ends above high.
    const auto below = static_cast<std::size_t>(std::lower_bound(firsts_.begin(), firsts_.end(), std::int64_t{low}) - firsts_.begin());
    if (below > 0) first = lowest_before_[below - 1];
    const auto above = static_cast<std::size_t>(std::upper_bound(lasts_.begin(), lasts_.end(), std::int64_t{high}) - lasts_.begin());
    if (above < lasts_.size()) first = std::min(first.value_or(lowest_after_[above]), lowest_after_[above]);
  }
  return first ? &records_[*first] : nullptr;
}

std::shared_ptr<const RecordLines> record_lines(RememberedRecordFiles& remembered, const ShortText& name, bool intel_hex) {
  const std::optional<FileAsItStands> identity = remembered.active ? file_as_it_stands(name, intel_hex) : std::nullopt;
  if (!identity) return std::make_shared<const RecordLines>(name, intel_hex);
  // Looked up by identity, so another name for the same unchanged file shares its lines; an empty
  // slot is filled by reading now.
  std::shared_ptr<const RecordLines>& lines = remembered.files[*identity];
  if (!lines) lines = std::make_shared<const RecordLines>(name, intel_hex);
  return lines;
}

std::optional<ShortText> remembered_file(RememberedRecordFiles& remembered, RememberedFile which, const ShortText& name,
                                         const std::function<std::optional<ShortText>()>& find) {
  const std::optional<FileAsItStands> identity = remembered.active ? file_as_it_stands(name, false) : std::nullopt;
  if (!identity) return find();
  const std::pair<FileAsItStands, RememberedFile> key{*identity, which};
  const auto known = remembered.named_files.find(key);
  // A cached answer of none is returned too, so find runs once per file identity and kind.
  if (known != remembered.named_files.end()) return known->second;
  std::optional<ShortText> found = find();
  remembered.named_files.emplace(key, found);
  return found;
}

std::optional<std::uint8_t> remembered_module(const RememberedRecordFiles& remembered, const ShortText& name) {
  const std::optional<FileAsItStands> identity = remembered.active ? file_as_it_stands(name, false) : std::nullopt;
  if (!identity) return std::nullopt;
  const auto known = remembered.modules.find(*identity);
  if (known == remembered.modules.end()) return std::nullopt;
  return known->second;
}

void remember_module(RememberedRecordFiles& remembered, const ShortText& name, std::uint8_t module) {
  const std::optional<FileAsItStands> identity = remembered.active ? file_as_it_stands(name, false) : std::nullopt;
  if (identity) remembered.modules[*identity] = module;
}

RememberedRecordLines::RememberedRecordLines(RememberedRecordFiles& remembered)
    : remembered_(remembered), outermost_(!remembered.active) {
  remembered_.active = true;
}

RememberedRecordLines::~RememberedRecordLines() {
  if (!outermost_) return;
  // Drops every cache and turns remembering off; lines already handed out live on through their
  // callers' shared_ptr copies.
  remembered_ = RememberedRecordFiles{};
}

}  // namespace vx::programmer
