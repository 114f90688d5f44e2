#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/undo_at_once.h"
#include "platform/wait_key.h"

namespace vx::platform {

// An exclusive lock on a file shared between runs, taken on the file itself: every name, symbolic
// link and hard link that reaches the file meets the same lock. The file is changed in place
// through the lock, so it stays the one file that all its links reach. Released when it goes.
class FileLock {
 public:
  // Texts up to this size are rewritten in one write within the file's first block.
  static constexpr std::size_t whole_rewrite_limit = 512;

  // Opens the file read-write for its rewrites, never making it; -1 when it cannot.
  using Opener = std::function<int(const std::string& path)>;

  // The file opened by `open_for_rewrite`: a run's own opener, which checks the file's role.
  explicit FileLock(Opener open_for_rewrite) : open_for_rewrite_(std::move(open_for_rewrite)) {}
  ~FileLock() { release(); }
  FileLock(FileLock&& other) noexcept
      : fd_(other.fd_), writable_(other.writable_), open_for_rewrite_(std::move(other.open_for_rewrite_)) {
    other.fd_ = -1;
  }
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Locks the file that `path` names, trying for `patience_ms` of real time at most: the other
  // holder is another process, whose time runs whatever clock this run uses. `waiting` is called
  // once when another holder makes it wait; `stop` is asked between tries and ends the wait when it
  // answers true. False when the wait was stopped, the time ran out or the file cannot be opened
  // (a path holding a NUL is never opened) or is no regular file (a FIFO, a device, a directory).
  // `pause` waits the given milliseconds of real time between tries: a run's pause takes a cancel
  // meanwhile (the waits module's `wait_for_file_lock`); without one the thread sleeps.
  bool acquire(const WaitKey& key, const std::string& path, std::uint32_t patience_ms,
               const std::function<void()>& waiting, const std::function<bool()>& stop = {},
               const std::function<void(std::uint32_t)>& pause = {});
  void release();
  bool held() const { return fd_ >= 0; }
  // The lock is held on the file that `path` reaches now.
  bool holds(const std::string& path) const;
  // The locked file may be rewritten: opened for writing and not marked read-only (root may write
  // anything, so a file without any write permission counts as read-only for everyone).
  bool writable() const { return fd_ >= 0 && writable_; }
  // The file that `path` names would be writable() once locked by this lock's opener; nothing is locked.
  bool rewritable(const std::string& path) const;
  // The locked file's text from its start, at most `limit` bytes; nothing when it cannot be read.
  std::optional<std::string> text(std::size_t limit) const;
  // Makes `text` the whole file and syncs it: one write at its start (a kill leaves the old or
  // the new text; an old tail beyond a shorter text stays until the truncation that follows),
  // then the truncation. False when the file is not writable, the text is longer than
  // whole_rewrite_limit, or a step fails.
  bool rewrite(std::string_view text);
  // While it lives, an ending at once puts `previous` back into the file if it still holds `made`.
  UndoAtOnce undo_rewrite_at_once(std::string_view made, std::string_view previous) const {
    return UndoAtOnce::restoring(fd_, made, previous);
  }

 private:
  int fd_ = -1;
  bool writable_ = false;
  Opener open_for_rewrite_;
};

}  // namespace vx::platform
