#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "desktop/desktop_programs.h"
#include "desktop/rescue_window_places.h"
#include "desktop/screen_areas.h"
#include "desktop/x_session.h"

// fwrescue on the desktop: what a run shows, whether its file is refused or its window closed
// while the programmer runs.
namespace vx::test::desktop {
namespace {

namespace fs = std::filesystem;

// fwrescue in the install, beside a stand-in programmer that notes it started, runs `waits` (shell
// lines), then leaves its log; the settings name the example board firmware, whose path it returns.
std::string install_rescue(const ProgrammerInstall& install, const std::string& waits) {
  fs::copy_file(VX_FWRESCUE_BINARY, install.file("fwrescue"));
  const std::string programmer = install.write(
      "OSBDMCQUILLJM60.EXE",
      "#!/bin/sh\necho started > \"" + install.file("started") + "\"\n" + waits + "echo 'CMD>QU' > \"$6\"\n");
  chmod(programmer.c_str(), 0755);
  const std::string firmware = install.file("board.s19");
  fs::copy_file(std::string(VX_UPDATER_EXAMPLE) + "/osbdm_s08.s19", firmware);
  install.write("Settings.Ini", "[Settings]\r\nPATH=" + install.dir.path().string() + "\r\nFIRMWAREFILENAME=" +
                                    firmware + "\r\n");
  return firmware;
}

// Finds fwrescue's window and clicks Update Firmware; returns once the stand-in programmer runs.
void start_update(const XSession& x, const ProgrammerInstall& install, ChildProcess& program, XWindow& window,
                  WindowPlace& place) {
  window = x.wait_for_window(program.pid(), "OSBDM Firmware Update Utility");
  ASSERT_NE(window, 0u) << program.errors();
  place = x.place(window);
  x.click(place.client_x + rescue_update_x, place.client_y + rescue_buttons_y);
  ASSERT_TRUE(x.wait_until([&] { return fs::exists(install.file("started")); })) << program.errors();
}

// After a run that succeeded, a firmware file cut at a line's end (the example board firmware's
// first 120 lines) is refused before anything starts, and the window shows no earlier result.
TEST(RescueOnTheDesktop, ACutFirmwareFileIsRefusedBeforeAnythingStartsAndNoEarlierResultStays) {
  XSession x;
  ProgrammerInstall install;
  // The programmer's stand-in notes that it ran and leaves a log.
  const std::string firmware = install_rescue(install, "");

  ChildProcess program(install.file("fwrescue"), {}, desktop_environment(install));
  XWindow window = 0;
  WindowPlace place;
  ASSERT_NO_FATAL_FAILURE(start_update(x, install, program, window, place));
  ASSERT_TRUE(x.wait_until([&] {
    return holds_colour(x.screenshot("fwrescue-before-cut-file"), on_screen(place, rescue_result_box), rescue_green);
  })) << "the first run shows its success";

  std::ifstream whole(firmware);
  std::string cut, line;
  for (int n = 0; n < 120 && std::getline(whole, line); ++n) cut += line + "\n";
  whole.close();
  install.write("board.s19", cut);
  fs::remove(install.file("started"));
  x.click(place.client_x + rescue_update_x, place.client_y + rescue_buttons_y);
  ASSERT_TRUE(x.wait_until([&] { return x.active_window() != 0 && x.active_window() != window; }))
      << "an error box names the cut file";
  const ScreenImage refused = settled(x, "fwrescue-cut-file-refused");
  EXPECT_FALSE(holds_colour(refused, on_screen(place, rescue_result_box), rescue_green))
      << "no earlier success beside the refusal";
  x.key("Return");
  ASSERT_TRUE(x.wait_until([&] { return x.active_window() == window; }));
  const ScreenImage after = settled(x, "fwrescue-after-refusal");
  EXPECT_FALSE(holds_colour(after, on_screen(place, rescue_result_box), rescue_green)) << "the earlier success is gone";
  EXPECT_TRUE(holds_colour(after, on_screen(place, rescue_result_box), rescue_silver));
  EXPECT_FALSE(fs::exists(install.file("started"))) << "the programmer was not started";

  x.activate(window);
  x.key("alt+F4");
  EXPECT_EQ(program.wait_for_exit_within(exit_limit_ms), std::optional<int>(0)) << program.errors();
}

// The window closed by the window manager while the programmer runs: before, it went at once and
// the user never learnt how the rescue ended. It stays, says that it waits for the programmer,
// and shows the result; a close after that ends fwrescue.
TEST(RescueOnTheDesktop, AWindowClosedDuringARescueShowsTheResult) {
  XSession x;
  ProgrammerInstall install;
  // The programmer's stand-in runs until the test lets it end, then leaves a log and ends with 0.
  install_rescue(install, "while [ ! -e \"" + install.file("release") + "\" ]; do sleep 0.05; done\n");

  ChildProcess program(install.file("fwrescue"), {}, desktop_environment(install));
  XWindow window = 0;
  WindowPlace place;
  ASSERT_NO_FATAL_FAILURE(start_update(x, install, program, window, place));
  const Area status_text = on_screen(place, rescue_status_text);
  const ScreenImage running = settled(x, "fwrescue-running-before-close");
  ASSERT_TRUE(holds_colour(running, status_text, rescue_running_navy)) << "the status box shows the run";

  x.activate(window);
  x.key("alt+F4");
  ScreenImage waiting;
  EXPECT_TRUE(look_until(x, "fwrescue-closed-waits-for-the-programmer", [&](const ScreenImage& image) {
    return holds_colour(image, status_text, rescue_running_navy) && !same_pixels(image, status_text, running, status_text);
  }, waiting)) << "the window stays and says what it waits for";
  EXPECT_EQ(program.wait_for_exit_within(1000), std::nullopt) << "fwrescue waits for its programmer";

  install.write("release", "");
  ScreenImage ended;
  EXPECT_TRUE(look_until(x, "fwrescue-closed-shows-the-result", [&](const ScreenImage& image) {
    return holds_colour(image, on_screen(place, rescue_result_box), rescue_green);
  }, ended)) << "the rescue's success is shown";
  EXPECT_FALSE(holds_colour(ended, status_text, rescue_running_navy)) << "the programmer no longer runs";

  x.activate(window);
  x.key("alt+F4");
  EXPECT_EQ(program.wait_for_exit_within(exit_limit_ms), std::optional<int>(0)) << program.errors();
}

// A signal while the file dialog is open: the dialog's own loop took no signal, and the watchdog
// ended fwrescue a second later with _exit(1), its settings unwritten. Now the dialog closes at once
// with no choice made, and the run ends at its gate: its line said, the settings written with the
// file chosen before.
TEST(RescueOnTheDesktop, ASignalWithTheFileDialogOpenEndsAtTheGateKeepingTheChosenFile) {
  XSession x;
  ProgrammerInstall install;
  const std::string firmware = install_rescue(install, "");
  // No PATH in the settings: fwrescue writes it as it ends, which the watchdog's ending does not.
  install.write("Settings.Ini", "[Settings]\r\nFirmwareFileName=" + firmware + "\r\n");
  std::vector<std::string> environment = desktop_environment(install);
  environment.push_back("XDG_CONFIG_HOME=" + install.file("config"));
  ChildProcess program(install.file("fwrescue"), {}, environment);
  const XWindow window = x.wait_for_window(program.pid(), "OSBDM Firmware Update Utility");
  ASSERT_NE(window, 0u) << program.errors();
  const WindowPlace place = x.place(window);
  x.click(place.client_x + rescue_select_x, place.client_y + rescue_buttons_y);
  ASSERT_NE(x.wait_for_window(program.pid(), "Choose OSBDM Firmware Version"), 0u) << program.errors();
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait_for_exit_within(exit_limit_ms), std::optional<int>(1)) << program.errors();
  EXPECT_NE(program.errors().find("fwrescue: ended by a signal; its window was closed.\n"), std::string::npos)
      << program.errors();
  const std::string settings = read_file(install.file("Settings.Ini"));
  EXPECT_NE(settings.find("PATH="), std::string::npos) << settings;
  EXPECT_NE(settings.find("FIRMWAREFILENAME=" + firmware), std::string::npos) << settings;
}

}  // namespace
}  // namespace vx::test::desktop
