// A pipe named as the log or an upload whose reader stops reading never holds the run: a cancel
// made while a write waits for the reader ends the run with its line, and an erase's write-back
// whose log lines the pipe cannot take puts every preserved byte back all the same.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "programmer_run.h"
#include "support/text_contains.h"

namespace vx::test::stalled_pipe {
namespace {

const std::string byte_module_line = std::string("CM ") + VX_ALGORITHMS + "/SIM60_BYTE.S8P 10B0\n";
const std::string preserve_module_line = std::string("CM ") + VX_ALGORITHMS + "/SIM60_PRESERVE.S8P 10B0\n";
struct Sent {
  int number;
  const char* name;
};
constexpr Sent signals_sent[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}};

// A background command of EM's erase in the script below, before its write-back.
constexpr int erase_command = 3190;

// A FIFO whose reader the test holds open without reading.
class StalledFifo {
 public:
  explicit StalledFifo(std::string path) : path_(std::move(path)) {
    mkfifo(path_.c_str(), 0600);
    reader_ = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
  ~StalledFifo() { close(reader_); }
  StalledFifo(const StalledFifo&) = delete;
  StalledFifo& operator=(const StalledFifo&) = delete;

  const std::string& path() const { return path_; }
  // The pipe's pages are taken (a write that does not fit a page's rest takes a new one).
  bool full() const {
    int queued = 0;
    return ioctl(reader_, FIONREAD, &queued) == 0 && queued > fcntl(reader_, F_GETPIPE_SZ) - 4096;
  }
  // What room is left taken by another writer.
  void fill() const {
    const int writer = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    // Pages first, then byte by byte: a short write still fits the last page's rest.
    const std::string block(4096, '-');
    while (write(writer, block.data(), block.size()) > 0) {
    }
    while (write(writer, block.data(), 1) > 0) {
    }
    close(writer);
  }
  // Everything the pipe holds now.
  std::string drain() const {
    std::string text;
    char buffer[4096];
    for (ssize_t n = 0; (n = read(reader_, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }

 private:
  std::string path_;
  int reader_ = -1;
};

// The program blocked in a system call (a write, or a wait on descriptors), not running.
bool blocked_in_a_call(pid_t pid) {
  std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
  std::string number;
  call >> number;
  return number == "1" || number == "7" || number == "271";
}

// A cancel while the log waits for a reader that stopped: the run ends 1 with the cancel's line,
// not through the signal's watchdog.
TEST(StalledPipe, ACancelWhileTheLogWaitsForTheReaderEndsTheRun) {
  std::string remark_lines;
  for (int i = 0; i < 100'000; ++i) remark_lines += "remark line " + std::to_string(i) + "\n";
  const ProgrammerInstall install;
  const StalledFifo fifo(install.file("log.fifo"));
  ChildProcess run(install.program(), {"/LOGFILE", fifo.path(), "NOSCAN", install.write("script.cfg", remark_lines), "USB1"},
                   install.environment());
  ASSERT_TRUE(run.wait_for([&] { return fifo.full() && blocked_in_a_call(run.pid()); })) << run.output() << run.errors();
  run.signal(SIGINT);
  const std::optional<int> ended = run.wait_for_exit_within(10'000);
  if (!ended) run.signal(SIGKILL);
  ASSERT_TRUE(ended) << "the write held the run\n" << run.output();
  EXPECT_EQ(*ended, 1) << run.output() << run.errors();
  EXPECT_TRUE(contains(run.output(), "Canceled by user.\nERROR 1 during script!")) << run.output() << run.errors();
}

// EM over a preserved range, with the log a pipe whose reader stops: frozen at the erase, the
// pipe is drained of what the run logged before, then filled, so that from the erase on it takes
// nothing.
class EraseIntoAStalledLog {
 public:
  EraseIntoAStalledLog() : bench_(read_file(install_.file("bench.ini"))), fifo_(install_.file("log.fifo")) {
    std::string frozen = bench_;
    frozen.insert(frozen.find("[target]\n") + 9,
                  "signal_after_bdc_command = " + std::to_string(erase_command) + "\nsignal = stop\n");
    install_.write("bench.ini", frozen);
    const std::string script = byte_module_line + "PB FFB0 11 22 33 44\n" + preserve_module_line + "EM\n";
    run_ = std::make_unique<ChildProcess>(
        install_.program(), std::vector<std::string>{"/LOGFILE", fifo_.path(), "NOSCAN", install_.write("erase.cfg", script), "USB1"},
        install_.environment());
  }

  ChildProcess& run() { return *run_; }
  // Frozen at the erase, the pipe full: what the run logged before the freeze.
  std::string freeze_with_the_log_full() {
    if (!run_->wait_for_stop()) return "";
    std::string log = fifo_.drain();
    fifo_.fill();
    return log;
  }
  const StalledFifo& fifo() const { return fifo_; }
  // The bytes the erase was to keep, read from the part by another run.
  std::string preserved_bytes() const {
    install_.write("bench.ini", bench_);
    ChildProcess check(install_.program(), {"NOSCAN", install_.write("check.cfg", byte_module_line + "SM FFB0 FFB3\n"), "USB1"},
                       install_.environment());
    const int ended = check.wait_for_exit();
    return ended == 0 ? check.output() : "ended " + std::to_string(ended);
  }

 private:
  ProgrammerInstall install_;
  std::string bench_;
  StalledFifo fifo_;
  std::unique_ptr<ChildProcess> run_;
};

// The log's pipe is full from the erase on: the erase and its write-back go on, its lines reach the log
// once the reader reads again, and the preserved bytes are on the part.
TEST(StalledPipe, AnErasesWriteBackEndsWhileTheLogCannotBeWritten) {
  EraseIntoAStalledLog erase;
  std::string log = erase.freeze_with_the_log_full();
  ASSERT_FALSE(log.empty()) << erase.run().output();
  erase.run().signal(SIGCONT);
  const bool erased = erase.run().wait_for_output("Module has been erased.", 20'000);
  // The reader reads again, to the run's end.
  erase.run().wait_for([&] {
    log += erase.fifo().drain();
    return false;
  });
  EXPECT_TRUE(erased) << "the write-back waited for the log\n" << erase.run().output();
  EXPECT_EQ(erase.run().wait_for_exit(), 0) << erase.run().output() << erase.run().errors();
  EXPECT_TRUE(contains(log, "Module has been erased.\r\n")) << log;
  EXPECT_TRUE(contains(erase.preserved_bytes(), "0000FFB0 11 22 33 44 \n"));
}

// A cancel or a signal during the erase, its log's pipe full and never read again: the write-back
// ends whole, then the run takes the cancel at once with its line; the log is given up, not
// waited for.
TEST(StalledPipe, ACancelDuringAnEraseWhoseLogIsStalledEndsAfterTheWriteBack) {
  for (const Sent& sent : signals_sent) {
    SCOPED_TRACE(sent.name);
    EraseIntoAStalledLog erase;
    ASSERT_FALSE(erase.freeze_with_the_log_full().empty()) << erase.run().output();
    // Taken once the run goes on.
    erase.run().signal(sent.number);
    erase.run().signal(SIGCONT);
    const std::optional<int> ended = erase.run().wait_for_exit_within(10'000);
    if (!ended) erase.run().signal(SIGKILL);
    ASSERT_TRUE(ended) << "the log held the run\n" << erase.run().output();
    EXPECT_EQ(*ended, 1) << erase.run().output() << erase.run().errors();
    EXPECT_TRUE(contains(erase.run().output(), "Error in Logfile - Closing\n")) << erase.run().output();
    EXPECT_TRUE(contains(erase.run().output(), "Canceled by user.\nERROR 1 during script!")) << erase.run().output();
    EXPECT_TRUE(contains(erase.preserved_bytes(), "0000FFB0 11 22 33 44 \n"));
  }
}

// UM to a pipe whose reader stops: a cancel while the upload waits for the reader ends the run as
// a cancel of the upload does (Esc and SIGINT with the upload's own result, a close or SIGTERM
// with 1), not as a failed file.
TEST(StalledPipe, ACancelWhileAnUploadWaitsForTheReaderIsTheUploadsCancel) {
  struct Case {
    Sent sent;
    int exit_code;
    const char* ending;
  };
  const Case cases[] = {{signals_sent[0], 10, " - Upload canceled by user.\nERROR 10 during script!"},
                        {signals_sent[1], 1, " - Upload canceled by user.\nERROR 1 during script!"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent.name);
    const ProgrammerInstall install;
    const StalledFifo fifo(install.file("up.fifo"));
    ChildProcess run(install.program(), {"NOSCAN", install.write("upload.cfg", byte_module_line + "UM " + fifo.path() + "\n"), "USB1"},
                     install.environment());
    ASSERT_TRUE(run.wait_for([&] { return fifo.full() && blocked_in_a_call(run.pid()); })) << run.output() << run.errors();
    run.signal(c.sent.number);
    const std::optional<int> ended = run.wait_for_exit_within(10'000);
    if (!ended) run.signal(SIGKILL);
    ASSERT_TRUE(ended) << "the write held the run\n" << run.output();
    EXPECT_EQ(*ended, c.exit_code) << run.output() << run.errors();
    EXPECT_TRUE(contains(run.output(), c.ending)) << run.output() << run.errors();
  }
}

}  // namespace
}  // namespace vx::test::stalled_pipe
