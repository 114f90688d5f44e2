#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/short_text.h"
#include "programmer/engine/module_window.h"
#include "programmer/engine/object_file_data.h"
#include "programmer/engine/remembered_record_files.h"

// A text object file's data lines in file order (`ObjectLineReader`), read whole at once, with the
// question the range check asks of each range: which record, first in file order, lies outside.
// While the script check runs, a file is read once however many ranges and modules ask of it.
namespace vx::programmer {

class RecordLines {
 public:
  // Reads the file; a cancel taken while it reads ends the script.
  RecordLines(const ShortText& name, bool intel_hex);

  const std::vector<ObjectDataRecord>& records() const { return records_; }
  // The file opened; a line that did not read ended the records (the reader's own flags).
  bool opened() const { return opened_; }
  bool bad() const { return bad_; }
  bool srecord_lines_seen() const { return srecord_lines_seen_; }
  bool intel_hex_lines_seen() const { return intel_hex_lines_seen_; }

  // The first record in file order that `record_within_ranges` does not let through.
  const ObjectDataRecord* first_outside(const ModuleWindow& window, std::int32_t low, std::int32_t high) const;

 private:
  std::optional<std::size_t> first_outside_module(const ModuleWindow& window) const;

  std::vector<ObjectDataRecord> records_;
  bool opened_ = false;
  bool bad_ = false;
  bool srecord_lines_seen_ = false;
  bool intel_hex_lines_seen_ = false;
  // Record numbers by first and by last address, with the lowest record number among those
  // before (by first) and after (by last): a range's first outside record in a look-up each.
  std::vector<std::int64_t> firsts_;
  std::vector<std::size_t> lowest_before_;
  std::vector<std::int64_t> lasts_;
  std::vector<std::size_t> lowest_after_;
  // Against module ranges the answer holds for every range of the module.
  mutable std::map<std::vector<std::int64_t>, std::optional<std::size_t>> outside_module_;
};

// The lines of `name`: while a RememberedRecordLines lasts, those read before from the file the name
// leads to now (the same file, unchanged), otherwise read now.
std::shared_ptr<const RecordLines> record_lines(RememberedRecordFiles& remembered, const ShortText& name, bool intel_hex);

// The S-record file the load modules find for `name` (`srecord_file`), or the one whose lines the
// file-order passes read (`lines_file`): while a RememberedRecordLines lasts, `find` is asked once
// for the file the name leads to.
std::optional<ShortText> remembered_file(RememberedRecordFiles& remembered, RememberedFile which, const ShortText& name,
                                         const std::function<std::optional<ShortText>()>& find);
// The load module that took the file the name leads to, while a RememberedRecordLines lasts.
std::optional<std::uint8_t> remembered_module(const RememberedRecordFiles& remembered, const ShortText& name);
void remember_module(RememberedRecordFiles& remembered, const ShortText& name, std::uint8_t module);

// Keeps the lines and facts read in `remembered` while it lasts.
class RememberedRecordLines {
 public:
  explicit RememberedRecordLines(RememberedRecordFiles& remembered);
  ~RememberedRecordLines();
  RememberedRecordLines(const RememberedRecordLines&) = delete;
  RememberedRecordLines& operator=(const RememberedRecordLines&) = delete;

 private:
  RememberedRecordFiles& remembered_;
  bool outermost_ = false;
};

}  // namespace vx::programmer
