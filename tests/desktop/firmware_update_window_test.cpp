#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "desktop/desktop_programs.h"
#include "desktop/x_session.h"

// The programmer updating a cable's firmware, its progress window on a real desktop.
namespace vx::test::desktop {
namespace {

namespace fs = std::filesystem;

// The firmware-update example beside the programmer, its bench in real time.
class FirmwareUpdateOnTheDesktop : public ::testing::Test {
 protected:
  FirmwareUpdateOnTheDesktop() {
    for (const auto& entry : fs::directory_iterator(VX_FIRMWARE_UPDATE_EXAMPLE)) {
      fs::copy_file(entry.path(), install.dir.path() / entry.path().filename(), fs::copy_options::overwrite_existing);
    }
    use_real_time(install);
    const ToolResult packed =
        run_tool({VX_FWFILE_PACK, install.file("firmware.s19"), install.dir.path().string(), "quorvexens", "4.10"});
    EXPECT_EQ(packed.exit_code, 0) << packed.output;
  }

  // The update held at a row, long enough to look at the window or to act on it; `frozen` also
  // stops the program at a write after the update's first erase, so an act cannot come before it.
  void hold_update(int milliseconds, bool frozen = false) const {
    install.write("bench.ini", read_file(install.file("bench.ini")) + "hold_row = 64\nhold_ms = " +
                                   std::to_string(milliseconds) + "\n" +
                                   (frozen ? "signal_after_write = 20\nsignal = stop\n" : ""));
  }

  // Someone cancels (the main window's Abort button, then at once its Quit), closes the main
  // window (its frame's close button) or closes the progress window (its frame's close button, or
  // Alt+F4 there: a cancel, as Esc is), or the display is lost (the window killed, the server
  // ended), while the interface is updated at start-up: the update finishes, no line of the script
  // runs, and the run ends with the cancel's 1. A run afterwards finds the new firmware.
  enum class Act { abort, close, close_progress, alt_f4_progress, kill_window, end_server };
  void act_during_the_update(Act act) {
    hold_update(3000, true);
    ChildProcess program(install.program(), {"NOSCAN", "PORT=1", install.file("update.cfg")},
                         desktop_environment(install));
    const XWindow main = x.wait_for_window(program.pid(), "Programmer");
    ASSERT_NE(main, 0u) << program.errors();
    const XWindow progress = x.wait_for_window(program.pid(), "Updating firmware");
    ASSERT_NE(progress, 0u) << program.errors();
    // An act taken before the first erase ends the run with the interface as it was: the acts
    // here are taken inside the update, the program frozen there, then let go.
    ASSERT_TRUE(program.wait_for_stop_within(60'000)) << program.output() << program.errors();
    // The progress window keeps the keyboard: the acts on the main window are clicks.
    const WindowPlace place = x.place(main);
    const WindowPlace progress_place = x.place(progress);
    // Nothing to show once the display is lost.
    const char* shot = nullptr;
    switch (act) {
      case Act::kill_window:
        x.kill_client(main);
        break;
      case Act::end_server:
        x.end_server();
        break;
      case Act::close:
        x.click(place.frame_x() + place.frame_width() - 11, place.frame_y() + place.frame_top / 2);
        shot = "update-closed";
        break;
      case Act::close_progress:
        x.click(progress_place.frame_x() + progress_place.frame_width() - 11,
                progress_place.frame_y() + progress_place.frame_top / 2);
        shot = "update-progress-closed";
        break;
      case Act::alt_f4_progress:
        x.activate(progress);
        x.key("alt+F4");
        shot = "update-progress-alt-f4";
        break;
      case Act::abort:
        x.click(place.client_x + 45, place.client_y + 20);
        shot = "update-aborted";
        break;
    }
    program.signal(SIGCONT);
    if (shot != nullptr) x.screenshot(shot);
    if (act == Act::abort) x.click(place.client_x + 45, place.client_y + 20);
    EXPECT_EQ(program.wait_for_exit_within(exit_limit_ms), std::optional<int>(1)) << program.output() << program.errors();
    EXPECT_EQ(program.output().find("REM>"), std::string::npos) << program.output();
    EXPECT_EQ(program.output().find("CMD>"), std::string::npos) << program.output();
    const ProgrammerResult after = run_programmer(install, {"NOSCAN", "PORT=1", install.file("update.cfg")});
    EXPECT_EQ(after.exit_code, 0) << after.output;
    EXPECT_NE(after.output.find("Flash Version 4.10"), std::string::npos) << after.output;
  }

  XSession x;
  ProgrammerInstall install;
};

TEST_F(FirmwareUpdateOnTheDesktop, TheProgressWindowIsOnTopCentredAndWhole) {
  hold_update(30000);
  ChildProcess program(install.program(), {"NOSCAN", "PORT=1", install.file("update.cfg")}, desktop_environment(install));
  const XWindow main = x.wait_for_window(program.pid(), "Programmer");
  const XWindow progress = x.wait_for_window(program.pid(), "Updating firmware");
  ASSERT_NE(main, 0u) << program.errors();
  ASSERT_NE(progress, 0u) << program.errors();
  const std::vector<XWindow> stacking = x.stacking();
  ASSERT_FALSE(stacking.empty());
  EXPECT_EQ(stacking.back(), progress) << "the progress window is the top of the stacking order";
  EXPECT_EQ(x.transient_for(progress), main) << "the progress window stays above the main window";
  const WindowPlace place = x.place(progress);
  EXPECT_GE(place.frame_x(), 0);
  EXPECT_GE(place.frame_y(), 0);
  EXPECT_LE(place.frame_x() + place.frame_width(), x.screen_width());
  EXPECT_LE(place.frame_y() + place.frame_height(), x.screen_height());
  // Centred as the window system centres a form: its size, placed by its frame's corner.
  const int tolerance = place.frame_top + place.frame_bottom;
  EXPECT_LE(std::abs(place.frame_x() + place.frame_width() / 2 - x.screen_width() / 2), tolerance);
  EXPECT_LE(std::abs(place.frame_y() + place.frame_height() / 2 - x.screen_height() / 2), tolerance);
  x.screenshot("progress-window-above-main-window");
}

TEST_F(FirmwareUpdateOnTheDesktop, AbortDuringTheStartUpUpdateEndsTheRunWithOneBeforeTheScript) {
  act_during_the_update(Act::abort);
}

TEST_F(FirmwareUpdateOnTheDesktop, ClosingDuringTheStartUpUpdateEndsTheRunWithOneBeforeTheScript) {
  act_during_the_update(Act::close);
}

TEST_F(FirmwareUpdateOnTheDesktop, AKilledWindowDuringTheStartUpUpdateEndsTheRunWithOneBeforeTheScript) {
  act_during_the_update(Act::kill_window);
}

TEST_F(FirmwareUpdateOnTheDesktop, AnEndedServerDuringTheStartUpUpdateEndsTheRunWithOneBeforeTheScript) {
  act_during_the_update(Act::end_server);
}

TEST_F(FirmwareUpdateOnTheDesktop, ClosingTheProgressWindowCancelsTheRunAsEscDoes) {
  act_during_the_update(Act::close_progress);
}

TEST_F(FirmwareUpdateOnTheDesktop, AltF4InTheProgressWindowCancelsTheRunAsEscDoes) {
  act_during_the_update(Act::alt_f4_progress);
}

// A failed update's retry question waits for a user, but not after a signal: one that comes while
// the question is on the screen answers it No, and the run ends as the signal ends it, in seconds.
TEST_F(FirmwareUpdateOnTheDesktop, ASignalAtTheRetryQuestionAnswersItNoAndEndsTheRun) {
  const std::vector<int> signals[] = {{SIGTERM}, {SIGHUP}, {SIGTERM, SIGTERM}};
  install.write("bench.ini", read_file(install.file("bench.ini")) + "refuse_key = 1\n");
  for (const std::vector<int>& sent : signals) {
    SCOPED_TRACE("signals " + std::to_string(sent.front()) + " x" + std::to_string(sent.size()));
    ChildProcess program(install.program(), {"NOSCAN", "PORT=1", install.file("update.cfg")},
                         desktop_environment(install));
    const XWindow main = x.wait_for_window(program.pid(), "Programmer");
    ASSERT_NE(main, 0u) << program.errors();
    const bool asked = x.wait_until([&] {
      const XWindow active = x.active_window();
      return active != 0 && active != main && x.window_name(active).find("Programmer") != std::string::npos;
    }, 60);
    ASSERT_TRUE(asked) << program.errors();
    x.screenshot("update-retry-question");
    for (const int number : sent) program.signal(number);
    EXPECT_EQ(program.wait_for_exit_within(exit_limit_ms), std::optional<int>(1))
        << "ended by signal " << program.ending_signal() << "\n" << program.errors();
    EXPECT_NE(program.errors().find("CQUILLHCS08: ended by a signal before the script completed."), std::string::npos)
        << program.errors();
  }
}

}  // namespace
}  // namespace vx::test::desktop
