/*
 * Tests scroll bars and drop-down lists through a fixture form holding a 40-item list box that is
 * 8 rows tall. Input helpers queue clicks, drags, wheel turns and key presses, and
 * process_messages delivers them before each check. The cases cover the drawn colours of track and
 * thumb, scrolling by arrows and track, thumb drags and the scroll notifications a plain window
 * receives. They also check that the wheel scrolls without moving the focus, that page keys move
 * the selection, and how a combo box's list drops, takes a choice and closes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ws/buttons.h"
#include "platform/ws/controls.h"
#include "platform/ws/form.h"
#include "platform/ws/input.h"
#include "platform/ws/lists.h"
#include "platform/ws/scroll_bars.h"
#include "tests/platform/ws_test_support.h"

namespace vx::ws {
namespace {

using testing_support::LoggingWindow;

// A form with a list of 40 items whose bar the user works with the mouse.
class ScrollBarTest : public testing_support::WindowSystemTest {
 protected:
  void SetUp() override {
    WindowSystemTest::SetUp();
    form.set_bounds(0, 0, 300, 300);
    // Eight rows plus a border on each side, so rows_per_page comes out as 8.
    list.set_bounds(10, 10, 120, list.item_height() * 8 + 2 * single_border_size);
    std::vector<std::string> items;
    for (int i = 0; i < 40; ++i) items.push_back("row " + std::to_string(i));
    list.set_items(items);
    form.show();
    process_messages();
  }

  // Worked out from the list's current scroll info, so call it again after each scroll.
  ScrollBarLayout layout() const {
    return scroll_bar_layout(list.client_rect(), ScrollBarKind::vertical, list.scroll_info(ScrollBarKind::vertical));
  }
  static Point middle(const Rect& rect) { return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

  Form form;
  ListBox list{&form};
};

// The thumb stands out from its track by more than its edges: the track is lighter than the
// thumb's face, as the classic desktop's dither of white and the face colour is.
TEST_F(ScrollBarTest, TheTrackIsLighterThanTheThumb) {
  // Records draw operations so the fill colours of bar and thumb can be read back.
  record_drawing(true);
  list.invalidate();
  process_messages();
  const ScrollBarLayout bar = layout();
  ASSERT_FALSE(bar.thumb.empty());
  const std::vector<DrawOp> ops = drawing_of(list.handle());
  const auto fill_of = [&](const Rect& rect) {
    // Searches from the end, so the last fill of that exact rect counts; fuchsia means none was
    // found.
    const auto found = std::find_if(ops.rbegin(), ops.rend(),
                                    [&](const DrawOp& op) { return op.kind == DrawKind::fill && op.rect == rect; });
    return found == ops.rend() ? color::fuchsia : resolve(found->color);
  };
  const Color track = fill_of(bar.bar), thumb = fill_of(bar.thumb);
  ASSERT_NE(track, color::fuchsia);
  EXPECT_EQ(thumb, resolve(color::button_face));
  // Each 8-bit channel (shifts 0, 8 and 16) of the track must be brighter than the thumb's.
  for (const int shift : {0, 8, 16}) EXPECT_GT((track >> shift) & 0xFF, (thumb >> shift) & 0xFF) << shift;
}

TEST_F(ScrollBarTest, ArrowsAndTrackScrollByLinesAndPagesAndNeverSelectARow) {
  const int rows = list.rows_per_page();
  ASSERT_EQ(rows, 8);
  struct Case {
    int from;
    const char* part;
    int top;
  };
  // Arrows move one row, track presses one page of 8; at top 0 the first arrow stays put, and at
  // 32, the last top for 40 rows, the last arrow does.
  for (const Case& c : {Case{10, "first arrow", 9}, Case{10, "last arrow", 11}, Case{10, "track above", 10 - rows},
                        Case{10, "track below", 10 + rows}, Case{0, "first arrow", 0}, Case{32, "last arrow", 32}}) {
    list.set_top_index(c.from);
    const ScrollBarLayout bar = layout();
    const std::string part = c.part;
    Point at = middle(bar.first_arrow);
    if (part == "last arrow") at = middle(bar.last_arrow);
    // One pixel above the thumb is track; thumb.bottom is the first pixel below it.
    if (part == "track above") at = {middle(bar.thumb).x, bar.thumb.top - 1};
    if (part == "track below") at = {middle(bar.thumb).x, bar.thumb.bottom};
    input::click(list, at);
    process_messages();
    EXPECT_EQ(list.top_index(), c.top) << c.part << " from " << c.from;
  }
  // -1 means no row was selected by any press on the bar, and the capture is released afterwards.
  EXPECT_EQ(list.item_index(), -1) << "a press on the bar is no row click";
  EXPECT_FALSE(list.has_capture());
}

TEST_F(ScrollBarTest, DraggingTheThumbTracksAndEndsWithItsPosition) {
  const ScrollBarLayout bar = layout();
  const Point grab = middle(bar.thumb);
  // Drags 50 pixels past the client bottom in 6 steps; the top clamps to 40 - 8 = 32.
  input::drag(list, grab, {grab.x, list.client_rect().bottom + 50}, 6);
  process_messages();
  EXPECT_EQ(list.top_index(), 40 - list.rows_per_page()) << "dragged past the end: the last page";
  const Point back = middle(layout().thumb);
  // Dragging above the list brings the top back to 0.
  input::drag(list, back, {back.x, -40}, 3);
  process_messages();
  EXPECT_EQ(list.top_index(), 0);
}

TEST_F(ScrollBarTest, TheWindowGetsTrackRequestsThenThePositionAndTheEnd) {
  LoggingWindow window(&form);
  window.set_bounds(150, 10, 100, 200);
  // Sets the window's own vertical scroll range, where the full thumb travel maps to position 90.
  window.set_scroll_info(ScrollBarKind::vertical, {0, 99, 10, 0});
  window.show_scroll_bar(ScrollBarKind::vertical, true);
  process_messages();
  window.log.clear();
  const ScrollBarLayout bar = scroll_bar_layout(window.client_rect(), ScrollBarKind::vertical,
                                                window.scroll_info(ScrollBarKind::vertical));
  const Point grab = middle(bar.thumb);
  // Moving bar.travel pixels in 2 steps gives half the travel and then all of it: positions 45 and
  // 90.
  input::drag(window, grab, {grab.x, grab.y + bar.travel}, 2);
  process_messages();
  std::vector<std::pair<int, int>> requests;
  for (const Message& m : window.log) {
    // The low word carries the scroll code and the high word the position.
    if (m.id == msg::vscroll) requests.emplace_back(low_word(m.wparam), high_word(m.wparam));
    EXPECT_NE(m.id, msg::left_button_down) << "the bar's press is not the window's";
  }
  // The window did not move its thumb, so each step is measured from where it was taken.
  const std::vector<std::pair<int, int>> expected{{scroll_code::thumb_track, 45},
                                                  {scroll_code::thumb_track, 90},
                                                  {scroll_code::thumb_position, 90},
                                                  {scroll_code::end_scroll, 0}};
  // Track requests while dragging, then the final position at release, then the end.
  EXPECT_EQ(requests, expected);
}

TEST_F(ScrollBarTest, TheWheelScrollsTheListUnderThePointerWhileTheFocusStaysPut) {
  Button button(&form, "Quit");
  button.set_bounds(10, 250, 75, 25);
  button.set_focus();
  // One notch down (-120) scrolls three rows, from top 0 to 3.
  input::wheel(-120, list.client_to_screen({10, 10}));
  process_messages();
  EXPECT_EQ(list.top_index(), 3);
  // Two notches up would scroll six rows, but the top stops at 0.
  input::wheel(2 * 120, list.client_to_screen({10, 10}));
  process_messages();
  EXPECT_EQ(list.top_index(), 0);
  EXPECT_TRUE(button.focused());
  EXPECT_EQ(list.item_index(), -1);
}

TEST_F(ScrollBarTest, PageKeysHomeAndEndMoveTheSelectionAndBringItIntoView) {
  list.set_focus();
  struct Case {
    std::uint16_t key;
    int index;
  };
  // Paging moves the selection by one row fewer than a page: 7.
  const int page = list.rows_per_page() - 1;
  for (const Case& c : {Case{vk::down, 0}, Case{vk::page_down, page}, Case{vk::page_down, 2 * page},
                        Case{vk::page_up, page}, Case{vk::end, 39}, Case{vk::page_down, 39}, Case{vk::home, 0},
                        Case{vk::page_up, 0}}) {
    input::press_key(c.key);
    process_messages();
    EXPECT_EQ(list.item_index(), c.index) << c.key;
    // The selection stays in view: top ≤ index < top + rows.
    EXPECT_LE(list.top_index(), c.index) << c.key;
    EXPECT_GT(list.top_index() + list.rows_per_page(), c.index) << c.key;
  }
}

TEST_F(ScrollBarTest, AComboBoxDropsItsListOverTheFormAndTakesAChoiceByClickOrKeys) {
  ComboBox combo(&form);
  combo.set_bounds(150, 10, 140, 21);
  combo.set_items({"Quorvex Universal", "Quorvex Universal FX", "OSBDM"});
  combo.set_item_index(0);
  int changes = 0;
  combo.on_change = [&](ComboBox&) { ++changes; };
  // A control made later lies where the list drops.
  Button below(&form, "Below");
  // Made after the combo, so the dropped list must still be placed above it.
  below.set_bounds(150, 35, 140, 25);
  process_messages();

  input::click(combo, {10, 10});
  process_messages();
  ASSERT_TRUE(combo.dropped_down());
  Window& list_window = *combo.drop_down_list();
  // The last child is the topmost, over every other control.
  EXPECT_EQ(form.children().back(), &list_window) << "over every other control";
  // The list hangs from the combo's bottom edge in screen coordinates.
  EXPECT_EQ(list_window.client_to_screen({0, 0}).y, combo.client_to_screen({0, 0}).y + combo.height());
  const int row = font_metrics(combo.font()).height;
  // One pixel into the third row selects index 2, the last item.
  input::click(list_window, {10, row * 2 + 1});
  process_messages();
  EXPECT_FALSE(combo.dropped_down());
  EXPECT_EQ(combo.text(), "OSBDM");
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(combo.focused());

  // F4 drops it, Up moves the choice, Enter closes it without reaching the form's buttons.
  int below_clicks = 0;
  below.on_click = [&](Window&) { ++below_clicks; };
  // vk::f1 + 3 is F4, which drops the list; Up moves from 2 to 1; Enter closes, so only the first
  // two keys expect it open.
  for (const std::uint16_t key : {static_cast<std::uint16_t>(vk::f1 + 3), vk::up, vk::enter}) {
    input::press_key(key);
    process_messages();
    if (key != vk::enter) {
      EXPECT_TRUE(combo.dropped_down()) << key;
    }
  }
  EXPECT_FALSE(combo.dropped_down());
  EXPECT_EQ(combo.item_index(), 1);
  EXPECT_EQ(changes, 2);
  // Enter is taken by the combo and never clicks the form's button.
  EXPECT_EQ(below_clicks, 0);

  // A click into another control closes the list and changes nothing.
  input::click(combo, {10, 10});
  // The first click opens the list; the click on below closes it with the choice left at 1.
  input::click(below, {5, 5});
  process_messages();
  EXPECT_FALSE(combo.dropped_down());
  EXPECT_EQ(combo.item_index(), 1);
}

// The dropped list is drop_down_count rows tall, or as tall as its items; past that count it has
// a scroll bar, and the wheel brings its last item to a row a click takes. A press anywhere
// outside closes it, also where nothing takes the focus, and only one list is open at a time.
TEST_F(ScrollBarTest, ADroppedListShowsItsRowsUpToItsCountScrollsAndClosesOnAnyPressOutside) {
  ComboBox combo(&form);
  combo.set_bounds(150, 10, 140, 21);
  // At most 12 rows show at once.
  combo.drop_down_count = 12;
  ComboBox other(&form);
  other.set_bounds(150, 250, 140, 21);
  other.set_items({"one", "two"});
  Panel beside(&form);
  beside.set_bounds(5, 200, 100, 40);
  process_messages();
  struct Case {
    int items;
    int rows;
    bool bar;
  };
  // 3 items show 3 rows with no bar, 12 show 12 with no bar, and 15 show 12 with a bar.
  for (const Case& c : {Case{3, 3, false}, Case{12, 12, false}, Case{15, 12, true}}) {
    std::vector<std::string> items;
    for (int i = 0; i < c.items; ++i) items.push_back("item " + std::to_string(i));
    combo.set_items(items);
    combo.set_item_index(0);
    input::click(combo, {10, 10});
    process_messages();
    ASSERT_TRUE(combo.dropped_down()) << c.items;
    auto& dropped = dynamic_cast<ListBox&>(*combo.drop_down_list());
    EXPECT_EQ(dropped.rows_per_page(), c.rows) << c.items;
    EXPECT_EQ(dropped.scroll_bar_visible(ScrollBarKind::vertical), c.bar) << c.items;
    // Five notches ask for 15 rows; with 15 items the top stops at 3, leaving the last item on row
    // 11.
    input::wheel(-120 * 5, dropped.client_to_screen({10, 10}));
    process_messages();
    const int last_row = c.items - 1 - dropped.top_index();
    ASSERT_LT(last_row, c.rows) << c.items << ": the wheel brings the last item into view";
    // Two pixels into the last item's row.
    input::click(dropped, {10, last_row * dropped.item_height() + 2});
    process_messages();
    EXPECT_FALSE(combo.dropped_down()) << c.items;
    EXPECT_EQ(combo.item_index(), c.items - 1) << c.items;
  }

  input::click(combo, {10, 10});
  // The panel takes no focus, yet the press still closes the list.
  input::click(beside, {5, 5});
  process_messages();
  EXPECT_FALSE(combo.dropped_down()) << "a press on a panel closes it";
  input::click(combo, {10, 10});
  input::click(other, {10, 10});
  process_messages();
  EXPECT_FALSE(combo.dropped_down());
  // The press that closed the combo's list is not passed on to open the other.
  EXPECT_FALSE(other.dropped_down()) << "the press that closed one list opens no other";
  input::click(other, {10, 10});
  process_messages();
  EXPECT_TRUE(other.dropped_down());
  // Opening a list from code closes any other one that is open.
  combo.set_dropped_down(true);
  EXPECT_FALSE(other.dropped_down()) << "one list open at a time";
}

}  // namespace
}  // namespace vx::ws
