/*
 * Reports a result whose window has already gone: the line goes to stderr under the program's
 * short name, the exit code goes into the run state, and a close is posted to the form so the run
 * ends through its usual close path.
 */
#include "fwupdate/window_lost_result.h"

#include <errno.h>

#include <cstdio>
#include <string>

#include "foundation/run_state.h"
#include "platform/ws/application.h"
#include "platform/ws/messages.h"

namespace vx::fwupdate {

void end_with_result_of_lost_window(ws::Form& form, std::string_view result, int exit_code) {
  const std::string line = std::string(program_invocation_short_name) + ": its window was lost; " +
                           std::string(result) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  run_state().exit_code = exit_code;
  ws::post_message(form.handle(), ws::msg::close);
}

}  // namespace vx::fwupdate
