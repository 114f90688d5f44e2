#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "desktop/desktop_programs.h"
#include "desktop/screen_areas.h"
#include "desktop/x_session.h"
#include "platform/clock.h"
#include "sim/hcs08/device_config.h"
#include "sim/hcs08/state_file.h"

// VXFirmwareUpdater on a real desktop while it updates the example bench's Universal: the user's
// clicks in the selection window change nothing, and a signal lets the update finish. Its window
// maximised.
namespace vx::test::desktop {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t success_green = 0x008000, maroon = 0x800000;

// Where the window's controls lie in its client area.
constexpr int update_button_x = 88, update_button_y = 502;
constexpr int refresh_x = 285, refresh_y = 327;
constexpr int hardware_x = 420, hardware_y = 93, hardware_second_entry_y = 130;
constexpr int device_y = 293;
constexpr int select_file_x = 234, select_file_y = 455;
constexpr int moved_down_by = 300;

class UpdaterBusyWindow : public ::testing::Test {
 protected:
  UpdaterBusyWindow() {
    const fs::path built(VX_UPDATER_BINARY);
    fs::copy_file(built, install.dir.path() / "VXFirmwareUpdater");
    for (const char* file : {"usbqxfs20armens.620", "usbqxfx20armens.620", "osbdmens_s08.400"}) {
      fs::copy_file(built.parent_path() / file, install.dir.path() / file);
    }
    install.write("bench.ini", read_file(std::string(VX_UPDATER_EXAMPLE) + "/bench.ini"));
  }

  // The Universal's update block and protect byte as the bench keeps them.
  Bytes universal_flash() const {
    std::array<std::uint8_t, 0x10000> memory{};
    sim::InterfaceFlash interfaces;
    if (sim::load_flash_state(install.file("bench.state"), sim::default_device(), memory, &interfaces) !=
            sim::StateFileResult::Ok ||
        interfaces.empty()) {
      return {};
    }
    return interfaces.front();
  }

  void click_in(XWindow window, int x_in_client, int y_in_client) const {
    const WindowPlace place = x.place(window);
    x.click(place.client_x + x_in_client, place.client_y + y_in_client);
  }
  std::uint32_t colour_in(XWindow window, const ScreenImage& screen) const {
    const WindowPlace place = x.place(window);
    return screen.pixel(place.client_x + place.client_width - 6, place.client_y + place.client_height - 6);
  }

  // Finds the window, clicks Update Firmware and freezes the updater once the update shows.
  void start_an_update_and_freeze(ChildProcess& updater, XWindow& window) const {
    window = x.wait_for_window(updater.pid(), "Firmware Update and Architecture Selection");
    ASSERT_NE(window, 0u) << updater.errors();
    x.activate(window);
    click_in(window, update_button_x, update_button_y);
    ASSERT_NE(x.wait_for_window(updater.pid(), "Updating firmware"), 0u) << updater.errors();
    updater.signal(SIGSTOP);
  }

  XSession x;
  ProgrammerInstall install;
};

// While the program is stopped its clicks wait in its queue, as they do while it talks to the
// interface: each reaches the window in the middle of the update.
TEST_F(UpdaterBusyWindow, ClicksDuringAnUpdateChangeNothingAndASignalWaitsForItsEnd) {
  ChildProcess updater(install.file("VXFirmwareUpdater"), {}, desktop_environment(install));
  const XWindow window = x.wait_for_window(updater.pid(), "Firmware Update and Architecture Selection");
  ASSERT_NE(window, 0u) << updater.errors();
  x.activate(window);
  click_in(window, update_button_x, update_button_y);
  const XWindow progress = x.wait_for_window(updater.pid(), "Updating firmware");
  ASSERT_NE(progress, 0u) << updater.errors();

  updater.signal(SIGSTOP);
  // The steps are greyed while the update runs, the hardware box as the labels beside it (before,
  // the box stayed white with black text and looked as if it took a choice).
  const ScreenImage held = x.screenshot("updater-held-during-update");
  const WindowPlace at = x.place(window);
  const Area hardware_box{at.client_x + 190, at.client_y + 85, at.client_x + 640, at.client_y + 102};
  EXPECT_FALSE(holds_colour(held, hardware_box, 0xFFFFFF)) << "the hardware box is not white";
  EXPECT_FALSE(holds_colour(held, hardware_box, 0x000000)) << "nor its text black";
  // The progress window, centred over the device step, is moved down out of the way first.
  const WindowPlace centred = x.place(progress);
  x.move(progress, centred.frame_x(), centred.frame_y() + moved_down_by);
  ASSERT_TRUE(x.wait_until([&] { return x.place(progress).frame_y() > centred.frame_y() + moved_down_by / 2; }));
  click_in(window, refresh_x, refresh_y);
  click_in(window, hardware_x, hardware_y);
  updater.signal(SIGCONT);
  platform::clock().sleep_microseconds(200'000);
  updater.signal(SIGSTOP);
  // Where the hardware list's second entry lies once the list is open.
  click_in(window, hardware_x, hardware_second_entry_y);
  updater.signal(SIGCONT);
  platform::clock().sleep_microseconds(200'000);
  x.screenshot("updater-clicked-during-update");

  // Each look is a screenshot, far slower than wait_until's step: the limit is on the clock.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  ScreenImage result = x.screenshot("updater-result-after-clicks");
  while (colour_in(window, result) != success_green && colour_in(window, result) != maroon &&
         std::chrono::steady_clock::now() < limit) {
    platform::clock().sleep_microseconds(200'000);
    result = x.screenshot("updater-result-after-clicks");
  }
  ASSERT_EQ(colour_in(window, result), success_green) << "the update ended with its own result: success";
  const Bytes updated = universal_flash();
  ASSERT_FALSE(updated.empty());

  // The same update again, a hang-up in its middle: the update finishes, then the run ends with 1.
  click_in(window, update_button_x, update_button_y);
  ASSERT_NE(x.wait_for_window(updater.pid(), "Updating firmware"), 0u) << updater.errors();
  updater.signal(SIGHUP);
  EXPECT_EQ(updater.wait_for_exit_within(exit_limit_ms), 1) << "ended by signal " << updater.ending_signal();
  EXPECT_NE(updater.errors().find("VXFirmwareUpdater: ended by a signal"), std::string::npos) << updater.errors();
  EXPECT_EQ(universal_flash(), updated);
}

// On the real-time bench, opening the Universal takes seconds before the update's first line: from
// the click on, the window shows the update ("Updating ..." where "Ready" was, the button greyed)
// and the progress window is painted as it opens. Then the bench's OSBDM board in bootloader mode
// is updated: its user takes the jumper off at the run-mode question, so one OK finishes it.
TEST_F(UpdaterBusyWindow, TheUpdateShowsFromTheClickAndTheBootloaderBoardFinishes) {
  use_real_time(install);
  ChildProcess updater(install.file("VXFirmwareUpdater"), {}, desktop_environment(install));
  const XWindow window = x.wait_for_window(updater.pid(), "Firmware Update and Architecture Selection");
  ASSERT_NE(window, 0u) << updater.errors();
  x.activate(window);
  const WindowPlace place = x.place(window);
  const auto in_client = [&](int left, int top, int right, int bottom) {
    return Area{place.client_x + left, place.client_y + top, place.client_x + right, place.client_y + bottom};
  };
  constexpr std::uint32_t text_black = 0x000000;
  click_in(window, update_button_x, update_button_y);
  // Well within the seconds the interface takes to open (a look is a screenshot of about a second).
  constexpr int seconds_to_show = 2;
  ScreenImage clicked;
  EXPECT_TRUE(look_until(x, "updater-just-clicked", [&](const ScreenImage& image) {
    return holds_colour(image, in_client(250, 490, 300, 512), text_black) &&
           !holds_colour(image, in_client(12, 494, 164, 511), text_black);
  }, clicked, seconds_to_show)) << "\"Updating ...\" (wider than \"Ready\") and the button greyed";
  const XWindow progress = x.wait_for_window(updater.pid(), "Updating firmware");
  ASSERT_NE(progress, 0u) << updater.errors();
  const WindowPlace shown = x.place(progress);
  // The window appears on the screen a moment before the program paints it; the first status line
  // comes seconds later.
  ScreenImage opened;
  EXPECT_TRUE(look_until(x, "updater-progress-window-opened", [&](const ScreenImage& image) {
    return holds_colour(image,
                        {shown.client_x, shown.client_y, shown.client_x + shown.client_width,
                         shown.client_y + shown.client_height},
                        text_black);
  }, opened, 1)) << "the progress window's texts";
  ScreenImage result;
  ASSERT_TRUE(look_until(x, "updater-universal-updated", [&](const ScreenImage& image) {
    return colour_in(window, image) == success_green || colour_in(window, image) == maroon;
  }, result, 60));
  EXPECT_EQ(colour_in(window, result), success_green);

  // The OSBDM type (the last), its board in bootloader mode (the last device), Update: each
  // question is answered OK, as a user at the desktop can.
  // Each list is open on the screen before its keys are sent.
  click_in(window, hardware_x, hardware_y);
  settled(x, "updater-hardware-list-open");
  x.key("End Return");
  settled(x, "updater-board-type-chosen");
  click_in(window, hardware_x, device_y);
  settled(x, "updater-device-list-open");
  x.key("End Return");
  settled(x, "updater-board-chosen");
  click_in(window, update_button_x, update_button_y);
  ASSERT_TRUE(look_until(x, "updater-board-update-started", [&](const ScreenImage& image) {
    return colour_in(window, image) != success_green && colour_in(window, image) != maroon;
  }, result, 5)) << "the last result cleared by the click";
  int oks = 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < limit) {
    result = x.screenshot("updater-board-updated");
    if (colour_in(window, result) == success_green || colour_in(window, result) == maroon) break;
    const XWindow active = x.active_window();
    if (active != 0 && active != window && x.window_name(active).find("Updating") == std::string::npos) {
      if (oks == 3) break;
      x.key("Return");
      ++oks;
    }
    platform::clock().sleep_microseconds(200'000);
  }
  EXPECT_EQ(oks, 1) << "one run-mode question";
  EXPECT_EQ(colour_in(window, result), success_green) << "the board's update finished";
  // The board runs its new firmware: no device of the list is the one updated, and the device step
  // says what to do (before, its box was blank and nothing said so).
  EXPECT_TRUE(look_until(x, "updater-board-updated-pick-a-device", [&](const ScreenImage& image) {
    return holds_colour(image, in_client(380, 316, 640, 336), maroon);
  }, result)) << "\"Pick a device above, or press Refresh.\"";
  if (colour_in(window, result) != success_green) x.key("Escape");
  x.activate(window);
  x.key("alt+F4");
  EXPECT_EQ(updater.wait_for_exit_within(exit_limit_ms), 0) << updater.errors();
}

// Maximised by the window manager, the window has its steps, the Update Firmware button and the
// result line in its middle (before, they stayed in its top left corner), its panels spanning it;
// "Ready" is black on the grey (before, white).
TEST_F(UpdaterBusyWindow, MaximisedTheControlsStandInTheWindowsMiddle) {
  ChildProcess updater(install.file("VXFirmwareUpdater"), {}, desktop_environment(install));
  const XWindow window = x.wait_for_window(updater.pid(), "Firmware Update and Architecture Selection");
  ASSERT_NE(window, 0u) << updater.errors();
  const WindowPlace normal = x.place(window);
  constexpr unsigned text_black = 0x000000, face_grey = 0xC0C0C0;
  const auto button_and_ready = [&](const ScreenImage& image, const WindowPlace& at, int right) {
    const auto in_client = [&](int left, int top, int width, int height) {
      return Area{at.client_x + left + right, at.client_y + top, at.client_x + left + right + width,
                  at.client_y + top + height};
    };
    return holds_colour(image, in_client(12, 494, 150, 18), text_black) &&
           holds_colour(image, in_client(190, 494, 60, 16), text_black);
  };
  ScreenImage shown;
  ASSERT_TRUE(look_until(x, "updater-normal", [&](const ScreenImage& image) {
    return button_and_ready(image, normal, 0);
  }, shown)) << "Update Firmware and Ready in black";
  ASSERT_TRUE(x.maximise(window));
  const WindowPlace maximised = x.place(window);
  const int right = (maximised.client_width - normal.client_width) / 2;
  ASSERT_GT(right, 100);
  EXPECT_TRUE(look_until(x, "updater-maximised", [&](const ScreenImage& image) {
    return button_and_ready(image, maximised, right) &&
           holds_colour(image, {maximised.client_x, maximised.client_y + 494, maximised.client_x + right,
                                maximised.client_y + 512}, face_grey) &&
           !holds_colour(image, {maximised.client_x, maximised.client_y + 494, maximised.client_x + right,
                                 maximised.client_y + 512}, text_black);
  }, shown)) << "the button and Ready moved to the middle, nothing left where they were";
  // The panels still run across the whole window: their raised edges' white lines reach its right.
  const int far_right = maximised.client_x + maximised.client_width - 6;
  EXPECT_TRUE(
      holds_colour(shown, {far_right, maximised.client_y + 270, far_right + 4, maximised.client_y + 280}, 0xFFFFFF));
  x.activate(window);
  x.key("alt+F4");
  EXPECT_EQ(updater.wait_for_exit_within(exit_limit_ms), 0) << updater.errors();
}

// Closed during an update on the real-time bench, the window says that it waits for the update
// (before, it kept "Updating ..." and vanished seconds later); the update ends, then the program.
TEST_F(UpdaterBusyWindow, ClosedDuringAnUpdateTheWindowSaysItWaitsForTheUpdate) {
  use_real_time(install);
  ChildProcess updater(install.file("VXFirmwareUpdater"), {}, desktop_environment(install));
  XWindow window = 0;
  ASSERT_NO_FATAL_FAILURE(start_an_update_and_freeze(updater, window));
  x.activate(window);
  x.key("alt+F4");
  updater.signal(SIGCONT);
  const WindowPlace place = x.place(window);
  // Far right of where "Updating ..." ends, on the result line.
  const Area past_updating{place.client_x + 330, place.client_y + 492, place.client_x + 420, place.client_y + 510};
  ScreenImage waiting;
  EXPECT_TRUE(look_until(x, "updater-closed-during-update", [&](const ScreenImage& image) {
    return holds_colour(image, past_updating, 0x000000);
  }, waiting)) << "the window says it waits for the update";
  EXPECT_EQ(updater.wait_for_exit_within(exit_limit_ms), 0) << updater.errors();
  EXPECT_FALSE(universal_flash().empty()) << "the update ran to its end";
}

// A signal while the firmware file dialog is open: the dialog's own loop took no signal, and the
// watchdog ended the updater a second later with _exit(1). Now the dialog closes with no choice
// made and the updater ends at its gate with its line; the closed dialog leaves its last folder in
// Qt's settings, which an _exit never writes.
TEST_F(UpdaterBusyWindow, ASignalWithTheFileDialogOpenEndsAtTheGate) {
  std::vector<std::string> environment = desktop_environment(install);
  const std::string settings = install.file("config");
  environment.push_back("XDG_CONFIG_HOME=" + settings);
  ChildProcess updater(install.file("VXFirmwareUpdater"), {}, environment);
  const XWindow window = x.wait_for_window(updater.pid(), "Firmware Update and Architecture Selection");
  ASSERT_NE(window, 0u) << updater.errors();
  click_in(window, select_file_x, select_file_y);
  ASSERT_NE(x.wait_for_window(updater.pid(), "Specify .* Firmware File"), 0u) << updater.errors();
  updater.signal(SIGTERM);
  EXPECT_EQ(updater.wait_for_exit_within(exit_limit_ms), std::optional<int>(1)) << updater.errors();
  EXPECT_NE(updater.errors().find("VXFirmwareUpdater: ended by a signal; its window was closed.\n"), std::string::npos)
      << updater.errors();
  EXPECT_TRUE(fs::exists(settings + "/QtProject.conf")) << "the dialog was closed";
}

// The window killed during an update on the real-time bench (the updater frozen meanwhile): the
// update finishes, and the program ends with its result on stderr (before, it ended without a word,
// its result shown in no window).
TEST_F(UpdaterBusyWindow, AWindowKilledDuringAnUpdateEndsTheUpdaterWithTheUpdatesResult) {
  use_real_time(install);
  ChildProcess updater(install.file("VXFirmwareUpdater"), {}, desktop_environment(install));
  XWindow window = 0;
  ASSERT_NO_FATAL_FAILURE(start_an_update_and_freeze(updater, window));
  x.kill_client(window);
  updater.signal(SIGCONT);
  EXPECT_EQ(updater.wait_for_exit_within(exit_limit_ms), 0) << updater.errors();
  EXPECT_NE(updater.errors().find("VXFirmwareUpdater: its window was lost; Last Result = Success"), std::string::npos)
      << updater.errors();
  EXPECT_FALSE(universal_flash().empty()) << "the update ran to its end";
}

}  // namespace
}  // namespace vx::test::desktop
