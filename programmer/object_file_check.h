#pragma once

#include <cstdint>

#include "foundation/short_text.h"
#include "programmer/step_check.h"

// What the program, verify and CRC commands check of the object file before they use it.
namespace vx::programmer {

// Once per command: a status line naming the file and its first S-record line (under NOSORT, or
// Intel hex line) whose checksum or count does not match. Such records are still taken as read.
void warn_of_srecord_mismatch();

// Every object-file record must lie inside the module; ends the script otherwise, and for a file
// that cannot be read.
void check_srecord_ranges(std::int32_t low, std::int32_t high);

// What PM and PR refuse of the object file `name` over low..high, with the chosen module and the
// command line's settings, before anything is programmed: no file selected (5), a record that
// does not read (2) or lies outside the module (53), a file that gives one address two bytes (2),
// a file the programming pass cannot read (18). Reads files only; the file is the run's object
// file while it is checked.
StepCheck object_file_check(const ShortText& name, bool selected, std::int32_t low, std::int32_t high);

// PM and PR: the run's object file checked as above, under the range check's status line.
void check_object_file_for_programming(std::int32_t low, std::int32_t high);

}  // namespace vx::programmer
