#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "programmer_run.h"
#include "support/pty_pair.h"
#include "support/text_contains.h"

// Runs of the programmer side by side on one machine: what one run holds (its log, its single
// instance) another run never shares by mistake, and a run started without its standard
// descriptors writes into no file of its own by them.
namespace vx::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* remarks = "first remark\nlast remark\n";
// The last line of a run that completed its script, on stderr.
constexpr const char* success_panel = "SUCCESS - All programming steps completed.\n";

// A run left open at its terminal after its script, as an operator leaves it until Quit.
std::unique_ptr<ChildProcess> start_left_open(const ProgrammerInstall& install, std::vector<std::string> arguments,
                                              const PtyPair& terminal,
                                              const std::vector<std::string>& environment = {}) {
  arguments.insert(arguments.begin(), "?");
  auto child = std::make_unique<ChildProcess>(install.program(), arguments,
                                              environment.empty() ? install.environment() : environment,
                                              terminal.slave_path());
  EXPECT_TRUE(child->wait_for_errors(success_panel)) << child->output() << child->errors();
  return child;
}

// The log another run records into is refused by whatever name reaches it; once that run has
// ended the file is free again.
TEST(SideBySideRuns, ALogFileThatAnotherRunRecordsIsRefusedWith43) {
  for (const char* reached_by : {"the same name", "a symbolic link", "a hard link"}) {
    SCOPED_TRACE(reached_by);
    ProgrammerInstall first_install, second_install;
    const std::string script = first_install.write("remarks.cfg", remarks);
    const std::string log = first_install.file("run.log");
    PtyPair terminal;
    ASSERT_TRUE(terminal.ok());
    const std::unique_ptr<ChildProcess> first =
        start_left_open(first_install, {"NOSCAN", "/LOGFILE", log, script}, terminal);

    std::string second_log = log;
    if (std::string(reached_by) == "a symbolic link") fs::create_symlink(log, second_log = second_install.file("link.log"));
    if (std::string(reached_by) == "a hard link") fs::create_hard_link(log, second_log = second_install.file("hard.log"));
    const std::string second_script = second_install.write("other.cfg", "other remark\n");
    const ProgrammerResult second = run_programmer(second_install, {"/LOGFILE", second_log, "NOSCAN", second_script});
    EXPECT_EQ(second.exit_code, 43) << second.output;
    EXPECT_TRUE(contains(second.output, "Error - Logfile " + second_log + " is being recorded by another run.\n"))
        << second.output;
    const std::string logged = read_file(log);
    EXPECT_TRUE(contains(logged, "REM>first remark")) << logged;
    EXPECT_FALSE(contains(logged, "other remark")) << logged;

    first->signal(SIGTERM);
    first->wait_for_exit();
    const ProgrammerResult third = run_programmer(second_install, {"/LOGFILE", second_log, "NOSCAN", second_script});
    EXPECT_EQ(third.exit_code, 0) << third.output;
    EXPECT_TRUE(contains(read_file(log), "REM>other remark")) << read_file(log);
  }
}

// Copies of the programmer in folders whose names differ by one character that is no letter or
// digit are different programs: each runs while the other is open. A second copy from the same
// folder still leaves the run to the first.
TEST(SideBySideRuns, ProgramsInFoldersThatDifferByABlankAreEachTheirOwnInstance) {
  TempDir root;
  const fs::path runtime = root.path() / "run";
  fs::create_directory(runtime);
  const ProgrammerInstall model;
  const auto copy_in = [&](const std::string& folder) {
    fs::copy(model.dir.path(), root.path() / folder, fs::copy_options::recursive);
    return root.path() / folder;
  };
  const auto environment = [&runtime](const fs::path& folder) {
    return std::vector<std::string>{"VX_HEADLESS=1", "VX_SIM=" + (folder / "bench.ini").string(),
                                    "VX_RUNTIME_DIR=" + runtime.string(),
                                    "VX_REGISTRY_FILE=" + (folder / "registry.ini").string()};
  };
  const fs::path open_folder = copy_in("a b");
  std::ofstream(open_folder / "remarks.cfg") << remarks;
  PtyPair terminal;
  ASSERT_TRUE(terminal.ok());
  ChildProcess open_copy((open_folder / "CQUILLHCS08").string(), {"?", "NOSCAN", (open_folder / "remarks.cfg").string()},
                         environment(open_folder), terminal.slave_path());
  ASSERT_TRUE(open_copy.wait_for_errors(success_panel)) << open_copy.output() << open_copy.errors();

  for (const char* folder : {"a_b", "a-b", "a.b", "a\tb", "a  b", "a b/c"}) {
    SCOPED_TRACE(folder);
    const fs::path other = copy_in(folder);
    std::ofstream(other / "remarks.cfg") << remarks;
    // Named from the folder: a name with a control character is no command file's.
    ChildProcess run((other / "CQUILLHCS08").string(), {"NOSCAN", "remarks.cfg"}, environment(other), "/dev/null",
                     other.string());
    EXPECT_EQ(run.wait_for_exit(), 0) << run.output() << run.errors();
    EXPECT_TRUE(contains(run.output(), "REM>last remark")) << run.output() << run.errors();
  }
  ChildProcess same((open_folder / "CQUILLHCS08").string(), {"NOSCAN", (open_folder / "remarks.cfg").string()},
                    environment(open_folder));
  EXPECT_EQ(same.wait_for_exit(), 94) << same.errors();
  EXPECT_EQ(same.errors(), "CQUILLHCS08 Programmer is already running; the command file " +
                               (open_folder / "remarks.cfg").string() + " was not run.\n");
  open_copy.signal(SIGTERM);
  open_copy.wait_for_exit();
}

// A runtime folder that cannot hold the lock (its parent missing, a folder of the kernel's): the
// lock lies in the user's private folder in /tmp, the run says so, and a second copy from the same
// folder still leaves the run to the first.
TEST(SideBySideRuns, ARuntimeFolderThatCannotHoldTheLockPassesItToThePrivateOne) {
  struct Case {
    const char* what;
    std::vector<std::string> settings;
    std::string folder;  // "@" the install's
  };
  const Case cases[] = {
      {"a runtime folder whose parent is missing", {"VX_RUNTIME_DIR=@/missing/run"}, "@/missing/run"},
      {"the kernel's folder", {"VX_RUNTIME_DIR=", "XDG_RUNTIME_DIR=/proc"}, "/proc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgrammerInstall install;
    const auto placed = [&install](std::string text) {
      if (const std::size_t at = text.find('@'); at != std::string::npos) text.replace(at, 1, install.dir.path().string());
      return text;
    };
    std::vector<std::string> environment{"VX_HEADLESS=1", "VX_SIM=" + install.file("bench.ini"),
                                         "VX_REGISTRY_FILE=" + install.file("registry.ini")};
    for (const std::string& setting : c.settings) environment.push_back(placed(setting));
    const std::string script = install.write("remarks.cfg", remarks);
    PtyPair terminal;
    ASSERT_TRUE(terminal.ok());
    const std::unique_ptr<ChildProcess> first = start_left_open(install, {"NOSCAN", script}, terminal, environment);
    EXPECT_TRUE(contains(first->errors(), "The folder " + placed(c.folder) + " cannot hold the programmer's lock: it is held in /tmp/velmorix-" +
                                             std::to_string(getuid()) + "/"))
        << first->errors();
    ChildProcess second(install.program(), {"NOSCAN", script}, environment);
    EXPECT_EQ(second.wait_for_exit(), 94) << second.output() << second.errors();
    EXPECT_FALSE(contains(second.output(), "REM>")) << second.output();
    first->signal(SIGTERM);
    first->wait_for_exit();
  }
}

// No folder can hold the lock: the runtime folder is the kernel's and the private one lies on a
// file system that takes no file (mounted in the test's own mount namespace). The run goes on and
// says that no other copy is kept out; a second copy from the same folder runs its own script.
TEST(SideBySideRuns, WhenNoFolderCanHoldTheLockTheRunGoesOnAndSaysThatNoOtherCopyIsKeptOut) {
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    GTEST_SKIP() << "no mount namespace of the test's own here";
  }
  const std::string private_folder = "/tmp/velmorix-" + std::to_string(getuid());
  mkdir(private_folder.c_str(), 0700);
  ASSERT_EQ(mount("tmpfs", private_folder.c_str(), "tmpfs", MS_RDONLY, "mode=0700"), 0);
  ProgrammerInstall install;
  const std::vector<std::string> environment{"VX_HEADLESS=1", "VX_SIM=" + install.file("bench.ini"),
                                             "VX_REGISTRY_FILE=" + install.file("registry.ini"), "VX_RUNTIME_DIR=",
                                             "XDG_RUNTIME_DIR=/proc"};
  const std::string script = install.write("remarks.cfg", remarks);
  PtyPair terminal;
  ASSERT_TRUE(terminal.ok());
  const std::unique_ptr<ChildProcess> first = start_left_open(install, {"NOSCAN", script}, terminal, environment);
  EXPECT_TRUE(contains(first->errors(), "No folder can hold the programmer's lock: no other copy is kept out.\n"))
      << first->errors();
  ChildProcess second(install.program(), {"NOSCAN", script}, environment);
  EXPECT_EQ(second.wait_for_exit(), 0) << second.output() << second.errors();
  EXPECT_TRUE(contains(second.output(), "REM>first remark")) << second.output();
  first->signal(SIGTERM);
  first->wait_for_exit();
  umount2(private_folder.c_str(), MNT_DETACH);
}

// The exit code of the programmer started with the descriptors `closed` closed.
int run_with_closed(const ProgrammerInstall& install, const std::vector<std::string>& arguments,
                    const std::vector<int>& closed) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    for (const int fd : closed) close(fd);
    std::vector<std::string> environment = install.environment();
    for (std::string& setting : environment) putenv(setting.data());
    std::vector<char*> argv{const_cast<char*>(install.program().c_str())};
    std::vector<std::string> words = arguments;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string program = install.program();
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every status line reaches the log, and none of them a file that the run opened for itself
// (the single-instance lock, the desktop file, the registry store, the state file).
TEST(SideBySideRuns, ARunStartedWithClosedStandardDescriptorsWritesIntoNoFileByThem) {
  const std::vector<std::vector<int>> cases{{1, 2}, {0, 1, 2}, {1}, {2}, {0}};
  for (const std::vector<int>& closed : cases) {
    SCOPED_TRACE(::testing::PrintToString(closed));
    ProgrammerInstall install;
    const std::string script = install.write("remarks.cfg", remarks);
    const std::string log = install.file("run.log");
    EXPECT_EQ(run_with_closed(install, {"NOSCAN", "/LOGFILE", log, script}, closed), 0);
    EXPECT_TRUE(contains(read_file(log), "REM>last remark")) << read_file(log);
    for (const auto& entry : fs::recursive_directory_iterator(install.dir.path())) {
      if (!entry.is_regular_file() || entry.path() == log || entry.path() == script ||
          entry.path() == install.program()) {
        continue;
      }
      const std::string text = read_file(entry.path().string());
      EXPECT_FALSE(contains(text, "remark")) << entry.path() << " holds status lines:\n" << text;
    }
  }
}

}  // namespace
}  // namespace vx::test
