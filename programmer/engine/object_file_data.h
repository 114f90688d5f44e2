#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/short_text.h"
#include "programmer/engine/engine_run.h"
#include "programmer/engine/module_window.h"
#include "programmer/engine/remembered_record_files.h"

// The object file as the program, verify and range-check passes read it:
// in file order line by line (S1/S2/S3, and Intel hex for programming), or
// through the load driver for every other format.
namespace vx::programmer {

struct ObjectDataRecord {
  std::int32_t address = 0;
  std::vector<std::uint8_t> bytes;
};

enum class ObjectLineKind { data, other, bad };

// An S1, S2 or S3 line, in either case and after any blanks and tabs, into its address and data
// (the checksum is read, not compared); `other` for every other line, `bad` for a bad digit or a
// count the line does not hold. It takes the lines the S-record module takes.
ObjectLineKind parse_srecord_line(std::string_view line, ObjectDataRecord& record);

// Reads the data lines of a text object file in file order and skips the others.
class ObjectLineReader {
 public:
  ObjectLineReader(std::istream& file, bool intel_hex) : file_(file), intel_hex_(intel_hex) {}
  // The next data line; false at the end of the file or at a bad line (then bad() is true).
  bool next(ObjectDataRecord& record);
  bool bad() const { return bad_; }
  // Lines read so far held an S1, S2 or S3 record (good or bad), or an Intel hex record.
  bool srecord_lines_seen() const { return srecord_lines_seen_; }
  bool intel_hex_lines_seen() const { return intel_hex_lines_seen_; }

 private:
  ObjectLineKind parse_intel_hex_line(std::string_view line, ObjectDataRecord& record);

  std::istream& file_;
  bool intel_hex_;
  bool bad_ = false;
  bool srecord_lines_seen_ = false;
  bool intel_hex_lines_seen_ = false;
  std::uint32_t intel_base_ = 0;
};

// The first S1, S2 or S3 line (with `intel_hex`, also an Intel hex data or base-address line, as
// ObjectLineReader takes them) whose checksum does not match its bytes, or whose count leaves
// characters after the checksum (trailing blanks aside). Lines count from 1.
struct SrecordMismatch {
  enum class Kind { checksum, count } kind = Kind::checksum;
  std::size_t line = 0;
  bool intel_hex = false;
};
std::optional<SrecordMismatch> first_srecord_mismatch(std::istream& file, bool intel_hex);

inline constexpr std::uint8_t srecord_module = 1;
inline constexpr std::uint8_t no_module = 0;
// The load driver's module for the file: S-record text (whose lines the range check reads), another
// format, or none.
std::uint8_t object_file_module(EngineRun& run, const ShortText& name);

// The S-record file the load modules read for `name` (for a map file, the one beside it); none
// for another format.
std::optional<ShortText> srecord_file_of(RememberedRecordFiles& remembered, const ShortText& name);

// The text file whose lines the file-order passes read: the S-record file of module 1 (for a map
// file, the S-record file beside it), or a text file without S-record lines itself (Intel hex).
// None for a binary file (ELF, IEEE-695, a map file alone), whose bytes hold no record lines, and
// for a text file whose S-record lines module 1 does not read (no line holds a record alone): the
// sorted load takes none of its records, nor do they. Nothing is written: a module's refusal of
// the file is the range check's to show.
std::optional<ShortText> object_lines_file(RememberedRecordFiles& remembered, const ShortText& name);

// The byte a text object file (S-records, Intel hex; a map file's S-record file) gives the object
// address, the last record's when several do; none for a binary file or an address it leaves out.
std::optional<std::uint8_t> object_file_byte(RememberedRecordFiles& remembered, const ShortText& name,
                                             std::int32_t address);

// Bytes a .. a + count - 1 lie inside one module range, or without module ranges inside low..high.
bool record_within_ranges(const ModuleWindow& window, std::int32_t low, std::int32_t high, std::int32_t address,
                          std::size_t count);

// "Invalid addresses in srecord block from $........ to $........."
ShortText invalid_addresses_line(std::int32_t address, std::size_t count);

}  // namespace vx::programmer
