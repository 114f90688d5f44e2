#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>


namespace vx::platform {
namespace {

constexpr std::uint32_t retry_ms = 50;

// The locked descriptor still is the file the name stands for.
bool names_same_file(int fd, const std::string& path) {
  struct stat locked {};
  struct stat named {};
  return fstat(fd, &locked) == 0 && stat(path.c_str(), &named) == 0 && locked.st_dev == named.st_dev &&
         locked.st_ino == named.st_ino;
}

// Read-write when the file lets us write it, else read-only: a read-only file can be locked and read.
// Only a regular file: a FIFO or a device put in its place would hold every read that follows (and
// the opening itself, without O_NONBLOCK).
int open_shared_file(const std::string& path, bool& writable, const FileLock::Opener& open_for_rewrite) {
  int fd = open_for_rewrite ? open_for_rewrite(path) : -1;
  writable = fd >= 0;
  if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    if (fd >= 0) close(fd);
    writable = false;
    return -1;
  }
  writable = writable && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  return fd;
}

}  // namespace

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = other.fd_;
    writable_ = other.writable_;
    open_for_rewrite_ = std::move(other.open_for_rewrite_);
    other.fd_ = -1;
  }
  return *this;
}

bool FileLock::acquire(const WaitKey&, const std::string& path, std::uint32_t patience_ms, const std::function<void()>& waiting,
                       const std::function<bool()>& stop, const std::function<void(std::uint32_t)>& pause) {
  release();
  // A name cut at a NUL would be another file's.
  if (path.find('\0') != std::string::npos) return false;
  bool told = false;
  for (std::uint32_t waited = 0;;) {
    bool writable = false;
    const int fd = open_shared_file(path, writable, open_for_rewrite_);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (names_same_file(fd, path)) {
        fd_ = fd;
        writable_ = writable;
        return true;
      }
      // Replaced by another program while we waited: the new file is the one to lock.
      close(fd);
      continue;
    }
    close(fd);
    if (waited >= patience_ms || (stop && stop())) return false;
    if (!told && waiting) waiting();
    told = true;
    if (pause) {
      pause(retry_ms);
    } else {
      const timespec rest{0, static_cast<long>(retry_ms) * 1'000'000};
      nanosleep(&rest, nullptr);
    }
    waited += retry_ms;
  }
}

void FileLock::release() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
  writable_ = false;
}

bool FileLock::rewritable(const std::string& path) const {
  if (path.find('\0') != std::string::npos) return false;
  bool writable = false;
  const int fd = open_shared_file(path, writable, open_for_rewrite_);
  if (fd >= 0) close(fd);
  return writable;
}

bool FileLock::holds(const std::string& path) const { return fd_ >= 0 && names_same_file(fd_, path); }

std::optional<std::string> FileLock::text(std::size_t limit) const {
  if (fd_ < 0) return std::nullopt;
  std::string text(limit, '\0');
  std::size_t got = 0;
  while (got < limit) {
    const ssize_t n = pread(fd_, text.data() + got, limit - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);
  return text;
}

bool FileLock::rewrite(std::string_view text) {
  if (!writable() || text.size() > whole_rewrite_limit) return false;
  ssize_t written = -1;
  do {
    written = pwrite(fd_, text.data(), text.size(), 0);
  } while (written < 0 && errno == EINTR);
  return written == static_cast<ssize_t>(text.size()) && ftruncate(fd_, static_cast<off_t>(text.size())) == 0 &&
         fdatasync(fd_) == 0;
}

}  // namespace vx::platform
