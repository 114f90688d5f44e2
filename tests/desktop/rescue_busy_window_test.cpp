#include <gtest/gtest.h>
#include <signal.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "desktop/desktop_programs.h"
#include "desktop/rescue_window_places.h"
#include "desktop/screen_areas.h"
#include "desktop/x_session.h"

// fwrescue restoring the board on a real-time bench with slow USB round trips: what the user does
// in the window while the programmer runs changes nothing, and the run's result shows under the
// file it programmed, with its log.
namespace vx::test::desktop {
namespace {

namespace fs = std::filesystem;

// A write of PM: EM's erase (the first write) is behind it.
constexpr std::uint32_t write_during_programming = 100;

// fwrescue beside the programmer's copy and its algorithm file, a text viewer that notes what it
// opens, and the example board firmware chosen; a second firmware file lies beside it. The bench
// freezes the programmer at a write of PM.
void install_rescue_on_a_slow_bench(const ProgrammerInstall& install) {
  fs::copy_file(VX_FWRESCUE_BINARY, install.file("fwrescue"));
  fs::copy_file(install.program(), install.file("OSBDMCQUILLJM60.EXE"));
  fs::copy_file(std::string(VX_ALGORITHMS) + "/9S08JM60.S8p", install.file("9S08JM60.S8p"));
  fs::copy_file(std::string(VX_UPDATER_EXAMPLE) + "/osbdm_s08.s19", install.file("board.s19"));
  fs::copy_file(install.file("board.s19"), install.file("other.s19"));
  install.write("Settings.Ini", "[Settings]\r\nPATH=" + install.dir.path().string() + "\r\nFIRMWAREFILENAME=" +
                                    install.file("board.s19") + "\r\n");
  fs::create_directory(install.file("tools"));
  install.write("tools/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" + install.file("opened") + "'\n");
  fs::permissions(install.file("tools/xdg-open"), fs::perms::owner_all);
  use_real_time(install);
  std::string bench = read_file(install.file("bench.ini"));
  const std::string round_trip = "usb_round_trip_us = 1000\n";
  bench.replace(bench.find(round_trip), round_trip.size(), "usb_round_trip_us = 15000\n");
  install.write("bench.ini", frozen_at(bench, "signal_after_write", write_during_programming));
}

// A test that stops before the programmer ends would leave it frozen once fwrescue is gone.
struct EndsTheProgrammer {
  pid_t pid;
  ~EndsTheProgrammer() {
    if (fs::exists("/proc/" + std::to_string(pid) + "/stat")) kill(pid, SIGKILL);
  }
};

// Before, Select opened the file dialog during the rescue and the other file relabelled the run;
// Update then rewrote the command file, deleted the log the programmer was writing, started a
// second copy (refused, 94) and the window said "Not Running." with error 94 while the board was
// being programmed; the rescue ended "Success." under the other file, and no log was left.
TEST(RescueOnABusyDesktop, SelectUpdateAndKeysDuringARescueChangeNothingAndTheRunsResultAndLogStay) {
  XSession x;
  ProgrammerInstall install;
  install_rescue_on_a_slow_bench(install);
  std::vector<std::string> environment = desktop_environment(install);
  environment.push_back("PATH=" + install.file("tools") + ":/usr/bin:/bin");
  ChildProcess rescue(install.file("fwrescue"), {}, environment);
  const XWindow window = x.wait_for_window(rescue.pid(), "OSBDM Firmware Update Utility");
  ASSERT_NE(window, 0u) << rescue.errors();
  const WindowPlace place = x.place(window);
  const auto click = [&](int x_in_client, int y_in_client) {
    x.click(place.client_x + x_in_client, place.client_y + y_in_client);
  };
  click(rescue_update_x, rescue_buttons_y);
  const std::optional<pid_t> programmer = wait_for_stopped_child_of(rescue.pid(), 60'000);
  ASSERT_TRUE(programmer) << "the programmer stopped at a write of PM\n" << rescue.errors();
  const EndsTheProgrammer ends{*programmer};
  const std::string log = install.file("firmwareupdate.log");
  const std::string command_file = read_file(install.file("OSBDMUPDATECMDLINE.CFG"));
  ASSERT_TRUE(fs::exists(log)) << "the programmer writes its log";

  // The programmer's own window may lie above fwrescue's.
  x.activate(window);
  const ScreenImage frozen = settled(x, "fwrescue-rescue-under-way");
  const Area file_name = on_screen(place, rescue_file_name), status = on_screen(place, rescue_status_text);
  ASSERT_TRUE(holds_colour(frozen, status, rescue_running_navy)) << "\"Running...\"";
  // Select, the other file's name typed and Enter as into its dialog, Update; then the keys that
  // reach Select from the focused control.
  click(rescue_select_x, rescue_buttons_y);
  x.type(install.file("other.s19"));
  x.key("Return");
  click(rescue_update_x, rescue_buttons_y);
  x.key("Tab");
  x.key("Return");
  x.key("space");
  const ScreenImage acted = settled(x, "fwrescue-user-acted-during-the-rescue");
  EXPECT_TRUE(same_pixels(acted, status, frozen, status)) << "\"Running...\" stays";
  // Last a close, which the window holds and tells: it has taken every input before it.
  x.key("alt+F4");
  ScreenImage held;
  ASSERT_TRUE(look_until(x, "fwrescue-close-held-after-the-users-acts", [&](const ScreenImage& image) {
    return holds_colour(image, status, rescue_running_navy) && !same_pixels(image, status, frozen, status);
  }, held)) << "the window waits for the programmer";
  EXPECT_EQ(shown_windows_of(rescue.pid()), 1u) << "no file dialog";
  EXPECT_TRUE(same_pixels(held, file_name, frozen, file_name)) << "the file being programmed stays named";
  const Area result = on_screen(place, rescue_result_box);
  EXPECT_TRUE(same_pixels(held, result, frozen, result)) << "no result while the programmer runs";
  EXPECT_EQ(read_file(install.file("OSBDMUPDATECMDLINE.CFG")), command_file);
  EXPECT_TRUE(fs::exists(log)) << "the running programmer's log is kept";

  kill(*programmer, SIGCONT);
  ScreenImage ended;
  EXPECT_TRUE(look_until(x, "fwrescue-result-after-a-busy-rescue", [&](const ScreenImage& image) {
    return holds_colour(image, result, rescue_green);
  }, ended, 90)) << "the rescue's success";
  EXPECT_TRUE(same_pixels(ended, file_name, frozen, file_name)) << "shown under the file that was programmed";
  const std::string written = read_file(log);
  EXPECT_TRUE(written.find("CMD>EM") != std::string::npos && written.find("CMD>QU") != std::string::npos)
      << "the whole run's log\n" << written;

  click(rescue_show_log_x, rescue_show_log_y);
  EXPECT_TRUE(x.wait_until([&] { return !read_file(install.file("opened")).empty(); })) << "the log is shown";
  EXPECT_EQ(read_file(install.file("opened")), log + "\n");
  x.activate(window);
  x.key("alt+F4");
  EXPECT_EQ(rescue.wait_for_exit_within(exit_limit_ms), std::optional<int>(0)) << rescue.errors();
}

// The window killed while the programmer is frozen in PM (the window's close is held for it):
// before, the programmer ran on to QU and ended 0, but fwrescue, with no window left, stayed in its
// message loop for good and never wrote its settings. Now it ends once the programmer has, with
// the rescue's result on stderr and as its exit code.
TEST(RescueOnABusyDesktop, AWindowKilledDuringARescueEndsFwrescueOnceTheProgrammerHasWithItsResult) {
  XSession x;
  ProgrammerInstall install;
  install_rescue_on_a_slow_bench(install);
  // No PATH in the settings: fwrescue writes it as it ends.
  install.write("Settings.Ini", "[Settings]\r\nFirmwareFileName=" + install.file("board.s19") + "\r\n");
  ChildProcess rescue(install.file("fwrescue"), {}, desktop_environment(install));
  const XWindow window = x.wait_for_window(rescue.pid(), "OSBDM Firmware Update Utility");
  ASSERT_NE(window, 0u) << rescue.errors();
  const WindowPlace place = x.place(window);
  x.click(place.client_x + rescue_update_x, place.client_y + rescue_buttons_y);
  const std::optional<pid_t> programmer = wait_for_stopped_child_of(rescue.pid(), 60'000);
  ASSERT_TRUE(programmer) << "the programmer stopped at a write of PM\n" << rescue.errors();
  const EndsTheProgrammer ends{*programmer};
  const std::string log = install.file("firmwareupdate.log");
  ASSERT_NE(read_file(log).find("CMD>EM"), std::string::npos) << "EM is behind the freeze";

  x.kill_client(window);
  kill(*programmer, SIGCONT);
  EXPECT_EQ(rescue.wait_for_exit_within(exit_limit_ms), std::optional<int>(0)) << rescue.errors();
  EXPECT_NE(rescue.errors().find("fwrescue: its window was lost; the programmer's result: Success."),
            std::string::npos)
      << rescue.errors();
  EXPECT_NE(read_file(log).find("CMD>QU"), std::string::npos) << "the whole rescue ran\n" << read_file(log);
  EXPECT_NE(read_file(install.file("Settings.Ini")).find("PATH="), std::string::npos) << "the settings written";
}

}  // namespace
}  // namespace vx::test::desktop
