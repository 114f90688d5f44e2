// A name that leads to a descriptor of the run (/dev/stdout, /proc/self/fd/N) or to a pipe is
// written in place, never renamed over; a pipe is opened once before the run, without waiting.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "programmer_run.h"
#include "support/text_contains.h"

namespace vx::test::written_in_place {
namespace {

const std::string choose_byte_module = "CM " + std::string(VX_ALGORITHMS) + "/SIM60_BYTE.S8P 10B0\n";

std::string upload_script(const ProgrammerInstall& install, const std::string& name) {
  return install.write("script.cfg", choose_byte_module + "UR 8000 803F " + name + "\nUR 8000 803F " +
                                         install.file("copy.s19") + "\n");
}

// The upload goes to the descriptor where it stands: the status lines before it and after it
// stay in the file the descriptor writes, and the file is no other.
TEST(WrittenInPlace, AnUploadToADescriptorOfTheRunIsWrittenToItWithTheLinesAfterItKept) {
  struct Case {
    const char* name;
    bool to_stderr;
  };
  const Case cases[] = {{"/dev/stdout", false}, {"/proc/self/fd/1", false}, {"/dev/fd/2", true}, {"/dev/stderr", true}};
  std::vector<std::unique_ptr<ProgrammerInstall>> installs;
  std::vector<ProgrammerLaunch> launches;
  for (const Case& c : cases) {
    installs.push_back(std::make_unique<ProgrammerInstall>());
    launches.push_back({installs.back().get(), {"NOSCAN", upload_script(*installs.back(), c.name), "USB1"}});
  }
  const std::vector<ProgrammerResult> results = run_programmers(launches);
  for (std::size_t i = 0; i < results.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const ProgrammerResult& result = results[i];
    EXPECT_EQ(result.exit_code, 0) << result.output << result.errors;
    const std::string upload = read_file(installs[i]->file("copy.s19"));
    ASSERT_FALSE(upload.empty());
    EXPECT_TRUE(contains(cases[i].to_stderr ? result.errors : result.output, upload)) << result.output << result.errors;
    EXPECT_TRUE(contains(result.output, "CMD>UR 8000 803F " + std::string(cases[i].name))) << result.output;
    EXPECT_TRUE(contains(result.output, installs[i]->file("copy.s19") + "  Address $08040. Uploaded.\n")) << result.output;
    EXPECT_FALSE(contains(result.output, "is left as it was")) << result.output;
  }
}

// A pipe of the test's: its read end open (and a writer of the test's own, so that the reader sees
// the end only once the run is over) while the run writes, read by a thread.
class PipeReader {
 public:
  explicit PipeReader(const std::string& path) {
    mkfifo(path.c_str(), 0600);
    read_end_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    held_writer_ = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    fcntl(read_end_, F_SETFL, fcntl(read_end_, F_GETFL) & ~O_NONBLOCK);
    reader_ = std::thread([this] {
      char chunk[4096];
      for (ssize_t n; (n = read(read_end_, chunk, sizeof chunk)) > 0;) received_.append(chunk, static_cast<std::size_t>(n));
    });
  }
  ~PipeReader() {
    if (reader_.joinable()) received();
    close(read_end_);
  }
  PipeReader(const PipeReader&) = delete;
  PipeReader& operator=(const PipeReader&) = delete;
  // All the run wrote, once it is over.
  const std::string& received() {
    close(held_writer_);
    reader_.join();
    return received_;
  }

 private:
  int read_end_ = -1;
  int held_writer_ = -1;
  std::string received_;
  std::thread reader_;
};

// With no program reading the pipe, the run is refused with its line before anything (no port,
// no script line), at once; the pipe stays a pipe.
TEST(WrittenInPlace, APipeNoProgramReadsIsRefusedBeforeTheRun) {
  struct Case {
    const char* what;
    std::vector<std::string> words;  // "@" the pipe, "#" the script
    std::string script;
    int exit_code;
  };
  const Case cases[] = {
      {"an upload", {"NOSCAN", "#", "USB1"}, choose_byte_module + "UM @\n", 8},
      {"the log", {"NOSCAN", "/LOGFILE", "@", "#", "USB1"}, choose_byte_module, 43},
      {"the port list", {"NOSCAN", "SHOWPORTS=@"}, "", 76},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgrammerInstall install;
    const std::string pipe = install.file("up.fifo");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string script = c.script;
    if (const std::size_t at = script.find('@'); at != std::string::npos) script.replace(at, 1, pipe);
    std::vector<std::string> words;
    for (const std::string& word : c.words) {
      if (word == "#") {
        words.push_back(install.write("script.cfg", script));
      } else if (const std::size_t at = word.find('@'); at != std::string::npos) {
        words.push_back(word.substr(0, at) + pipe + word.substr(at + 1));
      } else {
        words.push_back(word);
      }
    }
    // No clock: a run that waited in the opening is ended by the test's time limit.
    const ProgrammerResult result = run_programmer(install, words);
    EXPECT_TRUE(contains(result.output, "Error - The pipe " + pipe + " cannot be written: no program reads it.\n"))
        << result.output;
    EXPECT_FALSE(contains(result.output, "CMD>")) << result.output;
    struct stat info {};
    ASSERT_EQ(lstat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
  }
}

// With a reader, the reader gets the whole upload (larger than the pipe holds), and the log's lines.
TEST(WrittenInPlace, APipeThatIsReadGetsTheWholeUploadAndTheLog) {
  ProgrammerInstall install;
  PipeReader upload(install.file("up.fifo"));
  PipeReader log(install.file("log.fifo"));
  const std::string script = install.write("script.cfg", choose_byte_module + "UM " + install.file("up.fifo") +
                                                             "\nUM " + install.file("copy.s19") + "\n");
  const ProgrammerResult result =
      run_programmer(install, {"NOSCAN", "/LOGFILE", install.file("log.fifo"), script, "USB1"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  const std::string copy = read_file(install.file("copy.s19"));
  EXPECT_GT(copy.size(), 100'000u);
  EXPECT_EQ(upload.received(), copy);
  EXPECT_TRUE(contains(log.received(), "Uploaded.")) << result.output;
}

}  // namespace
}  // namespace vx::test::written_in_place
