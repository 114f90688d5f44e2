#pragma once

namespace vx {
class PlatformWaits;
}  // namespace vx

namespace vx::platform {

// What every platform call that can block for a time takes (a datagram awaited, another process's
// end or its lock, a slow reader): only the waits module (foundation/run_waits.h) makes one, so
// each such wait is made there, in slices that look for the run's cancel. Tests make theirs
// through TestWaitKey (tests/support/test_wait_key.h).
class WaitKey {
 private:
  WaitKey() = default;
  friend class vx::PlatformWaits;
  friend struct TestWaitKey;
};

}  // namespace vx::platform
