#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "programmer/engine/engine_run.h"
#include "programmer/engine/module_state.h"
#include "programmer/engine/step_check.h"

// PT: the trim value that CM measured goes into the device's non-volatile
// trim locations, each programmed once and read back.
namespace vx::programmer {

void program_trim(EngineRun& run);
// What PT refuses before it writes: a measured value the part cannot use (18).
StepCheck trim_value_check(const TrimState& trim);
// What PT refuses at a trim location that will hold `held` (not preserved): a byte that is neither
// blank nor the value PT writes (18). Without a value (not measured yet) any byte but a blank.
StepCheck trim_location_check(std::uint16_t address, std::uint8_t held, std::optional<std::uint8_t> value,
                              std::string_view name);
// What VC over the object file after PT refuses at a trim location (not preserved): a byte the file
// gives it other than `held`, what the part holds there after PT; while the measured value is not
// known, any byte, a blank among them (PT refuses any other), which PT's value replaces (51).
StepCheck trim_location_verify_check(std::uint16_t address, std::optional<std::uint8_t> file_byte, std::string_view name,
                                     std::optional<std::uint8_t> held = std::nullopt);
// Programs one blank location, or accepts one that holds the value already, or skips a
// preserved one; ends the script with 18 otherwise.
void program_trim_location(EngineRun& run, std::uint16_t address, std::uint8_t value, std::string_view name);

}  // namespace vx::programmer
