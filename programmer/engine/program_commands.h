#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "foundation/short_text.h"
#include "programmer/engine/chosen_module.h"
#include "programmer/engine/engine_run.h"
#include "programmer/engine/file_roles.h"
#include "programmer/engine/line_parameters.h"
#include "programmer/engine/module_window.h"
#include "programmer/engine/program_pipeline.h"
#include "programmer/engine/step_check.h"

// SS, PM, PR, PB and PW: the object file is fed through the programming
// pipeline and the collected blocks are programmed by the algorithm's
// program routine, one call per block.
namespace vx::programmer {

void select_object_file(EngineRun& run, const NamedFileLine& file);
// What SS refuses of its name: a file `roles` gave a role an object file cannot share, one cut
// or holding a control character, no such file, or one this run may not read (16).
StepCheck object_file_selection_check(const ShortText& rest_of_line, bool cut, const FileRoles& roles);
// PM with the module window, PR with its parameters (object-file addresses).
void program_module(EngineRun& run, std::int32_t low, std::int32_t high);
void program_module_range(EngineRun& run, const ParameterRange& range);

// What PB (word false) and PW (word true) read from their parameters: the start's offset in the
// module and the values.
struct ValueLine {
  std::int64_t offset = 0;
  std::vector<std::uint32_t> values;
};
// What PB and PW refuse of their parameters before the first value is programmed: an address that
// does not read or a value that does not read or is too wide (39), a start outside the module
// (19) or, for PW, not on a word (22), a byte of the values outside the module (19) or in a
// preserved range (20, PW 23: what its read-back would end with). `read` receives what the line
// holds.
StepCheck value_line_check(const ShortText& parameters, bool word, const ModuleWindow& window, ValueLine* read = nullptr);
void program_bytes(EngineRun& run, const ValueLine& line);
void program_words(EngineRun& run, const ValueLine& line);

// The pipeline over the chosen module, its programming range low..high; its padding reads the part
// through `read_device`.
ProgramPipeline module_pipeline(const ModuleState& module, std::int32_t low, std::int32_t high,
                                DeviceByteReader read_device = read_device_byte);
// Feeds the run's object file to the pipeline as PM programs it: sorted, the loaded image byte by
// byte; unsorted, its data lines (S-records, Intel hex) in file order. `between` runs every few
// bytes or after each line, where a cancel may end the script. False when the file does not load
// or a line does not read.
bool feed_object_file(EngineRun& run, ProgramPipeline& pipeline, const std::function<void()>& between);
// The same for a pipeline of low..high, the check's: sorted, only the bytes about low..high go
// through it, with the same blocks, stop and result.
bool feed_object_range(EngineRun& run, ProgramPipeline& pipeline, std::int32_t low, std::int32_t high,
                       const std::function<void()>& between);
// The line of a block the algorithm's RAM buffer cannot take whole.
inline constexpr std::string_view oversized_block_line = "Program block does not fit the algorithm's RAM buffer.";
// Programs the queued blocks; false (after its status line) when a byte to pad with cannot be
// read, there is nothing to program or a block does not fit; a failed or cancelled block ends the
// script. `writing_begins` is called once, just before the first block's routine starts: until
// then nothing was written to the target. Each block's address is shown in `shown`'s space: the
// device's for the commands whose address a file or keyword gives (PS, PT).
enum class ShownAddress { object, device };
bool program_collected_blocks(EngineRun& run, ProgramPipeline& pipeline, const std::function<void()>& writing_begins = {},
                              ShownAddress shown = ShownAddress::object);

}  // namespace vx::programmer
