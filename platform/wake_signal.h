#pragma once

#include <cstdint>

#include "platform/wait_key.h"

namespace vx::platform {

// A signal that other threads give and one thread waits for (a serial port's reader telling that
// bytes came, its writer that the output is sent). The wait blocks on the clock's wait on
// descriptors, so it sleeps on a real clock and ends on what another thread does on a virtual one.
// Safe to use from several threads.
class WakeSignal {
 public:
  WakeSignal();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  void give();
  // Returns once the signal was given since the last wait, taking it, or once `microseconds` passed.
  void wait(const WaitKey& key, std::uint64_t microseconds);

 private:
  // -1 when no descriptor could be made: a wait then lasts its time.
  int fd_;
};

}  // namespace vx::platform
