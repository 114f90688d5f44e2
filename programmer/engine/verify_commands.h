#pragma once

#include <cstdint>

#include "foundation/short_text.h"
#include "programmer/engine/engine_run.h"
#include "programmer/engine/module_window.h"
#include "programmer/engine/range_parameters.h"
#include "programmer/engine/step_check.h"

// VM and VR: every object-file byte of the module (or of a range of it) compared with the device.
namespace vx::programmer {

// Object-file addresses start..end.
void verify_module(EngineRun& run, std::int32_t start, std::int32_t end);
void verify_range(EngineRun& run, const ParameterRange& range);

// What VM refuses of the object file `name` over start..end before it reads the part: no file
// selected (5), what the range check refuses, a file its pass cannot load or read to its end (5),
// one that gives no byte of the range (50).
StepCheck verify_module_check(EngineRun& run, const ShortText& name, bool selected, std::int32_t start, std::int32_t end);
// What VR refuses before it verifies: no file selected (5), its range parameters (39, 6, 7).
// `read` receives the range.
StepCheck verify_range_parameters_check(const ShortText& parameters, bool selected, const ModuleWindow& window,
                                        ParameterRange* read = nullptr);

}  // namespace vx::programmer
