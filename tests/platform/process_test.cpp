/*
 * Tests the process layer: splitting a parameter line into arguments, starting /bin/sh scripts and
 * reading their exit codes, and what descriptors the child inherits. It also covers redirected
 * standard output, failed starts reported as errno values, and collecting a released process
 * through its descriptor. wait_for_end drives poll and wait_until_changed in a bounded loop, so a
 * child that hangs fails the test instead of blocking it.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/test_wait_key.h"

namespace vx::platform {
namespace {

TEST(SplitParameters, BlanksSeparateAndQuotesGroup) {
  struct Case {
    const char* text;
    std::vector<std::string> arguments;
  };
  // Blanks and tabs separate arguments. A quote toggles grouping without ending the argument, so
  // quoted and unquoted text join into one. An empty pair of quotes yields an empty argument, and
  // an unclosed quote runs to the end of the text.
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {"  a   b  ", {"a", "b"}},
      {"! \"/a dir/x.cfg\" PORT=USB1", {"!", "/a dir/x.cfg", "PORT=USB1"}},
      {"pre\"fix with\"blank", {"prefix withblank"}},
      {"\"\" x", {"", "x"}},
      {"\"open to the end", {"open to the end"}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_parameters(c.text), c.arguments) << c.text;
}

// Polls until the process ends, at most five seconds.
std::optional<ExitCode> wait_for_end(Process& process) {
  // poll sets error when it fails, and the loop then gives up instead of polling again.
  int error = 0;
  // 500 passes of at most 10,000 microseconds each make up the five-second bound.
  for (int pass = 0; pass < 500; ++pass) {
    if (const std::optional<ExitCode> code = process.poll(error)) return code;
    if (error != 0) return std::nullopt;
    process.wait_until_changed(TestWaitKey::key(), 10'000);
  }
  return std::nullopt;
}

TEST(Process, ExitCodesAndSignals) {
  struct Case {
    const char* script;
    ExitCode code;
  };
  // A death by signal is reported as 128 plus the signal number, as a shell does: signal 9 gives
  // 137 and signal 15 gives 143.
  for (const Case& c : {Case{"exit 0", 0}, Case{"exit 7", 7}, Case{"kill -9 $$", 137}, Case{"kill -15 $$", 143}}) {
    // error starts at -1, so the check below proves that a successful start sets it to 0.
    int error = -1;
    std::optional<Process> process = Process::start("/bin/sh", {"-c", c.script}, error);
    ASSERT_TRUE(process) << c.script;
    EXPECT_EQ(error, 0);
    EXPECT_EQ(wait_for_end(*process), c.code) << c.script;
  }
}

TEST(Process, TheProgramGetsNoDescriptorsBeyondTheStandardStreams) {
  test::TempDir dir;
  // This descriptor is opened without O_CLOEXEC, so only the start itself can keep it from
  // reaching the child.
  const int inheritable = open(dir.file("held").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(inheritable, 3);
  int error = 0;
  // The script exits 1 if it can see the descriptor by its number under /proc/self/fd.
  const std::string script = "[ -e /proc/self/fd/" + std::to_string(inheritable) + " ] && exit 1; exit 0";
  std::optional<Process> process = Process::start("/bin/sh", {"-c", script}, error);
  ASSERT_TRUE(process);
  EXPECT_EQ(wait_for_end(*process), 0u);
  close(inheritable);
}

// The descriptor given becomes the program's standard output, and only that.
TEST(Process, TheStandardOutputGoesWhereItIsSent) {
  test::TempDir dir;
  const int output = open(dir.file("output").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(output, 3);
  int error = 0;
  const std::string script = "echo written; [ -e /proc/self/fd/" + std::to_string(output) + " ] && exit 1; exit 0";
  // The last argument becomes the child's standard output. The script also checks that the
  // descriptor is not present at its own number as well.
  std::optional<Process> process = Process::start("/bin/sh", {"-c", script}, error, output);
  ASSERT_TRUE(process);
  EXPECT_EQ(wait_for_end(*process), 0u);
  close(output);
  std::ifstream written(dir.file("output"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), std::istreambuf_iterator<char>()), "written\n");
}

TEST(Process, AStartThatFailsGivesTheErrorNumber) {
  test::TempDir dir;
  std::ofstream(dir.file("plain file")) << "#!/bin/sh\n";
  struct Case {
    std::string program;
    int error;
  };
  // 2 and 13 are ENOENT and EACCES: the program is missing, or the file was written without
  // execute permission.
  for (const Case& c : {Case{dir.file("missing"), 2}, Case{dir.file("plain file"), 13}}) {
    int error = 0;
    // A failed start returns no Process and reports the errno through error.
    EXPECT_FALSE(Process::start(c.program, {}, error)) << c.program;
    EXPECT_EQ(error, c.error) << c.program;
  }
}

TEST(Process, AReleasedProcessIsCollectedOnceItHasEnded) {
  int error = 0;
  std::optional<Process> process = Process::start("/bin/sh", {"-c", "exit 3"}, error);
  ASSERT_TRUE(process);
  const int pid = process->pid();
  // After release, the process is followed only through the descriptor that release returns.
  const int descriptor = process->release();
  ASSERT_GE(descriptor, 0);
  std::optional<ExitCode> collected;
  // collect_released gives nothing while the process runs, so it is polled every 10 ms for up to
  // five seconds.
  for (int pass = 0; pass < 500 && !collected; ++pass) {
    collected = collect_released(descriptor);
    if (!collected) usleep(10'000);
  }
  EXPECT_EQ(collected, ExitCode{3}) << "collected with its exit code";
  // The pid has no /proc entry left, which shows the child was reaped rather than left as a
  // zombie.
  EXPECT_NE(access(("/proc/" + std::to_string(pid)).c_str(), F_OK), 0) << "no zombie is left";
  EXPECT_FALSE(collect_released(descriptor)) << "a descriptor is collected once";
}

}  // namespace
}  // namespace vx::platform
