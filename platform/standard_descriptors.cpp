/*
 * Fills any closed standard descriptor with /dev/null, then records every descriptor open at that
 * moment from /proc/self/fd. opened_by_program treats any descriptor missing from that record as
 * one the program opened itself.
 */
#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace vx::platform {
namespace {

std::optional<std::vector<int>>& given_descriptors() {
  static std::optional<std::vector<int>> given;
  return given;
}

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

std::vector<int> open_descriptors() {
  std::vector<int> open;
  std::error_code error;
  // When the directory cannot be opened the list stays empty, and every descriptor then counts as
  // opened by the program.
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const std::string name = entry.path().filename().string();
    int fd = -1;
    if (std::from_chars(name.data(), name.data() + name.size(), fd).ec == std::errc{}) open.push_back(fd);
  }
  // The listing's own descriptor is closed by now.
  std::erase_if(open, [](int fd) { return !is_open(fd); });
  return open;
}

}  // namespace

void open_closed_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    // A failure other than EBADF leaves the descriptor alone.
    if (is_open(fd) || errno != EBADF) continue;
    // The lowest free descriptor, this one: the ones below it are open by now.
    open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
  }
  given_descriptors() = open_descriptors();
}

bool opened_by_program(int fd) {
  const std::optional<std::vector<int>>& given = given_descriptors();
  // Before the record is made the optional is empty, so this gives false.
  return given && std::find(given->begin(), given->end(), fd) == given->end();
}

}  // namespace vx::platform
