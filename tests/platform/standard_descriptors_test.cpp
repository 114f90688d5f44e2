#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace vx::platform {
namespace {

// Each descriptor of 0-2 is /dev/null when it was closed and what it was otherwise, and the next
// file opened takes a descriptor above them. In a child: the test's own descriptors stay.
int check_in_child(const std::vector<int>& closed) {
  struct stat null_device {};
  if (stat("/dev/null", &null_device) != 0) return 10;
  const int own = open("/proc/self/exe", O_RDONLY);
  if (own < 0 || dup2(own, STDIN_FILENO) < 0 || dup2(own, STDOUT_FILENO) < 0 || dup2(own, STDERR_FILENO) < 0) return 11;
  close(own);
  for (const int fd : closed) close(fd);
  open_closed_standard_descriptors();
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return 20 + fd;
    bool was_closed = false;
    for (const int c : closed) was_closed = was_closed || c == fd;
    const bool is_null = info.st_rdev == null_device.st_rdev && S_ISCHR(info.st_mode);
    if (is_null != was_closed) return 30 + fd;
  }
  const int next = open("/proc/self/exe", O_RDONLY);
  return next > STDERR_FILENO ? 0 : 40;
}

TEST(StandardDescriptors, ClosedOnesAreOpenedOnDevNullBeforeAnyOtherFile) {
  const std::vector<std::vector<int>> cases{{}, {0}, {1}, {2}, {1, 2}, {0, 2}, {0, 1, 2}};
  for (const std::vector<int>& closed : cases) {
    SCOPED_TRACE(::testing::PrintToString(closed));
    const pid_t child = fork();
    if (child == 0) _exit(check_in_child(closed));
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// What the caller gave (0-2 and any other open descriptor) is the caller's; what opens after, and
// a number free at the start, is the program's own. In a child: the notes last for the process.
int check_given_in_child() {
  const int given = open("/proc/self/exe", O_RDONLY);
  if (given < 0) return 10;
  open_closed_standard_descriptors();
  const int own = open("/proc/self/exe", O_RDONLY);
  if (own < 0) return 11;
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO, given}) {
    if (opened_by_program(fd)) return 20 + fd;
  }
  if (!opened_by_program(own)) return 30;
  return opened_by_program(own + 100) ? 0 : 40;
}

TEST(StandardDescriptors, OnlyTheDescriptorsOpenAtTheStartAreTheCallers) {
  EXPECT_FALSE(opened_by_program(9)) << "before the start is noted every descriptor is the caller's";
  const pid_t child = fork();
  if (child == 0) _exit(check_given_in_child());
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace vx::platform
