#include "platform/instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace vx::platform {
namespace {

// Keeps lock and channel paths well inside the limits of a file name.
constexpr std::size_t max_plain_name = 96;

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

std::uint64_t fnv1a(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// The lock file in `folder`, made when missing; -1 when the folder cannot hold it.
int open_lock_file(const LockFolder& folder, const std::string& file) {
  if (mkdir(folder.path.c_str(), 0700) != 0 && errno != EEXIST) return -1;
  // The folder itself, never a link in its place: in a shared /tmp anyone may make the name first.
  const int directory = open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (folder.must_be_private ? O_NOFOLLOW : 0));
  if (directory < 0) return -1;
  struct stat info {};
  const bool usable = fstat(directory, &info) == 0 &&
                      (!folder.must_be_private || (info.st_uid == getuid() && (info.st_mode & 077) == 0));
  const int fd = usable ? openat(directory, file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600) : -1;
  close(directory);
  return fd;
}

}  // namespace

std::vector<LockFolder> lock_folders() {
  std::vector<LockFolder> folders;
  if (std::string own = environment("VX_RUNTIME_DIR"); !own.empty()) {
    folders.push_back({own, false});
  } else if (std::string xdg = environment("XDG_RUNTIME_DIR"); !xdg.empty()) {
    folders.push_back({xdg, false});
  }
  folders.push_back({"/tmp/velmorix-" + std::to_string(getuid()), true});
  return folders;
}

// Every character but a letter, a digit, "." and "-" stands as "_" and its two hexadecimal
// digits, "_" too, so two names never make one: "/x/a b" and "/x/a_b" keep apart. A name too
// long keeps its start and ends in "_-" (which no mapped name holds) and a hash of the whole.
std::string runtime_file_name(std::string_view name) {
  constexpr const char* digits = "0123456789ABCDEF";
  std::string safe;
  for (const char c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    // A name starting with "." would be a hidden file, or the directory itself.
    if (plain && !(c == '.' && safe.empty())) {
      safe += c;
    } else {
      const auto code = static_cast<unsigned char>(c);
      safe += {'_', digits[code >> 4], digits[code & 0xF]};
    }
  }
  if (safe.empty()) return "_";
  if (safe.size() <= max_plain_name) return safe;
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "_-%016llx", static_cast<unsigned long long>(fnv1a(name)));
  return safe.substr(0, max_plain_name - 18) + suffix;
}

InstanceLock::~InstanceLock() { release(); }

bool InstanceLock::probe(std::string_view name) { return probe_in(name, lock_folders()); }

bool InstanceLock::probe_in(std::string_view name, const std::vector<LockFolder>& folders) {
  release();
  path_.clear();
  passed_over_.clear();
  const std::string file = runtime_file_name(name) + ".lock";
  for (const LockFolder& folder : folders) {
    if (const int fd = open_lock_file(folder, file); fd >= 0) {
      int result;
      do {
        result = flock(fd, LOCK_EX | LOCK_NB);
      } while (result != 0 && errno == EINTR);
      const bool other_copy = result != 0 && errno == EWOULDBLOCK;
      if (result == 0 || other_copy) path_ = folder.path + "/" + file;
      if (result == 0) {
        fd_ = fd;
        return false;
      }
      close(fd);
      if (other_copy) return true;
    }
    if (passed_over_.empty()) passed_over_ = folder.path;
  }
  return false;
}

void InstanceLock::release() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
}

}  // namespace vx::platform
