#pragma once

#include <optional>
#include <string>

#include "platform/writer_key.h"

namespace vx::platform {

// Where writing in place starts in a regular file; a device, a pipe or a descriptor is written as
// it comes, never emptied.
enum class InPlaceStart {
  emptied,
  appended,
  // As it is: read and rewritten by its writer (a log emptied once held).
  kept,
  // As it is, and never made: a file changed under its lock.
  existing,
};

// The descriptor of this process that a name leads to through /proc/self/fd, /dev/fd or
// /dev/stdout (however linked): writing to such a name is writing to that descriptor.
std::optional<int> own_descriptor_behind(const std::string& name);

// A pipe is opened once, without blocking, before the run writes anything: the descriptor is held
// for the run, and every later opening of the pipe for writing takes it. An error text when no one
// reads the pipe ("no program reads it") or it cannot be opened; nothing for any other name.
std::optional<std::string> hold_pipe_for_writing(const std::string& name);
// The pipes held, closed (a test's next run).
void release_held_pipes();

// A file written as it goes: a regular file opened (made when missing), a device opened without
// waiting for it, a held pipe or a descriptor of this process duplicated. The descriptor is -1
// when the file cannot be opened; a pipe not held is opened only when someone reads it.
class InPlaceFile {
 public:
  InPlaceFile() = default;
  InPlaceFile(WriterKey key, const std::string& name, InPlaceStart start, bool readable = false);
  ~InPlaceFile();
  InPlaceFile(InPlaceFile&& other) noexcept;
  InPlaceFile& operator=(InPlaceFile&& other) noexcept;
  InPlaceFile(const InPlaceFile&) = delete;
  InPlaceFile& operator=(const InPlaceFile&) = delete;

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // A regular file's bytes from `length` on cut off (a rewrite's end, a log emptied once held).
  bool cut_to(long long length);
  // The descriptor, now the caller's to close. A pipe or a device takes writes without waiting:
  // its writer keeps what a slow reader does not take (`platform/slow_reader_writes.h`).
  int release();

 private:
  int fd_ = -1;
};

}  // namespace vx::platform
