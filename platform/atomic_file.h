#pragma once

#include <sys/types.h>

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace vx::platform {

// The file a name finally leads to, absolute, with every link resolved; a link that leads to no
// file yet is followed to the file it would make.
std::string path_behind_links(const std::string& name);

// What becomes of a target that is not a regular file (a device, a pipe).
enum class SpecialTarget { replaced, written_in_place };

// A file written whole or not at all: the contents go to a new file of a name no other writer
// uses, beside the file the name finally leads to and with that file's permissions, and are
// renamed over it by commit(). Whatever ends the writing before commit() (a failed write, an
// exception, a cancel) removes the new file and leaves the old one as it was. A read-only file is
// refused (even for root). A special target written in place is opened as a plain write would
// open it, emptied first.
class FileReplacement final : private std::streambuf {
 public:
  explicit FileReplacement(const std::string& name, SpecialTarget special = SpecialTarget::replaced);
  ~FileReplacement() override;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  bool is_open() const { return fd_ >= 0; }
  // Fails (its failbit) from the first write that did not reach the file.
  std::ostream& stream() { return stream_; }
  bool write(std::string_view data);
  // Synced and renamed over the file; false, and the new file removed, when anything failed.
  bool commit();

 private:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int sync() override;
  bool flush_buffer();
  void discard();

  std::string target_;
  std::string temporary_;  // empty when written in place
  std::string buffer_;
  int fd_ = -1;
  bool failed_ = false;
  std::ostream stream_;
};

// Replaces the file's contents in one step through a FileReplacement, synced, so a crash leaves
// the old or the new file, never half of one. Temporary files that a killed rewrite of the same
// file left behind are removed. Every failure is reported with false.
bool replace_file_atomically(const std::string& path, std::string_view contents);

}  // namespace vx::platform
