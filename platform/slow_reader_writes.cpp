/*
 * Writes to pipes and devices opened without blocking, so that a slow reader never stalls the
 * writer without a say. write_or_keep holds back unwritten bytes in a caller's string, and on
 * EAGAIN asks the installed wait whether to wait, keep the rest for later, or give up. The default
 * wait blocks on the clock's poll until the descriptor takes bytes. stream_for_slow_readers wraps
 * a descriptor in a glibc cookie stream whose writes and close both go through write_or_keep.
 */
#include "platform/slow_reader_writes.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "platform/clock.h"

namespace vx::platform {
namespace {

bool writable_in(int fd, std::optional<std::uint64_t> microseconds) {
  pollfd writable{fd, POLLOUT, 0};
  clock().wait_readable({&writable, 1}, microseconds);
  // Any revents, including POLLERR or POLLHUP, counts as writable, so the next write reports the
  // failure instead of waiting again.
  return writable.revents != 0;
}

SlowReader wait_until_writable(int fd) {
  writable_in(fd, std::nullopt);
  return SlowReader::writable;
}

SlowReaderWait installed_wait = wait_until_writable;

// What a stream made by stream_for_slow_readers keeps between its writes.
struct SlowReaderStream {
  int fd;
  std::string kept;
};

ssize_t write_to_slow_reader(void* cookie, const char* data, std::size_t size) {
  auto& stream = *static_cast<SlowReaderStream*>(cookie);
  // The whole size is reported written even when part of it is kept, so stdio never hands those
  // bytes over twice.
  return write_or_keep(stream.fd, stream.kept, {data, size}) ? static_cast<ssize_t>(size) : -1;
}

int close_slow_reader_stream(void* cookie) {
  const std::unique_ptr<SlowReaderStream> stream(static_cast<SlowReaderStream*>(cookie));
  // Close writes only what was kept; a wait that keeps again leaves bytes unwritten, and the close
  // then fails.
  const bool written = write_or_keep(stream->fd, stream->kept, {}) && stream->kept.empty();
  const bool closed = ::close(stream->fd) == 0;
  return written && closed ? 0 : -1;
}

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
      // The kept bytes are dropped so that a later write does not send them again.
      kept.clear();
      return false;
    }
  }
  return true;
}

std::FILE* stream_for_slow_readers(int fd) {
  if (fd < 0) return nullptr;
  auto stream = std::make_unique<SlowReaderStream>(SlowReaderStream{fd, {}});
  const cookie_io_functions_t functions{nullptr, write_to_slow_reader, nullptr, close_slow_reader_stream};
  std::FILE* file = fopencookie(stream.get(), "w", functions);
  // When no stream is made, the unique_ptr frees the state and fd is left open for the caller.
  if (file != nullptr) stream.release();
  return file;
}

}  // namespace vx::platform
