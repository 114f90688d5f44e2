#include "foundation/log_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/run_control.h"

namespace vx {

LogFile::Opening LogFile::create(const std::string& path) {
  close();
  // Not truncated before the lock is ours: another run's log must keep its lines.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return Opening::failed;
  struct stat info {};
  // Only a regular file is one run's record; a terminal or /dev/null may serve many runs.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    int locked = -1;
    do {
      locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      const bool other_run = errno == EWOULDBLOCK;
      ::close(fd);
      return other_run ? Opening::recorded_by_another_run : Opening::failed;
    }
    if (ftruncate(fd, 0) != 0) {
      ::close(fd);
      return Opening::failed;
    }
  }
  file_.reset(fdopen(fd, "wb"));
  if (file_ == nullptr) {
    ::close(fd);
    return Opening::failed;
  }
  note_open_log(fd);
  return Opening::created;
}

bool LogFile::write(std::string_view text) {
  if (file_ == nullptr) return false;
  std::FILE* file = file_.get();
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (!text.empty()) note_log_line_open(text.back() != '\n');
  return std::fflush(file) == 0 && written && std::ferror(file) == 0;
}

bool LogFile::write_line(std::string_view text) { return write(std::string(text) + "\r\n"); }

void LogFile::close() {
  if (file_ != nullptr) note_open_log(-1);
  file_.reset();
}

}  // namespace vx
