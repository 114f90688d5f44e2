#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "foundation/run_control.h"

// The requests to end are the signals whose default action ends the process, as the system
// itself shows them: each signal is sent, at its default, to a child of the test.
namespace vx {
namespace {

enum class DefaultAction { ends, keeps, not_handled };

DefaultAction default_action_of(int number) {
  const pid_t child = fork();
  if (child == 0) {
    struct sigaction original {};
    original.sa_handler = SIG_DFL;
    sigemptyset(&original.sa_mask);
    if (sigaction(number, &original, nullptr) != 0) _exit(3);
    sigset_t every;
    sigfillset(&every);
    sigprocmask(SIG_UNBLOCK, &every, nullptr);
    // A signal a process sends itself, unblocked, is delivered before kill returns.
    kill(getpid(), number);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return DefaultAction::keeps;
  }
  if (WIFSIGNALED(status)) return DefaultAction::ends;
  return WEXITSTATUS(status) == 3 ? DefaultAction::not_handled : DefaultAction::keeps;
}

TEST(RequestsToEnd, AreEverySignalWhoseDefaultEndsTheProcessLessTheIgnoredAndTheWatchdogs) {
  std::vector<int> expected;
  for (int number = 1; number <= SIGRTMAX; ++number) {
    if (number == SIGKILL || number == SIGPIPE || number == SIGXFSZ || number == SIGALRM) continue;
    if (default_action_of(number) == DefaultAction::ends) expected.push_back(number);
  }
  for (const int number : {SIGIO, SIGSTKFLT, SIGTRAP, SIGSYS, SIGSEGV, SIGABRT, SIGTERM, SIGRTMIN, SIGRTMAX}) {
    EXPECT_NE(std::find(expected.begin(), expected.end(), number), expected.end()) << number;
  }
  EXPECT_EQ(requests_to_end(), expected);
}

}  // namespace
}  // namespace vx
