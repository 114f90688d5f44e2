#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "desktop/desktop_programs.h"
#include "desktop/screen_areas.h"
#include "desktop/screen_colours.h"
#include "desktop/x_session.h"

// Every program's main window on the desktop: its own window class, its caption, and the window
// manager's close button ends it. Sized smaller than their forms allow, they stop at a size that
// shows every control.
namespace vx::test::desktop {
namespace {

constexpr unsigned black = 0x000000, pure_blue = 0x0000FF;

// What shows of a window, by the pixels of its client area (client coordinates).
struct Client {
  const ScreenImage& image;
  WindowPlace place;

  Area area(int left, int top, int right, int bottom) const {
    return {place.client_x + left, place.client_y + top, place.client_x + right, place.client_y + bottom};
  }
  bool has(const Area& in, unsigned colour) const { return holds_colour(image, in, colour); }
};

// Nothing of the text lines runs into the window's right edge.
bool text_ends_inside(const Client& c, int top, int bottom) {
  const int width = c.place.client_width;
  return !holds_pixel(c.image, c.area(width - 6, top, width, bottom),
                      [](unsigned pixel) { return pixel == black || pixel == pure_blue; });
}

// The updater at its smallest, with the bench's Universal chosen: the hardware box's arrow, the
// architecture box of step 3, the result's text and the Update Firmware button at 8,490.
void updater_shows_every_control(const Client& c) {
  EXPECT_TRUE(c.has(c.area(640, 83, 660, 104), black)) << "the hardware box whole";
  EXPECT_TRUE(c.has(c.area(630, 360, 650, 380), black)) << "the architecture box whole";
  EXPECT_TRUE(c.has(c.area(190, 492, 260, 508), black)) << "Ready";
  EXPECT_TRUE(c.has(c.area(8, 490, 168, 515), black)) << "Update Firmware";
  EXPECT_TRUE(text_ends_inside(c, 0, 75)) << "the introduction";
}

// fwscout at its smallest shows its lines and Refresh; taller, its list grows and Refresh stays
// at the bottom.
void fwscout_shows_every_control(const Client& c) {
  const int height = c.place.client_height;
  EXPECT_TRUE(c.has(c.area(8, height - 83, 98, height - 58), black)) << "Refresh";
  EXPECT_TRUE(text_ends_inside(c, 0, 107)) << "the lines at the top";
  EXPECT_TRUE(text_ends_inside(c, height - 93, height)) << "the lines at the bottom";
  EXPECT_TRUE(c.has(c.area(c.place.client_width - 30, height - 100, c.place.client_width - 10, height - 94), white))
      << "the list reaches down to the bottom lines";
}

// fwrescue at its smallest: the Select and (greyed) Update Firmware buttons, both result boxes with
// their titles, and the greyed Show Logfile button in the second.
void fwrescue_shows_every_control(const Client& c) {
  // Greyed texts and the boxes' lines.
  constexpr unsigned grey = 0x808080;
  EXPECT_TRUE(c.has(c.area(8, 274, 118, 299), black)) << "Select";
  EXPECT_TRUE(c.has(c.area(128, 274, 258, 299), grey)) << "Update Firmware";
  EXPECT_TRUE(c.has(c.area(16, 304, 300, 320), black)) << "the status box's title";
  EXPECT_TRUE(c.has(c.area(328, 304, 630, 320), black)) << "the result box's title";
  EXPECT_TRUE(c.has(c.area(336, 390, 466, 415), grey)) << "Show Logfile";
  EXPECT_TRUE(c.has(c.area(630, 330, 640, 420), grey)) << "the result box's right edge";
  EXPECT_TRUE(c.has(c.area(330, 420, 620, 432), grey)) << "the result box's bottom edge";
}

struct Program {
  const char* binary;
  const char* name;
  const char* caption;
  const char* shot;
  // Sized down to this, it shows every control.
  int small_width = 0, small_height = 0;
  std::function<void(const Client&)> shows_every_control;
  // A bench of its own instead of the programmer's.
  std::string bench;
};

const Program windowed_programs[] = {
    {VX_UPDATER_BINARY, "VXFirmwareUpdater", "Firmware Update and Architecture Selection", "updater-window", 500, 400,
     updater_shows_every_control, std::string(VX_UPDATER_EXAMPLE) + "/bench.ini"},
    {VX_FWRESCUE_BINARY, "fwrescue", "OSBDM Firmware Update Utility", "fwrescue-window", 300, 200,
     fwrescue_shows_every_control, ""},
    {VX_FWSCOUT_BINARY, "fwscout", ".", "fwscout-window", 600, 200, fwscout_shows_every_control, ""},
};

// The program copied into the install, with its bench, and started on the session's display.
ChildProcess start_in(const ProgrammerInstall& install, const Program& p) {
  std::filesystem::copy_file(p.binary, install.file(p.name));
  if (!p.bench.empty()) {
    std::filesystem::copy_file(p.bench, install.file("bench.ini"), std::filesystem::copy_options::overwrite_existing);
  }
  return ChildProcess(install.file(p.name), {}, desktop_environment(install));
}

// Asks the window manager for a client size; the place once two looks agree.
WindowPlace sized(const XSession& x, XWindow window, int width, int height) {
  run_tool({"xdotool", "windowsize", std::to_string(window), std::to_string(width), std::to_string(height)});
  WindowPlace place = x.place(window);
  x.wait_until([&] {
    const WindowPlace now = x.place(window);
    const bool same = now.client_width == place.client_width && now.client_height == place.client_height;
    place = now;
    return same;
  });
  return place;
}

TEST(ProgramWindows, EachProgramNamesItsWindowsClassAndClosesByTheWindowManager) {
  XSession x;
  for (const Program& p : windowed_programs) {
    ProgrammerInstall install;
    ChildProcess program = start_in(install, p);
    const XWindow window = x.wait_for_window(program.pid(), p.caption);
    ASSERT_NE(window, 0u) << p.name << program.errors();
    EXPECT_EQ(x.property(window, "WM_CLASS"), "\"" + std::string(p.name) + "\", \"" + p.name + "\"") << p.name;
    const WindowPlace place = x.place(window);
    EXPECT_GE(place.frame_y(), 0) << p.name << ": the caption is on the screen";
    x.screenshot(p.shot);
    const WindowPlace smallest = sized(x, window, p.small_width, p.small_height);
    EXPECT_GT(smallest.client_width, p.small_width) << p.name;
    EXPECT_GT(smallest.client_height, p.small_height) << p.name;
    const ScreenImage image = settled(x, std::string(p.shot) + "-smallest");
    p.shows_every_control(Client{image, smallest});
    const WindowPlace taller = sized(x, window, smallest.client_width, smallest.client_height + 250);
    const ScreenImage grown = settled(x, std::string(p.shot) + "-taller");
    p.shows_every_control(Client{grown, taller});
    x.activate(window);
    x.key("alt+F4");
    EXPECT_EQ(program.wait_for_exit_within(exit_limit_ms), 0) << p.name << program.errors();
  }
}

// Each program waiting at its window, killed there by the window system: it goes on without the
// display and ends as the close button ends it, not from the display library.
TEST(ProgramWindows, EachProgramWhoseWindowIsKilledEndsAsByItsClose) {
  XSession x;
  for (const Program& p : windowed_programs) {
    ProgrammerInstall install;
    ChildProcess program = start_in(install, p);
    const XWindow window = x.wait_for_window(program.pid(), p.caption);
    ASSERT_NE(window, 0u) << p.name << program.errors();
    x.kill_client(window);
    EXPECT_EQ(program.wait_for_exit_within(exit_limit_ms), 0) << p.name << program.errors();
    EXPECT_EQ(program.errors().find("connection broke"), std::string::npos) << p.name << program.errors();
  }
}

}  // namespace
}  // namespace vx::test::desktop
