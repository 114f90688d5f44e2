#pragma once

#include "platform/wait_key.h"

namespace vx::platform {

// Tests wait on the platform's calls themselves; the programs only through the waits module.
struct TestWaitKey {
  static WaitKey key() { return WaitKey(); }
};

}  // namespace vx::platform
