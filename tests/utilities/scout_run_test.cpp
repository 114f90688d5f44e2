/*
 * Runs the fwscout binary as a child process against simulated bench files and checks its exit
 * code, stdout and stderr. ScoutInstall copies the binary into a fresh temporary directory whose
 * name holds a space. Each run writes bench.ini there and starts the child with VX_SIM naming that
 * file. Headless runs print the device list and end. Runs on the offscreen platform keep their
 * window open and are ended by signals. The last test places the program at the directory-name
 * limit and just past it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "support/child_process.h"
#include "support/long_directory.h"
#include "support/temp_dir.h"
#include "utilities/scout_main_block.h"
#include "tests/utilities/rescue_install.h"
#include "tests/utilities/scout_bench.h"

// fwscout from a program directory of its own, headless under VX_SIM, as a
// user would run it against the simulated bench.
namespace vx::test {
namespace {

namespace fs = std::filesystem;

struct ScoutRun {
  // -1 until wait_for_exit fills it in.
  int exit_code = -1;
  std::string output, errors;
};

class ScoutInstall {
 public:
  // Members are initialized in declaration order, so dir (declared above program_dir) already
  // exists when dir.file is called here; swapping the two field declarations would break this. The
  // trailing slash lets file names be appended directly.
  ScoutInstall() : program_dir(dir.file("scout kit") + "/") {
    fs::create_directories(program_dir);
    fs::copy_file(VX_FWSCOUT_BINARY, program_dir + "fwscout");
  }

  ScoutRun run(const std::string& devices) const {
    // Each call overwrites bench.ini: a virtual-time section first, then whatever device sections
    // the caller passes, so an empty string gives a bench with no devices.
    std::ofstream(program_dir + "bench.ini") << "[time]\nmode = virtual\n" << devices;
    // VX_HEADLESS=1 gives the behaviour the first test checks: the list goes to stdout and the
    // program ends without waiting for a user.
    ChildProcess child(program_dir + "fwscout", {}, {"VX_HEADLESS=1", "VX_SIM=" + program_dir + "bench.ini"});
    ScoutRun result;
    // The exit is awaited before output and errors are read.
    result.exit_code = child.wait_for_exit();
    result.output = child.output();
    result.errors = child.errors();
    return result;
  }

  TempDir dir;
  std::string program_dir;
};

// Ends every line with a newline, so {"", "a"} gives "\na\n"; this is the form fwscout writes to
// stdout.
std::string joined(const auto& lines) {
  std::string text;
  for (const std::string_view line : lines) text += std::string(line) + "\n";
  return text;
}

TEST(ScoutRun, HeadlessItWritesTheListToStdoutAndEnds) {
  const ScoutInstall install;
  const ScoutRun run = install.run(universal_and_three_boards);
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(run.output, joined(universal_and_three_boards_lines)) << run.errors;
}

// A signal from outside whose default would end the process (Ctrl-\, kill -USR1, or a fault's
// signal sent by another process) closes the window as its close box does: the run ends 1 and says why.
TEST(ScoutRun, ASignalFromOutsideClosesTheWindowAndTheRunEndsWithItsLine) {
  // Each signal gets its own install and child. An ASSERT failure inside the loop returns from the
  // whole test, so later signals are then not tried.
  for (const int number : {SIGQUIT, SIGUSR1, SIGIO, SIGSTKFLT, SIGTRAP, SIGSYS}) {
    SCOPED_TRACE(number);
    const ScoutInstall install;
    // The bench is written here instead of through run(), because run() waits for the exit and
    // this test must signal the process while it is still running.
    std::ofstream(install.program_dir + "bench.ini") << "[time]\nmode = virtual\n" << universal_and_three_boards;
    ChildProcess scout(install.program_dir + "fwscout", {},
                       {"QT_QPA_PLATFORM=offscreen", "VX_SIM=" + install.program_dir + "bench.ini"});
    // The signal is sent only after wait_for_caught reports success; otherwise the test stops here
    // and prints the child's stderr.
    ASSERT_TRUE(scout.wait_for_caught(number)) << scout.errors();
    scout.signal(number);
    // On a wrong exit code, the message shows which signal ended the child.
    EXPECT_EQ(scout.wait_for_exit(), 1) << "ended by signal " << scout.ending_signal();
    EXPECT_NE(scout.errors().find("fwscout: ended by a signal; its window was closed.\n"), std::string::npos)
        << scout.errors();
  }
}

// A second signal in the program's last moments (frozen as its bench's world ends, after its main
// block) is only counted: the run ends 1 with the first one's line, never killed by the second.
TEST(ScoutRun, ASecondSignalAsTheRunEndsIsOnlyCounted) {
  const ScoutInstall install;
  std::ofstream(install.program_dir + "bench.ini")
      << "[time]\nmode = virtual\n[target]\nsignal = stop\nsignal_at_end = yes\n" << universal_and_three_boards;
  ChildProcess scout(install.program_dir + "fwscout", {},
                     {"QT_QPA_PLATFORM=offscreen", "VX_SIM=" + install.program_dir + "bench.ini"});
  ASSERT_TRUE(scout.wait_for_caught(SIGTERM)) << scout.errors();
  scout.signal(SIGTERM);
  ASSERT_TRUE(scout.wait_for_stop()) << scout.errors();
  scout.signal(SIGHUP);
  scout.signal(SIGCONT);
  // Exit code 1 with the first signal's line shows that SIGHUP did not end the run.
  EXPECT_EQ(scout.wait_for_exit(), 1) << "ended by signal " << scout.ending_signal();
  EXPECT_NE(scout.errors().find("fwscout: ended by a signal; its window was closed.\n"), std::string::npos)
      << scout.errors();
}

TEST(ScoutRun, WithoutDevicesItSaysSo) {
  const ScoutInstall install;
  // An empty device string leaves only the time section in bench.ini.
  const ScoutRun run = install.run("");
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(run.output, "\nNo Devices Found\n") << run.errors;
}

TEST(ScoutRun, AfterARescueTheBoardListsTheRestoredFirmwaresVersion) {
  const RescueInstall rescue("rescue kit");
  // The fixture's S19 image replaces the rescue kit's firmware file before the rescue runs.
  fs::copy_file(fs::path(VX_TEST_FIXTURES) / "utilities" / "osbdm_firmware.s19", rescue.firmware,
                fs::copy_options::overwrite_existing);
  const RescueRun restored = rescue.run("scouted");
  ASSERT_EQ(restored.exit_code, 0) << restored.errors;
  // The rescue must have ended with its success label, or the copied state would not hold a
  // restored board.
  ASSERT_NE(restored.errors.find("user: Label5 reads \"Success.\""), std::string::npos) << restored.errors;

  // The board the rescue wrote is the one fwscout finds in debug mode.
  const ScoutInstall scout;
  // The rescue's bench state becomes the board image that the [osbdm 1] section below names
  // through state_file.
  fs::copy_file(rescue.program_dir + "bench.state", scout.program_dir + "board.state");
  const ScoutRun run = scout.run("[osbdm 1]\nstate_file = board.state\n");
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  // The empty first and last entries bracket the device block, as in every listing.
  EXPECT_EQ(run.output, joined(std::initializer_list<std::string>{
                            "",
                            "Device 0 : Embedded S08 OSBDM/OSJTAG Device (Firmware Version 40.7)",
                            "     Firmware Build :     40",
                            "     Firmware Revision :  7",
                            "     Firmware Target :    S08",
                            "     Firmware Type :      Embedded",
                            "     Hardware Board ID :  5",
                            "",
                        }))
      << run.errors;
}

TEST(ScoutRun, ItRunsAtTheDirectoryLimitAndRefusesToStartOverIt) {
  // The longest name that lives beside the program in its directory, as counted by the form's
  // header.
  const std::size_t longest = utilities::fwscout_form::longest_name_beside.size();
  // Two lengths on either side of the limit. With, say, a name_limit of 255 and longest of 20,
  // length 234 gives 234 + 1 + 20 = 255 and runs, while 235 gives 256 and must be refused.
  for (const std::size_t length : {name_limit - 1 - longest, name_limit - longest}) {
    SCOPED_TRACE(length);
    const LongDirectory place(length);
    fs::copy_file(VX_FWSCOUT_BINARY, place.file("fwscout"));
    std::ofstream(place.file("bench.ini")) << "[time]\nmode = virtual\n" << universal_and_three_boards;
    const std::vector<std::string> environment{"VX_HEADLESS=1", "VX_SIM=" + place.file("bench.ini")};
    // The same sum decides which case this is, so the loop body stays in step with the lengths
    // chosen above.
    if (length + 1 + longest > name_limit) {
      // The over-limit directory is checked by expect_refused with the same environment, and no
      // child is started here.
      expect_refused(place.root.path(), place.folder, "fwscout", environment);
      continue;
    }
    ChildProcess child(place.file("fwscout"), {}, environment);
    EXPECT_EQ(child.wait_for_exit(), 0) << child.errors();
    EXPECT_EQ(child.output(), joined(universal_and_three_boards_lines)) << child.errors();
  }
}

}  // namespace
}  // namespace vx::test
