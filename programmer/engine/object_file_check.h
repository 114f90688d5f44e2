#pragma once

#include <cstdint>
#include <optional>

#include "foundation/short_text.h"
#include "programmer/engine/engine_run.h"
#include "programmer/engine/programmer_run.h"
#include "programmer/engine/step_check.h"

// What the program, verify and CRC commands check of the object file before they use it.
namespace vx::programmer {

// Once per command: a status line naming the file and its first S-record line (under NOSORT, or
// Intel hex line) whose checksum or count does not match. Such records are still taken as read.
void warn_of_srecord_mismatch(ProgrammerRun& programmer);

// The file a later step names is the run's object file while that step is checked, and its load is
// the step's. While a KeptCheckedObjectFile lasts, it stays so (its load kept for the next step of
// the same file) until another is checked.
class CheckedObjectFile {
 public:
  CheckedObjectFile(ProgrammerRun& programmer, const ShortText& name);
  ~CheckedObjectFile();
  CheckedObjectFile(const CheckedObjectFile&) = delete;
  CheckedObjectFile& operator=(const CheckedObjectFile&) = delete;

 private:
  ProgrammerRun& programmer_;
  ShortText kept_;
  bool swapped_ = false;
};

// For the script check: the run's own object file comes back, its load afresh, when it ends.
class KeptCheckedObjectFile {
 public:
  explicit KeptCheckedObjectFile(ProgrammerRun& programmer);
  ~KeptCheckedObjectFile();
  KeptCheckedObjectFile(const KeptCheckedObjectFile&) = delete;
  KeptCheckedObjectFile& operator=(const KeptCheckedObjectFile&) = delete;

 private:
  ProgrammerRun& programmer_;
  bool outermost_ = false;
};

// What the range check refuses of the run's object file over low..high: a record that does not
// read (2) or lies outside the module (53), a file no module reads. None when the check does not
// apply (MOVE_ADDRESSES=, the V switch).
StepCheck srecord_range_refusal(EngineRun& run, std::int32_t low, std::int32_t high);

// The same under the range check's status line; a refusal ends the script.
void check_srecord_ranges(EngineRun& run, std::int32_t low, std::int32_t high);

// What PM and PR refuse of the object file `name` over low..high, with the chosen module and the
// command line's settings, before anything is programmed: no file selected (5), a record that
// does not read (2) or lies outside the module (53), a file that gives one address two bytes (2),
// a file the programming pass cannot read (18) or that leaves it no byte to program (18). Reads files only; the file is the run's object
// file while it is checked.
StepCheck object_file_check(EngineRun& run, const ShortText& name, bool selected, std::int32_t low, std::int32_t high);

// The byte PM programs from the object file `name` at the object address: a text file's last
// record's, another format's loaded byte; none where the file gives none.
std::optional<std::uint8_t> programmed_object_byte(EngineRun& run, const ShortText& name, std::int32_t address);

// PM and PR: the run's object file checked as above, under the range check's status line.
void check_object_file_for_programming(EngineRun& run, std::int32_t low, std::int32_t high);

}  // namespace vx::programmer
