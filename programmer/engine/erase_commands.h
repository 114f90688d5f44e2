#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/short_text.h"
#include "programmer/engine/engine_run.h"
#include "programmer/engine/module_state.h"
#include "programmer/engine/module_window.h"
#include "programmer/engine/range_parameters.h"
#include "programmer/engine/step_check.h"

// EM, EN, EB, EW, BM and BR: erase and blank-check through the algorithm's
// routines. A module erase keeps the preserved ranges: their bytes are
// saved before it and programmed back after it.
namespace vx::programmer {

// Routine entry 9, 7 or 8; start is a device address.
void erase_module(EngineRun& run, std::size_t routine_entry, std::uint32_t start, std::uint32_t size);
void blank_check_module(EngineRun& run, std::uint32_t start, std::uint32_t size);

void erase_module_command(EngineRun& run);
void erase_if_not_blank_command(EngineRun& run);
void blank_check_module_command(EngineRun& run);
void blank_check_range(EngineRun& run, const ParameterRange& range);
void erase_byte_range(EngineRun& run, const ParameterRange& range);
void erase_word_range(EngineRun& run, const ParameterRange& range);
// What EB (word false) and EW (word true) refuse of their parameters before anything is erased:
// the range tests (39, 6, 7, 28, 29), a range over a page boundary (7) or larger than the routines
// take. `read` receives the range.
StepCheck erase_range_check(const ModuleState& module, const ShortText& parameters, bool word, const ModuleWindow& window,
                            ParameterRange* read = nullptr);
// What BM, BR and EN refuse before they blank-check device bytes start.. start + size - 1: a
// span the module's routines cannot check (26: no byte routine for what words leave).
StepCheck blank_check_routines_check(const ModuleState& module, std::uint32_t start, std::uint32_t size);
// What BR refuses of its parameters before it checks anything: the range tests (39, 6, 7), a
// range over a page boundary (7), then its span's routines as above. `read` receives the range.
StepCheck blank_check_range_check(const ModuleState& module, const ShortText& parameters, const ModuleWindow& window,
                                  ParameterRange* read = nullptr);
// What EM and EN refuse of the module before anything is read or erased: a preserved range that
// does not lie in the module (64: it ends before it starts, or holds more bytes than the module).
// EN refuses it before its blank check, whatever the check finds.
StepCheck preserved_ranges_check(const ModuleWindow& window);
// Before CM erases a secured part whole: a line for each preserved range of the module it
// leaves, whose data that erase cannot keep.
void say_preserved_ranges_not_kept(const ModuleWindow& window);
// The number of bytes EB (word false) or EW (word true) erases from the range's start.
std::uint64_t erase_size(const ParameterRange& range, bool word);

}  // namespace vx::programmer
