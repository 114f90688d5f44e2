/*
 * Tests a virtual list box's keyboard, mouse, selection and scroll-bar handling by feeding
 * synthetic input, processing messages and checking ItemIndex, TopIndex, AnchorIndex, HOffset and
 * the events the tests' lambdas count. Each case builds its box with make_box or
 * make_multiple_box, so no state carries from one case to the next. The multiple-selection tests
 * read the fixture's calls and chosen to see what the box asked the owner to select. Several tests
 * drive the mouse tracking loop from inside a callback that runs during that loop, posting the
 * next event or the release so each pass gets exactly one event.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "controls/command_codes.h"
#include "controls/exceptions.h"
#include "controls/virtual_list_box.h"
#include "list_box_fixture.h"
#include "platform/ws/font.h"
#include "platform/ws/input.h"
#include "platform/ws/scroll_bars.h"
#include "support/typing_field.h"

namespace vx::controls {
namespace {

using ListBoxKeys = testing_support::ListBoxTest;
using ListBoxMouse = testing_support::ListBoxTest;

// One key press: the current item before it, the key and modifiers, and the item expected after,
// with -1 meaning no current item.
struct KeyCase {
  std::int32_t before;
  std::uint16_t key;
  ws::ShiftState modifiers;
  std::int32_t after;
};

// The data fixes a page step of 6 items: Page Down from 0 goes to 6, Page Up from 10 to 4, and
// moves past either end stop at 0 or 1999.
TEST_F(ListBoxKeys, KeysMoveTheCurrentItemAsTheControllerTranslatesThem) {
  make_box(2000);
  box->set_focus();
  ws::process_messages();
  const std::vector<KeyCase> cases{
      {-1, ws::vk::down, ws::shift_none, 0},      {-1, ws::vk::home, ws::shift_none, 0},
      {-1, ws::vk::end, ws::shift_none, 1999},    {5, ws::vk::up, ws::shift_none, 4},
      {0, ws::vk::up, ws::shift_none, 0},         {1999, ws::vk::down, ws::shift_none, 1999},
      {0, ws::vk::page_down, ws::shift_none, 6},  {1996, ws::vk::page_down, ws::shift_none, 1999},
      {10, ws::vk::page_up, ws::shift_none, 4},   {3, ws::vk::page_up, ws::shift_none, 0},
      {5, ws::vk::left, ws::shift_none, 4},       {5, ws::vk::right, ws::shift_none, 6},
      // Ctrl+Home and Ctrl+End go to the first and last items, as Home and End do.
      {5, ws::vk::home, ws::shift_ctrl, 0},       {5, ws::vk::end, ws::shift_ctrl, 1999},
      {-1, ws::vk::end, ws::shift_ctrl, 1999},    {0, ws::vk::home, ws::shift_ctrl, 0},
      // Extend keys act only in multiple mode; other commands do nothing.
      {5, ws::vk::down, ws::shift_shift, 5},      {5, ws::vk::up, ws::shift_shift, 5},
      {5, ws::vk::page_down, ws::shift_shift, 5}, {5, ws::vk::page_up, ws::shift_shift, 5},
      {5, ws::vk::home, ws::shift_shift, 5},      {5, ws::vk::end, ws::shift_shift, 5},
      {5, ws::vk::page_up, ws::shift_ctrl, 5},    {5, ws::vk::del, ws::shift_none, 5},
  };
  int clicks = 0;
  // Counts on_click, which must fire once exactly when the current item changes and never
  // otherwise.
  box->on_click = [&](ws::Window&) { ++clicks; };
  for (const KeyCase& c : cases) {
    box->SetItemIndex(c.before);
    // Reset after SetItemIndex, so only the key's effect is counted.
    clicks = 0;
    ws::input::press_key(c.key, c.modifiers);
    ws::process_messages();
    EXPECT_EQ(box->ItemIndex(), c.after) << "key " << c.key << " modifiers " << int{c.modifiers} << " from " << c.before;
    EXPECT_EQ(clicks, c.after != c.before ? 1 : 0) << "key " << c.key;
    // A key that moves the item also moves the anchor there and scrolls the item into view:
    // TopIndex <= after < TopIndex + RowsPerPage.
    if (c.after != c.before) {
      EXPECT_EQ(box->AnchorIndex(), c.after) << "key " << c.key;
      EXPECT_GE(c.after, box->TopIndex()) << "key " << c.key;
      EXPECT_LT(c.after, box->TopIndex() + box->RowsPerPage()) << "key " << c.key;
    }
  }
}

// The wheel scrolled the current row out of view: a key whose row is that row brings it back
// into view and leaves the selection as it is.
TEST_F(ListBoxKeys, AKeyOnTheCurrentRowBringsItIntoViewAfterTheWheel) {
  struct Case {
    std::int32_t current;
    std::uint16_t key;
    ws::ShiftState modifiers;
    // Negative for row 0 and positive for row 1999, so the four notches scroll the view away from
    // the current row.
    int wheel;  // turned away from the row
  };
  const Case cases[] = {
      {0, ws::vk::home, ws::shift_none, -120},      {1999, ws::vk::end, ws::shift_none, 120},
      {0, ws::vk::home, ws::shift_ctrl, -120},      {1999, ws::vk::end, ws::shift_ctrl, 120},
      {0, ws::vk::page_up, ws::shift_none, -120},   {1999, ws::vk::page_down, ws::shift_none, 120},
      {0, ws::vk::up, ws::shift_none, -120},        {1999, ws::vk::down, ws::shift_none, 120},
  };
  make_box(2000);
  box->set_focus();
  int clicks = 0;
  box->on_click = [&](ws::Window&) { ++clicks; };
  for (const Case& c : cases) {
    box->SetItemIndex(c.current);
    // Four notches at a point inside the box; the ASSERT below confirms the row is out of view
    // before the key is pressed.
    for (int notch = 0; notch < 4; ++notch) ws::input::wheel(c.wheel, box->client_to_screen({20, 20}));
    ws::process_messages();
    ASSERT_TRUE(c.current < box->TopIndex() || c.current >= box->TopIndex() + box->RowsPerPage())
        << "the wheel scrolled row " << c.current << " away";
    clicks = 0;
    // Each key's target is the row already current, such as Home at 0 or Down at 1999, so only the
    // view should change.
    ws::input::press_key(c.key, c.modifiers);
    ws::process_messages();
    EXPECT_EQ(box->ItemIndex(), c.current) << "key " << c.key << " modifiers " << int{c.modifiers};
    EXPECT_GE(c.current, box->TopIndex()) << "key " << c.key << " modifiers " << int{c.modifiers};
    EXPECT_LT(c.current, box->TopIndex() + box->RowsPerPage()) << "key " << c.key << " modifiers " << int{c.modifiers};
    EXPECT_EQ(clicks, 0) << "the selection did not change";
  }
}

TEST_F(ListBoxKeys, APageIsOneRowLessThanThePageButAtLeastOne) {
  make_box(2000);
  // Rows 40 high leave room for a single row; a page step of RowsPerPage - 1 would be 0, so Page
  // Down must still move one item.
  box->SetRowHeight(40);
  ASSERT_EQ(box->RowsPerPage(), 1);
  box->set_focus();
  box->SetItemIndex(0);
  ws::input::press_key(ws::vk::page_down);
  ws::process_messages();
  EXPECT_EQ(box->ItemIndex(), 1);

  // An empty box: End and Home do nothing.
  box->SetNumItems(0);
  ws::input::press_key(ws::vk::end);
  ws::input::press_key(ws::vk::page_down);
  ws::process_messages();
  EXPECT_EQ(box->ItemIndex(), -1);
}

TEST_F(ListBoxKeys, LeftAndRightScrollSidewaysWhenThereIsAHorizontalBar) {
  make_box(2000, [](TOvcVirtualListBox& b) { b.SetScrollBars(TScrollStyle::ssBoth); });
  // Two columns more than the box shows.
  box->SetColumns(box->scroll_info(ws::ScrollBarKind::horizontal).page + 2);
  box->set_focus();
  box->SetItemIndex(5);
  // Right moves the offset 1, then 2, then stays at 2, its end; Left brings it back to 1. The
  // current item stays 5 throughout.
  for (const auto& [key, offset] : std::vector<std::pair<std::uint16_t, std::int32_t>>{
           {ws::vk::right, 1}, {ws::vk::right, 2}, {ws::vk::right, 2}, {ws::vk::left, 1}}) {
    ws::input::press_key(key);
    ws::process_messages();
    EXPECT_EQ(box->HOffset(), offset) << key;
    EXPECT_EQ(box->ItemIndex(), 5);
  }
}

TEST_F(ListBoxKeys, UserCommandsReachOnUserCommand) {
  make_box(2000);
  // F5 and F6 are added to the "Default" command set with 256 and 300 as their last values; both
  // must reach OnUserCommand in that order without moving the current item.
  controller->EntryCommands().AddCommand("Default", CommandRow{ws::vk::f1 + 4, 0, 0, 0, 256});
  controller->EntryCommands().AddCommand("Default", CommandRow{ws::vk::f1 + 5, 0, 0, 0, 300});
  std::vector<std::uint16_t> commands;
  box->OnUserCommand = [&](TOvcCustomVirtualListBox&, std::uint16_t command) { commands.push_back(command); };
  box->set_focus();
  box->SetItemIndex(3);
  ws::input::press_key(ws::vk::f1 + 4);
  ws::input::press_key(ws::vk::f1 + 5);
  ws::process_messages();
  EXPECT_EQ(commands, (std::vector<std::uint16_t>{256, 300}));
  EXPECT_EQ(box->ItemIndex(), 3);
}

TEST_F(ListBoxKeys, TypedCharactersGoThroughOnCharToItem) {
  make_box(2000);
  box->OnCharToItem = [](TOvcCustomVirtualListBox&, char ch, std::int32_t& index) {
    // 'c' maps to index 2; 'z' maps to 5000, past the 2000 items, and must leave the current item
    // at 2.
    index = ch == 'z' ? 5000 : ch - 'a';
  };
  box->set_focus();
  box->SetItemIndex(9);
  ws::input::type("c");
  ws::process_messages();
  EXPECT_EQ(box->ItemIndex(), 2);
  ws::input::type("z");
  ws::process_messages();
  EXPECT_EQ(box->ItemIndex(), 2);
}

TEST_F(ListBoxMouse, AClickSelectsTheRowUnderItExceptBelowAShortList) {
  struct Case {
    std::int32_t count;
    int y;
    std::int32_t item;
  };
  // The partial bottom row counts as the last whole row.
  for (const Case& c : {Case{2000, 5, 100}, Case{2000, 15, 101}, Case{2000, 69, 106}, Case{2000, 72, 106},
                        Case{2000, 74, 106}, Case{3, 25, 2}, Case{3, 35, 1}, Case{3, 72, 1}}) {
    make_box(c.count);
    box->SetItemIndex(1);
    box->SetTopIndex(c.count > 100 ? 100 : 0);
    int clicks = 0;
    box->on_click = [&](ws::Window&) { ++clicks; };
    ws::input::click(*box, {20, c.y});
    ws::process_messages();
    EXPECT_EQ(box->ItemIndex(), c.item) << c.count << " y " << c.y;
    // Not while the button holds the mouse, but once it is released.
    EXPECT_EQ(clicks, 1) << c.count << " y " << c.y;
    EXPECT_TRUE(box->focused());
    // The click gives the box focus and releases the mouse capture once it ends.
    EXPECT_FALSE(box->has_capture());
  }
}

TEST_F(ListBoxMouse, TheHeaderTakesClicksWithoutSelecting) {
  make_box(2000, [](TOvcVirtualListBox& b) { b.SetShowHeader(true); });
  std::vector<ws::Point> header_clicks;
  box->OnClickHeader = [&](TOvcCustomVirtualListBox&, const ws::Point& point) { header_clicks.push_back(point); };
  int double_clicks = 0;
  box->on_double_click = [&](ws::Window&) { ++double_clicks; };
  // y 4 lies in the header: the click goes to OnClickHeader at its own point and selects nothing,
  // and a double click there raises no double-click event.
  ws::input::click(*box, {20, 4});
  ws::process_messages();
  EXPECT_EQ(header_clicks, std::vector<ws::Point>{(ws::Point{20, 4})});
  EXPECT_EQ(box->ItemIndex(), -1);

  ws::input::double_click(*box, {20, 4});
  ws::process_messages();
  EXPECT_EQ(double_clicks, 0);
  EXPECT_EQ(box->ItemIndex(), -1);

  // Below the header, y 15 is item 0 and y 25 item 1, so the header takes the first row's place.
  ws::input::click(*box, {20, 15});
  ws::process_messages();
  EXPECT_EQ(box->ItemIndex(), 0);
  ws::input::double_click(*box, {20, 25});
  ws::process_messages();
  EXPECT_EQ(double_clicks, 1);
  EXPECT_EQ(box->ItemIndex(), 1);
}

TEST_F(ListBoxMouse, AButtonHeldOutsideTheBoxScrollsTowardsIt) {
  struct Case {
    std::int32_t top;
    int y;
    std::vector<std::int32_t> tops;
    std::int32_t item;
  };
  // Below: the row under the cursor is 9 rows down from the top, and the
  // top follows the item; above: one row per pass.
  for (const Case& c : {Case{0, 95, {3, 6, 9, 12}, 18}, Case{100, -5, {99, 98, 97, 96}, 96}}) {
    make_box(2000);
    box->SetTopIndex(c.top);
    tops.clear();
    const ws::Point outside{20, c.y};
    // Runs inside the tracking loop at each scroll step; it posts one more move while steps remain
    // and the release after the last, so tops records exactly the expected steps.
    box->OnTopIndexChanged = [&](TOvcCustomVirtualListBox&, std::int32_t top) {
      tops.push_back(top);
      if (tops.size() < c.tops.size()) {
        ws::input::mouse_event(*box, ws::msg::mouse_move, ws::mk::left_button, outside);
      } else {
        ws::input::mouse_event(*box, ws::msg::left_button_up, 0, outside);
      }
    };
    ws::input::mouse_event(*box, ws::msg::left_button_down, ws::mk::left_button, {20, 15});
    ws::input::mouse_event(*box, ws::msg::mouse_move, ws::mk::left_button, outside);
    ws::process_messages();
    EXPECT_EQ(tops, c.tops) << c.y;
    EXPECT_EQ(box->ItemIndex(), c.item) << c.y;
    EXPECT_FALSE(box->has_capture());
  }
}

// On a desktop the button held still below the box scrolls a row step every 10 ms, each step a
// pass of its own: the loop, and a command that runs below the press's delivery, go on between
// steps (before, the press was followed in a loop that ran until the release).
TEST_F(ListBoxMouse, OnADesktopAButtonHeldStillBelowTheBoxScrollsOnATimerUntilReleased) {
  make_box(2000);
  // Leaving headless mode makes the held button scroll on a timer, not in a loop driven by events.
  ws::set_headless(false);
  const ws::Point below{20, 95};
  box->OnTopIndexChanged = [&](TOvcCustomVirtualListBox&, std::int32_t top) {
    tops.push_back(top);
    if (tops.size() == 4) ws::input::mouse_event(*box, ws::msg::left_button_up, 0, below);
  };
  ws::input::mouse_event(*box, ws::msg::left_button_down, ws::mk::left_button, {20, 15});
  ws::input::mouse_event(*box, ws::msg::mouse_move, ws::mk::left_button, below);
  ws::process_messages();
  // Right after the move only that move's step of 3 has happened, and the box still holds the
  // capture.
  EXPECT_EQ(tops, std::vector<std::int32_t>{3}) << "the move's own step, then back to the loop";
  EXPECT_TRUE(box->has_capture());
  for (int tick = 0; tick < 10; ++tick) {
    // Ten ticks of 10 ms on the test clock: three give the steps 6, 9 and 12, and the release
    // posted at the fourth step stops the timer, so the remaining ticks add nothing.
    clock_.advance_nanoseconds(10'000'000);
    ws::process_messages();
  }
  EXPECT_EQ(tops, (std::vector<std::int32_t>{3, 6, 9, 12})) << "a step a tick, none after the release";
  EXPECT_EQ(box->ItemIndex(), 18);
  EXPECT_FALSE(box->has_capture());
}

TEST_F(ListBoxMouse, TheBoxDestroyedWhileTrackingAClickEndsTheLoop) {
  make_box(2000);
  box->on_mouse_down = [this](ws::Window&, ws::MouseButton, ws::ShiftState, ws::Point) {
    // The press posts a user message to the form, which is delivered while the tracking that
    // follows the press is still running.
    ws::post_message(form->handle(), ws::msg::user);
  };
  bool destroyed = false;
  // The hook destroys the box when the user message arrives, during the tracking started by the
  // press. It returns true for that message and false for any other, so the rest are delivered as
  // usual.
  ws::set_message_hook([&](ws::Message& message) {
    if (message.id != ws::msg::user) return false;
    box.reset();
    destroyed = true;
    return true;
  });
  ws::input::mouse_event(*box, ws::msg::left_button_down, ws::mk::left_button, {20, 15});
  ws::input::mouse_event(*box, ws::msg::mouse_move, ws::mk::left_button, {20, 95});
  ws::process_messages();
  // Removes the hook so it cannot act on later messages.
  ws::set_message_hook(nullptr);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(box, nullptr);
}

TEST_F(ListBoxMouse, AClickCannotTakeTheFocusWhileAFieldsErrorIsPending) {
  make_box(2000);
  test::TypingField field(form.get());
  field.set_bounds(250, 10, 80, 20);
  field.set_focus();
  ws::process_messages();
  struct Case {
    bool box_focused;
    bool pending;
    ws::LResult answer;
  };
  // mouse_activate is answered 4 only when the box lacks focus and a field's error is pending;
  // otherwise it is answered 1.
  for (const Case& c : {Case{false, true, 4}, Case{false, false, 1}, Case{true, true, 1}}) {
    if (c.box_focused) box->set_focus();
    ws::process_messages();
    controller->ErrorPending = c.pending;
    EXPECT_EQ(send(ws::msg::mouse_activate, form->handle(), ws::make_lparam(1, ws::msg::left_button_down)), c.answer)
        << c.box_focused << c.pending;
  }

  field.set_focus();
  ws::process_messages();
  controller->ErrorPending = true;
  box->SetItemIndex(-1);
  // With an error pending, a click on the box neither moves focus from the field nor selects a
  // row.
  ws::input::click(*box, {20, 15});
  ws::process_messages();
  EXPECT_TRUE(field.focused());
  EXPECT_EQ(box->ItemIndex(), -1);
  // Cleared so the pending error does not outlast this test's checks.
  controller->ErrorPending = false;
}

using MultipleSelection = testing_support::MultipleSelectionTest;

TEST_F(MultipleSelection, CtrlClickTogglesAndShiftClickSelectsFromTheAnchor) {
  make_multiple_box();
  EXPECT_TRUE(box->MultiSelect());
  // Ctrl-click at y 25 toggles item 2 on and makes it both the anchor and the current item.
  click(25, ws::shift_ctrl);
  EXPECT_EQ(calls, (std::vector<std::pair<std::int32_t, bool>>{{2, true}}));
  EXPECT_EQ(box->AnchorIndex(), 2);
  EXPECT_EQ(box->ItemIndex(), 2);

  // Shift-click at y 55 (item 5) starts with a call for -1 and false, then selects 2 to 5 from the
  // anchor; the anchor stays at 2.
  click(55, ws::shift_shift);
  EXPECT_EQ(calls, (std::vector<std::pair<std::int32_t, bool>>{{-1, false}, {2, true}, {3, true}, {4, true}, {5, true}}));
  EXPECT_EQ(chosen, (std::set<std::int32_t>{2, 3, 4, 5}));
  EXPECT_EQ(box->AnchorIndex(), 2);
  EXPECT_EQ(box->ItemIndex(), 5);
  EXPECT_EQ(box->FocusIndex(), 5);

  // Ctrl-click at y 35 toggles item 3 off and moves the anchor to 3.
  click(35, ws::shift_ctrl);
  EXPECT_EQ(chosen, (std::set<std::int32_t>{2, 4, 5}));
  EXPECT_EQ(box->AnchorIndex(), 3);

  // The selected rows are drawn in the selection colours.
  const std::vector<ws::DrawOp> text_ops = of_kind(full_repaint(), ws::DrawKind::text);
  // Seven rows are drawn, one text operation each; a row's colour depends only on whether chosen
  // holds it.
  ASSERT_EQ(text_ops.size(), 7U);
  for (std::size_t row = 0; row < text_ops.size(); ++row) {
    const bool selected = chosen.contains(static_cast<std::int32_t>(row));
    EXPECT_EQ(text_ops[row].color, selected ? box->SelectColor().TextColor() : box->font().color) << row;
  }
}

TEST_F(MultipleSelection, DraggingExtendsTheSelectionFromWhereThePressWas) {
  make_multiple_box();
  // Item 40 is selected before the drag and must be dropped when the drag selects its range.
  chosen = {40};
  // One event per pass of the tracking loop, fed as the pass paints.
  std::vector<ws::Message> script;
  for (const int y : {25, 35, 45}) {
    script.push_back({box->handle(), ws::msg::mouse_move, ws::mk::left_button, ws::make_lparam(20, y)});
  }
  script.push_back({box->handle(), ws::msg::left_button_up, 0, ws::make_lparam(20, 45)});
  auto supplier = box->OnGetItem;
  // Wraps the item supplier, which runs while the tracking loop paints. It posts the next scripted
  // message only when no input is pending, so each pass sees a single event.
  box->OnGetItem = [&](TOvcCustomVirtualListBox& sender, std::int32_t index, std::string& text) {
    supplier(sender, index, text);
    if (script.empty() || ws::input_pending()) return;
    ws::post_input(script.front());
    script.erase(script.begin());
  };
  ws::input::mouse_event(*box, ws::msg::left_button_down, ws::mk::left_button, {20, 15});
  ws::process_messages();
  EXPECT_TRUE(script.empty());
  // The press at y 15 (item 1) anchors the range, and the moves to y 45 extend it to item 4.
  EXPECT_EQ(chosen, (std::set<std::int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(box->AnchorIndex(), 1);
  EXPECT_EQ(box->ItemIndex(), 4);
}

TEST_F(MultipleSelection, ExtendKeysSelectRanges) {
  make_multiple_box();
  box->set_focus();
  box->SetItemIndex(2);
  // A plain Down moves the current item from 2 to 3 and sets the anchor there, before any Shift
  // key.
  ws::input::press_key(ws::vk::down);
  ws::process_messages();
  ASSERT_EQ(box->AnchorIndex(), 3);
  struct Case {
    std::uint16_t key;
    std::set<std::int32_t> selected;
    std::int32_t item;
  };
  // The anchor stays at 3 while the range grows and shrinks.
  for (const Case& c : {Case{ws::vk::down, {3, 4}, 4}, Case{ws::vk::page_down, {3, 4, 5, 6, 7, 8, 9, 10}, 10},
                        Case{ws::vk::up, {3, 4, 5, 6, 7, 8, 9}, 9}, Case{ws::vk::home, {0, 1, 2, 3}, 0},
                        Case{ws::vk::end, {}, 1999}}) {
    ws::input::press_key(c.key, ws::shift_shift);
    ws::process_messages();
    EXPECT_EQ(box->ItemIndex(), c.item) << c.key;
    if (!c.selected.empty()) {
      EXPECT_EQ(chosen, c.selected) << c.key;
    }
  }
  // Shift+End selects from the anchor 3 to 1999, which is 1997 items. The top of 1993 brings 1999
  // into view: 2000 - 7 rows.
  EXPECT_EQ(chosen.size(), 1997U);
  EXPECT_EQ(box->TopIndex(), 1993);
}

TEST_F(MultipleSelection, SelectionMessagesGoToTheOwner) {
  make_multiple_box();
  // An index of -1 selects every item, after which any index such as 1500 reads as selected; -1
  // with 0 clears them all.
  EXPECT_EQ(send(ws::lb::set_sel, 1, static_cast<ws::LParam>(-1)), 0);
  EXPECT_TRUE(all_selected);
  EXPECT_EQ(send(ws::lb::get_sel, 1500), 1);
  EXPECT_EQ(send(ws::lb::set_sel, 0, static_cast<ws::LParam>(-1)), 0);
  EXPECT_FALSE(all_selected);

  calls.clear();
  // make_lparam(6, 3) gives the range in reverse, and the calls run from 6 down to 3.
  EXPECT_EQ(send(ws::lb::sel_item_range, 1, ws::make_lparam(6, 3)), 0);
  EXPECT_EQ(calls, (std::vector<std::pair<std::int32_t, bool>>{{6, true}, {5, true}, {4, true}, {3, true}}));
  EXPECT_EQ(send(ws::lb::set_sel, 0, 4), 0);
  EXPECT_EQ(chosen, (std::set<std::int32_t>{3, 5, 6}));
  // Index 2000 is past the last item, so set_sel and a range ending there answer ws::lb::error.
  EXPECT_EQ(send(ws::lb::set_sel, 1, 2000), ws::lb::error);
  EXPECT_EQ(send(ws::lb::sel_item_range, 1, ws::make_lparam(3, 2000)), ws::lb::error);
  EXPECT_EQ(send(ws::lb::get_sel, 5), 1);
  EXPECT_EQ(send(ws::lb::get_sel, 4), 0);

  // A protected item is never selected.
  box->OnGetItemStatus = [](TOvcCustomVirtualListBox&, std::int32_t index, bool& protect) { protect = index == 8; };
  // Item 8 is protected by OnGetItemStatus, so the range from 7 to 9 adds only 7 and 9.
  EXPECT_EQ(send(ws::lb::sel_item_range, 1, ws::make_lparam(7, 9)), 0);
  EXPECT_EQ(chosen, (std::set<std::int32_t>{3, 5, 6, 7, 9}));
}

TEST_F(MultipleSelection, MissingOwnerEventsRaise) {
  // be_owner_of sets the box up so its selection goes through the owner events; with an event
  // cleared, the calls below must throw.
  make_box(2000, [this](TOvcVirtualListBox& b) { be_owner_of(b); });
  box->OnSelect = nullptr;
  EXPECT_THROW(box->SetItemIndex(3), EOnSelectNotAssigned);
  box->OnIsSelected = nullptr;
  box->OnSelect = [](TOvcCustomVirtualListBox&, std::int32_t, bool) {};
  EXPECT_THROW(box->SelectAll(false), EOnIsSelectedNotAssigned);
  ws::Message query{box->handle(), ws::lb::get_sel, 3, 0};
  // Sent straight to window_proc so the exception from a get_sel message reaches EXPECT_THROW.
  EXPECT_THROW(box->window_proc(query), EOnIsSelectedNotAssigned);
}

TEST_F(MultipleSelection, IsSetOnlyWhileLoading) {
  make_box(2000);
  // Set after the box is made, the flag is ignored: MultiSelect stays false and set_sel answers
  // error.
  box->SetMultiSelect(true);
  EXPECT_FALSE(box->MultiSelect());
  EXPECT_EQ(send(ws::lb::set_sel, 1, 3), ws::lb::error);
}

}  // namespace
}  // namespace vx::controls

namespace vx::controls {
namespace {

using ListBoxBar = testing_support::ListBoxTest;

// Integer midpoint of the rectangle, rounded toward zero.
ws::Point middle(const ws::Rect& rect) { return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

// Computes the vertical bar's parts from the same client rectangle and scroll info the box uses,
// so clicks land on the arrow, thumb or track.
ws::ScrollBarLayout bar_of(const TOvcVirtualListBox& box) {
  return ws::scroll_bar_layout(box.client_rect(), ws::ScrollBarKind::vertical,
                               box.scroll_info(ws::ScrollBarKind::vertical));
}

// The user's mouse on the bar, from the last page: the up arrow is one row, the track above the
// thumb a page less one row, and the thumb dragged to either end shows the first or the last page.
TEST_F(ListBoxBar, ClicksAndDragsOnTheBarScrollTheBoxWithoutChoosingARow) {
  // The same checks at 2000 items and at a million.
  for (const std::int32_t count : {2000, 1000000}) {
    make_box(count);
    // The top that shows the last page, 2000 - 7 = 1993 for the smaller box.
    const std::int32_t last_top = count - box->RowsPerPage();
    box->SetTopIndex(last_top);
    ws::input::click(*box, middle(bar_of(*box).first_arrow));
    ws::process_messages();
    // The up arrow scrolls one row.
    EXPECT_EQ(box->TopIndex(), last_top - 1) << count;
    const ws::Rect thumb = bar_of(*box).thumb;
    // A click just above the thumb scrolls a page less one row, 1992 to 1986 for 2000 items.
    ws::input::click(*box, {middle(thumb).x, thumb.top - 1});
    ws::process_messages();
    EXPECT_EQ(box->TopIndex(), last_top - 1 - (box->RowsPerPage() - 1)) << count;

    ws::Point grab = middle(bar_of(*box).thumb);
    // Dragging the thumb far above the bar shows the first page, and far below it the last; the
    // current item stays -1 and the capture is released.
    ws::input::drag(*box, grab, {grab.x, -100});
    ws::process_messages();
    EXPECT_EQ(box->TopIndex(), 0) << count;
    grab = middle(bar_of(*box).thumb);
    ws::input::drag(*box, grab, {grab.x, box->ClientHeight() + 100});
    ws::process_messages();
    EXPECT_EQ(box->TopIndex(), last_top) << count << ": the thumb's last position shows the last page";
    EXPECT_EQ(box->ItemIndex(), -1) << count;
    EXPECT_FALSE(box->has_capture());
  }
}

// A box of 40-character rows wider than it: the horizontal bar spans the 40 columns with a page
// of what the box shows, so the thumb dragged to its end shows the rows' ends, and the arrow
// scrolls no further. With every column shown the bar goes.
TEST_F(ListBoxBar, TheHorizontalBarScrollsToTheEndOfTheWidestText) {
  const std::string row = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  make_box(2000, [](TOvcVirtualListBox& b) {
    b.SetScrollBars(TScrollStyle::ssBoth);
    // A fixed-pitch font, so the width of '0' is the width of every character and the page is the
    // client width divided by it.
    b.set_font(ws::Font{"Courier New", 13, false});
  });
  box->OnGetItem = [&row](TOvcCustomVirtualListBox&, std::int32_t, std::string& text) { text = row; };
  box->SetColumns(static_cast<std::int32_t>(row.size()));
  ASSERT_TRUE(box->scroll_bar_visible(ws::ScrollBarKind::horizontal));
  const ws::ScrollInfo info = box->scroll_info(ws::ScrollBarKind::horizontal);
  // The range runs from column 0 to 39, one column for each character of the row.
  EXPECT_EQ(info.max, 39);
  EXPECT_EQ(info.page, box->client_rect().width() / ws::char_width(box->font(), '0'));
  ASSERT_LT(info.page, 40);

  const auto bar = [this] {
    return ws::scroll_bar_layout(box->client_rect(), ws::ScrollBarKind::horizontal,
                                 box->scroll_info(ws::ScrollBarKind::horizontal));
  };
  const ws::Point grab = middle(bar().thumb);
  ws::input::drag(*box, grab, {box->client_rect().width() + 100, grab.y});
  ws::process_messages();
  EXPECT_EQ(box->HOffset(), 40 - info.page) << "the thumb's end shows the rows' last columns";
  const std::vector<std::string> drawn = texts(full_repaint());
  ASSERT_FALSE(drawn.empty());
  // The first drawn row starts at the offset column. Its width plus 2 fits the client width, so
  // its end is shown whole.
  EXPECT_EQ(drawn.front(), row.substr(static_cast<std::size_t>(40 - info.page)));
  EXPECT_LE(ws::text_extent(box->font(), drawn.front()).width + 2, box->client_rect().width()) << "whole";

  // The arrow cannot move the offset past the end, and the thumb stays against the last arrow.
  ws::input::click(*box, middle(bar().last_arrow));
  ws::process_messages();
  EXPECT_EQ(box->HOffset(), 40 - info.page) << "nothing but blank columns lie further";
  EXPECT_EQ(bar().thumb.right, bar().last_arrow.left) << "the thumb stays at its end";

  // Changing the item count resets the offset to 0.
  box->SetNumItems(20);
  EXPECT_EQ(box->HOffset(), 0);
  const int height_with_bar = box->ClientHeight();
  // With every column shown the bar hides, and the client height grows by the bar's size.
  box->SetColumns(info.page);
  EXPECT_FALSE(box->scroll_bar_visible(ws::ScrollBarKind::horizontal)) << "nothing to scroll";
  EXPECT_EQ(box->ClientHeight(), height_with_bar + ws::scroll_bar_size);
}

// Shift with the wheel scrolls a box with a horizontal bar sideways, a notch WheelDelta columns;
// without Shift, or without the bar, the wheel scrolls the rows.
TEST_F(ListBoxBar, ShiftWithTheWheelScrollsSideways) {
  for (const TScrollStyle style : {TScrollStyle::ssBoth, TScrollStyle::ssVertical}) {
    make_box(2000, [style](TOvcVirtualListBox& b) { b.SetScrollBars(style); });
    const bool sideways = style == TScrollStyle::ssBoth;
    // One Shift notch of -120 moves 3 columns when the box has a horizontal bar, and 3 rows when
    // it has only the vertical bar.
    ws::input::wheel(-120, box->client_to_screen({20, 20}), ws::shift_shift);
    ws::process_messages();
    EXPECT_EQ(box->HOffset(), sideways ? 3 : 0);
    EXPECT_EQ(box->TopIndex(), sideways ? 0 : 3);
    // A Shift notch back undoes the sideways move and a plain notch scrolls 3 rows; with only the
    // vertical bar, the two notches move the rows back to 0 and then on to 3.
    ws::input::wheel(120, box->client_to_screen({20, 20}), ws::shift_shift);
    ws::input::wheel(-120, box->client_to_screen({20, 20}));
    ws::process_messages();
    EXPECT_EQ(box->HOffset(), 0);
    EXPECT_EQ(box->TopIndex(), 3);
  }
}

// Whatever moves it, the offset stops where the widest text's end is in view: past it the box
// showed blank columns only, with the thumb at its end. A wider box and a narrower widest text
// bring it back there.
TEST_F(ListBoxBar, TheOffsetStopsWhereTheWidestTextsEndIsInView) {
  constexpr std::int32_t widest = 60;
  // Packs the scroll code into the low 16 bits of WParam and the position into the high 16 bits.
  const auto hscroll = [this](int code, int position = 0) {
    send(ws::msg::hscroll, static_cast<ws::WParam>(code) | static_cast<ws::WParam>(position) << 16);
  };
  struct Case {
    const char* how;
    std::function<void()> move;
  };
  // Every case pushes well past the end, including thumb positions of 60 and 59, and each must
  // stop at widest - page with the bar's position there too.
  const std::vector<Case> cases = {
      {"Right", [] { for (int i = 0; i < 100; ++i) ws::input::press_key(ws::vk::right); }},
      {"Shift with the wheel",
       [this] { for (int i = 0; i < 40; ++i) ws::input::wheel(-120, box->client_to_screen({20, 20}), ws::shift_shift); }},
      {"the bar's arrow", [&] { for (int i = 0; i < 100; ++i) hscroll(ws::scroll_code::line_down); }},
      {"the bar's page", [&] { for (int i = 0; i < 10; ++i) hscroll(ws::scroll_code::page_down); }},
      {"the thumb's track", [&] { hscroll(ws::scroll_code::thumb_track, widest); }},
      {"the thumb's position", [&] { hscroll(ws::scroll_code::thumb_position, widest - 1); }},
  };
  for (const Case& c : cases) {
    make_box(2000, [](TOvcVirtualListBox& b) { b.SetScrollBars(TScrollStyle::ssBoth); });
    box->SetColumns(widest);
    const std::int32_t last = widest - box->scroll_info(ws::ScrollBarKind::horizontal).page;
    ASSERT_GT(last, 0);
    box->set_focus();
    c.move();
    ws::process_messages();
    EXPECT_EQ(box->HOffset(), last) << c.how;
    EXPECT_EQ(box->scroll_info(ws::ScrollBarKind::horizontal).position, last) << c.how;
  }

  // The box made wider shows more columns: the offset comes back by as many.
  const int page = box->scroll_info(ws::ScrollBarKind::horizontal).page;
  // 80 pixels wider shows more columns, and the offset drops to widest minus the new page.
  box->set_bounds(box->left(), box->top(), box->width() + 80, box->height());
  ws::process_messages();
  const int wider_page = box->scroll_info(ws::ScrollBarKind::horizontal).page;
  ASSERT_GT(wider_page, page);
  EXPECT_EQ(box->HOffset(), widest - wider_page);

  // The widest text gone, a narrower one is the widest: the rows are drawn again from where its end shows.
  const std::vector<std::string> drawn = texts(drawn_during([&] { box->SetColumns(wider_page + 3); }));
  EXPECT_EQ(box->HOffset(), 3);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.front(), "m 0");
  box->SetColumns(wider_page - 1);
  EXPECT_EQ(box->HOffset(), 0);
}

}  // namespace
}  // namespace vx::controls
