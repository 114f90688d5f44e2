#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>

#include "platform/undo_at_once.h"
#include "platform/wait_key.h"
#include "platform/writer_key.h"

namespace vx::platform {

// The file a name finally leads to, absolute, with every link resolved; a link that leads to no
// file yet is followed to the file it would make.
std::string path_behind_links(const std::string& name);

// What becomes of a target that is not a regular file (a device, a pipe).
enum class SpecialTarget { replaced, written_in_place };

// How a file is written whole.
enum class WriteWay {
  // A new file beside it, renamed over it.
  replaced,
  // A new file beside it whose bytes are copied over the file's own once the new file is whole:
  // for a folder that lets the file be written but not replaced (a shared folder with the sticky
  // bit, another user's file). A writing that ends early leaves the old file; the copy itself is
  // not one step.
  copied_over,
  // A device or a pipe, written as it comes (emptied first, as a plain write).
  written_in_place,
};

// How `name` can be written whole, found by looking only (stat and access: no file is made or
// opened); nothing when no way can: an empty name, a folder, a read-only file, a folder that is
// missing or in which the new file cannot be made, a name too long.
std::optional<WriteWay> whole_write_way(const std::string& name, SpecialTarget special = SpecialTarget::replaced);

// A file written whole or not at all: the contents go to a new file of a name no other writer
// uses, beside the file the name finally leads to, and replace it by commit() in the given way
// (renamed over it with that file's permissions, or copied over its bytes). Whatever ends the
// writing before commit() (a failed write, an exception, a cancel) removes the new file and leaves
// the old one as it was. A read-only file and a folder are refused (even for root); so is a target
// the way does not fit (a regular file to be written in place, a missing one to be copied over).
class FileReplacement final : private std::streambuf {
 public:
  FileReplacement(WriterKey key, const std::string& name, WriteWay way = WriteWay::replaced);
  ~FileReplacement() override;
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  bool is_open() const { return fd_ >= 0; }
  // Fails (its failbit) from the first write that did not reach the file.
  std::ostream& stream() { return stream_; }
  bool write(std::string_view data);
  // Synced and renamed or copied over the file; false, and the new file removed, when anything
  // failed. Renamed, the new file takes the name in one step that also says what it displaced:
  // another writer's file put there after the opening is replaced (the last whole file stays) and
  // replaced_another_file() says so. Under `only_where_free` a name that holds a file by the rename
  // is never taken: false, and the new file stays for keep_beside(). Copied over, the copy waits
  // while another writer copies over the same file: `pause` waits the given milliseconds of real
  // time between looks at that writer's lock (a run's pause takes a cancel: the waits module's
  // `commit_whole_file`); without one the thread sleeps.
  enum class Taking { any_file, only_where_free };
  bool commit(const WaitKey& key, Taking taking = Taking::any_file, const std::function<void(std::uint32_t)>& pause = {});
  bool replaced_another_file() const { return replaced_another_; }
  // Instead of commit(): what was written so far, synced whole, is kept under a new name of its own
  // beside the file, which stays as it was; an older copy kept beside the same file goes, so each
  // file has at most one. That name, or nothing when there is no new file (written in place) or
  // it could not be written, synced or kept whole: then the new file is removed.
  std::optional<std::string> keep_beside();

 private:
  // A replacement that is never copied over commits without waiting.
  friend bool replace_file_atomically(WriterKey key, const std::string& path, std::string_view contents);
  bool finish(Taking taking, const std::function<void(std::uint32_t)>& pause);
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int sync() override;
  bool flush_buffer();
  void discard();
  enum class Placing { placed, name_taken, failed };
  Placing rename_into_place(Taking taking);
  Placing placed_without_flags(Taking taking);

  std::string target_;
  std::string temporary_;  // empty when written in place
  // The new file goes with a run that ends at once.
  UndoAtOnce temporary_undo_;
  int copied_over_fd_ = -1;  // the old file, open for the copy, when copied over
  std::string buffer_;
  int fd_ = -1;
  bool failed_ = false;
  // The file the name led to at the opening (device, inode), when there was one.
  std::optional<std::pair<dev_t, ino_t>> found_;
  bool replaced_another_ = false;
  std::ostream stream_;
};

// Replaces the file's contents in one step through a FileReplacement, synced, so a crash leaves
// the old or the new file, never half of one. Temporary files that a killed rewrite of the same
// file left behind are removed. Every failure is reported with false.
bool replace_file_atomically(WriterKey key, const std::string& path, std::string_view contents);

}  // namespace vx::platform
