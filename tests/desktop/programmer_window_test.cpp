#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "desktop/desktop_programs.h"
#include "desktop/result_panel.h"
#include "desktop/screen_areas.h"
#include "desktop/screen_rows.h"
#include "desktop/x_session.h"
#include "e2e/production_run.h"
#include "support/stand_in_text_viewer.h"

// The programmer's main window on a real X server under a window manager, with real input.
namespace vx::test::desktop {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

class ProgrammerOnTheDesktop : public ::testing::Test {
 protected:
  std::unique_ptr<ChildProcess> start(const std::vector<std::string>& arguments) {
    return std::make_unique<ChildProcess>(install.program(), arguments, desktop_environment(install));
  }
  // A script of one delay in real time, with Space, Enter, PgDn, Home and a letter typed into
  // the main window once the delay has started.
  std::unique_ptr<ChildProcess> start_delay_and_type(int milliseconds) {
    use_real_time(install);
    auto program = start({"NOSCAN", install.write("delay.cfg", "DE " + std::to_string(milliseconds) + "\n")});
    const XWindow main = x.wait_for_window(program->pid(), "Programmer");
    EXPECT_NE(main, 0u) << program->errors();
    EXPECT_TRUE(program->wait_for_output("CMD>DE", 30000)) << program->output();
    x.activate(main);
    x.key("space Return Next Home a");
    return program;
  }

  // The default desktop with the status window in normal state, 500 by 300 pixels.
  void use_normal_status_window() const {
    std::string desktop = read_file(install.file("CQLLSTD.DSK"));
    desktop.replace(desktop.find("STATUS_STATE=2"), 14, "STATUS_STATE=0");
    desktop.replace(desktop.find("STATUS_WIDTH=792"), 16, "STATUS_WIDTH=500");
    desktop.replace(desktop.find("STATUS_HEIGHT=540"), 17, "STATUS_HEIGHT=300");
    install.write("CQLLSTD.DSK", desktop);
  }

  XSession x;
  ProgrammerInstall install;
};

// Every line that went to stdout is painted in the status list; before, the lines written
// before the message loop ran left a grey band in their place.
TEST_F(ProgrammerOnTheDesktop, TheLinesOfACommandLineErrorArePainted) {
  auto program = start({"?", "NOSCAN", "bogusword"});
  const XWindow main = x.wait_for_window(program->pid(), "Programmer");
  ASSERT_NE(main, 0u) << program->output() << program->errors();
  ASSERT_TRUE(program->wait_for_output("ERROR 43 during script!", 30000)) << program->output();
  EXPECT_EQ(x.window_name(main), "9S08JM60 Programmer");
  const WindowPlace place = x.place(main);
  const ScreenImage image = x.screenshot("programmer-command-line-error");
  const std::vector<std::string> printed = lines_of(program->output());
  const int right = place.client_x + place.client_width;
  const std::vector<Band> rows = bands_in_white_area(image, right - 40, place.client_y, place.client_y + place.client_height,
                                                     place.client_x + 4, right - 20);
  EXPECT_EQ(rows.size(), printed.size()) << program->output();
  for (const Band& row : rows) EXPECT_FALSE(row.one_colour) << "a band without text at " << row.top;
  x.activate(main);
  x.key("alt+F4");
  EXPECT_EQ(program->wait_for_exit_within(exit_limit_ms), 43);
}

// A main window stored at 0,0 has its frame there, so its caption and close button are on the
// screen and its client area lies below the caption.
TEST_F(ProgrammerOnTheDesktop, AWindowStoredAtTheOriginHasItsFrameThere) {
  auto program = start({"?", "NOSCAN", "bogusword"});
  const XWindow main = x.wait_for_window(program->pid(), "Programmer");
  ASSERT_NE(main, 0u) << program->errors();
  ASSERT_TRUE(program->wait_for_output("ERROR 43 during script!", 30000));
  const WindowPlace place = x.place(main);
  EXPECT_GT(place.frame_top, 0) << "the window manager gave the window a caption";
  EXPECT_EQ(place.frame_x(), 0);
  EXPECT_EQ(place.frame_y(), 0);
  EXPECT_EQ(place.client_y, place.frame_top);
  x.screenshot("programmer-at-origin");
}

// A second copy started while another program's window covers the first copy raises the
// first copy's window and makes it the active one.
TEST_F(ProgrammerOnTheDesktop, ASecondCopyRaisesTheFirst) {
  auto first = start({"?", "NOSCAN", "bogusword"});
  const XWindow main = x.wait_for_window(first->pid(), "Programmer");
  ASSERT_NE(main, 0u) << first->errors();
  ASSERT_TRUE(first->wait_for_output("ERROR 43 during script!", 30000));
  ChildProcess cover(VX_FWSCOUT_BINARY, {}, desktop_environment(install));
  const XWindow covering = x.wait_for_window(cover.pid(), ".");
  ASSERT_NE(covering, 0u) << cover.errors();
  x.activate(covering);
  ASSERT_EQ(x.stacking().back(), covering);
  auto second = start({});
  EXPECT_EQ(second->wait_for_exit_within(exit_limit_ms), 0) << second->errors();
  EXPECT_TRUE(x.wait_until([&] { return x.stacking().back() == main && x.active_window() == main; }))
      << "the first copy's window is on top and active";
  x.screenshot("programmer-second-copy-raised");
  // Quit kept the focus: Enter presses it.
  x.key("Return");
  EXPECT_EQ(first->wait_for_exit_within(exit_limit_ms), 43);
}

// A second copy refused while the first copy's window holds an earlier board's success: the
// window that comes to the front says, in the bar beside its button, that the new run was not run
// and what it left undone, and the earlier run's lines, log and result stay as they were.
TEST_F(ProgrammerOnTheDesktop, ARefusedSecondCopySaysOnTheFirstWindowThatItsRunWasNotRun) {
  const std::string first_log = install.file("board1.log");
  auto first = start({"?", "NOSCAN", "/LOGFILE", first_log, install.write("board1.cfg", "board one\n")});
  const XWindow main = x.wait_for_window(first->pid(), "Programmer");
  ASSERT_NE(main, 0u) << first->errors();
  ASSERT_TRUE(first->wait_for_output("All programming steps completed.", 30000)) << first->output();
  const WindowPlace place = x.place(main);
  const Area bar{place.client_x + 100, place.client_y, place.client_x + place.client_width, place.client_y + 40};
  const auto yellow_note = [](unsigned pixel) { return pixel == 0xFFFF00; };
  ASSERT_FALSE(holds_pixel(x.screenshot("programmer-before-refused-copy"), bar, yellow_note));
  const std::string earlier_lines = first->output();
  const std::string earlier_log = read_file(first_log);

  const std::string second_log = install.file("board2.log");
  const std::string second_script = install.write("board2.cfg", "board two\n");
  auto second = start({"NOSCAN", "/LOGFILE", second_log, second_script});
  EXPECT_EQ(second->wait_for_exit_within(exit_limit_ms), 94) << second->errors();
  ScreenImage shown;
  EXPECT_TRUE(look_until(x, "programmer-second-copy-refused", [&](const ScreenImage& image) {
    return holds_pixel(image, bar, yellow_note);
  }, shown)) << "the note in the bar";
  EXPECT_TRUE(x.wait_until([&] { return x.stacking().back() == main && x.active_window() == main; }))
      << "the first copy's window is on top and active";
  EXPECT_EQ(first->output(), earlier_lines);
  EXPECT_EQ(read_file(first_log), earlier_log);
  EXPECT_FALSE(std::filesystem::exists(second_log));
  x.key("Return");
  EXPECT_EQ(first->wait_for_exit_within(exit_limit_ms), 0) << "the earlier run's result";
}

// Past 2000 lines each new line drops the first: the rows all change while the top row stays.
// The list shows the last lines as they are (a turn of the wheel, which paints the rows afresh,
// changes nothing), and a line wider than the list leaves the scroll bar beside it alone.
TEST_F(ProgrammerOnTheDesktop, TheStatusListPastTwoThousandLinesShowsTheLastLinesInsideTheList) {
  std::string script;
  for (int i = 0; i < 2050; ++i) script += "bulk line " + std::to_string(i) + "\n";
  for (int i = 0; i < 12; ++i) script += "DE 300\ntail line " + std::to_string(i) + "\n";
  script += "long line " + std::string(200, 'W') + "\n";
  auto program = start({"?", "NOSCAN", install.write("long.cfg", script), "USB1"});
  const XWindow main = x.wait_for_window(program->pid(), "Programmer");
  ASSERT_NE(main, 0u) << program->errors();
  ASSERT_TRUE(program->wait_for_output("All programming steps completed.", 60000)) << program->errors();
  const WindowPlace place = x.place(main);
  const Area client{place.client_x, place.client_y, place.client_x + place.client_width,
                    place.client_y + place.client_height};
  const ScreenImage shown = settled(x, "status-past-2000-lines");
  const int in_list_x = place.client_x + 200, in_list_y = place.client_y + 200;
  x.click(in_list_x, in_list_y, 4);
  x.click(in_list_x, in_list_y, 5);
  const ScreenImage repainted = settled(x, "status-past-2000-lines-wheeled");
  EXPECT_TRUE(same_pixels(shown, client, repainted, client)) << "the list showed stale rows";

  // The scroll bar at the right of the list: grey, white and black only, no letter in the command colour.
  constexpr int scroll_bar = 16, border = 2;
  const int bar_right = client.right - border;
  const Area bar{bar_right - scroll_bar, client.top + 70, bar_right, client.bottom};
  EXPECT_FALSE(holds_pixel(shown, bar, [](unsigned pixel) {
    const unsigned red = pixel >> 16, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
    return blue > red + 40 && blue > green + 40;
  })) << "row text drawn over the scroll bar";
  x.activate(main);
  x.key("alt+F4");
  EXPECT_EQ(program->wait_for_exit_within(exit_limit_ms), 0);
}

// The first pixel of a colour, row by row; {-1, -1} when there is none.
std::pair<int, int> first_pixel(const ScreenImage& image, unsigned colour) {
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (image.pixel(x, y) == colour) return {x, y};
    }
  }
  return {-1, -1};
}

// With STATUS_STATE=0 the status window has its caption bar inside the main window, and a real
// drag of that caption moves it there.
TEST_F(ProgrammerOnTheDesktop, TheStatusWindowInNormalStateMovesByItsCaption) {
  use_normal_status_window();
  auto program = start({"?", "NOSCAN", "bogusword"});
  const XWindow main = x.wait_for_window(program->pid(), "Programmer");
  ASSERT_NE(main, 0u) << program->errors();
  ASSERT_TRUE(program->wait_for_output("ERROR 43 during script!", 30000));
  constexpr unsigned caption_blue = 0x000080;
  const std::pair<int, int> caption = first_pixel(x.screenshot("status-window-normal-state"), caption_blue);
  ASSERT_GE(caption.first, 0) << "the status window's caption bar is drawn";
  const WindowPlace place = x.place(main);
  EXPECT_GT(caption.second, place.client_y) << "inside the main window";
  x.drag(caption.first + 80, caption.second + 8, caption.first + 180, caption.second + 58);
  const std::pair<int, int> moved{caption.first + 100, caption.second + 50};
  ASSERT_TRUE(x.wait_until(
      [&] { return first_pixel(x.screenshot("status-window-normal-state-moved"), caption_blue) == moved; }));

  // Its minimise button (the second from the right of the 500 wide window's bar, which lies 4 in)
  // makes it a caption bar at the bottom left of the main window with its title and its restore and
  // maximise buttons; the restore button brings it back where it was.
  x.click(moved.first + 500 - 8 - 32, moved.second + 9);
  std::pair<int, int> bar{-1, -1};
  ASSERT_TRUE(x.wait_until([&] {
    bar = first_pixel(x.screenshot("status-window-minimised"), caption_blue);
    return bar.second > moved.second;
  }));
  const ScreenImage minimised = settled(x, "status-window-minimised");
  EXPECT_LE(bar.first, place.client_x + 8) << "at the main window's left";
  EXPECT_GT(bar.second, place.client_y + place.client_height - 40) << "at its bottom";
  constexpr unsigned face = 0xC0C0C0;
  // The 160 wide bar: the title's white letters, the two buttons' faces at its right.
  const Area title{bar.first + 20, bar.second, bar.first + 110, bar.second + 18};
  EXPECT_TRUE(holds_colour(minimised, title, 0xFFFFFF)) << "the caption's title";
  EXPECT_EQ(minimised.pixel(bar.first + 116 + 3, bar.second + 9), face) << "the restore button";
  EXPECT_EQ(minimised.pixel(bar.first + 134 + 3, bar.second + 9), face) << "the maximise button";
  // The title fits or ends with "...": the last letters drawn are dots on the baseline, not a
  // letter cut at the bar's edge.
  int last_column = -1;
  for (int column = title.left; column < title.right; ++column) {
    if (holds_colour(minimised, {column, title.top, column + 1, title.bottom}, 0xFFFFFF)) last_column = column;
  }
  int ink_top = title.bottom, ink_bottom = title.top;
  for (int y = title.top; y < title.bottom; ++y) {
    if (!holds_colour(minimised, {last_column - 7, y, last_column + 1, y + 1}, 0xFFFFFF)) continue;
    ink_top = std::min(ink_top, y);
    ink_bottom = std::max(ink_bottom, y);
  }
  EXPECT_LE(ink_bottom - ink_top, 2) << "the title's last letters reach from " << ink_top << " to " << ink_bottom;
  x.click(bar.first + 116 + 8, bar.second + 9);
  EXPECT_TRUE(x.wait_until(
      [&] { return first_pixel(x.screenshot("status-window-restored-by-its-button"), caption_blue) == moved; }));

  // Its bottom right corner dragged far up and left, it stops at the size that shows its list with
  // the scroll bar's buttons and thumb, and the result panel.
  const int left = moved.first - 4, top = moved.second - 4;
  x.drag(left + 500 - 2, top + 300 - 2, left + 40, top + 30);
  ScreenImage smallest;
  EXPECT_TRUE(look_until(x, "status-window-normal-smallest", [&](const ScreenImage& image) {
    return image.pixel(left + 300 - 2, top + 200) != 0xFFFFFF;
  }, smallest));
  // The caption bar's top row runs to the window's right border; the list's last column holds no text.
  int caption_right = moved.first;
  while (smallest.pixel(caption_right, moved.second + 1) == caption_blue) ++caption_right;
  EXPECT_GE(caption_right - moved.first, 250) << "as wide as the list's columns and scroll bar";
  int list_bottom = moved.second + 18 + 2;
  while (smallest.pixel(caption_right - 3, list_bottom) == 0xFFFFFF) ++list_bottom;
  EXPECT_GE(list_bottom - (moved.second + 18), 3 * 16) << "the list three rows high";
  EXPECT_TRUE(holds_colour(smallest, {moved.first, list_bottom + 4, caption_right, list_bottom + 38}, face))
      << "the result panel below the list";
}

// Heights in the main window: its button bar, the status window's caption bar and result panel.
constexpr int button_bar_height = 41, status_caption_height = 18;

// Times a line came to stdout.
std::size_t count_of(const std::string& text, const std::string& line) {
  std::size_t count = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  return count;
}

// A keyboard user of the stay-open status window (maximised, as the default desktop has it): the
// page keys move through the lines once a row is selected, Shift+F10 and the Menu key open its menu
// with Help highlighted so that one Enter runs it, and the list keeps its last line in view when
// the main window is sized down (it stops at a size that shows every control) and after a restore.
// Each look is one screenshot once the screen shows what it should (a wrong one is looked at until
// a limit).
TEST_F(ProgrammerOnTheDesktop, AKeyboardUserPagesTheStatusListAndRunsItsMenu) {
  std::string script;
  for (int i = 0; i < 150; ++i) script += "line " + std::to_string(i) + "\n";
  // Help opens the reference beside the program with the desktop's application for plain text,
  // here one that records what it was asked to open and opens nothing the first time.
  const std::string reference = install.write("cquill.doc", "CQUILLHCS08\n");
  const std::string opened = install.file("opened");
  // Its process number first: once its line is there, the number is this viewer's.
  const std::string opener_pid = install.file("opener.pid");
  const StandInTextViewer desktop(install.file("desktop"), "echo $$ > '" + opener_pid + "'\nprintf '%s\\n' \"$1\" >> '" +
                                                               opened + "'\n[ \"$(wc -l < '" + opened + "')\" -ge 2 ]\n");
  std::vector<std::string> environment = desktop_environment(install);
  for (const std::string& setting : desktop.environment()) environment.push_back(setting);
  auto program = std::make_unique<ChildProcess>(
      install.program(), std::vector<std::string>{"?", "NOSCAN", install.write("lines.cfg", script), "USB1"},
      environment);
  const XWindow main = x.wait_for_window(program->pid(), "Programmer");
  ASSERT_NE(main, 0u) << program->errors();
  ASSERT_TRUE(program->wait_for_output("All programming steps completed.", 60000)) << program->errors();
  WindowPlace place = x.place(main);
  // The list's scroll bar, at the right of the list inside its 2-pixel border, between the caption
  // bar and the result panel.
  constexpr int status_list_border = 2;
  const auto thumb = [&](const ScreenImage& image, const WindowPlace& at) {
    const int list_top = at.client_y + button_bar_height + status_caption_height + status_list_border;
    return scroll_thumb(image, at.client_x + at.client_width - status_list_border - 8, list_top,
                        at.client_y + at.client_height - result_panel_height);
  };
  ScreenImage shown;
  const auto looked = [&](const std::string& shot, const std::function<bool(const ScreenImage&)>& holds) {
    return look_until(x, shot, holds, shown);
  };
  ASSERT_TRUE(looked("status-keys-start", [&](const ScreenImage& image) { return thumb(image, place).at_end(); }))
      << "the run shows its last lines";
  const int last_page = thumb(shown, place).bottom();
  x.click(place.client_x + 200, place.client_y + 250);
  struct Step {
    const char* keys;
    const char* shot;
    // -1: at the start, 1: at the end, 0: between. A page key moves the current row a page less one
    // row, so the list scrolls on its second press from the last row.
    int where;
  };
  int first_page = -1;
  for (const Step& step : {Step{"Home", "home", -1}, Step{"End", "end", 1}, Step{"Prior Prior", "page-up", 0},
                           Step{"Next Next", "page-down", 1}, Step{"Home", "home-again", -1},
                           Step{"ctrl+End", "ctrl-end", 1}, Step{"ctrl+Home", "ctrl-home", -1}}) {
    x.key(step.keys);
    EXPECT_TRUE(looked(std::string("status-keys-") + step.shot, [&](const ScreenImage& image) {
      const ScrollThumb now = thumb(image, place);
      if (step.where == 1) return now.at_end();
      if (step.where == 0) return now.found() && now.bottom() > first_page && now.bottom() < last_page;
      return now.found() && now.bottom() < last_page && (first_page < 0 || now.bottom() == first_page);
    })) << step.keys;
    if (step.where == -1 && first_page < 0) first_page = thumb(shown, place).bottom();
  }

  // The wheel turned the selected row out of view: its key brings it back, also when it is
  // the row the key goes to already.
  struct WheelStep {
    int button;  // 4 up, 5 down
    const char* keys;
    bool at_end;
  };
  for (const WheelStep& step : {WheelStep{5, "Home", false}, WheelStep{5, "ctrl+Home", false},
                                WheelStep{0, "End", true}, WheelStep{4, "End", true}, WheelStep{4, "ctrl+End", true}}) {
    if (step.button != 0) {
      for (int notch = 0; notch < 3; ++notch) x.click(place.client_x + 200, place.client_y + 250, step.button);
      EXPECT_TRUE(looked(std::string("status-wheel-before-") + step.keys, [&](const ScreenImage& image) {
        const ScrollThumb now = thumb(image, place);
        return now.found() && !now.at_end() && now.bottom() != first_page;
      })) << step.keys;
    }
    x.key(step.keys);
    EXPECT_TRUE(looked(std::string("status-wheel-then-") + step.keys, [&](const ScreenImage& image) {
      const ScrollThumb now = thumb(image, place);
      return step.at_end ? now.at_end() : now.found() && now.bottom() == first_page;
    })) << step.keys << " after the wheel";
  }

  // The menu opened from the keyboard has its first item highlighted: one Enter runs Help, which
  // opens the reference; when nothing opened it, a status line says so and names the file.
  const std::string no_help = "Error opening Help File " + reference;
  std::size_t runs = 0;
  for (const char* menu_key : {"shift+F10", "Menu"}) {
    const std::size_t windows = shown_windows_of(program->pid());
    x.key(menu_key);
    EXPECT_TRUE(x.wait_until([&] { return shown_windows_of(program->pid()) > windows; })) << menu_key << ": the menu is open";
    if (runs == 0) x.screenshot("status-menu-by-shift-f10");
    x.key("Return");
    ++runs;
    std::string asked;
    for (std::size_t i = 0; i < runs; ++i) asked += reference + "\n";
    const bool ran = x.wait_until([&] { return read_file(opened) == asked; }, 5);
    EXPECT_TRUE(ran) << menu_key << ": " << read_file(opened);
    EXPECT_TRUE(x.wait_until([&] { return count_of(program->output(), no_help) == 1; }, 5))
        << menu_key << ": only the first, which nothing opened, is told";
    // A menu still open is closed, so that the rest of the test reaches the window.
    if (!ran) x.key("Escape");
  }
  // Gone, not even a zombie: the program took the last opener's end, which a failure would tell.
  EXPECT_TRUE(x.wait_until([&] {
    const std::string pid = read_file(opener_pid);
    return !pid.empty() && kill(std::stoi(pid), 0) != 0;
  })) << "the last opener's end";
  EXPECT_EQ(count_of(program->output(), no_help), 1u) << program->output();

  // Sized far down, the window stops where every control shows, and the list its last line.
  EXPECT_NE(x.property(main, "WM_NORMAL_HINTS").find("minimum size"), std::string::npos);
  run_tool({"xdotool", "windowsize", std::to_string(main), "200", "150"});
  ASSERT_TRUE(x.wait_until([&] { return x.place(main).client_width != place.client_width; }));
  place = x.place(main);
  EXPECT_GT(place.client_width, 200);
  EXPECT_GT(place.client_height, 150);
  EXPECT_TRUE(looked("programmer-smallest", [&](const ScreenImage& image) { return thumb(image, place).at_end(); }))
      << "the scroll bar whole, at the last line";
  const Area client{place.client_x, place.client_y, place.client_x + place.client_width,
                    place.client_y + place.client_height};
  EXPECT_TRUE(holds_colour(shown, {client.left + 8, client.top + 8, client.left + 83, client.top + 33}, 0x000000))
      << "Quit";
  const int caption_top = client.top + button_bar_height;
  EXPECT_EQ(shown.pixel(client.right - 10, caption_top + 9), 0xC0C0C0u) << "the caption's restore icon";
  EXPECT_EQ(shown.pixel(client.right - 28, caption_top + 9), 0xC0C0C0u) << "the caption's minimise icon";
  // The result panel's text inside the panel, clear of both its edges.
  const Area panel{client.left, client.bottom - result_panel_height, client.right, client.bottom};
  EXPECT_TRUE(holds_pixel(shown, {panel.left + 20, panel.top + 8, panel.right - 20, panel.bottom - 8}, navy_text));
  EXPECT_FALSE(holds_pixel(shown, {panel.left, panel.top, panel.left + 8, panel.bottom}, navy_text));
  EXPECT_FALSE(holds_pixel(shown, {panel.right - 8, panel.top, panel.right, panel.bottom}, navy_text));

  // Minimised and restored (to its normal place, 792 x 540 at the client area's corner): the last
  // line is still in view.
  run_tool({"xdotool", "windowsize", std::to_string(main), "800", "600"});
  ASSERT_TRUE(x.wait_until([&] { return x.place(main).client_width == 800; }));
  place = x.place(main);
  EXPECT_TRUE(looked("programmer-sized-up", [&](const ScreenImage& image) { return thumb(image, place).at_end(); }));
  x.click(place.client_x + place.client_width - 28, place.client_y + button_bar_height + 9);
  const int bar_top = place.client_y + place.client_height - status_caption_height - 8;
  x.click(place.client_x + 128, bar_top + 13);
  const int frame = 4, normal_width = 792, normal_height = 540;
  const int list_top = place.client_y + button_bar_height + frame + status_caption_height + status_list_border;
  const int list_bottom = place.client_y + button_bar_height + normal_height - frame - result_panel_height;
  const int bar_x = place.client_x + normal_width - frame - status_list_border - 8;
  EXPECT_TRUE(looked("status-restored-last-line", [&](const ScreenImage& image) {
    return scroll_thumb(image, bar_x, list_top, list_bottom).at_end();
  })) << "the last line in view after the restore";
  x.activate(main);
  x.key("alt+F4");
  EXPECT_EQ(program->wait_for_exit_within(exit_limit_ms), 0);
}

// The main window sized down to its smallest, with the status window in normal state: the status
// window is moved and shrunk inside it, and its caption's buttons, its list's scroll bar and its
// result panel stay in view (before, the main window's smallest size left room only for a
// maximised status window, and a normal one kept its place and size beyond the edges).
TEST_F(ProgrammerOnTheDesktop, TheSmallestMainWindowShowsTheNormalStatusWindowsParts) {
  use_normal_status_window();
  std::string script;
  for (int i = 0; i < 150; ++i) script += "line " + std::to_string(i) + "\n";
  auto program = start({"?", "NOSCAN", install.write("lines.cfg", script), "USB1"});
  const XWindow main = x.wait_for_window(program->pid(), "Programmer");
  ASSERT_NE(main, 0u) << program->errors();
  ASSERT_TRUE(program->wait_for_output("All programming steps completed.", 60000)) << program->errors();
  const WindowPlace before = x.place(main);
  run_tool({"xdotool", "windowsize", std::to_string(main), "200", "150"});
  ASSERT_TRUE(x.wait_until([&] { return x.place(main).client_width != before.client_width; }));
  const WindowPlace place = x.place(main);
  const Area client{place.client_x, place.client_y, place.client_x + place.client_width,
                    place.client_y + place.client_height};
  // The status window fills what the button bar leaves: its frame's border is 4 pixels.
  constexpr int status_frame = 4, status_list_border = 2;
  const int caption_middle = client.top + button_bar_height + status_frame + status_caption_height / 2;
  const int bar_x = client.right - status_frame - status_list_border - 8;
  const int list_top = client.top + button_bar_height + status_frame + status_caption_height + status_list_border;
  const int panel_top = client.bottom - status_frame - result_panel_height;
  ScreenImage shown;
  EXPECT_TRUE(look_until(x, "programmer-smallest-normal-status", [&](const ScreenImage& image) {
    // The two buttons' faces, left of their glyphs: 16 wide, 2 apart, 2 in from the bar's end.
    return image.pixel(client.right - status_frame - 2 - 14, caption_middle) == 0xC0C0C0u &&
           image.pixel(client.right - status_frame - 2 - 32, caption_middle) == 0xC0C0C0u &&
           scroll_thumb(image, bar_x, list_top, panel_top - status_list_border).found() &&
           holds_pixel(image, {client.left + 20, panel_top + 8, client.right - 20, client.bottom - status_frame - 8}, navy_text);
  }, shown)) << "the caption's buttons, the list's scroll bar with its thumb and the result panel";
  x.activate(main);
  x.key("alt+F4");
  EXPECT_EQ(program->wait_for_exit_within(exit_limit_ms), 0);
}

// A line wider than the status list was cut at the list's edge with nothing to tell: now the list
// scrolls sideways to the line's end by the Right key, by Shift with the wheel and by the thumb of
// its horizontal bar, which reaches as far as the widest line.
TEST_F(ProgrammerOnTheDesktop, TheStatusListScrollsSidewaysToTheEndOfALine) {
  std::string script;
  for (int i = 0; i < 60; ++i) script += "line " + std::to_string(i) + "\n";
  // The line looked at, and a wider one after it, whose last column the thumb's end shows.
  const std::string wide = "wide " + std::string(150, 'w') + " end";
  script += wide + "\n" + wide + " ..\n";
  auto program = start({"?", "NOSCAN", install.write("wide.cfg", script), "USB1"});
  const XWindow main = x.wait_for_window(program->pid(), "Programmer");
  ASSERT_NE(main, 0u) << program->errors();
  ASSERT_TRUE(program->wait_for_output("All programming steps completed.", 60000)) << program->errors();
  const WindowPlace place = x.place(main);
  // The maximised status window's list, inside its border, left of its vertical bar and above
  // its horizontal bar and the result panel.
  constexpr int list_edge = 2, bar_width = 16;
  const Area list{place.client_x + list_edge, place.client_y + button_bar_height + status_caption_height + list_edge,
                  place.client_x + place.client_width - list_edge - bar_width,
                  place.client_y + place.client_height - result_panel_height - list_edge - bar_width};
  const auto navy = [](unsigned pixel) {
    const unsigned red = pixel >> 16, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
    return blue > red + 40 && blue > green + 40;
  };
  // The rows of the first line whose command-coloured text reaches past the list's middle: the line looked at.
  const auto wide_row = [&](const ScreenImage& image) {
    Area row{list.left, -1, list.right, -1};
    for (int y = list.top; y < list.bottom; ++y) {
      const bool wide_text = holds_pixel(image, {list.left + (list.right - list.left) / 2, y, list.right, y + 1}, navy);
      if (wide_text && row.top < 0) row.top = y;
      if (!wide_text && row.top >= 0) {
        row.bottom = y;
        break;
      }
    }
    if (row.top >= 0 && row.bottom < 0) row.bottom = list.bottom;
    return row;
  };
  // Cut: its text runs to the list's edge. Whole: its end stands clear of the edge.
  const auto end_shown = [&](const ScreenImage& image) {
    const Area row = wide_row(image);
    return row.top >= 0 && !holds_pixel(image, {list.right - 16, row.top, list.right, row.bottom}, navy);
  };
  const auto at_start = [&](const ScreenImage& image) {
    const Area row = wide_row(image);
    return row.top >= 0 && holds_pixel(image, {list.right - 16, row.top, list.right, row.bottom}, navy) &&
           holds_colour(image, {list.left, row.top, list.left + 30, row.bottom}, 0x000000);
  };
  ScreenImage shown;
  ASSERT_TRUE(look_until(x, "status-wide-line-cut", at_start, shown)) << "the line is cut at the list's edge";
  EXPECT_EQ(shown.pixel(list.left + 3, list.bottom + 8), 0xC0C0C0u) << "the horizontal bar's left button";

  // The keys: a click on the list's first row gives it the focus; Right moves a column at a time.
  x.click(list.left + 40, list.top + 4);
  std::string rights;
  for (int i = 0; i < 90; ++i) rights += i == 0 ? "Right" : " Right";
  x.key(rights);
  EXPECT_TRUE(look_until(x, "status-wide-line-by-keys", end_shown, shown)) << "read to its end by the keys";

  run_tool({"xdotool", "keydown", "shift", "click", "--repeat", "40", "--delay", "20", "4", "keyup", "shift"});
  EXPECT_TRUE(look_until(x, "status-wide-line-by-shift-wheel", at_start, shown)) << "back by Shift with the wheel";

  x.drag(list.left + bar_width + 6, list.bottom + 8, list.right + 200, list.bottom + 8);
  EXPECT_TRUE(look_until(x, "status-wide-line-by-thumb", end_shown, shown)) << "read to its end by the thumb";

  // Right and Shift with the wheel kept on past the widest line's end: the list stays where the
  // thumb's end put it (before, the text moved off into blank columns).
  const ScreenImage at_end = settled(x, "status-wide-line-at-its-end");
  std::string more_rights;
  for (int i = 0; i < 60; ++i) more_rights += i == 0 ? "Right" : " Right";
  x.key(more_rights);
  ScreenImage kept = settled(x, "status-wide-line-right-past-its-end");
  EXPECT_TRUE(same_pixels(at_end, list, kept, list)) << "Right past the end";
  run_tool({"xdotool", "keydown", "shift", "click", "--repeat", "40", "--delay", "20", "5", "keyup", "shift"});
  kept = settled(x, "status-wide-line-shift-wheel-past-its-end");
  EXPECT_TRUE(same_pixels(at_end, list, kept, list)) << "Shift with the wheel past the end";
  x.activate(main);
  x.key("alt+F4");
  EXPECT_EQ(program->wait_for_exit_within(exit_limit_ms), 0);
}

// Keys typed into the window while a delay runs go to the status window's key handling: none
// presses the cancel button or moves the focus to it, so the delay ends on its own.
TEST_F(ProgrammerOnTheDesktop, KeysLeaveADelayRunning) {
  auto program = start_delay_and_type(4000);
  ASSERT_EQ(program->output().find("Done."), std::string::npos) << "the keys came during the delay";
  EXPECT_EQ(program->wait_for_exit_within(exit_limit_ms), 0) << program->output();
  EXPECT_NE(program->output().find("Delaying.  Done."), std::string::npos) << program->output();
}

// Esc alone stops a command that runs.
TEST_F(ProgrammerOnTheDesktop, EscapeCancelsAHeldDelay) {
  auto program = start_delay_and_type(30000);
  x.key("Escape");
  EXPECT_EQ(program->wait_for_exit_within(exit_limit_ms), 1) << program->output();
  EXPECT_NE(program->output().find("Delaying.  Canceled by user."), std::string::npos) << program->output();
}

// The status list's menu opened during a production run on a real-time bench and left open: before,
// the menu's own loop ran above the running command, and the run waited until the menu closed.
// The run's output goes on, and it ends with the lines and the result of a run without the menu.
// The example without its QU, so that the window stays with the menu when the run has ended.
TEST(StatusMenuDuringARun, TheRunGoesOnAndEndsWhileTheMenuStaysOpen) {
  ProductionRun without_menu;
  std::string script = without_menu.example_script();
  script.erase(script.find("QU\n"), 3);
  const ProgrammerResult plain = without_menu.run(script, "?");
  ASSERT_EQ(plain.exit_code, 0) << plain.output;

  XSession x;
  ProductionRun production;
  use_real_time(production.install);
  ChildProcess program(production.install.program(), production.arguments(script, "?"),
                       desktop_environment(production.install));
  const XWindow main = x.wait_for_window(program.pid(), "Programmer");
  ASSERT_NE(main, 0u) << program.errors();
  ASSERT_TRUE(program.wait_for_output("CMD>PM", 60000)) << program.output();
  const std::size_t windows = shown_windows_of(program.pid());
  const WindowPlace place = x.place(main);
  x.click(place.client_x + 200, place.client_y + 250, 3);
  ASSERT_TRUE(x.wait_until([&] { return shown_windows_of(program.pid()) > windows; })) << "the menu is open";
  const std::size_t lines_then = lines_of(program.output()).size();

  EXPECT_TRUE(program.wait_for_output("All programming steps completed.", 60000)) << program.output();
  EXPECT_GT(lines_of(program.output()).size(), lines_then) << "the output went on";
  EXPECT_GT(shown_windows_of(program.pid()), windows) << "the menu stayed open";
  x.screenshot("status-menu-open-through-a-run");
  x.key("Escape");
  EXPECT_TRUE(x.wait_until([&] { return shown_windows_of(program.pid()) == windows; })) << "Esc closed the menu";
  x.activate(main);
  x.key("alt+F4");
  EXPECT_EQ(program.wait_for_exit_within(exit_limit_ms), 0) << program.output();
  // The lines name each run's own folder.
  const auto folder_left_out = [](std::string output, const ProductionRun& run) {
    const std::string folder = run.install.dir.path().string();
    for (std::size_t at = output.find(folder); at != std::string::npos; at = output.find(folder, at)) {
      output.erase(at, folder.size());
    }
    return lines_of(output);
  };
  EXPECT_EQ(folder_left_out(program.output(), production), folder_left_out(plain.output, without_menu));
}

}  // namespace
}  // namespace vx::test::desktop
