/*
 * These tests feed simulated input through the input helpers and check what process_messages
 * delivers to windows and controls. They cover how keys become key and character messages under
 * modifiers: Ctrl, Alt as system keys, and Alt with keypad digits. They check that focus, key
 * preview, mouse activation, capture and the pointer's position decide who receives each event.
 * They also check how pop-up menus, combo boxes, list boxes, scroll bars, radio buttons and the
 * default button answer clicks and keys. Queued input is handled only when process_messages runs.
 * Any state it changes, such as focus, applies to the events that come after it.
 */
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/ws/buttons.h"
#include "platform/ws/controls.h"
#include "platform/ws/form.h"
#include "platform/ws/input.h"
#include "platform/ws/keyboard.h"
#include "platform/ws/lists.h"
#include "platform/ws/menu.h"
#include "support/typing_field.h"
#include "tests/platform/ws_test_support.h"

namespace vx::ws {
namespace {

using test::TypingField;
using testing_support::LoggingWindow;
using InputTest = testing_support::WindowSystemTest;

// One key message reduced to its id and key. The defaulted == lets whole sequences be compared
// with EXPECT_EQ.
struct KeyMessage {
  MessageId id;
  WParam key;
  friend bool operator==(const KeyMessage&, const KeyMessage&) = default;
};

// Keeps every logged message whose id lies between key_down and sys_character, in order.
std::vector<KeyMessage> keys_of(const LoggingWindow& window) {
  std::vector<KeyMessage> keys;
  for (const Message& m : window.log) {
    if (m.id >= msg::key_down && m.id <= msg::sys_character) keys.push_back({m.id, m.wparam});
  }
  return keys;
}

TEST_F(InputTest, CtrlCArrivesAsKeyDown67ThenCharacter3) {
  LoggingWindow window;
  window.set_focus();
  bool ctrl_held_at_c = false;
  // The hook samples the keyboard state while the C key-down is handled. Returning false lets the
  // message go on to the window.
  set_message_hook([&](Message& m) {
    if (m.id == msg::key_down && m.wparam == 'C') ctrl_held_at_c = key_is_down(vk::control);
    return false;
  });
  // Pressing with shift_ctrl wraps the C between a Ctrl down and up. Ctrl+C types character 3.
  input::press_key('C', shift_ctrl);
  process_messages();
  const std::vector<KeyMessage> expected{{msg::key_down, vk::control}, {msg::key_down, 67}, {msg::character, 3},
                                         {msg::key_up, 67},            {msg::key_up, vk::control}};
  EXPECT_EQ(keys_of(window), expected);
  EXPECT_TRUE(ctrl_held_at_c) << "the keyboard state is that of the message being handled";
  // Once every message has been handled, Ctrl counts as released again.
  EXPECT_FALSE(key_is_down(vk::control));
}

TEST_F(InputTest, KeysMakeTheCharactersOfTheKeyboard) {
  struct Case {
    std::uint16_t key;
    ShiftState modifiers;
    char expected;
  };
  // With Ctrl, a letter gives its place in the alphabet (Z gives 26), while a digit gives no
  // character (0). Keys such as Left also give 0.
  const Case cases[] = {
      {'A', shift_none, 'a'}, {'A', shift_shift, 'A'},   {'1', shift_shift, '!'},      {vk::escape, shift_none, 27},
      {vk::enter, shift_none, '\r'}, {vk::oem_period, shift_none, '.'}, {vk::oem_minus, shift_shift, '_'},
      {vk::numpad0 + 7, shift_none, '7'}, {'Z', shift_ctrl, 26},      {vk::left, shift_none, 0},
      {'5', shift_ctrl, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(input::character_of(c.key, c.modifiers), c.expected) << "key " << c.key;
  }
}

TEST_F(InputTest, AltKeysComeAsSystemKeys) {
  LoggingWindow window;
  window.set_focus();
  input::press_key('F', shift_alt);
  process_messages();
  // With Alt, the letter's own messages are system ones. Alt's release comes as a plain key_up.
  const std::vector<KeyMessage> expected{{msg::sys_key_down, vk::alt}, {msg::sys_key_down, 'F'},
                                         {msg::sys_character, 'f'},    {msg::sys_key_up, 'F'},
                                         {msg::key_up, vk::alt}};
  EXPECT_EQ(keys_of(window), expected);
}

TEST_F(InputTest, AltWithKeypadDigitsComposesACharacterWhenAltIsReleased) {
  LoggingWindow window;
  window.set_focus();
  input::alt_keypad(65);
  input::alt_keypad(321);  // modulo 256: 65 again
  // 1 gives character 1: the composed value is used as it is, control codes included.
  input::alt_keypad(1);
  process_messages();
  std::vector<WParam> characters;
  for (const KeyMessage& key : keys_of(window)) {
    if (key.id == msg::character) characters.push_back(key.key);
    EXPECT_NE(key.id, msg::sys_character) << "keypad digits make no system characters";
  }
  EXPECT_EQ(characters, (std::vector<WParam>{'A', 'A', 1}));

  // Alt with an ordinary key between the digits and the release composes nothing.
  window.log.clear();
  // The X between the keypad digit and Alt's release cancels the composition.
  input::key_event(vk::alt, true, true);
  input::key_event(vk::numpad0 + 6, true, true);
  input::key_event('X', true, true);
  input::key_event(vk::alt, false, false);
  process_messages();
  for (const KeyMessage& key : keys_of(window)) EXPECT_NE(key.id, msg::character);
}

TEST_F(InputTest, TypingGoesToTheFocusedWindowAtTheTimeItIsHandled) {
  Form form;
  TypingField first(&form);
  TypingField second(&form);
  form.show();
  // After "ab" the focus moves. Since each character goes to whatever window has the focus when it
  // is handled, "c!" ends up in second.
  first.on_change = [&](TypingField& edit) {
    if (edit.text() == "ab") second.set_focus();
  };
  input::type("abc!");
  process_messages();
  EXPECT_EQ(first.text(), "ab");
  EXPECT_EQ(second.text(), "c!");
}

TEST_F(InputTest, FormWithKeyPreviewSeesKeysFirstAndMaySwallowThem) {
  Form form;
  TypingField edit(&form);
  form.key_preview = true;
  std::string seen;
  form.on_key_press = [&](Window&, char& key) {
    seen += key;
    // Setting key to 0 keeps the character from the edit; the form still saw it.
    if (key == 'x') key = 0;
  };
  form.show();
  input::type("axb");
  process_messages();
  EXPECT_EQ(seen, "axb");
  EXPECT_EQ(edit.text(), "ab");
}

TEST_F(InputTest, ClickOnAButtonFocusesItAndClicksOnRelease) {
  Form form;
  TypingField edit(&form);
  Button button(&form, "&Go");
  button.set_bounds(10, 40, 75, 25);
  int clicks = 0;
  button.on_click = [&](Window&) { ++clicks; };
  form.show();
  ASSERT_TRUE(edit.focused());
  // The press focuses the button, and the release inside it clicks it.
  input::click(button, {5, 5});
  process_messages();
  EXPECT_TRUE(button.focused());
  EXPECT_EQ(clicks, 1);
  input::press_key(vk::space);
  process_messages();
  EXPECT_EQ(clicks, 2) << "Space clicks the focused button";
  // The release at x = 200 lies outside the 75-wide button, so no click follows, even though the
  // press landed.
  input::click(button, {200, 5});
  process_messages();
  EXPECT_EQ(clicks, 2) << "released outside: no click";
}

TEST_F(InputTest, MouseActivateAnswerCanEatTheClick) {
  Form form;
  Button other(&form, "other");
  struct Refusing : LoggingWindow {
    using LoggingWindow::LoggingWindow;
    LResult window_proc(Message& m) override {
      if (m.id == msg::mouse_activate) {
        log.push_back(m);
        // This answer swallows the button press only. The release still arrives, as the counts
        // below show.
        return mouse_activation::no_activate_and_eat;
      }
      return LoggingWindow::window_proc(m);
    }
  } refusing(&form);
  form.show();
  input::click(refusing, {1, 1});
  process_messages();
  const std::vector<MessageId> ids = refusing.ids();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), msg::mouse_activate), 1);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), msg::left_button_down), 0);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), msg::left_button_up), 1) << "only the press is eaten";
}

TEST_F(InputTest, WhileTheCaptureIsHeldTheMouseReportsToItsHolder) {
  Form form;
  LoggingWindow source(&form);
  LoggingWindow elsewhere(&form);
  source.set_bounds(0, 0, 50, 20);
  elsewhere.set_bounds(100, 0, 50, 20);
  source.captures_mouse = true;
  form.show();
  // The press is posted straight to source, which takes the capture.
  post_input({source.handle(), msg::left_button_down, mk::left_button, make_lparam(5, 5)});
  // The click is aimed at elsewhere, but under capture its messages go to source.
  input::click(elsewhere, {5, 6});
  process_messages();
  EXPECT_TRUE(elsewhere.ids().empty());
  const auto release = std::find_if(source.log.begin(), source.log.end(),
                                    [](const Message& m) { return m.id == msg::left_button_up; });
  ASSERT_NE(release, source.log.end());
  // elsewhere starts at x = 100, so its (5, 6) is (105, 6) in source's coordinates.
  EXPECT_EQ(point_from_lparam(release->lparam), (Point{105, 6})) << "in the holder's own coordinates";
  EXPECT_EQ(capture_window(), nullptr) << "the release gives the capture back";
}

TEST_F(InputTest, DragMovesWithTheButtonHeld) {
  Form form;
  LoggingWindow target(&form);
  form.show();
  std::vector<Point> moves;
  target.on_mouse_move = [&](Window&, ShiftState shift, Point p) {
    if ((shift & shift_left) != 0) moves.push_back(p);
  };
  // Four steps from (0, 0) to (40, 8), each adding (10, 2). Only moves made with the left button
  // held are recorded.
  input::drag(target, {0, 0}, {40, 8}, 4);
  process_messages();
  EXPECT_EQ(moves, (std::vector<Point>{{10, 2}, {20, 4}, {30, 6}, {40, 8}}));
}

TEST_F(InputTest, MouseEnterAndLeaveFollowThePointer) {
  Form form;
  Label one(&form, "one");
  Label two(&form, "two");
  two.set_bounds(0, 30, 40, 15);
  std::vector<std::string> events;
  one.on_mouse_enter = [&](Window&) { events.emplace_back("enter one"); };
  one.on_mouse_leave = [&](Window&) { events.emplace_back("leave one"); };
  two.on_mouse_enter = [&](Window&) { events.emplace_back("enter two"); };
  form.show();
  input::click(one, {1, 1});
  input::click(two, {1, 1});
  process_messages();
  // Clicking two moves the pointer out of one, so one's leave comes before two's enter.
  EXPECT_EQ(events, (std::vector<std::string>{"enter one", "leave one", "enter two"}));
}

TEST_F(InputTest, RightClickShowsThePopupMenuAndRunsTheChosenItemAfterwards) {
  Form form;
  TypingField edit(&form);
  PopupMenu menu;
  std::vector<std::string> run;
  menu.add("&Restore", [&](MenuItem&) { run.emplace_back("restore"); }).enabled = false;
  menu.add("&Copy", [&](MenuItem&) { run.emplace_back("copy"); });
  edit.popup_menu = &menu;
  form.show();
  // Chooses the item the next pop-up will return, in place of a user's pick.
  choose_next_popup_item("&Restore");
  input::click(edit, {3, 4}, MouseButton::right);
  process_messages();
  // The disabled item is chosen, but its handler never runs.
  EXPECT_TRUE(run.empty()) << "a disabled item cannot be chosen";
  ASSERT_TRUE(menu.last_popup.has_value());
  // The pop-up opens at the click point in screen coordinates.
  EXPECT_EQ(*menu.last_popup, edit.client_to_screen({3, 4}));
  choose_next_popup_item("&Copy");
  input::click(edit, {3, 4}, MouseButton::right);
  process_messages();
  EXPECT_EQ(run, (std::vector<std::string>{"copy"}));
}

// Shift+F10 and the Menu key show the pop-up menu of the focused control, or of the nearest
// window out from it that has one, at its top left; other keys and plain F10 show none.
TEST_F(InputTest, TheMenuKeysShowThePopupMenuARightClickShows) {
  Form form;
  Window panel(&form);
  panel.set_bounds(10, 10, 200, 100);
  TypingField edit(&panel);
  edit.set_bounds(5, 5, 80, 21);
  PopupMenu menu;
  panel.popup_menu = &menu;
  form.show();
  edit.set_focus();
  process_messages();
  // F10 without Shift, and Down, must show no menu.
  input::press_key(vk::f1 + 9);
  input::press_key(vk::down);
  process_messages();
  EXPECT_FALSE(menu.last_popup.has_value());
  // int{vk::apps} gives both pairs the same type, so the braced list can be deduced; vk::f1 + 9 is
  // already an int. The edit has no menu, so the panel's menu opens at the panel's top left.
  for (const auto& [key, shift] : {std::pair{vk::f1 + 9, shift_shift}, std::pair{int{vk::apps}, shift_none}}) {
    menu.last_popup.reset();
    input::press_key(static_cast<std::uint16_t>(key), shift);
    process_messages();
    ASSERT_TRUE(menu.last_popup.has_value()) << key;
    EXPECT_EQ(*menu.last_popup, panel.client_to_screen({0, 0}));
  }
}

TEST_F(InputTest, ListsChangeSelectionByKeysAndClicks) {
  Form form;
  ComboBox combo(&form);
  ListBox list(&form);
  list.set_bounds(0, 40, 100, 60);
  combo.set_items({"Quorvex Universal", "Quorvex Universal FX"});
  combo.set_item_index(0);
  list.set_items({"zero", "one", "two"});
  int combo_changes = 0;
  int list_clicks = 0;
  combo.on_change = [&](ComboBox&) { ++combo_changes; };
  list.on_click = [&](Window&) { ++list_clicks; };
  form.show();
  // The combo is the control that receives the keys here. Its first Down moves it from 0 to 1; the
  // second is already at the last item and changes nothing.
  input::press_key(vk::down);
  input::press_key(vk::down);
  process_messages();
  EXPECT_EQ(combo.item_index(), 1);
  EXPECT_EQ(combo.text(), "Quorvex Universal FX");
  EXPECT_EQ(combo_changes, 1) << "no change past the last item";
  // Clicking one pixel into the third row selects index 2.
  input::click(list, {5, list.item_height() * 2 + 1});
  process_messages();
  EXPECT_EQ(list.item_index(), 2);
  EXPECT_EQ(list_clicks, 1);
  // Clearing the items leaves no selection and an empty text.
  combo.clear_items();
  EXPECT_EQ(combo.item_index(), -1);
  EXPECT_EQ(combo.text(), "");
}

// A second click soon after the first arrives as a double-click: it still closes the list the
// first opened.
TEST_F(InputTest, EachOfTwoQuickClicksOnAComboBoxOpensOrClosesItsList) {
  Form form;
  ComboBox combo(&form);
  combo.set_items({"alpha", "beta"});
  form.show();
  // Both clicks of the double-click count: the first opens the list, the second closes it.
  input::double_click(combo, {5, 5});
  process_messages();
  EXPECT_FALSE(combo.dropped_down());
  input::click(combo, {5, 5});
  process_messages();
  EXPECT_TRUE(combo.dropped_down());
  // The list is open, so the first click closes it and the second opens it again.
  input::double_click(combo, {5, 5});
  process_messages();
  EXPECT_TRUE(combo.dropped_down());
}

// Home, End, PgUp, PgDn (a page of the dropped list's rows, less one) and an item's first letter
// choose in a combo box, closed and open; the letter cycles through the items it starts, in either
// case. Tab closes an open list and moves the focus on.
TEST_F(InputTest, AComboBoxTakesThePageKeysAndFirstLettersOpenOrClosed) {
  Form form;
  ComboBox combo(&form);
  Button next(&form, "Next");
  next.set_bounds(0, 200, 75, 25);
  // Four rows are shown, so a page moves three: 0 to 3 to 6, and then 7 at the end.
  combo.drop_down_count = 4;
  combo.set_items({"alpha", "beta", "Bravo", "charlie", "delta", "echo", "foxtrot", "golf"});
  int changes = 0;
  combo.on_change = [&](ComboBox&) { ++changes; };
  form.show();
  combo.set_focus();
  process_messages();
  struct Step {
    std::uint16_t key;
    char letter;
    int index;
  };
  for (const bool open : {false, true}) {
    // set_item_index is not counted in changes: each pass adds exactly 13.
    combo.set_item_index(-1);
    combo.set_dropped_down(open);
    // Letters ignore case and cycle: 'b' gives beta (1), then 'B' gives Bravo (2), then 'b' goes
    // back to beta. 'z' matches nothing and keeps 7. Of the 14 steps, only 'z' changes nothing,
    // hence 13 per pass.
    for (const Step step : {Step{vk::end, 0, 7}, Step{vk::home, 0, 0}, Step{vk::page_down, 0, 3},
                            Step{vk::page_down, 0, 6}, Step{vk::page_down, 0, 7}, Step{vk::page_up, 0, 4},
                            Step{0, 'b', 1}, Step{0, 'B', 2}, Step{0, 'b', 1}, Step{0, 'g', 7},
                            Step{0, 'z', 7}, Step{vk::page_up, 0, 4}, Step{vk::page_up, 0, 1}, Step{vk::page_up, 0, 0}}) {
      if (step.key != 0) {
        input::press_key(step.key);
      } else {
        input::type(std::string(1, step.letter));
      }
      process_messages();
      EXPECT_EQ(combo.item_index(), step.index) << (open ? "open " : "closed ") << step.key << step.letter;
      EXPECT_EQ(combo.dropped_down(), open);
    }
  }
  EXPECT_EQ(changes, 2 * 13);
  // Tab is left open from the second pass. It closes the list and moves the focus to Next.
  input::press_key(vk::tab);
  process_messages();
  EXPECT_FALSE(combo.dropped_down());
  EXPECT_TRUE(next.focused());
}

// A list longer than its window shows a vertical bar the user can scroll with; a short one none.
TEST_F(InputTest, AListLongerThanItsWindowScrollsWithItsBar) {
  Form form;
  ListBox list(&form);
  // Three rows plus 6 pixels, so three items fit without a bar.
  list.set_bounds(0, 0, 120, list.item_height() * 3 + 6);
  list.set_items({"zero", "one", "two"});
  form.show();
  process_messages();
  EXPECT_FALSE(list.scroll_bar_visible(ScrollBarKind::vertical));

  list.set_items({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
  ASSERT_TRUE(list.scroll_bar_visible(ScrollBarKind::vertical));
  // For ten items the expected info is 0, 9 (the last index), the rows per page and 0.
  EXPECT_EQ(list.scroll_info(ScrollBarKind::vertical), (ScrollInfo{0, 9, list.rows_per_page(), 0}));
  // The top index at which the last item sits in the bottom row; scrolling stops there.
  const int last_top = 10 - list.rows_per_page();
  struct Step {
    int code;
    int position;
    int top;
  };
  // line_down at last_top stays there, thumb_track jumps to its position (2), and page_up and
  // line_up stop at 0.
  for (const Step step : {Step{scroll_code::line_down, 0, 1}, Step{scroll_code::page_down, 0, 1 + list.rows_per_page()},
                          Step{scroll_code::bottom, 0, last_top}, Step{scroll_code::line_down, 0, last_top},
                          Step{scroll_code::thumb_track, 2, 2}, Step{scroll_code::page_up, 0, 0},
                          Step{scroll_code::line_up, 0, 0}}) {
    input::scroll(list, ScrollBarKind::vertical, step.code, step.position);
    process_messages();
    EXPECT_EQ(list.top_index(), step.top) << step.code;
    EXPECT_EQ(list.scroll_info(ScrollBarKind::vertical).position, step.top) << step.code;
  }
  // Shrinking the list to one item hides the bar again.
  list.set_items({"only"});
  EXPECT_FALSE(list.scroll_bar_visible(ScrollBarKind::vertical));
}

TEST_F(InputTest, RadioButtonsOfAParentExcludeEachOther) {
  Form form;
  GroupBox group(&form, "Methodology");
  RadioButton automatic(&group, "Automatic");
  RadioButton manual(&group, "Choose Firmware Update File");
  CheckBox check(&form, "Don't ask again");
  manual.set_bounds(0, 20, 120, 17);
  check.set_bounds(0, 120, 120, 17);
  automatic.set_checked(true);
  form.show();
  // The two radios share the group box as parent, so checking manual unchecks automatic. The check
  // box belongs to the form and stays out of the group.
  input::click(manual, {2, 2});
  input::click(check, {2, 2});
  process_messages();
  EXPECT_TRUE(manual.checked());
  EXPECT_FALSE(automatic.checked());
  EXPECT_TRUE(check.checked());
  // The click left the check box focused, so Space toggles it back off.
  input::press_key(vk::space);
  process_messages();
  EXPECT_FALSE(check.checked());
}

TEST_F(InputTest, WheelGoesToTheWindowUnderThePointerAndOnToTheParentUnlessHandled) {
  Form form;
  LoggingWindow outer(&form);
  outer.set_bounds(0, 0, 200, 100);
  Button inner(&outer, "b");
  Button elsewhere(&form, "e");
  elsewhere.set_bounds(0, 150, 75, 25);
  form.show();
  elsewhere.set_focus();
  // The focus is on elsewhere, yet the wheel goes to the button under (10, 10). The button does
  // not handle it, so it passes on to outer, whose log records it.
  input::wheel(-120, {10, 10});
  process_messages();
  const auto wheel = std::find_if(outer.log.begin(), outer.log.end(),
                                  [](const Message& m) { return m.id == msg::mouse_wheel; });
  ASSERT_NE(wheel, outer.log.end());
  EXPECT_EQ(static_cast<std::int16_t>(high_word(wheel->wparam)), -120);
}

TEST_F(InputTest, ScrollRequestsReachTheWindowAndCancelModeEndsAPress) {
  LoggingWindow window;
  window.captures_mouse = true;
  // For a vscroll, wparam carries the scroll code in its low word and the position in its high
  // word.
  input::scroll(window, ScrollBarKind::vertical, scroll_code::thumb_track, 100);
  // captures_mouse makes this press take the capture.
  post_input({window.handle(), msg::left_button_down, mk::left_button, make_lparam(1, 1)});
  process_messages();
  ASSERT_FALSE(window.log.empty());
  EXPECT_EQ(window.log.front().id, msg::vscroll);
  EXPECT_EQ(low_word(window.log.front().wparam), scroll_code::thumb_track);
  EXPECT_EQ(high_word(window.log.front().wparam), 100);
  EXPECT_TRUE(window.has_capture());
  // cancel_mode ends the press and gives the capture back.
  window.perform(msg::cancel_mode);
  EXPECT_FALSE(window.has_capture());
}

}  // namespace
}  // namespace vx::ws

namespace vx::ws {
namespace {

// Enter presses the focused button; in another control it presses the form's default button, unless
// that control takes all keys itself (an open combo box). Tab shows where the focus went.
TEST_F(InputTest, EnterPressesTheFocusedOrTheDefaultButtonAndTabShowsTheFocus) {
  Form form;
  TypingField edit(&form);
  Button quit(&form, "Quit");
  Button ok(&form, "OK");
  ComboBox combo(&form);
  quit.set_bounds(0, 40, 75, 25);
  ok.set_bounds(80, 40, 75, 25);
  combo.set_bounds(0, 80, 120, 21);
  combo.set_items({"one", "two"});
  std::vector<std::string> pressed;
  quit.on_click = [&](Window&) { pressed.emplace_back("quit"); };
  ok.on_click = [&](Window&) { pressed.emplace_back("ok"); };
  form.show();
  edit.set_focus();
  process_messages();

  input::press_key(vk::enter);
  process_messages();
  // With no default button, Enter in the edit presses nothing.
  EXPECT_TRUE(pressed.empty()) << "no default button yet";
  ok.is_default = true;
  input::press_key(vk::enter);
  process_messages();
  EXPECT_EQ(pressed, std::vector<std::string>{"ok"});
  // The Enter went to the button, so the edit's text is still empty.
  EXPECT_EQ(edit.text(), "") << "the Enter was the button's, not typed";

  // Drawing is recorded only around the Tab, so only the repaints caused by the focus change are
  // inspected.
  reset_drawing_log();
  record_drawing(true);
  input::press_key(vk::tab);
  process_messages();
  record_drawing(false);
  ASSERT_TRUE(quit.focused());
  const std::vector<DrawOp> drawn = drawing_of(quit.handle());
  EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](const DrawOp& op) { return op.kind == DrawKind::focus_rect; }))
      << "the focused button shows it";
  // Enter in a focused button presses that button, not the default one.
  input::press_key(vk::enter);
  process_messages();
  EXPECT_EQ(pressed, (std::vector<std::string>{"ok", "quit"}));

  combo.set_focus();
  combo.set_dropped_down(true);
  // An open combo box takes the Enter itself, closing its list, and no button is pressed.
  input::press_key(vk::enter);
  process_messages();
  EXPECT_FALSE(combo.dropped_down());
  EXPECT_EQ(pressed.size(), 2u) << "the open list took the Enter";
}

}  // namespace
}  // namespace vx::ws
