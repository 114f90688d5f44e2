/*
 * Tests fwscout's window inside the test process, over a simulated world. The fixture parses a
 * bench text into a SimulatedWorld, resets the scout units, sets the program directory and builds
 * a TForm1; showing the window fills its list. Cases cover the lines listed for many interface and
 * board texts, version bytes taken from a board's flash image, Refresh after a board changes, the
 * link labels, and the layout at the minimum size. ScoutWindowOnDisplay leaves headless mode on an
 * offscreen display for screenshots, wheel, keys and scroll bar. The last test runs
 * scout_main_block with a timer acting as the user.
 */
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/run_state.h"
#include "fwupdate/osbdm_binding.h"
#include "fwupdate/updater_usb_ports.h"
#include "fwupdate/usb_classification.h"
#include "interface/drivers/wdusb_devices.h"
#include "interface/drivers/wdusb_library.h"
#include "platform/dynlib.h"
#include "platform/ws/scroll_bars.h"
#include "platform/ws/shell.h"
#include "platform/ws/timer.h"
#include "sim/hcs08/device_config.h"
#include "sim/hcs08/state_file.h"
#include "sim/simulated_world.h"
#include "support/display_input.h"
#include "support/new_usb_model.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "tests/platform/ws_test_support.h"
#include "tests/utilities/scout_bench.h"
#include "utilities/fwscout_form.h"
#include "utilities/scout_main_block.h"
#include "utilities/scout_units.h"

namespace vx::utilities::fwscout_form {
namespace {

using Lines = std::vector<std::string>;

// fwscout's window over a simulated bench, with its units started as the program starts them.
class ScoutWindow : public ws::testing_support::WindowSystemTest {
 protected:
  void TearDown() override {
    // Window, units and world are released before the base fixture tears the window system down.
    close();
    WindowSystemTest::TearDown();
  }

  // Also called between cases within one test, so the next open starts from a fresh world, fresh
  // units and a new window. The window is destroyed before the world it lists from.
  void close() {
    window_.reset();
    reset_units(scout_units());
    world_.reset();
    platform::reset_dynlib();
  }


  // The window over the bench, not shown yet.
  TForm1& open(const std::string& bench) {
    // The bench is parsed relative to the temporary directory, so relative file names such as a
    // state_file are looked for there.
    const sim::ScenarioResult loaded = sim::parse_scenario(bench, dir_.path());
    EXPECT_TRUE(loaded.scenario) << loaded.error;
    world_ = std::make_unique<sim::SimulatedWorld>(*loaded.scenario);
    // Units are reset after the new world exists, as the program starts them.
    reset_units(scout_units());
    run_state().program_directory = ShortText(dir_.path().string());
    window_ = std::make_unique<TForm1>();
    return *window_;
  }

  // show runs FormShow, which builds the list, so the items are read back after showing.
  Lines listed(const std::string& bench) {
    open(bench).show();
    return window_->ListBox1().items();
  }

  // Declared first, so it is destroyed last, after the window and the world that may use its
  // files.
  test::TempDir dir_;
  std::unique_ptr<sim::SimulatedWorld> world_;
  std::unique_ptr<TForm1> window_;
};

TEST_F(ScoutWindow, ShowingListsTheUniversalAndEachBoardFromItsOwnVersionBytes) {
  const Lines expected(std::begin(test::universal_and_three_boards_lines), std::end(test::universal_and_three_boards_lines));
  EXPECT_EQ(listed(test::universal_and_three_boards), expected);
  EXPECT_TRUE(window_->refreshbutton().enabled());
  EXPECT_EQ(window_->caption(), "Quorvex Universal / Osbdm / Osjtag - Firmware Information Utility v1.00");
  EXPECT_EQ(window_->ListBox1().font().name, "Courier New");
  // These are the list and panel heights the form's constructor sets.
  EXPECT_EQ(window_->ListBox1().height(), 284);
  EXPECT_EQ(window_->Panel2().height(), 107);
}

// A new model of the USB Quorvex's kind, one row in the model table, is listed as the family's first model is.
TEST_F(ScoutWindow, ANewModelRowIsListedAsItsFamilysFirstModel) {
  // Only the second interface is a Universal. The first gives just an empty line, which is why the
  // expected list starts with two empty entries.
  const std::string bench =
      "[interface q]\nfamily = windriver\ninformation = VLX,USB-QX-12 : USB Quorvex,S1\n"
      "[interface u]\nfamily = windriver\ninformation = VLX,USB-QX-12 : Quorvex - Universal - CF (FS) Rev D,S2\n";
  const Lines first = listed(bench);
  EXPECT_EQ(first, (Lines{"", "", "Device 0 : Quorvex Universal Rev D", "     Current Config :    ColdFire V234",
                          "     Hardware Revision : D", "     Serial Number :     S2", ""}));
  close();
  const test::ScopedNewQuorvexModel new_model;
  // The bench rewritten for the new model must give exactly the lines of the family's first model.
  EXPECT_EQ(listed(test::as_new_model(bench)), first);
}

TEST_F(ScoutWindow, ListsEveryKindOfEntryAsItsTextAllows) {
  struct Case {
    const char* what;
    const char* bench;
    Lines lines;
  };
  const Case cases[] = {
      {"no device at all", "", {"", "No Devices Found"}},
      {"lower-case arm is still Kinetis",
       "[interface u]\nfamily = windriver\ninformation = VLX,A: b - c - arm (FS) Rev B,S1\n",
       {"", "Device 0 : Quorvex Universal Rev B", "     Current Config :    Kinetis", "     Hardware Revision : B",
        "     Serial Number :     S1", ""}},
      {"another configuration stays as cut, blank and all; no revision without REV",
       "[interface u]\nfamily = windriver\ninformation = VLX,A: b - c - DSC (FS),S2\n",
       {"", "Device 0 : Quorvex Universal", "     Current Config :     DSC", "     Serial Number :     S2", ""}},
      {"the other configuration names",
       "[interface a]\nfamily = windriver\ninformation = VLX,A: b - c - PPCNEXUS (FS) rev 2,S3\n"
       "[interface b]\nfamily = windriver\ninformation = VLX,A: b - c - cf (FS),S4\n"
       "[interface c]\nfamily = windriver\ninformation = VLX,A: b - c - 12 (FS) Rev D,S5\n",
       {"", "Device 0 : Quorvex Universal rev 2", "     Current Config :    Qorivva", "     Hardware Revision : 2",
        "     Serial Number :     S3", "", "Device 1 : Quorvex Universal", "     Current Config :    ColdFire V234",
        "     Serial Number :     S4", "", "Device 2 : Quorvex Universal Rev D",
        "     Current Config :    RS08, S08, S12(X), ColdFire+ V1", "     Hardware Revision : D",
        "     Serial Number :     S5", ""}},
      {"REV at the very end names no revision",
       "[interface u]\nfamily = windriver\ninformation = VLX,A: b - c - CF (FS) Rev ,S6\n",
       {"", "Device 0 : Quorvex Universal Rev ", "     Current Config :    ColdFire V234", "     Serial Number :     S6",
        ""}},
      {"a model text without colon or dashes",
       "[interface u]\nfamily = windriver\ninformation = VLX,X(FS),S7\n",
       {"", "Device 0 : Quorvex Universal", "     Current Config :    ", "     Serial Number :     S7", ""}},
      {"a target code beyond this program's names: the Device line only",
       "[osbdm 1]\nversion = 1,1,4,9,0,3,0,6\n", {"", "Device 0 : Embedded OSBDM/OSJTAG Device", ""}},
      {"a board whose version cannot be read: the Device line only", "[osbdm 1]\nversion = 1,1,4,2,1,3,0,6\nrefuse_version = yes\n",
       {"", "Device 0 : Embedded OSBDM/OSJTAG Device", ""}},
      {"an interface naming OSJTAG takes no board's bytes",
       "[interface u]\nfamily = windriver\ninformation = VLX,OSJTAG: b - c - ARM (FS),S8\n[osbdm 1]\nversion = 1,1,31,2,1,5,3,0\n",
       {"", "Device 0 : Quorvex Universal", "     Current Config :    Kinetis", "     Serial Number :     S8",
        "Device 1 : OSJTAG: b - c - ARM (FS)", "", "Device 2 : Embedded S08 OSBDM/OSJTAG Device (Firmware Version 31.5)",
        "     Firmware Build :     31", "     Firmware Revision :  5", "     Firmware Target :    S08",
        "     Firmware Type :      Embedded", "     Hardware Board ID :  3", ""}},
      {"an interface that is no Universal gives its empty line only",
       "[interface q]\nfamily = windriver\ninformation = VLX,USB-QX-12 REF : USB Quorvex,Q1\n", {"", "", "No Devices Found"}},
  };
  // Each case closes before the next, so device numbering and the world start over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(listed(std::string(c.bench)), c.lines);
    close();
  }
}

TEST_F(ScoutWindow, ABoardReportsTheVersionBytesItsImageKeeps) {
  // A 64 KiB image of 0xFF with eight version bytes placed at the boards' version address.
  std::array<std::uint8_t, 0x10000> image{};
  image.fill(0xFF);
  const std::array<std::uint8_t, 8> kept{3, 1, 44, 4, 1, 9, 12, 0};
  std::copy(kept.begin(), kept.end(), image.begin() + sim::SimOsbdmBoards::version_address);
  ASSERT_EQ(sim::save_flash_state(dir_.file("board.state"), sim::default_device(), image), sim::StateFileResult::Ok);
  // The bench's own version line alone would list version 31.5 and board 3. The expected 44.9, S12
  // and board 12 show that the image's bytes take precedence.
  const Lines lines = listed("[osbdm 1]\nversion = 1,1,31,2,1,5,3,0\nstate_file = board.state\n");
  const Lines expected{"",
                       "Device 0 : Embedded S12 OSBDM/OSJTAG Device (Firmware Version 44.9)",
                       "     Firmware Build :     44",
                       "     Firmware Revision :  9",
                       "     Firmware Target :    S12",
                       "     Firmware Type :      Embedded",
                       "     Hardware Board ID :  12",
                       ""};
  EXPECT_EQ(lines, expected);
}

TEST_F(ScoutWindow, RefreshListsTheBenchAsItIsNow) {
  const Lines before = listed("[osbdm 1]\nversion = 1,1,31,2,1,5,3,0\n");
  // One board gives 8 lines: the leading empty entry, the Device line, five field lines and the
  // closing empty entry.
  ASSERT_EQ(before.size(), 8u);
  // The board is switched to its bootloader in the live world, and Refresh must list that state
  // and not the one shown before.
  world_->osbdm_boards().board(0).config.bootloader = true;
  window_->refreshbutton().click();
  EXPECT_EQ(window_->ListBox1().items(), (Lines{"", "Device 0 : Embedded OSBDM/OSJTAG Device - Bootloader Mode", ""}));
  EXPECT_TRUE(window_->refreshbutton().enabled());
}

TEST_F(ScoutWindow, LinkLabelsOpenTheMakersPages) {
  TForm1& window = open("");
  // All five links look alike, but only Label6, Label3 and Label14 have click handlers.
  for (ws::Label* link : {&window.Label6(), &window.Label3(), &window.Label14(), &window.Label8(), &window.Label10()}) {
    EXPECT_EQ(link->caption(), "Click this link for more information on this hardware");
    EXPECT_TRUE(link->font().underline);
    EXPECT_EQ(link->font().color, ws::color::blue);
    EXPECT_EQ(link->color(), ws::color::white);
    link->click();
  }
  // The opened pages come in click order, one for each link that has a handler.
  EXPECT_EQ(ws::opened_urls(), (std::vector<std::string>{universal_page, programmers_page, osbdm_page}))
      << "Label8 and Label10 have no action";
}

// At its smallest size every line, link and Refresh lies inside the window with rows of the list
// between; taller, the list takes the height and Refresh stays at the bottom.
TEST_F(ScoutWindow, AtItsSmallestSizeEveryControlShowsAndTheListGrowsWithTheWindow) {
  TForm1& window = open(test::universal_and_three_boards);
  const ws::Size smallest = window.minimum_size;
  // The window is set to exactly its minimum size before the checks.
  window.set_bounds(0, 0, smallest.width, smallest.height);
  ASSERT_EQ(window.client_rect().width(), smallest.width);
  const ws::Point origin = window.client_to_screen({0, 0});
  // Maps each control's top-left through its parent to screen coordinates and requires the whole
  // control within the client area that starts at origin.
  const auto inside = [&](ws::Window& control) {
    const ws::Point at = control.parent()->client_to_screen({control.left(), control.top()});
    return at.x >= origin.x && at.y >= origin.y && at.x + control.width() <= origin.x + smallest.width &&
           at.y + control.height() <= origin.y + smallest.height;
  };
  for (ws::Window* control : std::initializer_list<ws::Window*>{
           &window.Label4(), &window.Label2(), &window.Label6(), &window.Label1(), &window.Label3(), &window.Label13(),
           &window.Label14(), &window.refreshbutton(), &window.Label5(), &window.Label9(), &window.Label8(),
           &window.Label10()}) {
    EXPECT_TRUE(inside(*control)) << control->text();
  }
  ws::ListBox& list = window.ListBox1();
  // Matches the four rows the constructor reserves when it computes the minimum size.
  EXPECT_GE(list.rows_per_page(), 4);
  const int list_height = list.height();
  // Distance from the client bottom to the top of the bottom panel that holds Refresh.
  const int refresh_from_bottom = window.client_rect().height() - window.refreshbutton().parent()->top();
  // All 100 extra pixels must go to the list, while the bottom panel keeps its distance from the
  // bottom.
  window.set_bounds(0, 0, smallest.width, smallest.height + 100);
  EXPECT_EQ(list.height(), list_height + 100);
  EXPECT_EQ(window.client_rect().height() - window.refreshbutton().parent()->top(), refresh_from_bottom);
}

// Base classes are built in declaration order, so the offscreen display exists before
// ScoutWindow's setup runs.
class ScoutWindowOnDisplay : private test::OffscreenDisplay, public ScoutWindow {
 protected:
  void SetUp() override {
    ScoutWindow::SetUp();
    // Headless mode is left only after the base setup, and a display must then be available.
    ws::set_headless(false);
    ASSERT_NE(ws::display(), nullptr);
  }
};

TEST_F(ScoutWindowOnDisplay, Screenshot) {
  open(test::universal_and_three_boards).show();
  // The bench with one Universal and three boards lists 22 entries, the last index being 21.
  ASSERT_EQ(window_->ListBox1().item_count(), 22);
  EXPECT_FALSE(test::save_screenshot(*window_, "fwscout-list").empty());
  // Scrolled to the bootloader board, as the Down key takes the user there.
  window_->ListBox1().set_item_index(21);
  EXPECT_FALSE(test::save_screenshot(*window_, "fwscout-list-end").empty());
}

// The list as any list: the wheel over it scrolls it, PgDn, PgUp, End and Home move the selection
// and bring it into view, and its bar answers the mouse.
TEST_F(ScoutWindowOnDisplay, TheListTakesTheWheelThePageKeysAndItsBar) {
  open(test::universal_and_three_boards).show();
  ws::process_messages();
  ws::ListBox& list = window_->ListBox1();
  ASSERT_TRUE(list.scroll_bar_visible(ws::ScrollBarKind::vertical));
  // A wheel delta of -120 over the list must scroll it without selecting a row.
  ASSERT_TRUE(test::wheel_on_display(list, {40, 40}, -120));
  ws::process_messages();
  EXPECT_EQ(list.top_index(), 3);
  EXPECT_EQ(list.item_index(), -1) << "the wheel scrolls, it does not choose";
  list.set_focus();
  // One page is a row fewer than the visible rows. With, say, 10 visible rows, the keys select 9,
  // 21, 12 and 0 in turn.
  const int page = list.rows_per_page() - 1;
  struct Case {
    const char* key;
    int index;
  };
  for (const Case& c : {Case{"PgDown", page}, Case{"End", 21}, Case{"PgUp", 21 - page}, Case{"Home", 0}}) {
    ASSERT_TRUE(test::press_key_on_display(*window_, c.key));
    ws::process_messages();
    EXPECT_EQ(list.item_index(), c.index) << c.key;
    // These two checks require the selected row to be among the visible ones after each key.
    EXPECT_LE(list.top_index(), c.index) << c.key;
    EXPECT_GT(list.top_index() + list.rows_per_page(), c.index) << c.key;
  }
  // The arrow's place is computed from the list's own scroll state, and the click lands 8 pixels
  // inside the last arrow.
  const ws::ScrollBarLayout bar = ws::scroll_bar_layout(list.client_rect(), ws::ScrollBarKind::vertical,
                                                        list.scroll_info(ws::ScrollBarKind::vertical));
  ASSERT_TRUE(test::click_on_display(list, {bar.last_arrow.left + 8, bar.last_arrow.top + 8}));
  ws::process_messages();
  // After Home the top row is 0, so one arrow click moves it to 1 and leaves the selection on row
  // 0.
  EXPECT_EQ(list.top_index(), 1);
  EXPECT_EQ(list.item_index(), 0) << "a click on the bar chooses no row";
}

// Enlarged, the panel and the list along the top take the window's new width.
TEST_F(ScoutWindowOnDisplay, ThePanelAndTheListFollowTheWindowsWidth) {
  TForm1& window = open(test::universal_and_three_boards);
  window.show();
  window.set_bounds(window.left(), window.top(), window.width() + 300, window.height() + 100);
  ws::process_messages();
  EXPECT_EQ(window.Panel2().width(), window.client_rect().width());
  EXPECT_EQ(window.ListBox1().width(), window.client_rect().width());
  // The list begins right under the top panel.
  EXPECT_EQ(window.ListBox1().top(), window.Panel2().height());
  EXPECT_FALSE(test::save_screenshot(window, "fwscout-enlarged").empty());
}

TEST_F(ScoutWindowOnDisplay, TheMainBlockListsOnShowingAndRefreshesUntilTheUserCloses) {
  // The world is built by hand here, because scout_main_block makes the window itself and open is
  // not used.
  const sim::ScenarioResult loaded = sim::parse_scenario(test::universal_and_three_boards, dir_.path());
  ASSERT_TRUE(loaded.scenario) << loaded.error;
  world_ = std::make_unique<sim::SimulatedWorld>(*loaded.scenario);
  std::vector<Lines> seen;
  std::unique_ptr<ws::Timer> user;
  const int code = scout_main_block([&](TForm1& window) {
    // A 20 ms timer plays the user. The first tick records the list, puts the first board in its
    // bootloader and clicks Refresh; the second records again and closes the window.
    user = std::make_unique<ws::Timer>(20);
    user->on_timer = [&](ws::Timer&) {
      seen.push_back(window.ListBox1().items());
      if (seen.size() == 1) {
        world_->osbdm_boards().board(0).config.bootloader = true;
        window.refreshbutton().click();
      } else {
        window.close();
      }
    };
  });
  // The timer is dropped once the main block has returned, before the state its handler captured
  // by reference goes away.
  user.reset();
  EXPECT_EQ(code, 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].size(), 22u);
  EXPECT_EQ(seen[0][6], "Device 1 : Embedded S08 OSBDM/OSJTAG Device (Firmware Version 31.5)");
  EXPECT_EQ(seen[1][6], "Device 1 : Embedded Kinetis OSBDM/OSJTAG Device (Firmware Version 32.2)")
      << "the first board is in its bootloader now, listed last";
  EXPECT_EQ(seen[1].size(), 15u);
}

}  // namespace
}  // namespace vx::utilities::fwscout_form
