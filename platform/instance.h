#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vx::platform {

// A folder a lock may lie in; a private one must be this user's alone (mode 0700, not a link).
struct LockFolder {
  std::string path;
  bool must_be_private = false;
};

// The folders tried for a lock, in order: VX_RUNTIME_DIR, else XDG_RUNTIME_DIR, then
// /tmp/velmorix-<uid>, which every copy of one user finds alike and which is made private when
// missing.
std::vector<LockFolder> lock_folders();

// A name made safe and short enough for a file in the runtime directory.
std::string runtime_file_name(std::string_view name);

// The mark that a copy of a program runs: an exclusive flock on a lock
// file in the runtime directory, held for as long as the object holds it.
class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // Gives up a lock this object holds, then tries to take the lock named
  // `name` in the first of lock_folders() that can hold it. True when
  // another copy holds it. When no lock file can be made the answer is
  // false: a copy that cannot tell must still run.
  bool probe(std::string_view name);
  bool probe_in(std::string_view name, const std::vector<LockFolder>& folders);
  void release();
  bool held() const { return fd_ >= 0; }
  // The lock file of the last probe; its channel lies beside it.
  const std::string& path() const { return path_; }
  // The first folder of the last probe that could not hold the lock; empty when none was passed over.
  const std::string& passed_over() const { return passed_over_; }

 private:
  int fd_ = -1;
  std::string path_;
  std::string passed_over_;
};

}  // namespace vx::platform
