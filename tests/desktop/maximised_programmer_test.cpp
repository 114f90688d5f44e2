#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/desktop_programs.h"
#include "desktop/scaled_screen.h"
#include "desktop/screen_areas.h"
#include "desktop/x_session.h"

// The programmer's main window maximised, by its saved state and by the window manager, on screens
// of several sizes and scale factors: it stays maximised, and the status window inside it shows
// down to its bottom edge. Before, the program pushed back a place it had read while the window
// manager reframed the window, which ended the maximising with the frame back, its bottom below
// the screen's edge; and a saved maximised state opened a normal window.
namespace vx::test::desktop {
namespace {

bool maximised(const XSession& x, XWindow window) {
  const std::string state = x.property(window, "_NET_WM_STATE");
  return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
         state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
}

// The window maximised with the whole of its bottom edge on the screen: the frame inside the
// screen, the client down to the screen's last row, and that row the status window's result panel
// with its shadow line (the window's bottom edge).
void expect_maximised_whole(const XSession& x, XWindow window, const std::string& shot) {
  constexpr unsigned panel_shadow = 0x808080;
  EXPECT_TRUE(x.wait_until([&] { return maximised(x, window); })) << shot << ": maximised";
  const ScreenImage shown = settled(x, shot);
  EXPECT_TRUE(maximised(x, window)) << shot << ": still maximised once the program has painted";
  const WindowPlace place = x.place(window);
  EXPECT_GE(place.frame_x(), 0) << shot;
  EXPECT_GE(place.frame_y(), 0) << shot;
  EXPECT_LE(place.frame_x() + place.frame_width(), x.screen_width()) << shot;
  EXPECT_LE(place.frame_y() + place.frame_height(), x.screen_height()) << shot << ": the frame's bottom edge";
  EXPECT_EQ(place.client_y + place.client_height, x.screen_height()) << shot << ": the client reaches the bottom";
  EXPECT_EQ(shown.pixel(x.screen_width() / 2, x.screen_height() - 1), panel_shadow)
      << shot << ": the result panel's bottom edge";
}

// A double click on the title bar restores the window the window manager has maximised.
void restore(const XSession& x, XWindow window) {
  const WindowPlace at = x.place(window);
  run_tool({"xdotool", "mousemove", "--sync", std::to_string(at.frame_x() + at.frame_width() / 2),
            std::to_string(at.frame_y() + at.frame_top / 2), "click", "--repeat", "2", "--delay", "80", "1"});
  ASSERT_TRUE(x.wait_until([&] { return !maximised(x, window); })) << "restored";
}

class MaximisedProgrammer : public ::testing::TestWithParam<ScaledScreen> {};

TEST_P(MaximisedProgrammer, StaysMaximisedWithTheStatusWindowsBottomEdgeOnTheScreen) {
  const ScaledScreen& screen = GetParam();
  XSession x(screen.size);
  ProgrammerInstall install;
  std::string desktop = read_file(install.file("CQLLSTD.DSK"));
  desktop.replace(desktop.find("MAINWIN_STATE=0"), 15, "MAINWIN_STATE=2");
  install.write("CQLLSTD.DSK", desktop);
  // Lines enough for the list's vertical bar, and one wide enough for its horizontal bar.
  std::string script;
  for (int i = 0; i < 60; ++i) script += "line " + std::to_string(i) + "\n";
  script += "wide " + std::string(300, 'w') + " end\n";
  std::vector<std::string> environment = desktop_environment(install);
  environment.push_back(std::string("QT_SCALE_FACTOR=") + screen.scale);
  ChildProcess program(install.program(), {"?", "NOSCAN", install.write("lines.cfg", script), "USB1"}, environment);
  const XWindow main = x.wait_for_window(program.pid(), "Programmer");
  ASSERT_NE(main, 0u) << program.errors();
  ASSERT_TRUE(program.wait_for_output("All programming steps completed.", 60000)) << program.errors();
  const std::string shot = std::string("maximised-") + screen.name;
  expect_maximised_whole(x, main, shot + "-saved");

  // By the frame's maximise button, left of its close button; then by double clicks on the title
  // bar, twice: the push back depended on when the window manager's messages came.
  if (maximised(x, main)) restore(x, main);
  const WindowPlace normal = x.place(main);
  x.click(normal.frame_x() + normal.frame_width() - 27, normal.frame_y() + normal.frame_top / 2);
  expect_maximised_whole(x, main, shot + "-by-button");
  for (int time = 1; time <= 2; ++time) {
    restore(x, main);
    EXPECT_TRUE(x.maximise(main));
    expect_maximised_whole(x, main, shot + "-by-title-" + std::to_string(time));
  }
  x.activate(main);
  x.key("alt+F4");
  EXPECT_EQ(program.wait_for_exit_within(exit_limit_ms), 0) << program.errors();
}

INSTANTIATE_TEST_SUITE_P(Screens, MaximisedProgrammer,
                         ::testing::Values(ScaledScreen{{1280, 1024}, "1", "Screen1280x1024AtScale1"},
                                           ScaledScreen{{1920, 1080}, "1.5", "Screen1920x1080AtScale1point5"},
                                           ScaledScreen{{2560, 1440}, "2", "Screen2560x1440AtScale2"}),
                         name_of_screen);

}  // namespace
}  // namespace vx::test::desktop
