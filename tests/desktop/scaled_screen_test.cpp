#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/desktop_programs.h"
#include "desktop/scaled_screen.h"
#include "desktop/screen_areas.h"
#include "desktop/x_session.h"

// Every program's main window on screens that a scale factor makes small. A window opens inside
// the screen's available area, made smaller where it does not fit; one larger than the screen even
// at its smallest keeps the top of its frame and its close button on the screen, and that button
// closes it. The programmer's saved placement stays as it was.
namespace vx::test::desktop {
namespace {

struct MainWindow {
  const char* binary;
  const char* name;
  const char* caption;
  std::vector<std::string> arguments;
  // A bench of its own instead of the programmer's.
  std::string bench;
  int exit_code = 0;
  // Printed once the program has done what it does at the start; empty: nothing to wait for.
  std::string started = "";
};

// The smallest client size the program asked the window manager for.
std::optional<ScreenSize> minimum_size(XWindow window) {
  const std::string hints = run_tool({"xprop", "-id", std::to_string(window), "WM_NORMAL_HINTS"}).output;
  static const std::regex minimum("minimum size: (\\d+) by (\\d+)");
  std::smatch found;
  if (!std::regex_search(hints, found, minimum)) return std::nullopt;
  return ScreenSize{std::stoi(found[1]), std::stoi(found[2])};
}

// The window's frame lies inside the screen; where even its smallest frame is larger, the top of
// the frame is at the top of the screen and its right end, with the close button, at the right
// edge (a frame's pixel is a whole scaled pixel to the program: it may fall a few short).
bool placed_on_screen(const XSession& x, const WindowPlace& place, ScreenSize smallest) {
  constexpr int scaled_frame_pixels = 4;
  const bool fits_across = smallest.width + place.frame_left + place.frame_right <= x.screen_width();
  const bool fits_down = smallest.height + place.frame_top + place.frame_bottom <= x.screen_height();
  const int right = place.frame_x() + place.frame_width(), bottom = place.frame_y() + place.frame_height();
  const bool across = right <= x.screen_width() &&
                      (fits_across ? place.frame_x() >= 0 : right >= x.screen_width() - scaled_frame_pixels);
  const bool down = place.frame_y() >= 0 &&
                    (fits_down ? bottom <= x.screen_height() : place.frame_y() <= scaled_frame_pixels);
  return place.frame_top > 0 && across && down;
}

std::string describe(const WindowPlace& place, ScreenSize smallest) {
  std::ostringstream text;
  text << "frame at " << place.frame_x() << "," << place.frame_y() << " of " << place.frame_width() << "x"
       << place.frame_height() << ", smallest client " << smallest.width << "x" << smallest.height;
  return text.str();
}

// The lines of a section of an INI file, blank lines left out.
std::string section_of(const std::string& file, const std::string& section) {
  std::istringstream in(read_file(file));
  std::string lines;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("[")) inside = line.starts_with("[" + section + "]");
    if (inside && !line.empty()) lines += line + "\n";
  }
  return lines;
}

class ScaledScreenWindows : public ::testing::TestWithParam<ScaledScreen> {};

TEST_P(ScaledScreenWindows, EveryMainWindowOpensOnTheScreenAndClosesByItsCloseButton) {
  const ScaledScreen& screen = GetParam();
  XSession x(screen.size);
  const MainWindow windows[] = {
      {VX_PROGRAMMER_BINARY, "CQUILLHCS08", "Programmer", {"?", "NOSCAN", "bogusword"}, "", 43,
       "ERROR 43 during script!"},
      {VX_UPDATER_BINARY, "VXFirmwareUpdater", "Firmware Update and Architecture Selection", {},
       std::string(VX_UPDATER_EXAMPLE) + "/bench.ini"},
      {VX_FWRESCUE_BINARY, "fwrescue", "OSBDM Firmware Update Utility", {}, ""},
      {VX_FWSCOUT_BINARY, "fwscout", ".", {}, ""},
  };
  for (const MainWindow& w : windows) {
    SCOPED_TRACE(w.name);
    ProgrammerInstall install;
    if (w.binary != std::string(VX_PROGRAMMER_BINARY)) std::filesystem::copy_file(w.binary, install.file(w.name));
    if (!w.bench.empty()) {
      std::filesystem::copy_file(w.bench, install.file("bench.ini"), std::filesystem::copy_options::overwrite_existing);
    }
    std::vector<std::string> environment = desktop_environment(install);
    environment.push_back(std::string("QT_SCALE_FACTOR=") + screen.scale);
    ChildProcess program(install.file(w.name), w.arguments, environment);
    const XWindow window = x.wait_for_window(program.pid(), w.caption);
    ASSERT_NE(window, 0u) << program.errors();
    ASSERT_TRUE(w.started.empty() || program.wait_for_output(w.started, 30000)) << program.output();
    const std::optional<ScreenSize> smallest = minimum_size(window);
    ASSERT_TRUE(smallest);
    WindowPlace place;
    EXPECT_TRUE(x.wait_until([&] {
      place = x.place(window);
      return placed_on_screen(x, place, *smallest);
    })) << describe(place, *smallest);
    // Settled, so the shot shows what the program filled in after it opened (fwscout's list).
    settled(x, std::string(screen.name) + "-" + w.name);
    x.click(place.frame_x() + place.frame_width() - 11, place.frame_y() + place.frame_top / 2);
    EXPECT_EQ(program.wait_for_exit_within(exit_limit_ms), w.exit_code) << program.errors();
    if (w.binary == std::string(VX_PROGRAMMER_BINARY)) {
      EXPECT_EQ(section_of(install.file("CQUILLHCS08.DSK"), "MAINWIN"),
                section_of(install.file("CQLLSTD.DSK"), "MAINWIN"))
          << "the placement read at the start";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, ScaledScreenWindows,
                         ::testing::Values(ScaledScreen{{1920, 1080}, "1.5", "Screen1920x1080AtScale1point5"},
                                           ScaledScreen{{2560, 1440}, "2", "Screen2560x1440AtScale2"},
                                           ScaledScreen{{1280, 1024}, "2", "Screen1280x1024AtScale2"}),
                         name_of_screen);

// The program copied into the install, with the bench given (or the install's), at a scale of 2.
ChildProcess start_scaled(const ProgrammerInstall& install, const char* binary, const char* name, const std::string& bench) {
  std::filesystem::copy_file(binary, install.file(name));
  if (!bench.empty()) {
    std::filesystem::copy_file(bench, install.file("bench.ini"), std::filesystem::copy_options::overwrite_existing);
  }
  std::vector<std::string> environment = desktop_environment(install);
  environment.push_back("QT_SCALE_FACTOR=2");
  return ChildProcess(install.file(name), {}, environment);
}

// At 2 on 1280x1024 (640x512 to the programs) fwscout and the updater are larger than the screen
// even at their smallest: before, fwscout opened at x = -297, its list cut, and the updater at
// (-61, 20), its radio buttons off the left edge and its button and result below the screen. Now
// each window opens inside the screen and scrolls what does not fit: fwscout's list shows at once,
// the updater's button and result once scrolled down.
TEST(SmallScaledScreen, WindowsLargerThanTheScreenOpenInsideItAndScrollWhatDoesNotFit) {
  XSession x({1280, 1024});
  const auto inside = [&](const WindowPlace& place) {
    return place.frame_x() >= 0 && place.frame_y() >= 0 && place.frame_x() + place.frame_width() <= x.screen_width() &&
           place.frame_y() + place.frame_height() <= x.screen_height();
  };
  constexpr int scale = 2, bar = 16;
  constexpr unsigned text_black = 0x000000;
  {
    ProgrammerInstall install;
    ChildProcess scout = start_scaled(install, VX_FWSCOUT_BINARY, "fwscout", "");
    const XWindow window = x.wait_for_window(scout.pid(), ".");
    ASSERT_NE(window, 0u) << scout.errors();
    WindowPlace place;
    EXPECT_TRUE(x.wait_until([&] { return inside(place = x.place(window)); })) << describe(place, minimum_size(window).value_or(ScreenSize{}));
    // "No Devices Found" at the list's left, below its first row.
    ScreenImage shown;
    EXPECT_TRUE(look_until(x, "fwscout-1280x1024-at-2", [&](const ScreenImage& image) {
      return holds_colour(image, {place.client_x + 4, place.client_y + 280, place.client_x + 250, place.client_y + 340},
                          text_black);
    }, shown)) << "the list's line";
  }
  ProgrammerInstall install;
  ChildProcess updater =
      start_scaled(install, VX_UPDATER_BINARY, "VXFirmwareUpdater", std::string(VX_UPDATER_EXAMPLE) + "/bench.ini");
  const XWindow window = x.wait_for_window(updater.pid(), "Firmware Update and Architecture Selection");
  ASSERT_NE(window, 0u) << updater.errors();
  WindowPlace place;
  ASSERT_TRUE(x.wait_until([&] { return inside(place = x.place(window)); })) << describe(place, minimum_size(window).value_or(ScreenSize{}));
  settled(x, "updater-1280x1024-at-2");
  // The vertical bar's down arrow, above the horizontal bar, until the form's foot shows.
  for (int click = 0; click < 12; ++click) {
    x.click(place.client_x + place.client_width - scale * bar / 2,
            place.client_y + place.client_height - scale * (bar + bar / 2));
  }
  // The button's text and "Ready" beside it, above the horizontal bar.
  const int foot = place.client_y + place.client_height - scale * (bar + 8);
  ScreenImage scrolled;
  EXPECT_TRUE(look_until(x, "updater-1280x1024-at-2-scrolled-down", [&](const ScreenImage& image) {
    return holds_colour(image, {place.client_x + scale * 12, foot - scale * 21, place.client_x + scale * 160, foot - scale * 4},
                        text_black) &&
           holds_colour(image, {place.client_x + scale * 190, foot - scale * 21, place.client_x + scale * 240, foot - scale * 4},
                        text_black);
  }, scrolled)) << "Update Firmware and Ready";
}

}  // namespace
}  // namespace vx::test::desktop
