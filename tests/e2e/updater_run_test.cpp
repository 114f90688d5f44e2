// VXFirmwareUpdater run as a user starts it, from a program directory of its
// own beside the example's firmware files, against the example bench.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"
#include "tests/utilities/desktop_refusal.h"

namespace vx {
namespace {

namespace fs = std::filesystem;

class UpdaterRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path built(VX_UPDATER_BINARY);
    fs::copy_file(built, dir_.path() / "VXFirmwareUpdater");
    for (const char* file : {"usbqxfs20armens.620", "usbqxfx20armens.620", "osbdmens_s08.400"}) {
      fs::copy_file(built.parent_path() / file, dir_.path() / file);
    }
    fs::copy_file(fs::path(VX_UPDATER_EXAMPLE) / "bench.ini", dir_.path() / "bench.ini");
  }
  test::TempDir dir_;
};

TEST_F(UpdaterRunTest, WithoutADesktopItSaysSoAndEndsBeforeTheBenchStarts) {
  test::expect_refused_without_desktop(dir_.file("VXFirmwareUpdater"), "VXFirmwareUpdater",
                                       {"VX_SIM=" + dir_.file("bench.ini")});
  EXPECT_FALSE(fs::exists(dir_.file("bench.state")));
}

// The user's program stands in for the updater in its directory: the same main block, with a user at the window.
TEST_F(UpdaterRunTest, AUserUpdatesTheUniversalAtTheWindow) {
  fs::copy_file(VX_UPDATER_USER_HOST, dir_.path() / "updater_user");
  fs::create_directories(VX_SCREENSHOTS);
  test::ChildProcess user(dir_.file("updater_user"), {},
                          {"VX_SIM=" + dir_.file("bench.ini"), "QT_QPA_PLATFORM=offscreen",
                           std::string("VX_TEST_SCREENSHOTS=") + VX_SCREENSHOTS + "/updater-user"});
  EXPECT_EQ(user.wait_for_exit(), 0) << user.errors();
  const std::string said = user.errors();
  for (const char* line : {
           "user: caption \"Quorvex/Osbdm Firmware Update and Architecture Selection Utility - Version 1.09\"",
           "user: row \"Quorvex Universal Rev C  (Kinetis Configuration)\"",
           "user: automatic file \"usbqxfs20armens.620\"",
           "user: result \"Last Result = Success\" on 008000",
           "user: closed the window",
       }) {
    EXPECT_NE(said.find(line), std::string::npos) << line << "\n" << said;
  }
  EXPECT_EQ(said.find("the dialog"), std::string::npos) << said;
}

// A signal from outside whose default would end the process (Ctrl-\, kill -USR1, or a fault's
// signal sent by another process) closes the window as its close box does: the run ends 1 and says why.
TEST_F(UpdaterRunTest, ASignalFromOutsideClosesTheWindowAndTheRunEndsWithItsLine) {
  for (const int number : {SIGQUIT, SIGUSR1, SIGIO, SIGSTKFLT, SIGTRAP, SIGSYS}) {
    SCOPED_TRACE(number);
    test::ChildProcess updater(dir_.file("VXFirmwareUpdater"), {},
                               {"VX_SIM=" + dir_.file("bench.ini"), "QT_QPA_PLATFORM=offscreen"});
    ASSERT_TRUE(updater.wait_for_caught(number)) << updater.errors();
    updater.signal(number);
    EXPECT_EQ(updater.wait_for_exit(), 1) << "ended by signal " << updater.ending_signal();
    EXPECT_NE(updater.errors().find("VXFirmwareUpdater: ended by a signal; its window was closed.\n"),
              std::string::npos)
        << updater.errors();
  }
}

// A second signal in the program's last moments (frozen as its bench's world ends, after its main
// block) is only counted: the run ends 1 with the first one's line, never killed by the second.
TEST_F(UpdaterRunTest, ASecondSignalAsTheRunEndsIsOnlyCounted) {
  std::string bench = test::read_file(dir_.file("bench.ini"));
  bench.replace(bench.find("[target]\n"), 9, "[target]\nsignal = stop\nsignal_at_end = yes\n");
  std::ofstream(dir_.file("bench.ini")) << bench;
  test::ChildProcess updater(dir_.file("VXFirmwareUpdater"), {},
                             {"VX_SIM=" + dir_.file("bench.ini"), "QT_QPA_PLATFORM=offscreen"});
  ASSERT_TRUE(updater.wait_for_caught(SIGTERM)) << updater.errors();
  updater.signal(SIGTERM);
  ASSERT_TRUE(updater.wait_for_stop()) << updater.errors();
  updater.signal(SIGHUP);
  updater.signal(SIGCONT);
  EXPECT_EQ(updater.wait_for_exit(), 1) << "ended by signal " << updater.ending_signal();
  EXPECT_NE(updater.errors().find("VXFirmwareUpdater: ended by a signal; its window was closed.\n"), std::string::npos)
      << updater.errors();
}

TEST_F(UpdaterRunTest, AnUnusableScenarioIsNamed) {
  test::ChildProcess updater(dir_.file("VXFirmwareUpdater"), {},
                             {"VX_SIM=" + dir_.file("missing.ini"), "QT_QPA_PLATFORM=offscreen"});
  EXPECT_EQ(updater.wait_for_exit(), 2);
  EXPECT_NE(updater.errors().find("VX_SIM: "), std::string::npos);
}

}  // namespace
}  // namespace vx
