/*
 * Answers the list-box query messages from the box's own fields and turns keys, characters and
 * mouse presses into moves of the current item or changes to the multiple selection, which the
 * owner keeps through QueryItemSelected and NotifySelect. A left press either starts a drag,
 * reports a header click, toggles a row (Ctrl) or selects a range from AnchorIndex_ (Shift);
 * otherwise it starts tracking the held button. Tracking shares cursor_, tracking_ and tracked_
 * with the message handlers: StartTracking arms it, each mouse move or timer tick calls
 * FollowHeldButton, and the release or a lost button ends it through EndTracking.
 */
#include <algorithm>
#include <limits>

#include "controls/command_codes.h"
#include "controls/helpers.h"
#include "controls/virtual_list_box.h"
#include "platform/ws/application.h"
#include "platform/ws/drag.h"
#include "platform/ws/keyboard.h"
#include "platform/ws/messages.h"

// The list box's window messages: keys, mouse, list-box queries and the
// multiple selection.
namespace vx::controls {
namespace {

// Between steps of a button held still above or below the box, so it scrolls at a pace a user can follow.
constexpr std::uint32_t tracking_step_ms = 10;
// The timer's id; window_proc compares wparam against it so other timers still reach the base
// procedure.
constexpr std::uintptr_t tracking_timer = 1;

// Reads the parameter as signed and keeps its low 32 bits, so a -1 passed as wparam comes back as
// -1.
std::int32_t as_index(ws::WParam value) { return static_cast<std::int32_t>(static_cast<std::intptr_t>(value)); }

// Saturates instead of wrapping: an item number of 3000000000 becomes 2147483647.
std::int32_t clamped_index(std::int64_t item) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(item, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// List-box queries are answered from the fields without the base procedure; everything else
// reaches it, before or after this class's own handling.
ws::LResult TOvcCustomVirtualListBox::window_proc(ws::Message& message) {
  switch (message.id) {
    case ws::lb::get_count: return NumItems_;
    case ws::lb::get_cur_sel: return ItemIndex_;
    case ws::lb::get_caret_index: return FocusIndex_;
    case ws::lb::get_top_index: return TopIndex_;
    case ws::lb::get_item_height: return RowHeight_;
    case ws::lb::get_item_rect:
      // lparam points at the caller's Rect; a null pointer is an error. RowRect takes a 64-bit
      // index, so rows off the page get a rect too.
      if (message.lparam == 0) return ws::lb::error;
      *reinterpret_cast<ws::Rect*>(message.lparam) = RowRect(as_index(message.wparam));
      return 0;
    case ws::lb::get_sel: {
      const std::int32_t index = as_index(message.wparam);
      if (index < 0 || index > LastIndex_) return ws::lb::error;
      return QueryItemSelected(index) ? 1 : 0;
    }
    case ws::lb::set_top_index: {
      const std::int32_t index = as_index(message.wparam);
      if (index < 0 || index > LastIndex_) return ws::lb::error;
      SetTopIndex(index);
      return 0;
    }
    case ws::lb::reset_content:
      SetNumItems(0);
      return 0;
    case ws::lb::set_tab_stops: return SetTabStops(message.wparam, message.lparam);
    case ws::lb::set_cur_sel: {
      // Honoured in both modes, as the system's own list boxes do.
      const std::int32_t index = as_index(message.wparam);
      // Unlike the other index checks, -1 is accepted here as well as any item.
      if (index < -1 || index > LastIndex_) return ws::lb::error;
      SetItemIndex(index);
      return 0;
    }
    case ws::lb::set_sel: {
      if (!MultiSelect_) return ws::lb::error;
      // Any positive wparam selects; zero or a negative value deselects.
      const bool selected = as_index(message.wparam) > 0;
      // An lparam of -1 stands for every item.
      const auto index = static_cast<std::int64_t>(message.lparam);
      if (index == -1) {
        SelectAll(selected);
      } else if (index >= 0 && index <= LastIndex_) {
        NotifySelect(static_cast<std::int32_t>(index), selected);
        InvalidateItem(static_cast<std::int32_t>(index));
      } else {
        return ws::lb::error;
      }
      return 0;
    }
    case ws::lb::sel_item_range: {
      if (!MultiSelect_) return ws::lb::error;
      // Both ends come from 16-bit words of lparam, so only items 0 to 65535 can be named; the
      // ends may be given in either order.
      const std::int32_t from = ws::low_word(static_cast<std::uintptr_t>(message.lparam));
      const std::int32_t to = ws::high_word(static_cast<std::uintptr_t>(message.lparam));
      if (from > LastIndex_ || to > LastIndex_) return ws::lb::error;
      SelectRange(from, to, as_index(message.wparam) > 0);
      return 0;
    }
    case ws::msg::get_dialog_code:
      // Adds arrows and characters to the base answer so a dialog hands those keys to the box.
      return TOvcCustomControlEx::window_proc(message) | ws::dialog_code::want_arrows | ws::dialog_code::want_chars;
    // Returning 1 reports the background as erased, so no default erase runs before painting.
    case ws::msg::erase_background: return 1;
    case ws::msg::mouse_activate:
      if (focused()) return TOvcCustomControlEx::window_proc(message);
      // A click must not take the focus from a field whose error is being reported.
      return GetController().ErrorPending ? ws::mouse_activation::no_activate_and_eat
                                          : ws::mouse_activation::activate;
    case ws::msg::set_focus:
    case ws::msg::kill_focus: {
      const ws::LResult result = TOvcCustomControlEx::window_proc(message);
      // The focus row is painted again so its look follows the new focus state.
      InvalidateItem(FocusIndex_);
      return result;
    }
    case ws::msg::size:
      // Size messages can come before the window is made; layout waits for it.
      if (WindowExists()) Resized();
      return TOvcCustomControlEx::window_proc(message);
    case ws::msg::set_font: {
      const ws::LResult result = TOvcCustomControlEx::window_proc(message);
      // While loading, layout is left until loading ends.
      if (WindowExists() && !Loading()) {
        RecalcLayout();
        UpdateScrollBars();
        invalidate();
      }
      return result;
    }
    case ws::msg::vscroll:
      // The low word is the scroll code, the high word the thumb position.
      VerticalScroll(ws::low_word(message.wparam), ws::high_word(message.wparam));
      return 0;
    case ws::msg::hscroll:
      HorizontalScroll(ws::low_word(message.wparam), ws::high_word(message.wparam));
      return 0;
    case ws::msg::key_down: {
      // The base procedure runs first; a handler there can zero wparam to take the key for itself.
      TOvcCustomControlEx::window_proc(message);
      if (message.wparam == 0) return 0;
      // The controller's entry command table maps the key and its shift state to a command code.
      KeyCommand(GetController().EntryCommands().Translate(message));
      return 0;
    }
    case ws::msg::character: {
      TOvcCustomControlEx::window_proc(message);
      if (message.wparam == 0) return 0;
      // An index outside the items, such as -1 for no match, leaves the current item alone.
      const std::int32_t index = QueryCharItem(static_cast<char>(message.wparam));
      if (index >= 0 && index <= LastIndex_) SetItemIndex(index);
      return 0;
    }
    case ws::msg::mouse_move:
      // Kept on every move because ItemAtCursor reads the cursor from here, not from a message.
      cursor_ = ws::point_from_lparam(message.lparam);
      if (tracking_) FollowHeldButton();
      return TOvcCustomControlEx::window_proc(message);
    case ws::msg::left_button_down:
      LeftButtonDown(message);
      return 0;
    case ws::msg::left_button_up:
      // Stops the tracking timer before the base procedure sees the release.
      EndTracking();
      return TOvcCustomControlEx::window_proc(message);
    case ws::msg::timer:
      // Timers other than the tracking one belong to the base procedure.
      if (message.wparam != tracking_timer) return TOvcCustomControlEx::window_proc(message);
      if (tracking_) FollowHeldButton();
      return 0;
    case ws::msg::left_button_double_click:
      cursor_ = ws::point_from_lparam(message.lparam);
      // Double clicks on the header rows stay here; the rest reach the base procedure.
      if (cursor_.y > HeaderRows() * RowHeight_) return TOvcCustomControlEx::window_proc(message);
      return 0;
    default: return TOvcCustomControlEx::window_proc(message);
  }
}

// Extend commands act only with a multiple selection.
void TOvcCustomVirtualListBox::KeyCommand(std::uint16_t command) {
  // With a horizontal bar, Left and Right scroll sideways; without one they fall through and act
  // as Up and Down.
  const bool horizontal_bar = HasHorizontalBar();
  // A page step keeps one row of the old page in view: 10 rows per page step 9, while a page of 1
  // or 2 rows still steps 1.
  const std::int64_t page = std::max(1, RowsPerPage_ - 1);
  switch (command) {
    case ccLeft:
      if (horizontal_bar) {
        if (HOffset_ > 0) SetHOffset(HOffset_ - 1);
        return;
      }
      [[fallthrough]];
    case ccUp:
      // With no current item (-1), Up does nothing, while Down goes to item 0, since -1 + 1 is 0.
      if (ItemIndex_ >= 0) MoveTo(std::max(ItemIndex_ - 1, 0));
      return;
    case ccRight:
      if (horizontal_bar) {
        if (HOffset_ < LastHOffset()) SetHOffset(HOffset_ + 1);
        return;
      }
      [[fallthrough]];
    case ccDown:
      if (NumItems_ > 0) MoveTo(std::min(ItemIndex_ + 1, LastIndex_));
      return;
    // Ctrl+Home and Ctrl+End too, as in the desktop's own lists: a list's one page is all of it.
    case ccHome:
    case ccFirstPage:
      if (NumItems_ > 0) MoveTo(0);
      return;
    case ccEnd:
    case ccLastPage:
      if (NumItems_ > 0) MoveTo(LastIndex_);
      return;
    case ccPrevPage:
    case ccNextPage: {
      if (NumItems_ == 0) return;
      // Worked in 64 bits so that ItemIndex_ + page cannot overflow near the largest count; from
      // item 3 with a page of 9, PrevPage goes to max(0, -6) = 0.
      const std::int64_t target = command == ccPrevPage ? std::max<std::int64_t>(0, ItemIndex_ - page)
                                                        : std::min<std::int64_t>(LastIndex_, ItemIndex_ + page);
      MoveTo(static_cast<std::int32_t>(target));
      return;
    }
    case ccExtendUp:
    case ccExtendDown:
    case ccExtendPgUp:
    case ccExtendPgDn:
    case ccExtendHome:
    case ccExtendEnd: {
      if (!MultiSelect_) return;
      std::int64_t target = ItemIndex_;
      switch (command) {
        case ccExtendUp: target -= 1; break;
        case ccExtendDown: target += 1; break;
        case ccExtendPgUp: target -= RowsPerPage_ - 1; break;
        case ccExtendPgDn: target += RowsPerPage_ - 1; break;
        case ccExtendHome:
          // Already on the first item, or with none current, there is nothing to extend.
          if (ItemIndex_ <= 0) return;
          target = 0;
          break;
        default:
          if (ItemIndex_ >= LastIndex_) return;
          target = LastIndex_;
          break;
      }
      // Clamped to -1 first; SelectAndShow then lifts -1 to 0, so Extend Up from item 0 stays on
      // item 0.
      const auto index = static_cast<std::int32_t>(std::clamp<std::int64_t>(target, -1, LastIndex_));
      // The row is scrolled into view before SelectRangeTo, whose repaints cover only the rows on
      // the current page.
      SelectAndShow(index);
      SelectRangeTo(index);
      return;
    }
    default:
      // Codes from 256 up are user commands for the owner; other unknown codes are ignored.
      if (command >= 256) NotifyUserCommand(command);
      return;
  }
}

// A key's row comes into view also when it is the current one already (the wheel may have
// scrolled it away); the selection then stays as it is.
void TOvcCustomVirtualListBox::MoveTo(std::int32_t target) {
  if (target == ItemIndex_) {
    MakeVisible(target);
  } else {
    SelectTarget(target);
  }
}

// The anchor is read back from ItemIndex_ so it matches whatever SetItemIndex stored, not just the
// requested target.
void TOvcCustomVirtualListBox::SelectTarget(std::int32_t target) {
  SelectAll(false);
  SetItemIndex(target);
  AnchorIndex_ = ItemIndex_;
}

void TOvcCustomVirtualListBox::SelectAll(bool selected) {
  // Only rows on the page whose state will change are repainted, and they are found before the
  // owner is told, while QueryItemSelected still reports the old state; index -1 tells the owner
  // that all items change.
  const std::int64_t last_on_page = std::min<std::int64_t>(std::int64_t{TopIndex_} + RowsPerPage_ - 1, LastIndex_);
  for (std::int64_t index = TopIndex_; index <= last_on_page; ++index) {
    if (QueryItemSelected(static_cast<std::int32_t>(index)) != selected) InvalidateItem(static_cast<std::int32_t>(index));
  }
  NotifySelect(-1, selected);
}

void TOvcCustomVirtualListBox::SelectRange(std::int32_t from, std::int32_t to, bool selected) {
  // Inclusive at both ends and walks in either direction, one owner call per item: from 5 to 2
  // visits 5, 4, 3, 2.
  const std::int32_t step = to < from ? -1 : 1;
  for (std::int32_t index = from;; index += step) {
    NotifySelect(index, selected);
    InvalidateItem(index);
    if (index == to) break;
  }
}

// Sets ItemIndex_ directly rather than through SetItemIndex. The upper bound max(LastIndex_, 0)
// keeps the clamp bounds ordered when the list is empty.
void TOvcCustomVirtualListBox::SelectAndShow(std::int32_t index) {
  index = std::clamp(index, 0, std::max(LastIndex_, 0));
  ItemIndex_ = index;
  MakeVisible(index);
  NotifySelect(index, true);
  InvalidateItem(index);
}

void TOvcCustomVirtualListBox::SelectRangeTo(std::int32_t index) {
  index = std::clamp(index, 0, std::max(LastIndex_, 0));
  // The whole selection is cleared first, so only anchor..index stays selected: anchor 4 and index
  // 7 select 4 to 7.
  SelectAll(false);
  SelectRange(AnchorIndex_, index, true);
  ItemIndex_ = index;
  SetFocusIndex(index);
  // Paints what the selection change invalidated at once.
  update();
}

// The toggled row also becomes the anchor, so a later Shift press extends from it.
void TOvcCustomVirtualListBox::ToggleItem(std::int32_t index) {
  if (index < 0 || index > LastIndex_) return;
  NotifySelect(index, !QueryItemSelected(index));
  SetFocusIndex(index);
  RedrawItem(index);
  ItemIndex_ = index;
  AnchorIndex_ = index;
}

void TOvcCustomVirtualListBox::ExtendSelection(std::int32_t anchor, std::int32_t index) {
  SelectAndShow(index);
  const std::int32_t low = std::min(anchor, index);
  const std::int32_t high = std::max(anchor, index);
  // Selected rows on the page outside low..high are repainted before the owner clears them; rows
  // inside the range are repainted by SelectRange. With anchor 3 and index 6, selected rows 0 to 2
  // and 7 onward get repainted.
  const std::int64_t last_on_page = std::min<std::int64_t>(std::int64_t{TopIndex_} + RowsPerPage_ - 1, LastIndex_);
  for (std::int64_t item = TopIndex_; item <= last_on_page; ++item) {
    const auto row = static_cast<std::int32_t>(item);
    if ((row < low || row > high) && QueryItemSelected(row)) InvalidateItem(row);
  }
  NotifySelect(-1, false);
  SelectRange(anchor, index, true);
  SetFocusIndex(index);
  update();
}

void TOvcCustomVirtualListBox::LeftButtonDown(const ws::Message& message) {
  cursor_ = ws::point_from_lparam(message.lparam);
  const bool automatic_drag = DragMode == TDragMode::dmAutomatic;
  const bool ctrl = (message.wparam & ws::mk::control) != 0;
  const bool shift = (message.wparam & ws::mk::shift) != 0;
  // A press on a selected item may be the start of dragging the selection.
  if (automatic_drag && MultiSelect_ && (!shift || ctrl)) {
    const std::int32_t item = ItemAtPoint(cursor_);
    if (item != -1 && QueryItemSelected(item)) {
      ws::begin_drag(*this, cursor_);
      return;
    }
  }
  // A copy, because the base procedure takes a non-const message.
  ws::Message press = message;
  TOvcCustomControlEx::window_proc(press);
  // A plain press with automatic dragging may also start a drag; per TDragMode it is deferred
  // until the mouse moves, so the click still selects below.
  if (automatic_drag && (!MultiSelect_ || (!ctrl && !shift))) ws::begin_drag(*this, cursor_);
  if (!focused() && can_focus()) set_focus();
  // With a header showing, the top row height of the client area is the header.
  if (ShowHeader_ && cursor_.y < RowHeight_) {
    NotifyHeaderClick(cursor_);
    return;
  }
  if (NumItems_ == 0) return;
  if (MultiSelect_ && ctrl) {
    ToggleItem(ItemAtCursor());
    return;
  }
  if (MultiSelect_ && shift) {
    SelectRangeTo(ItemAtCursor());
    return;
  }
  SelectAll(false);
  // The current item, if any, stays selected after the clear; tracking then moves to the row under
  // the cursor.
  if (ItemIndex_ != -1) {
    NotifySelect(ItemIndex_, true);
    SetFocusIndex(ItemIndex_);
  }
  StartTracking();
}

// The held button is followed event by event, never in a loop of its own: a command that runs
// below the message's delivery goes on while the button is held. The row under the cursor becomes
// current (or extends the selection) on every move and, on a desktop, on a timer, so a button held
// still above or below the box scrolls, until the button is released.
void TOvcCustomVirtualListBox::StartTracking() {
  tracking_ = true;
  tracked_ = -1;
  TrackStep(true);
  // No timer without a desktop; headless runs end tracking through EndWhenNothingComes instead.
  if (!ws::headless()) ws::set_timer(handle(), tracking_timer, tracking_step_ms);
  EndWhenNothingComes();
}

void TOvcCustomVirtualListBox::FollowHeldButton() {
  // Tracking ends once the button is up, a drag has begun, capture is lost or the application is
  // terminating, since no release may arrive then.
  if (!ws::key_is_down(PrimaryMouseButton()) || ws::dragging() || !has_capture() || ws::terminated()) {
    EndTracking();
    return;
  }
  TrackStep(false);
  EndWhenNothingComes();
}

void TOvcCustomVirtualListBox::TrackStep(bool first) {
  const std::int32_t item = ItemAtCursor();
  // A point below the last item changes nothing.
  if (item > LastIndex_) return;
  // The first step, and every step in single selection, makes the row current and the anchor;
  // later steps with a multiple selection extend from the anchor only when the row changed, so
  // idle timer ticks cost nothing.
  if (!MultiSelect_ || first) {
    SetItemIndex(item);
    AnchorIndex_ = item;
    tracked_ = item;
  } else if (item != tracked_) {
    ExtendSelection(AnchorIndex_, item);
    tracked_ = item;
  }
}

// Nobody can release a button the injector no longer holds for a headless run.
void TOvcCustomVirtualListBox::EndWhenNothingComes() {
  // Runs only while tracking in a headless run, and only once no input is pending.
  if (!tracking_ || !ws::headless() || ws::input_pending()) return;
  release_capture();
  EndTracking();
}

void TOvcCustomVirtualListBox::EndTracking() {
  if (!tracking_) return;
  tracking_ = false;
  ws::kill_timer(handle(), tracking_timer);
}

std::int32_t TOvcCustomVirtualListBox::ItemAtCursor() const {
  const std::int64_t y = cursor_.y;
  const std::int64_t header = std::int64_t{HeaderRows()} * RowHeight_;
  const std::int64_t client_height = ClientHeight();
  std::int64_t item = 0;
  // Above the rows the item lies above TopIndex_: with TopIndex_ 10 and row height 17, y = -20
  // gives -1 + 10 - 1 = 8, so holding the button higher scrolls faster.
  if (y < header) {
    item = std::max<std::int64_t>(y / RowHeight_ + TopIndex_ - 1, 0);
  } else if (y < client_height) {
    return ItemInClientArea(y);
  } else {
    // Below the client area, y = 175 with row height 17 and TopIndex_ 10 gives 10 + 10 = 20,
    // capped at LastIndex_.
    item = std::min<std::int64_t>(y / RowHeight_ + TopIndex_, LastIndex_);
  }
  return clamped_index(item);
}

std::int32_t TOvcCustomVirtualListBox::ItemAtPoint(ws::Point point) const {
  const std::int64_t y = point.y;
  if (y < std::int64_t{HeaderRows()} * RowHeight_ || y >= ClientHeight()) return -1;
  const std::int32_t item = ItemInClientArea(y);
  return item > LastIndex_ ? -1 : item;
}

// The partial bottom row counts as the last whole row.
std::int32_t TOvcCustomVirtualListBox::ItemInClientArea(std::int64_t y) const {
  std::int64_t item = y / RowHeight_ + TopIndex_ - HeaderRows();
  // With RowsPerPage_ 10, row height 17 and a client height of 180, y = 175 gives 10, cut to 9,
  // the last whole row.
  if (ClientHeight() % RowHeight_ != 0) item = std::min<std::int64_t>(item, std::int64_t{TopIndex_} + RowsPerPage_ - 1);
  return clamped_index(item);
}

void TOvcCustomVirtualListBox::drag_cancelled(ws::Point point) {
  const ws::LParam at = ws::make_lparam(point.x, point.y);
  ws::Message press{handle(), ws::msg::left_button_down, ws::mk::left_button, at};
  // Both messages go straight to ws::Window::window_proc, past this class's handling and its base
  // control's, so neither selection nor tracking reacts to them.
  ws::Window::window_proc(press);
  ws::Message release{handle(), ws::msg::left_button_up, 0, at};
  ws::Window::window_proc(release);
}

}  // namespace vx::controls
