#pragma once

#include "programmer/engine/engine_run.h"

// The commands around the module beside CM: RE (reset the target, back to the start enables), GO
// (start the target's code) and SA.
namespace vx::programmer {

void reset_chip_command(EngineRun& run);
// Runs the target from its reset vector and reports its clock; the enables go back to their
// defaults, so a later command needs a new CM.
void start_target_code(EngineRun& run);
// The source window is never shown.
void show_algorithm_source(EngineRun& run);

}  // namespace vx::programmer
