#pragma once

#include <cstdint>

#include "foundation/short_text.h"
#include "platform/atomic_file.h"
#include "programmer/engine/engine_run.h"
#include "programmer/engine/file_roles.h"
#include "programmer/engine/line_parameters.h"
#include "programmer/engine/module_window.h"
#include "programmer/engine/step_check.h"

// UM and UR: the device memory of the module, or of a range of it, into an S-record file.
namespace vx::programmer {

// Object-file addresses start..end into the file the line's check took.
void upload_module(EngineRun& run, std::int32_t start, std::int32_t end, const UploadTarget& target);
void upload_range(EngineRun& run, const UploadRangeLine& line);

// The file name the rest of an upload's line gives: without blanks or control characters around it.
ShortText upload_name(const ShortText& rest_of_line);
// What UM refuses of its name before it reads the part, found without making or opening a file:
// an empty name, one cut or holding a control character, a file `roles` gave a role an upload
// cannot share, and a file the upload cannot write whole (a folder, a read-only file, one in a
// folder that does not exist or in which its new file cannot be made): 8. `way` receives how the
// upload writes the file.
StepCheck upload_file_check(const ShortText& rest_of_line, bool cut, const FileRoles& roles,
                            platform::WriteWay* way = nullptr);
// What UR refuses: its range parameters (39, 6, 7), then its name as UM. `name` receives the name.
StepCheck upload_range_check(const ShortText& parameters, bool cut, const ModuleWindow& window, ShortText* name,
                             const FileRoles& roles, platform::WriteWay* way = nullptr);

}  // namespace vx::programmer
