#include "foundation/log_file.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/run_control.h"
#include "foundation/run_files.h"
#include "platform/slow_reader_writes.h"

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
  // Past the stream's buffer, which would drop what a stopped pipe does not take now.
  const bool written = platform::write_or_keep(fileno(file_.get()), kept_, text);
  if (!text.empty()) note_log_line_open(text.back() != '\n');
  return written;
}

bool LogFile::write_line(std::string_view text) { return write(std::string(text) + "\r\n"); }

void LogFile::close() {
  if (file_ != nullptr) {
    note_open_log(-1);
    // Lines kept during a step that must end whole.
    if (!kept_.empty()) platform::write_or_keep(fileno(file_.get()), kept_, {});
  }
  file_.reset();
  kept_.clear();
}

}  // namespace vx
