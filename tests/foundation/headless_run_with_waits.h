#pragma once

#include <exception>

#include "foundation/microsecond_timer.h"
#include "foundation/run_state.h"
#include "platform/ws/application.h"

namespace vx::test {

// A run with a script, headless, whose waits take a cancel, its timer started afresh; an exception
// a message handler throws ends nothing.
inline void start_headless_run_with_waits() {
  ws::reset_application();
  ws::set_headless(true);
  ws::set_exception_handler([](const std::exception&) {});
  reset_microsecond_timer();
  run_state().waits_take_cancel = true;
}

}  // namespace vx::test
