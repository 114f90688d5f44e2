#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <optional>
#include <string>

#include "desktop/desktop_programs.h"
#include "desktop/main_window_acts.h"
#include "desktop/part_state.h"
#include "desktop/x_session.h"
#include "support/stalled_fifo.h"

// A pipe named as an upload or the log whose reader stops reading, on a real desktop: Esc, Abort
// or the close button, used while a write waits for the reader, is taken as every cancel is (an
// upload's Esc and Abort with its own result); used during an erase whose log stalls, once the
// write-back has ended whole.
namespace vx::test::desktop {
namespace {

const std::string byte_module_line = "CM " + std::string(VX_ALGORITHMS) + "/SIM60_BYTE.S8P 10B0\n";
const std::string preserve_module_line = "CM " + std::string(VX_ALGORITHMS) + "/SIM60_PRESERVE.S8P 10B0\n";
// A background command of EM's erase in the script below, before its write-back.
constexpr std::uint32_t erase_command = 3190;

std::string stalled_case_name(const testing::TestParamInfo<MainWindowAct>& info) { return act_name(info.param); }

class StalledPipeOnTheDesktop : public testing::TestWithParam<MainWindowAct> {
 protected:
  XWindow main_window_of(const ChildProcess& program) const { return x.wait_for_window(program.pid(), "9S08JM60 Programmer", 60); }

  XSession x;
  ProgrammerInstall install;
};

// UM waits for the pipe's reader: the act ends the upload as its cancel does.
TEST_P(StalledPipeOnTheDesktop, AnUploadWaitingForItsReaderTakesTheCancel) {
  const StalledFifo fifo(install.file("up.fifo"));
  ChildProcess program(install.program(),
                       {"NOSCAN", install.write("upload.cfg", byte_module_line + "UM " + fifo.path() + "\n"), "USB1"},
                       desktop_environment(install));
  const XWindow main = main_window_of(program);
  ASSERT_NE(main, 0u) << program.errors();
  ASSERT_TRUE(program.wait_for([&] { return fifo.full() && blocked_in_a_call(program.pid()); }))
      << program.output() << program.errors();
  act_on_main_window(x, main, GetParam());
  const int result = GetParam() == MainWindowAct::close ? 1 : 10;
  EXPECT_EQ(program.wait_for_exit_within(exit_limit_ms), std::optional<int>(result)) << program.output() << program.errors();
  const std::string ending = " - Upload canceled by user.\nERROR " + std::to_string(result) + " during script!";
  EXPECT_NE(program.output().find(ending), std::string::npos) << program.output();
}

// The log takes nothing from the erase on, and the user acts at the erase: the write-back puts the
// preserved bytes back, then the run ends 1 with the cancel's line, the log given up.
TEST_P(StalledPipeOnTheDesktop, AnEraseWhoseLogStallsEndsWholeThenTakesTheCancel) {
  install.write("bench.ini", frozen_at(read_file(install.file("bench.ini")), "signal_after_bdc_command", erase_command));
  const StalledFifo fifo(install.file("log.fifo"));
  const std::string script = byte_module_line + "PB FFB0 11 22 33 44\n" + preserve_module_line + "EM\n";
  ChildProcess program(install.program(), {"/LOGFILE", fifo.path(), "NOSCAN", install.write("erase.cfg", script), "USB1"},
                       desktop_environment(install));
  const XWindow main = main_window_of(program);
  ASSERT_NE(main, 0u) << program.errors();
  ASSERT_TRUE(program.wait_for_stop_within(60'000)) << program.output() << program.errors();
  fifo.drain();
  fifo.fill();
  act_on_main_window(x, main, GetParam());
  program.signal(SIGCONT);
  EXPECT_EQ(program.wait_for_exit_within(exit_limit_ms), std::optional<int>(1)) << program.output() << program.errors();
  const std::string output = program.output();
  EXPECT_NE(output.find("Re-programming preserved data range $0000FFB0-$0000FFBF ... Done.\n"), std::string::npos) << output;
  EXPECT_NE(output.find("Error in Logfile - Closing\n"), std::string::npos) << output;
  EXPECT_NE(output.find("Canceled by user.\nERROR 1 during script!"), std::string::npos) << output;
  constexpr std::uint8_t kept[] = {0x11, 0x22, 0x33, 0x44};
  expect_part_holds(install.file("usb-interfaces.state"), 0xFFB0, 0xFFB3,
                    [&](std::uint32_t address) { return kept[address - 0xFFB0]; }, output);
}

INSTANTIATE_TEST_SUITE_P(Acts, StalledPipeOnTheDesktop,
                         testing::Values(MainWindowAct::escape, MainWindowAct::abort, MainWindowAct::close),
                         stalled_case_name);

}  // namespace
}  // namespace vx::test::desktop
