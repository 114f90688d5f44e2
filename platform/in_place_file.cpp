/*
 * Opens files for writing where they stand, without replacing them. A name that leads to one of
 * this process's own /proc fd entries gets a duplicate of that descriptor. A FIFO is opened
 * non-blocking or, when hold_pipe_for_writing kept a writer open on it, through a duplicate of
 * that writer. Held pipes are identified by device and inode in a process-wide list until
 * release_held_pipes closes them. InPlaceFile owns the resulting descriptor, which is -1 on
 * failure, and closes it unless release() hands it over.
 */
#include "platform/in_place_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

namespace vx::platform {
namespace {

namespace fs = std::filesystem;

// Identified by device and inode, so any name that reaches the same FIFO finds it.
struct HeldPipe {
  dev_t device;
  ino_t inode;
  int fd;
};

std::vector<HeldPipe>& held_pipes() {
  static std::vector<HeldPipe> pipes;
  return pipes;
}

// The whole word must parse: "" and "12a" fail, and from_chars also rejects a leading '+' or
// space.
bool number_word(const std::string& word, int& value) {
  const char* end = word.data() + word.size();
  return !word.empty() && std::from_chars(word.data(), end, value).ptr == end;
}

// "/proc/<this process>/fd/N" or "/proc/<this process>/task/<thread>/fd/N": N.
std::optional<int> descriptor_path(const fs::path& path) {
  // Splitting "/proc/123/fd/4" gives "/", "proc", "123", "fd", "4", so size is 5.
  std::vector<std::string> parts;
  for (const fs::path& part : path) parts.push_back(part.string());
  const std::size_t size = parts.size();
  int pid = 0;
  int fd = 0;
  if (size < 5 || parts[0] != "/" || parts[1] != "proc" || !number_word(parts[2], pid) || pid != getpid() ||
      parts[size - 2] != "fd" || !number_word(parts[size - 1], fd)) {
    return std::nullopt;
  }
  // The thread form has size 7: "/", "proc", pid, "task", thread, "fd", N. The thread part is not
  // checked.
  if (size == 5 || (size == 7 && parts[3] == "task")) return fd;
  return std::nullopt;
}

std::optional<int> held_pipe(const struct stat& info) {
  for (const HeldPipe& pipe : held_pipes()) {
    if (pipe.device == info.st_dev && pipe.inode == info.st_ino) return pipe.fd;
  }
  return std::nullopt;
}

int open_in_place(const std::string& name, InPlaceStart start, bool readable) {
  // The own descriptor is duplicated as it is, so start has no effect: nothing is truncated and no
  // append mode is set.
  if (const std::optional<int> own = own_descriptor_behind(name)) return fcntl(*own, F_DUPFD_CLOEXEC, 0);
  struct stat info {};
  const bool exists = stat(name.c_str(), &info) == 0;
  if (exists && S_ISFIFO(info.st_mode)) {
    const std::optional<int> held = held_pipe(info);
    // Opened here only when someone reads it: never waits.
    return held ? fcntl(*held, F_DUPFD_CLOEXEC, 0) : open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  }
  int flags = (readable ? O_RDWR : O_WRONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  // Only a missing file or a regular one may be created, emptied or set to append.
  // InPlaceStart::existing never creates.
  if (start != InPlaceStart::existing && (!exists || S_ISREG(info.st_mode))) {
    flags |= O_CREAT;
    if (start == InPlaceStart::emptied) flags |= O_TRUNC;
    if (start == InPlaceStart::appended) flags |= O_APPEND;
  }
  return open(name.c_str(), flags, 0666);
}

}  // namespace

std::optional<int> own_descriptor_behind(const std::string& name) {
  std::error_code error;
  // Made absolute so the walk below starts at the root.
  fs::path rest = fs::absolute(name, error);
  if (error) return std::nullopt;
  constexpr int link_limit = 40;
  int links = 0;
  // Each part in turn, each link on the way followed: the descriptor's own link is not, as it
  // leads to the file the descriptor has open.
  fs::path reached = "/";
  // Starts after the root element; a restart below sets part back to begin(), and ++part then
  // skips the root again.
  for (auto part = std::next(rest.begin()); part != rest.end(); ++part) {
    if (*part == "." || part->empty()) continue;
    if (*part == "..") {
      // ".." is applied to the path reached so far, in which links have already been followed.
      reached = reached.parent_path();
      continue;
    }
    const fs::path next = reached / *part;
    // Checked before link-following, so the descriptor's own link is never followed.
    if (const std::optional<int> fd = descriptor_path(next)) return fd;
    // A part that does not exist is not a link, so it is simply appended.
    if (!fs::is_symlink(fs::symlink_status(next, error))) {
      reached = next;
      continue;
    }
    if (++links > link_limit) return std::nullopt;
    const fs::path target = fs::read_symlink(next, error);
    if (error) return std::nullopt;
    // A relative target is taken from the directory reached. The remaining parts are appended and
    // the walk restarts from the root. For example, with /a/link/x and link pointing to ../b, this
    // gives /a/../b/x, normalized to /b/x.
    fs::path remaining = target.is_absolute() ? target : reached / target;
    for (auto later = std::next(part); later != rest.end(); ++later) remaining /= *later;
    rest = remaining.lexically_normal();
    reached = "/";
    part = rest.begin();
  }
  return std::nullopt;
}

std::optional<std::string> hold_pipe_for_writing(const std::string& name) {
  struct stat info {};
  // nullopt is also returned, with nothing held, for own-descriptor names, non-FIFOs, missing
  // files and pipes already held.
  if (own_descriptor_behind(name) || stat(name.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode) || held_pipe(info)) {
    return std::nullopt;
  }
  const int fd = open(name.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // ENXIO is what a non-blocking write open of a FIFO gives when no reader has it open.
    return errno == ENXIO ? "no program reads it" : std::string(std::strerror(errno));
  }
  held_pipes().push_back({info.st_dev, info.st_ino, fd});
  return std::nullopt;
}

void release_held_pipes() {
  for (const HeldPipe& pipe : held_pipes()) close(pipe.fd);
  held_pipes().clear();
}

InPlaceFile::InPlaceFile(WriterKey, const std::string& name, InPlaceStart start, bool readable)
    : fd_(open_in_place(name, start, readable)) {}

InPlaceFile::~InPlaceFile() {
  if (fd_ >= 0) close(fd_);
}

// Leaves other at -1 so its destructor closes nothing.
InPlaceFile::InPlaceFile(InPlaceFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InPlaceFile& InPlaceFile::operator=(InPlaceFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

bool InPlaceFile::cut_to(long long length) {
  struct stat info {};
  if (fd_ < 0 || fstat(fd_, &info) != 0) return false;
  // A file that is not regular, such as a FIFO or a device, counts as cut without any truncation.
  return !S_ISREG(info.st_mode) || ftruncate(fd_, static_cast<off_t>(length)) == 0;
}

// The caller now owns the descriptor and must close it.
int InPlaceFile::release() { return std::exchange(fd_, -1); }

}  // namespace vx::platform
