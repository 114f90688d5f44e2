// Files a run never writes whatever its words say: a descriptor the program opened itself. A
// read-only log is refused for root too, and a failed upload's line names both files however long
// their names.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "programmer_run.h"
#include "support/text_contains.h"

namespace vx::test::held_files {
namespace {

namespace fs = std::filesystem;

const std::string choose_byte_module = "CM " + std::string(VX_ALGORITHMS) + "/SIM60_BYTE.S8P 10B0\n";

// Every file in the run folder (the lock, the channel) as it was left: nothing written into it.
bool run_folder_unwritten(const ProgrammerInstall& install) {
  for (const fs::directory_entry& entry : fs::directory_iterator(install.file("run"))) {
    if (entry.is_regular_file() && entry.file_size() != 0) return false;
  }
  return true;
}

// The programmer started by the shell with only 0-2 open (a test's own descriptors stay out of
// it), and with `redirection` after its words.
std::unique_ptr<ChildProcess> start_from_shell(const ProgrammerInstall& install, const std::string& words,
                                               const std::string& redirection) {
  return std::make_unique<ChildProcess>(
      "/bin/sh",
      std::vector<std::string>{"-c", "for fd in 3 4 5 6 7 8 9; do eval \"exec $fd>&-\"; done; cd \"$1\" && exec \"$0\" " + words +
                                         " " + redirection,
                               install.program(), install.dir.path().string()},
      install.environment());
}

// The lock is the first descriptor the program opens and its signal pipe lies a few above: none of
// them, by any spelling, takes an upload or a log; the run is refused before its first line.
TEST(HeldFiles, ADescriptorTheProgramOpenedItselfIsNeitherAnUploadNorTheLog) {
  struct Case {
    std::string name;
    bool log;
  };
  std::vector<Case> cases;
  for (const char* spelling : {"/proc/self/fd/", "/dev/fd/", "/proc/thread-self/fd/"}) {
    for (const int fd : {3, 7}) {
      cases.push_back({spelling + std::to_string(fd), false});
      cases.push_back({spelling + std::to_string(fd), true});
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + (c.log ? " as the log" : " as an upload"));
    ProgrammerInstall install;
    const std::string script =
        install.write("script.cfg", choose_byte_module + (c.log ? "" : "UR 8000 803F " + c.name + "\n"));
    const std::unique_ptr<ChildProcess> run =
        start_from_shell(install, "NOSCAN " + (c.log ? "/LOGFILE " + c.name + " " : "") + script + " USB1", "");
    EXPECT_EQ(run->wait_for_exit(), c.log ? 43 : 8) << run->output() << run->errors();
    EXPECT_TRUE(contains(run->output(), "Error - A descriptor this program holds itself cannot be written: " + c.name + "\n"))
        << run->output();
    EXPECT_FALSE(contains(run->output(), "CMD>")) << run->output();
    EXPECT_TRUE(run_folder_unwritten(install));
  }
}

// A descriptor the caller gave on purpose is the caller's file: the upload and the log go to it.
TEST(HeldFiles, ADescriptorTheCallerGaveIsWrittenInPlace) {
  ProgrammerInstall install;
  const std::string script = install.write("script.cfg", choose_byte_module + "UR 8000 803F /dev/fd/5\nUR 8000 803F copy.s19\n");
  const std::unique_ptr<ChildProcess> run =
      start_from_shell(install, "NOSCAN /LOGFILE /proc/self/fd/6 " + script + " USB1", "5> given.s19 6> given.log");
  EXPECT_EQ(run->wait_for_exit(), 0) << run->output() << run->errors();
  const std::string copy = read_file(install.file("copy.s19"));
  ASSERT_FALSE(copy.empty());
  EXPECT_EQ(read_file(install.file("given.s19")), copy);
  EXPECT_TRUE(contains(read_file(install.file("given.log")), "Uploaded.")) << read_file(install.file("given.log"));
}

// Uploads refuse a file without write permission even for root; so does the log, and the file
// keeps its bytes.
TEST(HeldFiles, AReadOnlyLogIsRefusedForEveryUser) {
  ProgrammerInstall install;
  const std::string log = install.write("old.log", "an earlier run's record\n");
  fs::permissions(log, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const ProgrammerResult result = run_programmer(install, {"NOSCAN", "/LOGFILE", log, install.write("script.cfg", "a remark\n"), "USB1"});
  EXPECT_EQ(result.exit_code, 43) << result.output;
  EXPECT_TRUE(contains(result.output, "Error in logfile name on command line.(" + log + ")")) << result.output;
  EXPECT_EQ(read_file(log), "an earlier run's record\n");
}

// A failed upload over a file with a long name: the file is named whole on a line of its own, and
// the copy kept beside it by its name in the folder, or the line says that none was kept.
TEST(HeldFiles, TheKeptLineOfALongNameNamesBothFiles) {
  struct Case {
    const char* what;
    const char* bench_line;
    rlim_t size_limit;  // a write that fails as on a full disk
    int exit_code;
    bool kept;
  };
  const Case cases[] = {
      {"bytes not read", "unreadable = 0x8010-0x801F\n", RLIM_INFINITY, 45, true},
      {"a write that fails", "", 50000, 62, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgrammerInstall install;
    std::string bench_text = read_file(install.file("bench.ini"));
    bench_text.insert(bench_text.find("[target]\n") + 9, c.bench_line);
    install.write("bench.ini", bench_text);
    const std::string folder = std::string(120, 'f') + "/";
    fs::create_directory(install.file(folder));
    const std::string upload = install.file(folder + std::string(248 - install.file(folder).size(), 'u') + ".s19");
    ASSERT_LE(upload.size(), 255u);
    install.write(folder + fs::path(upload).filename().string(), "S1058000123434\r\n");
    const std::string script = install.write("script.cfg", choose_byte_module + "UM " + upload + "\n");
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = std::min(c.size_limit, saved.rlim_max);
    setrlimit(RLIMIT_FSIZE, &limited);
    const ProgrammerResult result = run_programmer(install, {"NOSCAN", script, "USB1"});
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
    std::string kept;
    for (const fs::directory_entry& entry : fs::directory_iterator(install.file(folder))) {
      if (entry.path().string().starts_with(upload + ".")) kept = entry.path().string();
    }
    if (c.kept) {
      ASSERT_GT(kept.size(), 255u) << result.output;
      EXPECT_TRUE(contains(result.output, "\n" + upload + "\n" + fs::path(kept).filename().string() + "\n")) << result.output;
    } else {
      EXPECT_TRUE(kept.empty()) << kept;
      EXPECT_TRUE(contains(result.output, "no copy of what was read could be kept:\n" + upload + "\n")) << result.output;
    }
    EXPECT_EQ(read_file(upload), "S1058000123434\r\n");
  }
}

}  // namespace
}  // namespace vx::test::held_files
