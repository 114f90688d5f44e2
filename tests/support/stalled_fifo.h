#pragma once

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>

namespace vx::test {

// A FIFO whose reader the test holds open without reading.
class StalledFifo {
 public:
  explicit StalledFifo(std::string path) : path_(std::move(path)) {
    mkfifo(path_.c_str(), 0600);
    reader_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~StalledFifo() { close(reader_); }
  StalledFifo(const StalledFifo&) = delete;
  StalledFifo& operator=(const StalledFifo&) = delete;

  const std::string& path() const { return path_; }
  // The pipe's pages are taken (a write that does not fit a page's rest takes a new one).
  bool full() const {
    int queued = 0;
    return ioctl(reader_, FIONREAD, &queued) == 0 && queued > fcntl(reader_, F_GETPIPE_SZ) - 4096;
  }
  // What room is left taken by another writer.
  void fill() const {
    const int writer = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Pages first, then byte by byte: a short write still fits the last page's rest.
    const std::string block(4096, '-');
    while (write(writer, block.data(), block.size()) > 0) {
    }
    while (write(writer, block.data(), 1) > 0) {
    }
    close(writer);
  }
  // Everything the pipe holds now.
  std::string drain() const {
    std::string text;
    char buffer[4096];
    for (ssize_t n = 0; (n = read(reader_, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }

 private:
  std::string path_;
  int reader_ = -1;
};

// The program blocked in a system call (a write, or a wait on descriptors), not running.
inline bool blocked_in_a_call(pid_t pid) {
  std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
  std::string number;
  call >> number;
  return number == "1" || number == "7" || number == "271";
}

}  // namespace vx::test
