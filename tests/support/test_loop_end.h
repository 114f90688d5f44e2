#pragma once

#include "platform/ws/application.h"

namespace vx::ws {

// A test ends the loop it runs; the programs end theirs only through the run's gate.
struct TestLoopEnd {
  static void end() { terminate(LoopEnd()); }
};

}  // namespace vx::ws
