#include "sim/flash_writes.h"

#include <signal.h>
#include <unistd.h>

namespace vx::sim {

void FlashWrites::written() {
  if (keep_) keep_();
  ++count_;
  if (count_ == signal_after_) {
    ::kill(::getpid(), signal_);
    if (then_signal_ != 0) ::kill(::getpid(), then_signal_);
  }
  if (count_ == kill_after_) ::kill(::getpid(), SIGKILL);
}

}  // namespace vx::sim
