#include "platform/slow_reader_writes.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/clock.h"

namespace vx::platform {
namespace {

bool writable_in(int fd, std::optional<std::uint64_t> microseconds) {
  pollfd writable{fd, POLLOUT, 0};
  clock().wait_readable({&writable, 1}, microseconds);
  return writable.revents != 0;
}

SlowReader wait_until_writable(int fd) {
  writable_in(fd, std::nullopt);
  return SlowReader::writable;
}

SlowReaderWait installed_wait = wait_until_writable;

}  // namespace

bool writable_within(const WaitKey&, int fd, std::uint64_t microseconds) { return writable_in(fd, microseconds); }

void install_slow_reader_wait(SlowReaderWait wait) { installed_wait = wait != nullptr ? wait : wait_until_writable; }

bool write_or_keep(int fd, std::string& kept, std::string_view data) {
  kept.append(data);
  while (!kept.empty()) {
    const ssize_t n = ::write(fd, kept.data(), kept.size());
    if (n > 0) {
      kept.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The wait may end the run: what was written is out of `kept` before it.
    const SlowReader next = n < 0 && errno == EAGAIN ? installed_wait(fd) : SlowReader::give_up;
    if (next == SlowReader::keep) return true;
    if (next == SlowReader::give_up) {
      kept.clear();
      return false;
    }
  }
  return true;
}

}  // namespace vx::platform
