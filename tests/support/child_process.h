#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/clock.h"
#include "support/temp_dir.h"

namespace vx::test {

// A program started with stdin from /dev/null (or another file, such as a
// terminal) and its output in files, in the test's working directory or another.
class ChildProcess {
 public:
  // A processor-time limit other than 0 ends the program with SIGXCPU once it has used that many seconds.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {}, const std::string& input = "/dev/null",
               const std::string& working_directory = "", rlim_t cpu_limit_seconds = 0) {
    pid_ = fork();
    if (pid_ == 0) {
      if (!working_directory.empty() && chdir(working_directory.c_str()) != 0) _exit(127);
      if (cpu_limit_seconds != 0) {
        const rlimit cpu{cpu_limit_seconds, cpu_limit_seconds};
        setrlimit(RLIMIT_CPU, &cpu);
      }
      const int null_in = open(input.c_str(), O_RDONLY);
      const int out = open(stdout_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(stderr_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(null_in, STDIN_FILENO);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      for (const std::string& setting : environment) putenv(const_cast<char*>(setting.c_str()));
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
  }
  ~ChildProcess() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      wait_for_exit();
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // What the kernel counted for the program: processor time (user and system), peak memory, and
  // how often it gave the processor away to wait (a sleep, a block on descriptors).
  struct Usage {
    double cpu_seconds = 0;
    std::size_t peak_bytes = 0;
    long waits = 0;
  };

  // The exit code; -1 when it ended by a signal.
  int wait_for_exit() {
    Usage unused;
    return wait_for_exit(unused);
  }
  int wait_for_exit(Usage& usage) {
    int status = 0;
    rusage counted{};
    wait4(pid_, &status, 0, &counted);
    usage.cpu_seconds = static_cast<double>(counted.ru_utime.tv_sec + counted.ru_stime.tv_sec) +
                        static_cast<double>(counted.ru_utime.tv_usec + counted.ru_stime.tv_usec) / 1e6;
    usage.peak_bytes = static_cast<std::size_t>(counted.ru_maxrss) * 1024;
    usage.waits = counted.ru_nvcsw;
    return ended(status);
  }
  // As wait_for_exit, but nothing when it still runs after `timeout_ms`.
  std::optional<int> wait_for_exit_within(int timeout_ms) {
    for (int waited = 0;; waited += 5) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) return ended(status);
      if (waited >= timeout_ms) return std::nullopt;
      platform::clock().sleep_microseconds(5000);
    }
  }
  // True once the program is stopped (SIGSTOP); false after `timeout_ms` or when it ended.
  bool wait_for_stop_within(int timeout_ms) {
    for (int waited = 0; waited <= timeout_ms; waited += 5) {
      if (stopped()) return true;
      if (has_ended()) return false;
      platform::clock().sleep_microseconds(5000);
    }
    return false;
  }
  // The signal that ended it; 0 when it exited.
  int ending_signal() const { return ending_signal_; }
  // True once stdout holds the text; false after `timeout_ms`.
  bool wait_for_output(const std::string& text, int timeout_ms) {
    for (int waited = 0; waited < timeout_ms; waited += 5) {
      if (output().find(text) != std::string::npos) return true;
      platform::clock().sleep_microseconds(5000);
    }
    return false;
  }
  // True once `holds` is true; false once the program has ended and it is still false. No clock:
  // a program that does neither is stopped by the test's time limit, however busy the machine is.
  template <typename Condition>
  bool wait_for(Condition holds) {
    for (;;) {
      if (holds()) return true;
      if (has_ended()) return holds();
      platform::clock().sleep_microseconds(5000);
    }
  }
  // As wait_for, for a text on stdout or stderr.
  bool wait_for_output(const std::string& text) {
    return wait_for([&] { return output().find(text) != std::string::npos; });
  }
  bool wait_for_errors(const std::string& text) {
    return wait_for([&] { return errors().find(text) != std::string::npos; });
  }
  // As wait_for, for a stop (SIGSTOP).
  bool wait_for_stop() {
    return wait_for([this] { return stopped(); });
  }
  // As wait_for, until the program has a handler of its own for the signal (its SigCgt mask).
  bool wait_for_caught(int number) {
    return wait_for([this, number] {
      std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
      for (std::string line; std::getline(status, line);) {
        if (line.starts_with("SigCgt:")) return ((std::stoull(line.substr(7), nullptr, 16) >> (number - 1)) & 1U) != 0;
      }
      return false;
    });
  }
  void signal(int number) { kill(pid_, number); }
  pid_t pid() const { return pid_; }

  std::string output() const { return read_file(stdout_path()); }
  std::string errors() const { return read_file(stderr_path()); }

 private:
  // Takes the stop's report: the next look sees only a later stop.
  bool stopped() {
    siginfo_t changed{};
    return waitid(P_PID, static_cast<id_t>(pid_), &changed, WSTOPPED | WNOHANG) == 0 && changed.si_pid == pid_;
  }
  // An ending is only looked at here: wait_for_exit still reaps it.
  bool has_ended() const {
    if (exited_ || pid_ <= 0) return true;
    siginfo_t changed{};
    return waitid(P_PID, static_cast<id_t>(pid_), &changed, WEXITED | WNOHANG | WNOWAIT) == 0 && changed.si_pid == pid_;
  }
  int ended(int status) {
    exited_ = true;
    ending_signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string stdout_path() const { return dir_.file("stdout"); }
  std::string stderr_path() const { return dir_.file("stderr"); }

  TempDir dir_;
  pid_t pid_ = -1;
  bool exited_ = false;
  int ending_signal_ = 0;
};

// A process that `parent` started, once it is stopped (SIGSTOP): the program another one runs,
// frozen at a point by its bench. Nothing after `timeout_ms`.
inline std::optional<pid_t> wait_for_stopped_child_of(pid_t parent, int timeout_ms) {
  for (int waited = 0; waited <= timeout_ms; waited += 5) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
      // "pid (name) state ppid ...": the name may hold blanks and parentheses.
      std::string stat;
      std::getline(std::ifstream(entry->path() / "stat"), stat);
      const std::size_t name_end = stat.rfind(')');
      if (name_end == std::string::npos) continue;
      char state = 0;
      long ppid = 0;
      std::istringstream fields(stat.substr(name_end + 1));
      if (fields >> state >> ppid && ppid == parent && state == 'T') return static_cast<pid_t>(std::stol(stat));
    }
    platform::clock().sleep_microseconds(5000);
  }
  return std::nullopt;
}

}  // namespace vx::test
