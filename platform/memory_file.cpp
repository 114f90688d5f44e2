#include "platform/memory_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace vx::platform {

MemoryFile::MemoryFile(std::string_view contents) : descriptor_(memfd_create("vx-memory-file", MFD_CLOEXEC)) {
  if (descriptor_ < 0) return;
  while (!contents.empty()) {
    const ssize_t written = write(descriptor_, contents.data(), contents.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      close(descriptor_);
      descriptor_ = -1;
      return;
    }
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  name_ = "/proc/self/fd/" + std::to_string(descriptor_);
}

MemoryFile::~MemoryFile() {
  if (descriptor_ >= 0) close(descriptor_);
}

}  // namespace vx::platform
