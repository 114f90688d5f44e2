#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "desktop/desktop_programs.h"
#include "desktop/rescue_window_places.h"
#include "desktop/scaled_screen.h"
#include "desktop/screen_areas.h"
#include "desktop/x_session.h"

// fwrescue's file dialog on a real desktop, scaled: beside the file names, the Size, Type and Date
// columns show whole, with no scroll bar to reach them.
namespace vx::test::desktop {
namespace {

namespace fs = std::filesystem;

constexpr unsigned white = 0xFFFFFF;

bool dark(unsigned pixel) { return (pixel >> 16 & 0xFF) < 0x80 && (pixel >> 8 & 0xFF) < 0x80 && (pixel & 0xFF) < 0x80; }

// A white area that the screen's row `y` crosses: where the row enters and leaves it, and, down its
// middle, its first and last white rows around `y`.
struct WhiteArea {
  int left = 0, right = 0, top = 0, bottom = 0;
};

// The areas wider than a scroll bar, left to right: the dialog's places list and its detail view.
std::vector<WhiteArea> white_areas_across(const ScreenImage& image, int y, int from_x, int to_x) {
  constexpr int narrowest = 60;
  std::vector<WhiteArea> areas;
  for (int x = from_x; x < to_x;) {
    int end = x;
    while (end < to_x && image.pixel(end, y) == white) ++end;
    if (end - x >= narrowest) {
      const int middle = (x + end) / 2;
      WhiteArea area{x, end, y, y};
      while (area.top > 0 && image.pixel(x + 1, area.top - 1) == white) --area.top;
      while (area.bottom + 1 < image.height && image.pixel(middle, area.bottom + 1) == white) ++area.bottom;
      areas.push_back(area);
    }
    x = end + 1;
  }
  return areas;
}

class FileDialogColumns : public ::testing::TestWithParam<ScaledScreen> {
 protected:
  FileDialogColumns() : x(GetParam().size) {
    fs::copy_file(VX_FWRESCUE_BINARY, install.file("fwrescue"));
    const std::string board = install.file("board.s19");
    fs::copy_file(std::string(VX_UPDATER_EXAMPLE) + "/osbdm_s08.s19", board);
    install.write("firmware_with_a_long_name.s19", std::string(17'900, 'S'));
    fs::create_directory(install.dir.path() / "firmware");
    install.write("Settings.Ini", "[Settings]\r\nPATH=" + install.dir.path().string() + "\r\nFIRMWAREFILENAME=" +
                                      board + "\r\n");
  }

  XSession x;
  ProgrammerInstall install;
};

// Select opens the dialog on the firmware's folder. Once its files are listed, the detail view
// reaches as low as the places list beside it: no scroll bar under it, every column within it, and
// the dialog's title bar on the screen. At 2 on 1280x1024 the dialog, as wide as the screen, kept
// its name column's width and put the dates past the view's edge, behind a scroll bar.
TEST_P(FileDialogColumns, EveryColumnShowsWholeBesideTheNames) {
  std::vector<std::string> environment = desktop_environment(install);
  environment.push_back(std::string("QT_SCALE_FACTOR=") + GetParam().scale);
  // Qt keeps the dialog's last state (folder, column widths) in the user's settings: not another run's.
  environment.push_back("XDG_CONFIG_HOME=" + install.file("config"));
  ChildProcess program(install.file("fwrescue"), {}, environment);
  const XWindow window = x.wait_for_window(program.pid(), "OSBDM Firmware Update Utility");
  ASSERT_NE(window, 0u) << program.errors();
  const WindowPlace place = x.place(window);
  const int scale = std::stoi(GetParam().scale);
  x.click(place.client_x + rescue_select_x * scale, place.client_y + rescue_buttons_y * scale);
  const XWindow dialog = x.wait_for_window(program.pid(), "Choose OSBDM Firmware Version");
  ASSERT_NE(dialog, 0u) << program.errors();
  const WindowPlace shown_at = x.place(dialog);
  const int middle = shown_at.client_y + shown_at.client_height / 2;
  const int left = shown_at.client_x, right = shown_at.client_x + shown_at.client_width;
  const std::string shot = std::string("file-dialog-columns-") + GetParam().name;
  ScreenImage listing;
  ASSERT_TRUE(look_until(x, shot + "-listed", [&](const ScreenImage& image) {
    const std::vector<WhiteArea> areas = white_areas_across(image, middle, left, right);
    return areas.size() == 2 &&
           holds_pixel(image, {areas[1].left, areas[1].top, areas[1].right, middle}, dark);
  }, listing)) << "the folder's files are listed";

  const ScreenImage shown = settled(x, shot);
  const std::vector<WhiteArea> areas = white_areas_across(shown, middle, left, right);
  ASSERT_EQ(areas.size(), 2u) << "the places list and the detail view";
  const WhiteArea& places = areas[0];
  const WhiteArea& view = areas[1];
  EXPECT_GE(x.place(dialog).frame_y(), 0) << "the title bar is on the screen";
  EXPECT_EQ(view.bottom, places.bottom) << "a scroll bar under the detail view";

  x.key("Escape");
  ASSERT_TRUE(x.wait_until([&] { return x.active_window() == window; }));
  x.key("alt+F4");
  EXPECT_EQ(program.wait_for_exit_within(exit_limit_ms), std::optional<int>(0)) << program.errors();
}

INSTANTIATE_TEST_SUITE_P(Screens, FileDialogColumns,
                         ::testing::Values(ScaledScreen{{1280, 1024}, "1", "Screen1280x1024AtScale1"},
                                           ScaledScreen{{1280, 1024}, "2", "Screen1280x1024AtScale2"}),
                         name_of_screen);

}  // namespace
}  // namespace vx::test::desktop
