/*
 * Wraps a nonblocking eventfd: give adds one to its counter, and wait lets the clock block until
 * the descriptor is readable or the time passes.
 */
#include "platform/wake_signal.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/clock.h"

namespace vx::platform {

WakeSignal::WakeSignal() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

WakeSignal::~WakeSignal() {
  if (fd_ >= 0) ::close(fd_);
}

void WakeSignal::give() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
}

void WakeSignal::wait(const WaitKey&, std::uint64_t microseconds) {
  pollfd given{fd_, POLLIN, 0};
  clock().wait_readable({&given, 1}, microseconds);
  std::uint64_t count = 0;
  // Reading resets the counter, so several gives end one wait; with nothing given, the read fails
  // at once instead of blocking.
  [[maybe_unused]] const ssize_t taken = ::read(fd_, &count, sizeof count);
}

}  // namespace vx::platform
