#pragma once

#include <cstdint>

#include "foundation/short_text.h"
#include "programmer/engine/engine_run.h"
#include "programmer/engine/line_parameters.h"
#include "programmer/engine/module_state.h"
#include "programmer/engine/module_window.h"
#include "programmer/engine/programmer_run.h"
#include "programmer/engine/step_check.h"

// VC, SC and VV: the device's flash checked by a value that the target
// computes itself, block by block, with the checksum routine in its RAM.
namespace vx::programmer {

// Places and loads the checksum routine; its RAM address. Ends the script with 60 when it
// does not read back.
std::uint16_t load_crc_routine(EngineRun& run);
// One block of object-file addresses first..last, its pages selected around the run.
std::uint32_t run_target_crc(EngineRun& run, std::uint16_t routine, std::uint32_t first, std::uint32_t last,
                             std::uint32_t value_in);
// The value of the whole module less its excluded addresses (SC, VV); a module that leaves it no
// address ends the script (crc_module_data_check) before the routine is loaded.
std::uint32_t calculate_device_crc(EngineRun& run);
// What SC and VV refuse of the chosen module before the checksum routine is loaded: no address
// of the window that lies in the module and is not left out (keep-out ranges, trim locations) (50).
// Reads the keep-out ranges and the trim from `module`.
StepCheck crc_module_data_check(const ModuleState& module, const ModuleWindow& window);

void verify_crc(EngineRun& run);
// Whether VC and SC take the object address into their value: in the module, not preserved.
bool object_byte_qualifies(const ModuleWindow& window, std::int64_t address);
// What VC refuses of the object file `name` before it touches the part: no file selected (5),
// NOSORT (52), a file that does not load (5) or gives no byte of the module outside its preserved
// ranges (50).
StepCheck verify_crc_check(EngineRun& run, const ShortText& name, bool selected);
// The first two of those, which need no file: what VC refuses of a file the script writes later.
StepCheck verify_crc_setting_check(const RunOptions& options, bool selected);
void show_module_crc(EngineRun& run);
void verify_module_crc_value(EngineRun& run, const CrcValueLine& line);
// What VV refuses of its parameter before the checksum is calculated: a value that is not
// hexadecimal (39). `read` receives it.
StepCheck crc_value_check(const ShortText& parameters, std::uint32_t* read = nullptr);

}  // namespace vx::programmer
