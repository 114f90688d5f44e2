#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "programmer/engine/engine_run.h"
#include "programmer/engine/object_file_data.h"
#include "programmer/engine/programmer_run.h"
#include "programmer/engine/step_check.h"

namespace vx::programmer {

// Loads the selected object file through the load driver at most once per command, rewound for
// reading: the range check and the programming, verify or CRC pass share one load, so a question
// or warning the file raises comes once. False when the load fails.
bool load_command_object_image(EngineRun& run);
// The next command loads and checks the object file afresh.
void forget_command_object_image(ProgrammerRun& programmer);

// The loaded image's bytes in ascending address order, each address once, as `next_image_byte`
// hands them out: taken once per load.
const std::vector<LoadedByte>& loaded_image_bytes(ProgrammerRun& programmer);

// The lowest object address to which two records give different bytes; records come in any order
// and identical duplicates are no conflict.
std::optional<std::int32_t> first_conflicting_address(std::vector<ObjectDataRecord> records);

// 2 when the object file's records give one address two different bytes, before anything of it
// is programmed: flash would hold the AND of both.
StepCheck conflicting_object_data_check(EngineRun& run);

}  // namespace vx::programmer
