#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/short_text.h"
#include "programmer/engine/engine_run.h"
#include "programmer/engine/range_list.h"
#include "programmer/engine/step_check.h"
#include "programmer/engine/trim_locations.h"

// The algorithm file's lines: the keyword lines that describe the module,
// the USER= and RESET_ON_USER= header lines, and the CRC-16 that guards the
// text up to its end-of-text mark.
namespace vx::programmer {

inline constexpr char algorithm_family[] = "S8";
// ".S8P"
ShortText algorithm_extension();

// Tests one line against every keyword in order and reads what matches into `module`. A field
// that does not read, or a line the module tables have no room for, sets module.invalid. With
// a run `acting` it also does what the line asks (target writes, clock, trim measurement, waits,
// the interface's trim range and the run's NOSORT); without, it touches nothing else, for a check before the part
// is touched. Returns the refusal of a file that requires a newer programmer (14).
StepCheck take_keyword_line(const ShortText& line, ModuleState& module, EngineRun* acting);
// take_keyword_line into the run's module, acting on it; its refusal ends the script (refuse_algorithm).
void apply_keyword_line(EngineRun& run, const ShortText& line);
// Ends CM with a refusal of its algorithm file: nothing stays loaded.
[[noreturn]] void refuse_algorithm(ProgrammerRun& programmer, const StepRefusal& refusal);

// A USER= line read into the next user command (once six are defined, a further one is taken
// and ignored); false for any other line.
bool read_user_line(EngineRun& run, const ShortText& line);
// RESET_ON_USER=d: the user command 18 + d chooses the module again after it ran.
bool read_reset_on_user_line(ModuleState& module, const ShortText& line);

// The file's text, which every pass reads: its bytes before the first 0x1A mark (all of them
// without a mark). Nothing when the file cannot be read.
std::optional<std::string> read_algorithm_text(const ShortText& file_name);

// Where the file puts its module, read from its text alone as CM reads it: NO_BASE_ADDRESS (the
// base after its "=", 0 without one), the ADDR_RANGE= ranges, relative to the base, the trim
// locations, the section mask and what the RAM buffer check needs. Nothing
// when the file cannot be read or one of these lines does not read (CM refuses such a file).
struct ModulePlace {
  bool no_base_address = false;
  std::uint32_t base = 0;
  RangeList module_ranges;
  // The trim locations PT programs for its trim keyword (HCS08_TRIM=, 09BIT_TRIM=, 09QD4_TRIM=),
  // with the names PT gives them: for 09QD4_TRIM= the channel-26 location too. Their values are
  // the run's measurement, not known here.
  std::vector<TrimLocation> trim_locations;
  // SRECORD_SECTION_MASK=: the address bits of one section of the routine records.
  std::uint32_t section_mask = 0xFFFFFFFF;
  // SHORT_TABLE and BLOCKING_MASK=: how CM reads the routine entry table and cuts program blocks.
  bool short_table = false;
  std::optional<std::uint32_t> blocking_mask;
};
std::optional<ModulePlace> read_module_place(const ShortText& file_name);

struct FileCrc {
  bool matches = false;
  std::uint16_t computed = 0;
};
// The CRC-16 of the text before the 0x1A mark and whether the two bytes after it hold it.
FileCrc check_file_crc16(const ShortText& file_name);

}  // namespace vx::programmer
