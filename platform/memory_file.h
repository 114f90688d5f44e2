#pragma once

#include <string>
#include <string_view>

// A file that lives in memory only, readable by a name of its own while it lasts: a check can read
// what a file will hold, through the same readers as files on a disk, before anything writes it.
namespace vx::platform {

class MemoryFile {
 public:
  explicit MemoryFile(std::string_view contents);
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // The name that opens it (through /proc/self/fd); empty when the system made none.
  const std::string& name() const { return name_; }

 private:
  int descriptor_ = -1;
  std::string name_;
};

}  // namespace vx::platform
