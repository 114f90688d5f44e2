#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <optional>
#include <string>

#include "desktop/desktop_programs.h"
#include "desktop/main_window_acts.h"
#include "desktop/part_state.h"
#include "desktop/screen_areas.h"
#include "desktop/x_session.h"

// A cancel while the programmer updates its cable's firmware at start-up, on a real desktop, with
// a secured part that holds data behind the cable: the update finishes, the script never runs, the
// run ends 1 and the part keeps its data; meanwhile the window says the cancel is taken and what
// the run waits for.
namespace vx::test::desktop {
namespace {

namespace fs = std::filesystem;

// The cable's flash writes of an update (erase, 256 rows, key, checksum, protect byte): the program
// is frozen at the first point, where the user acts, and at the second, where the test looks.
constexpr int act_write = 20, look_write = 200;
constexpr unsigned cancel_note_maroon = 0x800000;

class CancelDuringTheStartUpUpdate : public ::testing::Test {
 protected:
  CancelDuringTheStartUpUpdate() {
    for (const auto& entry : fs::directory_iterator(VX_FIRMWARE_UPDATE_EXAMPLE)) {
      fs::copy_file(entry.path(), install.dir.path() / entry.path().filename(), fs::copy_options::overwrite_existing);
    }
    const ToolResult packed =
        run_tool({VX_FWFILE_PACK, install.file("firmware.s19"), install.dir.path().string(), "quorvexens", "4.10"});
    EXPECT_EQ(packed.exit_code, 0) << packed.output;
    install.write("image.bin", std::string(0x100, secured_data_byte));
    install.write("bench.ini", with_secured_part_holding_data(read_file(install.file("bench.ini"))) +
                                   "signal_after_write = " + std::to_string(act_write) +
                                   "\nsignal_again_after_write = " + std::to_string(look_write) + "\nsignal = stop\n");
  }

  enum class Act { escape, abort, close, signal };

  // The status panel at the window's foot, where the run says what it does.
  static Area status_panel(const WindowPlace& main) {
    return {main.client_x, main.client_y + main.client_height - 41, main.client_x + main.client_width,
            main.client_y + main.client_height};
  }
  static Area cancel_button(const WindowPlace& main) {
    return {main.client_x + 8, main.client_y + 8, main.client_x + 80, main.client_y + 30};
  }

  // The user acts at the first freeze; at the second, still inside the update, the status panel no
  // longer reads as it did (and for Abort and Esc the button reads "Quit"); the run then ends 1
  // before its script with the part's data kept.
  void cancel_and_look(Act act, const std::string& name) {
    ChildProcess program(install.program(),
                         {"NOSCAN", "PORT=1",
                          install.write("secured.cfg", "CM " + std::string(VX_ALGORITHMS) + "/SIM60_BYTE.S8P 10B0\nPB 9100 77\n")},
                         desktop_environment(install));
    const XWindow main = x.wait_for_window(program.pid(), "Programmer");
    ASSERT_NE(main, 0u) << program.errors();
    ASSERT_TRUE(program.wait_for_stop_within(60'000)) << program.output() << program.errors();
    const WindowPlace place = x.place(main);
    const ScreenImage before = x.screenshot("start-up-update-" + name + "-before");
    switch (act) {
      case Act::escape: act_on_main_window(x, main, MainWindowAct::escape); break;
      case Act::abort: act_on_main_window(x, main, MainWindowAct::abort); break;
      case Act::close: act_on_main_window(x, main, MainWindowAct::close); break;
      case Act::signal: program.signal(SIGTERM); break;
    }
    program.signal(SIGCONT);
    ASSERT_TRUE(program.wait_for_stop_within(60'000)) << program.output() << program.errors();
    const ScreenImage during = x.screenshot("start-up-update-" + name + "-taken");
    EXPECT_FALSE(same_pixels(before, status_panel(place), during, status_panel(place)))
        << "the window does not say that the cancel is taken";
    // The progress window, which may cover the status panel, says it too (before, only the panel did).
    const WindowPlace progress = x.place(x.wait_for_window(program.pid(), "Updating firmware"));
    EXPECT_TRUE(holds_colour(during,
                             {progress.client_x, progress.client_y, progress.client_x + progress.client_width,
                              progress.client_y + 48},
                             cancel_note_maroon))
        << "the progress window does not say that the cancel is taken";
    if (act == Act::escape || act == Act::abort) {
      EXPECT_FALSE(same_pixels(before, cancel_button(place), during, cancel_button(place))) << "the button still reads Abort";
    }
    program.signal(SIGCONT);
    EXPECT_EQ(program.wait_for_exit_within(exit_limit_ms), std::optional<int>(1)) << program.output() << program.errors();
    const std::string output = program.output();
    EXPECT_NE(output.find("Interface firmware update finished"), std::string::npos) << output;
    EXPECT_NE(output.find("Canceled by user."), std::string::npos) << output;
    EXPECT_EQ(output.find("CMD>"), std::string::npos) << output;
    if (const std::string state = install.file("bench.state"); fs::exists(state)) expect_secured_data_kept(state, output);
  }

  XSession x;
  ProgrammerInstall install;
};

TEST_F(CancelDuringTheStartUpUpdate, EscOnTheMainWindowIsTakenAndSaysSo) { cancel_and_look(Act::escape, "escape"); }

TEST_F(CancelDuringTheStartUpUpdate, AbortIsTakenAndSaysSo) { cancel_and_look(Act::abort, "abort"); }

TEST_F(CancelDuringTheStartUpUpdate, TheCloseIsTakenAndSaysSo) { cancel_and_look(Act::close, "close"); }

TEST_F(CancelDuringTheStartUpUpdate, ASignalIsTakenAndSaysSo) { cancel_and_look(Act::signal, "signal"); }

}  // namespace
}  // namespace vx::test::desktop
