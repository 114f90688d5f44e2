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

// The updater's drop-down lists under real XTest input: each way of closing one takes its pixels
// with it, one is open at a time, and the architecture list is as tall as its items, up to 12.
namespace vx::test::desktop {
namespace {

constexpr int combo_height = 21;
constexpr int list_border = 2;

// A combo box of the form, on the screen.
struct Combo {
  int left = 0, top = 0, width = 0;
  int bottom() const { return top + combo_height; }
  int middle_y() const { return top + combo_height / 2; }
};

// The list dropped below a combo box, found in a screenshot by the white and highlighted rows down a
// column near its right edge, clear of the items' texts.
struct DroppedList {
  Area area;
  int row_height = 0;
  int rows = 0;

  int row_middle(int row) const { return area.top + list_border + row * row_height + row_height / 2; }
  int highlighted_row(const ScreenImage& image, int probe) const {
    for (int row = 0; row < rows; ++row) {
      if (image.pixel(probe, row_middle(row)) == navy) return row;
    }
    return -1;
  }
};

// `row_height` counts the rows of a list without a chosen row.
DroppedList dropped_list(const ScreenImage& image, const Combo& box, int row_height = 0) {
  const int probe = box.left + box.width - 20;
  const int first = box.bottom() + list_border;
  int end = first;
  while (end < image.height && (image.pixel(probe, end) == white || image.pixel(probe, end) == navy)) ++end;
  int chosen = first;
  while (chosen < end && image.pixel(probe, chosen) != navy) ++chosen;
  int chosen_end = chosen;
  while (chosen_end < end && image.pixel(probe, chosen_end) == navy) ++chosen_end;
  DroppedList list;
  list.row_height = chosen_end > chosen ? chosen_end - chosen : row_height;
  list.rows = list.row_height > 0 ? (end - first) / list.row_height : 0;
  list.area = {box.left, box.bottom(), box.left + box.width, end + list_border};
  return list;
}

class UpdaterDropDownsOnTheDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir.path() / "run");
    // A copy: the bench saves its state beside its file, never into the checkout.
    const std::string bench = dir.file("bench.ini");
    std::filesystem::copy_file(std::string(VX_UPDATER_EXAMPLE) + "/bench.ini", bench);
    updater.emplace(VX_UPDATER_BINARY, std::vector<std::string>{},
                    std::vector<std::string>{"VX_SIM=" + bench, "VX_RUNTIME_DIR=" + dir.file("run"),
                                             "VX_REGISTRY_FILE=" + dir.file("registry.ini")});
    window = x.wait_for_window(updater->pid(), "Selection Utility");
    ASSERT_NE(window, 0u) << updater->errors();
    x.activate(window);
    const WindowPlace place = x.place(window);
    // Where the form puts the boxes: in their panels at 0,75, 0,275 and 0,351.
    hardware = {place.client_x + 180, place.client_y + 83, 481};
    device = {place.client_x + 200, place.client_y + 283, 450};
    architecture = {place.client_x + 260, place.client_y + 359, 390};
  }
  void TearDown() override {
    x.activate(window);
    x.key("alt+F4");
    EXPECT_EQ(updater->wait_for_exit_within(exit_limit_ms), 0);
  }

  // Opens the box's list by a click and finds it.
  DroppedList open(const Combo& box, const std::string& shot, int row_height = 0) {
    x.click(box.left + 100, box.middle_y());
    return open_list_of(box, shot, row_height);
  }
  DroppedList open_list_of(const Combo& box, const std::string& shot, int row_height = 0) {
    return dropped_list(settled(x, shot), box, row_height);
  }
  // A click on a row of the open list.
  void choose(const Combo& box, const DroppedList& list, int row) {
    x.click(box.left + 100, list.row_middle(row));
  }

  XSession x;
  TempDir dir;
  std::optional<ChildProcess> updater;
  XWindow window = 0;
  Combo hardware, device, architecture;
};

TEST_F(UpdaterDropDownsOnTheDesktop, EachWayOfClosingAListTakesItsPixelsWithIt) {
  const ScreenImage before = settled(x, "dropdown-before");
  struct Way {
    const char* name;
    std::function<void(const DroppedList&)> close;
  };
  const std::vector<Way> ways{
      {"escape", [&](const DroppedList&) { x.key("Escape"); }},
      {"enter", [&](const DroppedList&) { x.key("Return"); }},
      {"click-on-the-box", [&](const DroppedList&) { x.click(hardware.left + 100, hardware.middle_y()); }},
      // On the panel between the picture and "Information :".
      {"click-elsewhere", [&](const DroppedList&) { x.click(hardware.left - 80, hardware.top + 157); }},
      {"click-on-the-chosen-item", [&](const DroppedList& list) { choose(hardware, list, 0); }},
  };
  for (const Way& way : ways) {
    const DroppedList list = open(hardware, std::string("dropdown-hardware-open-") + way.name);
    ASSERT_EQ(list.rows, 3) << way.name << ": one row for each hardware type";
    way.close(list);
    const ScreenImage closed = settled(x, std::string("dropdown-hardware-closed-") + way.name);
    EXPECT_TRUE(same_pixels(before, list.area, closed, list.area)) << way.name << ": the form as it was";
  }

  // A choice that changes nothing below the list: the device list over the Refresh button.
  choose(hardware, open(hardware, "dropdown-hardware-osbdm"), 2);
  const ScreenImage osbdm = settled(x, "dropdown-osbdm-chosen");
  const DroppedList devices = open(device, "dropdown-device-open");
  ASSERT_EQ(devices.rows, 2) << "the board in debug mode and the one in bootloader mode";
  choose(device, devices, 1);
  EXPECT_TRUE(same_pixels(osbdm, devices.area, settled(x, "dropdown-device-bootloader"), devices.area));
  choose(device, open(device, "dropdown-device-open-again"), 0);

  // The architecture list (none chosen yet, rows as tall as the device list's) shows all ten OSBDM
  // architectures, without a scroll bar; a click on the last one takes it, and a click on another
  // box closes the list without opening the other's.
  const ScreenImage before_architecture = settled(x, "dropdown-architecture-before");
  DroppedList architectures = open(architecture, "dropdown-architecture-open", devices.row_height);
  ASSERT_GT(architectures.row_height, 0);
  EXPECT_EQ(architectures.rows, 10);
  x.click(hardware.left + 100, hardware.middle_y());
  const ScreenImage one_click = settled(x, "dropdown-architecture-closed-by-another-box");
  EXPECT_TRUE(same_pixels(before_architecture, architectures.area, one_click, architectures.area));
  const Area hardware_list{hardware.left, hardware.bottom(), hardware.left + hardware.width, hardware.bottom() + 60};
  EXPECT_TRUE(same_pixels(before_architecture, hardware_list, one_click, hardware_list)) << "no list open";
  architectures = open(architecture, "dropdown-architecture-open-again", devices.row_height);
  choose(architecture, architectures, 9);
  settled(x, "dropdown-architecture-last-chosen");
  architectures = open(architecture, "dropdown-architecture-last-shown");
  const ScreenImage last = x.screenshot("dropdown-architecture-last-shown");
  EXPECT_EQ(architectures.highlighted_row(last, architecture.left + architecture.width - 20), 9) << "S12Z chosen";
  x.key("Escape");
}

// Home, End, PgUp, PgDn and an item's first letter choose in the hardware list, closed and open
// (a page is the list's three rows less one); Tab closes an open list and moves the focus on.
TEST_F(UpdaterDropDownsOnTheDesktop, TheListsTakeThePageKeysAndFirstLettersAndTabMovesOn) {
  const ScreenImage before = settled(x, "dropdown-keys-before");
  x.click(hardware.left + 100, hardware.middle_y());
  const DroppedList list = open_list_of(hardware, "dropdown-keys-opened-by-click");
  ASSERT_EQ(list.rows, 3);
  x.key("Escape");
  const int probe = hardware.left + hardware.width - 20;
  struct Step {
    const char* key;
    int row;
  };
  const Step steps[] = {{"End", 2}, {"Prior", 0}, {"Next", 2}, {"Home", 0}, {"o", 2}, {"q", 0}};
  for (const bool open : {false, true}) {
    if (open) x.key("F4");
    for (const Step& step : steps) {
      const std::string shot = std::string("dropdown-keys-") + (open ? "open-" : "closed-") + step.key;
      // A closed list is opened to read its choice, and closed again.
      x.key(open ? step.key : std::string(step.key) + " F4");
      EXPECT_TRUE(x.wait_until([&] { return list.highlighted_row(x.screenshot(shot), probe) == step.row; }, 5)) << shot;
      if (!open) x.key("Escape");
    }
  }
  // Back to the first item, the list still open: Tab closes it and the box loses the focus,
  // which its chosen text showed highlighted.
  const ScreenImage focused = settled(x, "dropdown-keys-before-tab");
  ASSERT_EQ(focused.pixel(probe - 30, hardware.middle_y()), navy) << "the box has the focus";
  x.key("Tab");
  const ScreenImage moved_on = settled(x, "dropdown-keys-after-tab");
  EXPECT_TRUE(same_pixels(before, list.area, moved_on, list.area)) << "the list closed";
  EXPECT_NE(moved_on.pixel(probe - 30, hardware.middle_y()), navy) << "the focus moved on";
  x.key("Down");
  EXPECT_TRUE(same_pixels(before, list.area, settled(x, "dropdown-keys-down-after-tab"), list.area))
      << "Down no longer reaches the list";
}

}  // namespace
}  // namespace vx::test::desktop
