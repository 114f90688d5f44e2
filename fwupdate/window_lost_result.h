#pragma once

#include <string_view>

#include "platform/ws/form.h"

namespace vx::fwupdate {

// A close held for work under way, then the window lost with its display: nobody is left to read
// the result in the window. The result goes to stderr and the run ends at its gate with
// `exit_code`, as a close of the window would end it.
void end_with_result_of_lost_window(ws::Form& form, std::string_view result, int exit_code);

}  // namespace vx::fwupdate
