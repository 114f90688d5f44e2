#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/desktop_programs.h"
#include "desktop/screen_areas.h"
#include "desktop/screen_colours.h"
#include "desktop/x_session.h"
#include "platform/clock.h"

// The user's mouse and keys on the standard controls, through real XTest input: the status list's
// scroll bar, its pop-up menu and a focused button pressed by Enter, and the updater's combo box
// and the focus that Tab moves from it. What the programs show is read from screenshots of the server.
namespace vx::test::desktop {
namespace {

constexpr int scroll_bar_width = 16;

// The status list of the programmer's window, found in a screenshot: its white client area and
// the scroll bar to its right.
struct StatusList {
  Area client;
  int row_height = 0;

  int bar_x() const { return client.right + scroll_bar_width / 2; }
  int rows() const { return (client.bottom - client.top) / row_height; }
  Area row(int index) const {
    return {client.left, client.top + index * row_height, client.right, client.top + (index + 1) * row_height};
  }
  // The thumb's top edge: the first light line of the track between the arrows.
  int thumb_top(const ScreenImage& image) const {
    for (int y = client.top + scroll_bar_width; y < client.bottom - scroll_bar_width; ++y) {
      if (image.pixel(bar_x(), y) == white) return y;
    }
    return -1;
  }
};

StatusList find_status_list(const ScreenImage& image, const WindowPlace& window) {
  StatusList list;
  // The longest white run down the middle: the rows' text is short and lies to the left.
  const int middle = window.client_x + window.client_width / 2;
  for (int y = window.client_y, run = 0; y <= window.client_y + window.client_height; ++y) {
    if (y < window.client_y + window.client_height && image.pixel(middle, y) == white) {
      ++run;
    } else {
      if (run > list.client.bottom - list.client.top) list.client = {0, y - run, 0, y};
      run = 0;
    }
  }
  int x = middle;
  while (x > window.client_x && image.pixel(x - 1, list.client.top) == white) --x;
  list.client.left = x;
  // Beside the track below the up arrow, whose light edges would read as the list's white.
  x = middle;
  while (x < window.client_x + window.client_width && image.pixel(x, list.client.top + scroll_bar_width + 1) == white) ++x;
  list.client.right = x;
  return list;
}

// The rows of `after` are those of `before` moved down by `rows` rows (the rows both show).
bool moved_down(const StatusList& list, const ScreenImage& before, const ScreenImage& after, int rows) {
  const int shown = list.rows();
  if (rows <= 0 || rows >= shown) return false;
  const int kept = (shown - rows) * list.row_height;
  const Area from{list.client.left, list.client.top, list.client.right, list.client.top + kept};
  const Area to{from.left, from.top + rows * list.row_height, from.right, from.bottom + rows * list.row_height};
  return same_pixels(before, from, after, to);
}

class ProgrammerMouseOnTheDesktop : public ::testing::Test {
 protected:
  // Remarks enough for several pages; the run stays open when its script has ended.
  void start() {
    std::string script;
    for (int i = 1; i <= 120; ++i) script += "Remark number " + std::to_string(i) + " of the mouse test.\n";
    const std::vector<std::string> arguments{"?", "NOSCAN", install.write("remarks.cfg", script), "USB1"};
    program.emplace(install.program(), arguments, desktop_environment(install));
    window = x.wait_for_window(program->pid(), "Programmer");
    ASSERT_NE(window, 0u) << program->errors();
    ASSERT_TRUE(program->wait_for_output("Remark number 120", 30000)) << program->output() << program->errors();
    x.activate(window);
    place = x.place(window);
  }

  // The dark dots of the focus rectangle on the Quit button at the window's top left.
  int quit_focus_dots(const ScreenImage& image) const {
    const Area button{place.client_x + 4, place.client_y + 4, place.client_x + 100, place.client_y + 36};
    int count = 0;
    for (int y = button.top; y < button.bottom; ++y) {
      for (int x_at = button.left; x_at < button.right; ++x_at) count += image.pixel(x_at, y) == 0x3F3F3F ? 1 : 0;
    }
    return count;
  }

  XSession x;
  ProgrammerInstall install;
  std::optional<ChildProcess> program;
  XWindow window = 0;
  WindowPlace place;
};

TEST_F(ProgrammerMouseOnTheDesktop, TheScrollBarsArrowTrackAndThumbScrollTheStatusList) {
  start();
  ScreenImage before = settled(x, "status-last-page");
  StatusList list = find_status_list(before, place);
  ASSERT_GT(list.client.bottom - list.client.top, 100)
      << "the list in the screenshot: " << list.client.left << "," << list.client.top << " " << list.client.right << ","
      << list.client.bottom << " in " << place.client_x << "," << place.client_y << " " << place.client_width;
  ASSERT_GT(list.thumb_top(before), 0) << "a thumb on the bar";

  // The up arrow: one row. The row height is what the rows moved by.
  x.click(list.bar_x(), list.client.top + scroll_bar_width / 2);
  ScreenImage after = settled(x, "status-one-row-up");
  for (int height = 8; height <= 30 && list.row_height == 0; ++height) {
    list.row_height = height;
    if (!moved_down(list, before, after, 1)) list.row_height = 0;
  }
  ASSERT_GT(list.row_height, 0) << "the rows moved down by one row in " << list.client.left << "," << list.client.top
                                << " " << list.client.right << "," << list.client.bottom;

  // A row of text at the top, so the page's one shared row tells the distance; then the track above
  // the thumb: a page less one row.
  if (!holds_colour(after, list.row(0), navy)) {
    x.click(list.bar_x(), list.client.top + scroll_bar_width / 2);
    after = settled(x, "status-one-row-up");
  }
  before = after;
  x.click(list.bar_x(), list.client.top + scroll_bar_width + 2);
  after = settled(x, "status-page-up");
  EXPECT_TRUE(moved_down(list, before, after, list.rows() - 1)) << list.rows() << " rows of " << list.row_height;

  // The thumb dragged to the top: the first lines of the run.
  const int thumb = list.thumb_top(after);
  ASSERT_GT(thumb, 0);
  x.drag(list.bar_x(), thumb + 3, list.bar_x(), list.client.top - 40);
  after = settled(x, "status-first-page");
  EXPECT_FALSE(holds_colour(after, list.row(0), navy)) << "the first line is the program's, not a remark";
  EXPECT_EQ(list.thumb_top(after), list.client.top + scroll_bar_width) << "the thumb at the top";
  EXPECT_FALSE(program->output().empty());

  x.activate(window);
  x.key("alt+F4");
  EXPECT_EQ(program->wait_for_exit_within(exit_limit_ms), 0) << "Alt+F4 ended the run";
}

TEST_F(ProgrammerMouseOnTheDesktop, ARightClickShowsHelpAndEnterOnTheFocusedQuitEndsTheRun) {
  start();
  const ScreenImage first = settled(x, "status-before-menu");
  const StatusList list = find_status_list(first, place);
  const int at_x = list.client.left + 200, at_y = list.client.top + 40;
  x.click(at_x, at_y, 3);
  const ScreenImage menu = settled(x, "status-popup-menu");
  const Area beside_pointer{at_x + 2, at_y + 2, at_x + 60, at_y + 20};
  EXPECT_FALSE(same_pixels(first, beside_pointer, menu, beside_pointer)) << "a menu at the pointer";
  // Its one item, "Help...", lies just below the pointer.
  x.click(at_x + 20, at_y + 10);
  EXPECT_TRUE(program->wait_for_output("Error opening Help File", 10000)) << program->output();

  // A press on Quit that is released beside it gives the button the focus without pressing it;
  // the button shows the focus with its rectangle's dark dots, then Enter presses it.
  x.activate(window);
  EXPECT_EQ(quit_focus_dots(settled(x, "status-focus-list")), 0);
  const int quit_x = place.client_x + 45, quit_y = place.client_y + 20;
  x.drag(quit_x, quit_y, quit_x + 300, quit_y);
  EXPECT_GT(quit_focus_dots(settled(x, "status-focus-quit")), 0) << "the focus drawn on the button";
  x.key("Return");
  EXPECT_EQ(program->wait_for_exit_within(exit_limit_ms), 0) << "Enter pressed Quit";
}

// A click on a row gives the list the focus; Tab takes it on to Quit, and Enter presses it.
TEST_F(ProgrammerMouseOnTheDesktop, TabFromAClickedRowReachesQuit) {
  start();
  const StatusList list = find_status_list(settled(x, "status-before-row-click"), place);
  x.click(list.client.left + 100, list.client.top + 40);
  EXPECT_EQ(quit_focus_dots(settled(x, "status-row-clicked")), 0);
  x.key("Tab");
  EXPECT_GT(quit_focus_dots(settled(x, "status-tab-to-quit")), 0) << "the focus on Quit";
  x.key("Return");
  EXPECT_EQ(program->wait_for_exit_within(exit_limit_ms), 0) << "Enter pressed Quit";
}

// The window's frame corner dragged to enlarge it: the list keeps its last page, and its thumb
// stays at the bottom of the bar.
TEST_F(ProgrammerMouseOnTheDesktop, TheThumbStaysAtTheBottomWhenTheWindowIsEnlarged) {
  start();
  // The window manager follows a held button only with pauses between the moves.
  const int corner_x = place.frame_x() + place.frame_width() - 4, corner_y = place.frame_y() + place.frame_height() - 1;
  const auto mouse = [](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "xdotool");
    run_tool(arguments);
    platform::clock().sleep_microseconds(200'000);
  };
  mouse({"mousemove", "--sync", std::to_string(corner_x), std::to_string(corner_y), "mousedown", "1"});
  mouse({"mousemove", "--sync", std::to_string(corner_x + 100), std::to_string(corner_y + 50)});
  mouse({"mousemove", "--sync", std::to_string(corner_x + 200), std::to_string(corner_y + 100)});
  mouse({"mouseup", "1"});
  ASSERT_TRUE(x.wait_until([&] { return x.place(window).client_width > place.client_width + 150; }));
  place = x.place(window);
  const ScreenImage enlarged = settled(x, "status-enlarged");
  const StatusList list = find_status_list(enlarged, place);
  const int thumb = list.thumb_top(enlarged);
  EXPECT_GT(thumb, (list.client.top + list.client.bottom) / 2) << "the thumb in the lower half of the bar";
  // The last track pixel above the down arrow is the thumb's dark bottom edge, not the track.
  EXPECT_NE(enlarged.pixel(list.bar_x(), list.client.bottom - scroll_bar_width - 1), 0xC0C0C0u) << "the thumb at the bottom";
}

// The updater's hardware type: a click shows its list, a click on an entry takes it; Tab moves on.
TEST(UpdaterComboOnTheDesktop, AClickShowsTheListAClickOnAnEntryChoosesItAndTabMovesTheFocus) {
  XSession x;
  TempDir dir;
  // A copy: the bench saves its state beside its file, never into the checkout.
  const std::string bench = dir.file("bench.ini");
  std::filesystem::copy_file(std::string(VX_UPDATER_EXAMPLE) + "/bench.ini", bench);
  std::filesystem::create_directory(dir.path() / "run");
  ChildProcess updater(VX_UPDATER_BINARY, {},
                       {"VX_SIM=" + bench, "VX_RUNTIME_DIR=" + dir.file("run"),
                        "VX_REGISTRY_FILE=" + dir.file("registry.ini")});
  const XWindow window = x.wait_for_window(updater.pid(), "Selection Utility");
  ASSERT_NE(window, 0u) << updater.errors();
  x.activate(window);
  const WindowPlace place = x.place(window);
  // Where the form puts the box: its panel at 0,75, the box at 180,8 in it, 481 by 21.
  const int box_x = place.client_x + 180, box_y = place.client_y + 75 + 8;
  const Area below{box_x + 4, box_y + 24, box_x + 470, box_y + 24 + 40};
  const ScreenImage closed = settled(x, "updater-combo-closed");
  EXPECT_FALSE(holds_colour(closed, below, navy));
  x.click(box_x + 100, box_y + 10);
  const ScreenImage open = settled(x, "updater-combo-open");
  EXPECT_TRUE(holds_colour(open, below, navy)) << "the list below the box, its chosen row highlighted";

  // The second entry, a row below the first.
  const auto highlighted = [&](int y) { return holds_colour(open, {below.left, y, below.right, y + 1}, navy); };
  int first_row = below.top;
  while (first_row < below.bottom && !highlighted(first_row)) ++first_row;
  int row_end = first_row;
  while (row_end < below.bottom && highlighted(row_end)) ++row_end;
  x.click(box_x + 100, row_end + (row_end - first_row) / 2);
  const ScreenImage chosen = settled(x, "updater-combo-chosen");
  EXPECT_FALSE(holds_colour(chosen, below, navy)) << "the list closed";
  const Area box{box_x + 2, box_y + 2, box_x + 460, box_y + 19};
  EXPECT_FALSE(same_pixels(closed, box, chosen, box)) << "another choice in the box";

  // The box shows its focus by its highlighted text; Tab takes the focus, and the highlight, away.
  EXPECT_TRUE(holds_colour(chosen, box, navy));
  x.key("Tab");
  EXPECT_FALSE(holds_colour(settled(x, "updater-focus-moved"), box, navy)) << "the focus left the box, visibly";
  x.activate(window);
  x.key("alt+F4");
  updater.wait_for_exit_within(exit_limit_ms);
}

}  // namespace
}  // namespace vx::test::desktop
