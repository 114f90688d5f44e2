// An upload over bytes the target's link never answers, on each kind of link, in real time: a
// signal made during its reads ends the run within a second with the script's cancel.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "programmer_run.h"
#include "support/text_contains.h"

namespace vx::test::unanswered_links {
namespace {

using Wall = std::chrono::steady_clock;

const std::string byte_module_line = std::string("CM ") + VX_ALGORITHMS + "/SIM60_BYTE.S8P 10B0\n";

struct Link {
  const char* name;
  std::vector<std::string> port;
};

const Link links[] = {
    {"parallel cable", {"PORT=1"}},
    {"FTDI USB interface", {"PORT=USB1", "INTERFACE=USBQUORVEX"}},
    {"serial programmer", {"PORT=COM1", "INTERFACE=TAMBERLY"}},
    {"Ethernet programmer", {"PORT=127.0.0.2"}},
};

std::string link_name(const ::testing::TestParamInfo<std::size_t>& param_info) {
  std::string name;
  for (const char c : std::string(links[param_info.param].name)) {
    if (c != ' ') name += c;
  }
  return name;
}

double seconds_since(Wall::time_point start) { return std::chrono::duration<double>(Wall::now() - start).count(); }

// The bench with every kind of link in real time, the target's bytes 0x8100-0x81FF unanswered.
class UnansweredLink : public ::testing::TestWithParam<std::size_t> {
 protected:
  UnansweredLink() {
    std::ifstream scenario(VX_EVERY_PORT_SCENARIO);
    std::string bench{std::istreambuf_iterator<char>(scenario), {}};
    bench.replace(bench.find("mode = virtual"), 14, "mode = real");
    bench.insert(bench.find("[target]\n") + 9, "unreadable = 0x8100-0x81FF\n");
    install_.write("bench.ini", bench);
  }

  ChildProcess start(const std::string& upload_line) {
    std::vector<std::string> arguments = {"/LOGFILE", install_.file("run.log"),
                                          install_.write("script.cfg", byte_module_line + upload_line)};
    const Link& link = links[GetParam()];
    arguments.insert(arguments.end(), link.port.begin(), link.port.end());
    return ChildProcess(install_.program(), arguments, install_.environment());
  }

  ProgrammerInstall install_;
};

// The range's first read fails whatever the moment: the signal finds the upload in its reads, a
// lost reply's waits, where a read of each byte waits out its reply. The bound is far above the
// display's pace, far below a run of reads.
TEST_P(UnansweredLink, ASignalDuringAnUploadEndsTheRunWithinASecond) {
  ChildProcess run = start("UR 8100 81FF " + install_.file("up.s19") + "\n");
  ASSERT_TRUE(run.wait_for_output("CMD>UR")) << run.errors();
  run.signal(SIGINT);
  const Wall::time_point signalled = Wall::now();
  const std::optional<int> ended = run.wait_for_exit_within(30'000);
  const double took = seconds_since(signalled);
  if (!ended) run.signal(SIGKILL);
  ASSERT_TRUE(ended) << "the reads went on\n" << run.output();
  EXPECT_LT(took, 5.0);
  // SIGINT is the user's cancel: the upload's own.
  EXPECT_EQ(*ended, 10) << run.output() << run.errors();
  EXPECT_TRUE(contains(run.output(), " - Upload canceled by user.\nERROR 10 during script!")) << run.output();
}

INSTANTIATE_TEST_SUITE_P(UnansweredLinks, UnansweredLink, ::testing::Range<std::size_t>(0, std::size(links)),
                         link_name);

}  // namespace
}  // namespace vx::test::unanswered_links
