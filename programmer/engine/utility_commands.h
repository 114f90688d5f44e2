#pragma once

#include <cstdint>

#include "foundation/short_text.h"
#include "programmer/engine/engine_run.h"
#include "programmer/engine/line_parameters.h"
#include "programmer/engine/module_state.h"
#include "programmer/engine/module_window.h"
#include "programmer/engine/range_parameters.h"
#include "programmer/engine/step_check.h"

// SM (module memory on the status window), DE (a wait) and the algorithm's own user commands.
namespace vx::programmer {

void show_module(EngineRun& run, const ParameterRange& range);
// What SM refuses of its parameters before it reads the part: an address that is not hexadecimal
// (39), then a start (6) or an end (7) outside the module. `read` receives the range.
StepCheck show_range_check(const ShortText& parameters, const ModuleWindow& window, ParameterRange* read = nullptr);
void delay_command(EngineRun& run, const DelayLine& delay);
// What DE refuses of its parameter before it waits: a delay that is not a number above 0 (44).
// `read` receives it.
StepCheck delay_check(const ShortText& parameters, std::int32_t* read = nullptr);
// Command number 19-24.
void run_user_function(EngineRun& run, std::uint16_t command_number, const UserParameter& parameter);
// What user command 19-24 refuses of its parameter before its routine runs: one that is not
// hexadecimal (39) or outside the routine's range (30); 0 for a routine without one. `read`
// receives it.
StepCheck user_parameter_check(const ModuleState& module, const ShortText& parameters, std::uint16_t command_number,
                               std::uint32_t* read = nullptr);

}  // namespace vx::programmer
