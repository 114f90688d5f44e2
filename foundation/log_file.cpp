#include "foundation/log_file.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/run_control.h"
#include "foundation/run_files.h"

namespace vx {

LogFile::Opening LogFile::create(const std::string& path) {
  close();
  // Not emptied before the lock is ours: another run's log must keep its lines.
  platform::InPlaceFile log = open_run_file_in_place(path, FileRole::log_file, platform::InPlaceStart::kept).writer;
  const int fd = log.fd();
  if (fd < 0) return Opening::failed;
  struct stat info {};
  // Only a regular file is one run's record; a terminal or /dev/null may serve many runs, and a
  // descriptor of this run (/dev/stdout) goes on after what it holds.
  if (!platform::own_descriptor_behind(path) && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    int locked = -1;
    do {
      locked = flock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) return errno == EWOULDBLOCK ? Opening::recorded_by_another_run : Opening::failed;
    if (!log.cut_to(0)) return Opening::failed;
  }
  file_.reset(fdopen(fd, "wb"));
  if (file_ == nullptr) return Opening::failed;
  log.release();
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
