/*
 * Draws a scrolling list whose rows are not stored. While painting it asks event handlers for each
 * visible row's text, colours, protection and selection, so the item count can reach the int32
 * maximum. RecalcLayout derives the row height, rows per page and character width from the font.
 * UpdateScrollBars maps the count onto the bar through ScrollDivisor_. MoveTopRow moves the top
 * row, scrolls the pixels and invalidates only what was uncovered. Between BeginUpdate and
 * EndUpdate, paint only gathers clip boxes into SuspendedPart_ and RowsMoved_ for EndUpdate to
 * repaint. The horizontal offset counts characters and is kept so the widest text's end stays in
 * view.
 */
#include "controls/virtual_list_box.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "controls/exceptions.h"
#include "controls/messages.h"
#include "platform/ws/messages.h"

namespace vx::controls {
namespace {

// Default item count, also used when SetNumItems gets a negative value.
constexpr std::int32_t largest_count = std::numeric_limits<std::int32_t>::max();
// Row and header texts pass through a 256-byte buffer.
constexpr std::size_t longest_text = 255;
// Size of TabStops_; SetTabStops keeps at most this many and reports when more were asked for.
constexpr std::size_t most_tab_stops = 128;
// Its 52 letters are measured together, and the width divided by 52 gives the average character
// width.
constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

std::int32_t clamp_index(std::int64_t value) {
  // Saturates 64-bit index arithmetic into int32, so a sum past the end becomes the largest index
  // rather than wrapping.
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(), largest_count));
}

int clamp_pixels(std::int64_t value) {
  // Only half the int range is allowed, so a row height or margin added to the result still fits.
  // Row 2^31 at 20 px becomes about 1.07e9, not an overflow.
  return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min() / 2,
                                                    std::numeric_limits<int>::max() / 2));
}

// With these alignments IntegralHeight is refused by SetIntegralHeight and cleared by
// bounds_changed.
bool aligned_to_side(ws::Align align) {
  return align == ws::Align::left || align == ws::Align::right || align == ws::Align::client;
}

}  // namespace

TOvcCustomVirtualListBox::TOvcCustomVirtualListBox(ws::Window* parent)
    : TOvcCustomControlEx(parent),
      HeaderColor_(ws::color::button_text, ws::color::button_face),
      ProtectColor_(ws::color::white, ws::color::red),
      SelectColor_(ws::color::highlight_text, ws::color::highlight),
      NumItems_(largest_count),
      LastIndex_(largest_count - 1) {
  for (TOvcColors* colours : {&HeaderColor_, &ProtectColor_, &SelectColor_}) {
    // Any change to a colour pair repaints the whole box.
    colours->OnColorChange = [this] { invalidate(); };
  }
  set_color(ws::color::window);
  set_tab_stop(true);
  set_border_style(ws::BorderStyle::single);
  set_bounds(left(), top(), 100, 150);
  captures_mouse = true;
}

TOvcCustomVirtualListBox::~TOvcCustomVirtualListBox() = default;

void TOvcCustomVirtualListBox::CreateWnd() {
  TOvcCustomControlEx::CreateWnd();
  // RecalcLayout and UpdateScrollBars do nothing without a window, so layout can only be worked
  // out once the window exists.
  WindowMade();
}

void TOvcCustomVirtualListBox::WindowMade() {
  ApplyScrollStyle();
  created_ = true;
  // The last index and focus row are reset each time the window is made, including the remake in
  // ctl3d_changed.
  LastIndex_ = NumItems_ - 1;
  FocusIndex_ = 0;
  RecalcLayout();
  UpdateScrollBars();
}

// The look of a single border is part of the window's style: the window is made again.
void TOvcCustomVirtualListBox::ctl3d_changed() {
  TOvcCustomControlEx::ctl3d_changed();
  // Skipped while loading, and for other borders or a box that has no window yet.
  if (border_style() != ws::BorderStyle::single || !WindowExists() || Loading()) return;
  WindowMade();
  invalidate();
}

// The bars the style names are shown by UpdateScrollBars while they have something to scroll.
void TOvcCustomVirtualListBox::ApplyScrollStyle() {
  if (!HasHorizontalBar()) show_scroll_bar(ws::ScrollBarKind::horizontal, false);
  if (ScrollBars_ != TScrollStyle::ssVertical && ScrollBars_ != TScrollStyle::ssBoth) {
    show_scroll_bar(ws::ScrollBarKind::vertical, false);
  }
}

bool TOvcCustomVirtualListBox::HasHorizontalBar() const {
  return ScrollBars_ == TScrollStyle::ssHorizontal || ScrollBars_ == TScrollStyle::ssBoth;
}

// Whole characters that fit the client width, at least 1: 200 px at 7 px a character gives 28.
std::int32_t TOvcCustomVirtualListBox::ShownColumns() const { return std::max(1, client_rect().width() / CharWidth_); }

// With Columns_ 40 and 28 shown, the offset can go up to 12; it is 0 whenever everything fits.
std::int32_t TOvcCustomVirtualListBox::LastHOffset() const { return std::max(0, Columns_ - ShownColumns()); }

void TOvcCustomVirtualListBox::SetAutoRowHeight(bool value) {
  if (value == AutoRowHeight_) return;
  AutoRowHeight_ = value;
  // Turning auto height off keeps the current height; turning it on measures straight away.
  if (!value) return;
  RecalcLayout();
  UpdateScrollBars();
  invalidate();
}

void TOvcCustomVirtualListBox::SetColumns(std::int32_t value) {
  // A negative width becomes 0, so LastHOffset is 0 and the offset is moved back to the first
  // column.
  Columns_ = std::max(value, 0);
  UpdateScrollBars();
  KeepWidestEndInView();
}

void TOvcCustomVirtualListBox::SetHeader(const std::string& value) {
  if (value == Header_) return;
  Header_ = value;
  invalidate();
}

void TOvcCustomVirtualListBox::SetIntegralHeight(bool value) {
  // Turning integral height off changes no layout; turning it on relays out at once.
  if (value && aligned_to_side(align())) return;
  if (value == IntegralHeight_) return;
  IntegralHeight_ = value;
  if (value) {
    RecalcLayout();
    UpdateScrollBars();
  }
}

void TOvcCustomVirtualListBox::SetMultiSelect(bool value) {
  // Outside loading the call is ignored, so selection mode only comes from stored properties.
  if (Loading()) MultiSelect_ = value;
}

void TOvcCustomVirtualListBox::SetRowHeight(std::int32_t value) {
  // A row of no height would leave the layout and hit tests nothing to divide by.
  if (value < 1 || value == RowHeight_) return;
  // An explicit height at run time turns auto height off; otherwise the next RecalcLayout would
  // measure over it.
  if (!Loading()) AutoRowHeight_ = false;
  RowHeight_ = value;
  RecalcLayout();
  UpdateScrollBars();
  invalidate();
}

void TOvcCustomVirtualListBox::ChangeScale(int multiplier, int divisor) {
  if (multiplier == divisor || multiplier <= 0 || divisor <= 0) return;
  // Height 16 scaled 3/2 gives 24; scaled 1/100 it rounds to 0 and the clamp raises it to 1.
  const double scaled = std::round(static_cast<double>(RowHeight_) * multiplier / divisor);
  RowHeight_ = static_cast<std::int32_t>(std::clamp(scaled, 1.0, double{std::numeric_limits<std::int32_t>::max()}));
  RecalcLayout();
  UpdateScrollBars();
  invalidate();
}

void TOvcCustomVirtualListBox::SetScrollBars(TScrollStyle value) {
  if (value == ScrollBars_) return;
  ScrollBars_ = value;
  // Without a window only the style is stored; WindowMade applies it when the window is made.
  if (!WindowExists()) return;
  ApplyScrollStyle();
  RecalcLayout();
  UpdateScrollBars();
  invalidate();
}

void TOvcCustomVirtualListBox::SetShowHeader(bool value) {
  if (value == ShowHeader_) return;
  ShowHeader_ = value;
  RecalcLayout();
  UpdateScrollBars();
  invalidate();
}

void TOvcCustomVirtualListBox::SetUseTabStops(bool value) {
  if (value == UseTabStops_) return;
  UseTabStops_ = value;
  invalidate();
}

void TOvcCustomVirtualListBox::RecalcLayout() {
  if (!WindowExists()) return;
  const ws::Font& box_font = font();
  // "Wy" measures a capital's height and a descender together.
  if (AutoRowHeight_ && !Loading()) RowHeight_ = std::max(1, ws::text_extent(box_font, "Wy").height);
  // Whole rows under the header, at least 1: client 200 px with 16 px rows and one header row
  // gives 12 - 1 = 11.
  RowsPerPage_ = std::max(1, ClientHeight() / RowHeight_ - HeaderRows());
  const int letters = ws::text_extent(box_font, alphabet).width;
  // The alphabet measured at 364 px gives a 7 px character and a dialog unit of 1. SetTabStops
  // multiplies positions by this value.
  DialogUnit_ = letters / 52 / 4;
  CharWidth_ = std::max(1, letters / 52);
}

void TOvcCustomVirtualListBox::UpdateScrollBars() {
  if (!WindowExists()) return;
  ScrollDivisor_ = 1;
  if (NumItems_ <= 32767) {
    ScrollRange_ = NumItems_;
  } else {
    // Counts above 32767 are scaled down. For 100000 items, 100000 / 32768 = 3 doubled gives 6,
    // for a range of 16666.
    ScrollDivisor_ = (NumItems_ / 32768) * 2;
    ScrollRange_ = NumItems_ / ScrollDivisor_;
  }
  const bool vertical = ScrollBars_ == TScrollStyle::ssVertical || ScrollBars_ == TScrollStyle::ssBoth;
  // Zero means nothing to scroll, either because the vertical bar is off or because every row fits
  // on one page.
  if (!vertical || NumItems_ <= RowsPerPage_) ScrollRange_ = 0;
  if (vertical) {
    const ws::ScrollInfo bar{0, ScrollRange_ - 1, ScrollPage(), TopIndex_ / ScrollDivisor_};
    // A bar that already matches is left alone.
    if (scroll_info(ws::ScrollBarKind::vertical) != bar) set_scroll_info(ws::ScrollBarKind::vertical, bar);
    // As the system's list boxes do, the bar goes when there is nothing to scroll.
    show_scroll_bar(ws::ScrollBarKind::vertical, ScrollRange_ > 0);
  }
  if (HasHorizontalBar()) {
    // The bar spans the Columns characters and its page is what the box shows, so the thumb at
    // its end shows the widest text's end, as far as anything scrolls. It goes while every column
    // shows.
    const ws::ScrollInfo bar{0, Columns_ - 1, ShownColumns(), HOffset_};
    if (scroll_info(ws::ScrollBarKind::horizontal) != bar) set_scroll_info(ws::ScrollBarKind::horizontal, bar);
    show_scroll_bar(ws::ScrollBarKind::horizontal, Columns_ > ShownColumns() || HOffset_ > 0);
  }
}

// Page size in scaled units, at least 1: 11 rows with a divisor of 6 gives 1.
std::int32_t TOvcCustomVirtualListBox::ScrollPage() const { return std::max(1, RowsPerPage_ / ScrollDivisor_); }

ws::Rect TOvcCustomVirtualListBox::RowRect(std::int64_t index) const {
  // Rows above the top get negative y; the clamp keeps far-off indices from overflowing.
  const int y = clamp_pixels((index + HeaderRows() - TopIndex_) * RowHeight_);
  return {0, y, client_rect().right, y + RowHeight_};
}

void TOvcCustomVirtualListBox::InvalidateItem(std::int32_t index) {
  // Rows off the page, including index -1, need no repaint.
  if (index < TopIndex_ || std::int64_t{index} >= std::int64_t{TopIndex_} + RowsPerPage_) return;
  invalidate(RowRect(index), false);
}

void TOvcCustomVirtualListBox::RedrawItem(std::int32_t index) {
  InvalidateItem(index);
  update();
}

void TOvcCustomVirtualListBox::BeginUpdate() { ++UpdateCount_; }

void TOvcCustomVirtualListBox::EndUpdate() {
  // Kept at zero: below it, every later update would fail the same way.
  if (UpdateCount_ == 0) throw EOvcException("Mismatched BeginUpdate/EndUpdate");
  if (--UpdateCount_ != 0) return;
  // Once the rows were to move, any row may have changed: a new line past the last drops the
  // first, and every row's text moves up one while the top row stays. Else only what waited,
  // such as one row drawn again many times over, is painted.
  if (RowsMoved_) {
    invalidate();
  } else if (!SuspendedPart_.empty()) {
    invalidate(SuspendedPart_, false);
  }
  SuspendedPart_ = {};
  RowsMoved_ = false;
}

void TOvcCustomVirtualListBox::SetNumItems(std::int32_t value) {
  if (value == NumItems_) return;
  // Negative counts mean the largest count, as in the constructor.
  if (value < 0) value = largest_count;
  const std::int32_t old_count = NumItems_;
  NumItems_ = value;
  LastIndex_ = value - 1;
  // The rows drawn from another column are drawn again.
  if (HOffset_ != 0) invalidate();
  HOffset_ = 0;
  if (!Loading()) {
    // While loading, the selection and top row are left as stored.
    if (ItemIndex_ >= value) SetItemIndex(-1);
    // A top row that now leaves blank space below the last item moves down; MoveTopRow clamps it
    // so the last page fills.
    if (std::int64_t{TopIndex_} + RowsPerPage_ > value) MoveTopRow(value - 1, true);
  }
  // When the old or new count fits within a page, the drawn rows and the blank area below them
  // change, so the whole box repaints.
  if (value <= RowsPerPage_ || old_count <= RowsPerPage_) repaint();
  UpdateScrollBars();
}

void TOvcCustomVirtualListBox::SetTopIndex(std::int32_t index) {
  if (index != TopIndex_) MoveTopRow(index, false);
}

void TOvcCustomVirtualListBox::MoveTopRow(std::int32_t index, bool immediate) {
  // Indices outside 0..LastIndex_ are ignored.
  if (index < 0 || index > LastIndex_) return;
  // Also when the top cannot move: the caller moved the texts under it.
  if (UpdateCount_ > 0) RowsMoved_ = true;
  // Pending paint is flushed first so the pixels about to be scrolled are current.
  update();
  const std::int32_t old_top = TopIndex_;
  std::int64_t top = index;
  // The top is kept where the last page fills the box. With LastIndex_ 99 and 11 rows a page,
  // index 95 becomes 89.
  if (top + RowsPerPage_ - 1 > LastIndex_) top = std::int64_t{LastIndex_} - RowsPerPage_ + 1;
  top = std::max<std::int64_t>(top, 0);
  if (top == old_top) return;
  TopIndex_ = static_cast<std::int32_t>(top);
  if (WindowExists() && scroll_bar_visible(ws::ScrollBarKind::vertical)) {
    ws::ScrollInfo bar = scroll_info(ws::ScrollBarKind::vertical);
    bar.position = TopIndex_ / ScrollDivisor_;
    // The bar is drawn with the uncovered rows below; redrawing it here would repaint every row.
    set_scroll_info(ws::ScrollBarKind::vertical, bar, false);
  }
  ws::Rect area = client_rect();
  area.top = std::min(area.bottom, HeaderRows() * RowHeight_);
  ws::Rect items = area;
  // Only whole rows are scrolled; the partial row below them, strip, is always repainted.
  items.bottom = area.top + (area.height() / RowHeight_) * RowHeight_;
  const ws::Rect strip{area.left, items.bottom, area.right, area.bottom};
  // Positive when the top moved up the list and rows slide down. Jumps beyond a page are cut to
  // one page, which uncovers every row.
  const std::int64_t rows = std::clamp<std::int64_t>(std::int64_t{old_top} - TopIndex_, -RowsPerPage_, RowsPerPage_);
  update();
  // While suspended nothing is drawn: the last EndUpdate paints the whole box.
  if (UpdateCount_ == 0) {
    const int distance = static_cast<int>(rows * RowHeight_);
    invalidate(ScrollArea(items, distance, !immediate && SmoothScroll), false);
    invalidate(strip, false);
  }
  NotifyTopIndexChanged(TopIndex_);
  update();
  // After the move the focus row returns to the selected item.
  SetFocusIndex(ItemIndex_);
}

ws::Rect TOvcCustomVirtualListBox::ScrollArea(const ws::Rect& rect, int distance, bool smooth) {
  if (distance == 0 || rect.empty()) return {};
  const int length = std::abs(distance);
  // Smooth scrolling moves in quarters of at least 2 px. A 48 px distance goes in four 12 px
  // steps; a 3 px distance goes in steps of 2 and 1.
  const int step = smooth ? std::max(length / 4, std::min(2, length)) : length;
  ws::Rect uncovered = rect;
  // A distance up to the rect's height uncovers only a band at one edge; a longer one leaves the
  // whole rect to repaint.
  if (length < rect.height() + 1) {
    uncovered = distance > 0 ? ws::Rect{rect.left, rect.top, rect.right, rect.top + length}
                             : ws::Rect{rect.left, rect.bottom - length, rect.right, rect.bottom};
  }
  ws::Canvas surface = canvas();
  for (int done = 0; done < length;) {
    const int chunk = std::min(step, length - done);
    // Each scroll's returned rect is added to the area the caller invalidates.
    uncovered = ws::unite(uncovered, surface.scroll(0, distance > 0 ? chunk : -chunk, rect, rect));
    done += chunk;
  }
  return uncovered;
}

void TOvcCustomVirtualListBox::ScrollRows(std::int32_t delta) {
  std::int64_t top = std::int64_t{TopIndex_} + delta;
  const std::int64_t last_top = std::int64_t{LastIndex_} - RowsPerPage_ + 1;
  if (top < 0) {
    top = delta > 0 ? LastIndex_ : 0;
  } else if (top > last_top) {
    // The top stops at the last full page, or at 0 when every row fits. With LastIndex_ 99 and 11
    // rows a page, a top of 99 becomes 89.
    top = RowsPerPage_ - 1 < LastIndex_ ? last_top : 0;
  }
  SetTopIndex(clamp_index(top));
}

void TOvcCustomVirtualListBox::MakeVisible(std::int32_t index) {
  if (index < TopIndex_) {
    SetTopIndex(index);
  } else if (std::int64_t{index} > std::int64_t{TopIndex_} + RowsPerPage_ - 1) {
    // A row below the page becomes the bottom row: index 50 with 11 rows a page puts the top at
    // 40.
    SetTopIndex(clamp_index(std::max<std::int64_t>(std::int64_t{index} - RowsPerPage_ + 1, 0)));
  }
}

void TOvcCustomVirtualListBox::SetItemIndex(std::int32_t index) {
  index = std::max(index, -1);
  // Values are brought into -1..LastIndex_, where -1 means no selection.
  if (index > LastIndex_) index = LastIndex_ >= 0 ? LastIndex_ : -1;
  if (index == ItemIndex_) return;
  const std::int32_t old_index = ItemIndex_;
  InvalidateItem(old_index);
  // The old row is deselected and repainted before the index changes; the update() below paints it
  // before any scroll.
  NotifySelect(old_index, false);
  ItemIndex_ = index;
  update();
  if (index >= 0) {
    MakeVisible(index);
    NotifySelect(index, true);
  }
  // With no selection the focus goes back to row 0.
  SetFocusIndex(index >= 0 ? index : 0);
  RedrawItem(index);
  // While the mouse is captured no click is reported.
  if (!has_capture()) NotifyClick();
}

void TOvcCustomVirtualListBox::SetFocusIndex(std::int32_t index) {
  if (index == FocusIndex_) return;
  InvalidateItem(FocusIndex_);
  FocusIndex_ = index;
  InvalidateItem(index);
}

// Past the widest text's end the box would show blank columns only.
void TOvcCustomVirtualListBox::SetHOffset(std::int32_t offset) {
  offset = std::clamp(offset, 0, LastHOffset());
  if (offset == HOffset_) return;
  HOffset_ = offset;
  UpdateScrollBars();
  invalidate();
}

// A narrower widest text or a wider box moves the offset back to where that end shows.
void TOvcCustomVirtualListBox::KeepWidestEndInView() { SetHOffset(HOffset_); }

void TOvcCustomVirtualListBox::ScrollColumns(std::int32_t delta) {
  // The sum is widened and clamped, then SetHOffset clamps again to LastHOffset.
  SetHOffset(static_cast<std::int32_t>(
      std::clamp<std::int64_t>(std::int64_t{HOffset_} + delta, 0, std::numeric_limits<std::int32_t>::max())));
}

void TOvcCustomVirtualListBox::VerticalScroll(int code, int position) {
  switch (code) {
    case ws::scroll_code::line_up: ScrollRows(-1); break;
    case ws::scroll_code::line_down: ScrollRows(1); break;
    // A page moves one row less than the page, so one row stays in view.
    case ws::scroll_code::page_up: ScrollRows(-(RowsPerPage_ - 1)); break;
    case ws::scroll_code::page_down: ScrollRows(RowsPerPage_ - 1); break;
    case ws::scroll_code::thumb_position:
    case ws::scroll_code::thumb_track: {
      // The thumb position is read as a 16-bit value and scaled back up by the divisor.
      const auto thumb = static_cast<std::int16_t>(position);
      std::int64_t top = std::int64_t{thumb} * ScrollDivisor_;
      // The thumb stops a page short of the range's end: there the last page shows.
      const std::int32_t last_reachable = ScrollRange_ - ScrollPage();
      if (thumb == 0) {
        top = 0;
      } else if (thumb >= last_reachable) {
        // Near the end the scaled value would miss rows. With 100000 items, divisor 6 and page 1,
        // thumb 16665 or more jumps to the top 99989.
        top = NumItems_ <= RowsPerPage_ ? 0 : std::int64_t{LastIndex_} - RowsPerPage_ + 1;
      }
      MoveTopRow(clamp_index(top), true);
      break;
    }
    default: break;
  }
}

void TOvcCustomVirtualListBox::HorizontalScroll(int code, int position) {
  switch (code) {
    case ws::scroll_code::line_up: ScrollColumns(-1); break;
    case ws::scroll_code::line_down: ScrollColumns(1); break;
    // Paging sideways moves 10 characters.
    case ws::scroll_code::page_up: ScrollColumns(-10); break;
    case ws::scroll_code::page_down: ScrollColumns(10); break;
    case ws::scroll_code::thumb_position:
    case ws::scroll_code::thumb_track: SetHOffset(position); break;
    default: break;
  }
}

// With Shift held the wheel scrolls sideways, as the desktop's lists do.
void TOvcCustomVirtualListBox::DoMouseWheel(ws::ShiftState shift, std::int16_t delta, std::uint16_t x,
                                            std::uint16_t y) {
  TOvcCustomControlEx::DoMouseWheel(shift, delta, x, y);
  if (delta == 0) return;
  const bool sideways = (shift & ws::shift_shift) != 0 && HasHorizontalBar();
  const int code = delta < 0 ? ws::scroll_code::line_down : ws::scroll_code::line_up;
  // Each wheel message moves WheelDelta lines, up or down by the sign of delta only, whatever its
  // size.
  for (std::int32_t notch = 0; notch < WheelDelta; ++notch) {
    if (sideways) {
      HorizontalScroll(code, 0);
    } else {
      VerticalScroll(code, 0);
    }
  }
}

void TOvcCustomVirtualListBox::bounds_changed(const ws::Rect& old_bounds) {
  TOvcCustomControlEx::bounds_changed(old_bounds);
  // The height follows the side alignment, so integral height is turned off.
  if (aligned_to_side(align())) IntegralHeight_ = false;
}

void TOvcCustomVirtualListBox::Resized() {
  // A list that showed its last item keeps showing it, at the bottom, when it gets shorter.
  const bool last_shown = NumItems_ > 0 && std::int64_t{TopIndex_} + RowsPerPage_ - 1 >= LastIndex_;
  RecalcLayout();
  UpdateScrollBars();
  KeepWidestEndInView();
  if (std::int64_t{TopIndex_} + RowsPerPage_ - 1 >= NumItems_ ||
      (last_shown && std::int64_t{TopIndex_} + RowsPerPage_ - 1 < LastIndex_)) {
    // With 100 items and 11 rows at top 89 the last row shows; shrunk to 8 rows the top becomes
    // 100 - 8 = 92. A page running past the count moves up the same way.
    SetTopIndex(std::max(0, NumItems_ - RowsPerPage_));
  }
}

ws::LResult TOvcCustomVirtualListBox::SetTabStops(ws::WParam count, ws::LParam stops) {
  // Only the low byte is the count; above 128 the first 128 are kept and 0 is returned.
  std::size_t wanted = count & 0xFF;
  const bool fits = wanted <= most_tab_stops;
  wanted = std::min(wanted, most_tab_stops);
  // A missing array for a non-zero count changes nothing. A count of 0 clears the stops and
  // returns 1.
  if (wanted > 0 && stops == 0) return 0;
  const auto* positions = reinterpret_cast<const std::int32_t*>(stops);
  TabCount_ = static_cast<std::int32_t>(wanted);
  // Kept within the pixel range the tab layout can add to without overflowing.
  for (std::size_t i = 0; i < wanted; ++i) TabStops_[i] = clamp_pixels(std::int64_t{positions[i]} * DialogUnit_);
  return fits ? 1 : 0;
}

void TOvcCustomVirtualListBox::NotifyDrawItem(std::int32_t index, const ws::Rect& rect, std::string_view s) {
  if (OnDrawItem) OnDrawItem(*this, index, rect, s);
}

std::string TOvcCustomVirtualListBox::QueryItemText(std::int32_t index) {
  std::string text;
  if (OnGetItem) {
    OnGetItem(*this, index, text);
  } else {
    // Without a handler the row shows a placeholder message holding its index.
    text = fill_placeholders(MessageText(msg::get_item_not_assigned), {std::to_string(index)});
  }
  if (text.size() > longest_text) text.resize(longest_text);
  return text;
}

void TOvcCustomVirtualListBox::QueryItemColors(std::int32_t index, ws::Color& fg, ws::Color& bg) {
  if (OnGetItemColor) OnGetItemColor(*this, index, fg, bg);
}

bool TOvcCustomVirtualListBox::QueryItemProtected(std::int32_t index) {
  bool protect = false;
  if (OnGetItemStatus) OnGetItemStatus(*this, index, protect);
  return protect;
}

bool TOvcCustomVirtualListBox::QueryItemSelected(std::int32_t index) {
  bool selected = index == ItemIndex_;
  // Single select is decided by ItemIndex_ alone. In multi-select the handler gets that as the
  // starting answer and is required.
  if (!MultiSelect_) return selected;
  if (!OnIsSelected) throw EOnIsSelectedNotAssigned();
  OnIsSelected(*this, index, selected);
  return selected;
}

void TOvcCustomVirtualListBox::NotifyClick() { click(); }

std::int32_t TOvcCustomVirtualListBox::QueryCharItem(char ch) {
  std::int32_t index = ItemIndex_;
  // The handler may replace the index; without one the current selection is kept.
  if (OnCharToItem) OnCharToItem(*this, ch, index);
  return index;
}

void TOvcCustomVirtualListBox::NotifyHeaderClick(const ws::Point& point) {
  if (OnClickHeader) OnClickHeader(*this, point);
}

void TOvcCustomVirtualListBox::NotifySelect(std::int32_t index, bool selected) {
  if (!MultiSelect_) return;
  // Protected rows are never reported as selected, but deselection always is. Multi-select without
  // a handler throws.
  if (selected && QueryItemProtected(index)) return;
  if (!OnSelect) throw EOnSelectNotAssigned();
  OnSelect(*this, index, selected);
}

void TOvcCustomVirtualListBox::NotifyTopIndexChanged(std::int32_t new_top_index) {
  if (OnTopIndexChanged) OnTopIndexChanged(*this, new_top_index);
}

void TOvcCustomVirtualListBox::NotifyUserCommand(std::uint16_t command) {
  if (OnUserCommand) OnUserCommand(*this, command);
}

void TOvcCustomVirtualListBox::paint(ws::Canvas& canvas) {
  // Suspended: the last EndUpdate paints what waited.
  if (UpdateCount_ > 0) {
    // Nothing is drawn; the clip boxes are gathered for EndUpdate.
    SuspendedPart_ = ws::unite(SuspendedPart_, canvas.clip_box());
    return;
  }
  paint_canvas_ = &canvas;
  canvas.font = font();
  canvas.background_mode = ws::BackgroundMode::transparent;
  const ws::Rect clip = canvas.clip_box();
  const ws::Rect client = client_rect();
  if (ShowHeader_ && !ws::intersect(ws::Rect{0, 0, client.right, RowHeight_}, clip).empty()) DrawHeader(canvas);
  const std::int64_t rows = std::min<std::int64_t>(RowsPerPage_, NumItems_);
  std::int64_t drawn = 0;
  for (; drawn < rows; ++drawn) {
    const std::int64_t index = std::int64_t{TopIndex_} + drawn;
    // The index is 64-bit, so rows past the int32 maximum stop the loop rather than wrap.
    if (index > largest_count) break;
    const int y = clamp_pixels((drawn + HeaderRows()) * RowHeight_);
    const ws::Rect row{0, y, client.right, y + RowHeight_};
    if (!ws::intersect(row, clip).empty()) DrawItem(canvas, static_cast<std::int32_t>(index), y);
  }
  // Everything below the last drawn row is cleared to the box colour.
  const ws::Rect rest{0, clamp_pixels((drawn + HeaderRows()) * RowHeight_), client.right, client.bottom};
  if (!rest.empty()) {
    canvas.brush.color = color();
    canvas.brush.clear = false;
    canvas.fill_rect(rest);
  }
  if (FocusIndex_ != -1 && focused() && FocusIndex_ >= TopIndex_ &&
      std::int64_t{FocusIndex_} < std::int64_t{TopIndex_} + RowsPerPage_) {
    canvas.draw_focus_rect(RowRect(FocusIndex_));
  }
  paint_canvas_ = nullptr;
}

void TOvcCustomVirtualListBox::DrawItem(ws::Canvas& canvas, std::int32_t index, int y) {
  const ws::Rect row{0, y, client_rect().right, y + RowHeight_};
  ws::Color fg = font().color;
  ws::Color bg = color();
  // Protected colours win over selection, and selection over the handler's colours.
  if (QueryItemProtected(index)) {
    fg = ProtectColor_.TextColor();
    bg = ProtectColor_.BackColor();
  } else if (QueryItemSelected(index)) {
    fg = SelectColor_.TextColor();
    bg = SelectColor_.BackColor();
  } else {
    QueryItemColors(index, fg, bg);
  }
  canvas.brush.color = bg;
  canvas.brush.clear = false;
  canvas.fill_rect(row);
  // Past the last index the row is only background.
  if (index > LastIndex_) return;
  const std::string text = QueryItemText(index);
  // Text no longer than the offset is entirely scrolled off.
  if (text.size() <= static_cast<std::size_t>(HOffset_)) return;
  const std::string_view shown = std::string_view(text).substr(static_cast<std::size_t>(HOffset_));
  canvas.font.color = fg;
  canvas.background_color = bg;
  if (OwnerDraw) {
    NotifyDrawItem(index, row, shown);
  } else {
    DrawRowText(canvas, row, text, shown);
  }
}

void TOvcCustomVirtualListBox::DrawRowText(ws::Canvas& canvas, const ws::Rect& rect, std::string_view whole,
                                           std::string_view shown) {
  if (!UseTabStops_) {
    canvas.text_rect(rect, rect.left + 2, rect.top, shown);
    return;
  }
  const std::span<const int> stops(TabStops_.data(), static_cast<std::size_t>(TabCount_));
  // The hidden prefix is measured with the same tab stops, and the origin moves left by its width
  // so the tabs line up as they would unscrolled. A 30 px prefix puts the origin at -28.
  const int skipped =
      HOffset_ > 0 ? canvas.tabbed_text_extent(whole.substr(0, static_cast<std::size_t>(HOffset_)), stops).width : 0;
  canvas.tabbed_text_out(rect.left + 2, rect.top, shown, stops, rect.left + 2 - skipped);
}

void TOvcCustomVirtualListBox::DrawHeader(ws::Canvas& canvas) {
  // The header fills one pixel less than a row, and the bottom line is drawn in that last pixel.
  const ws::Rect rect{0, 0, width(), RowHeight_ - 1};
  canvas.brush.color = HeaderColor_.BackColor();
  canvas.brush.clear = false;
  canvas.fill_rect(rect);
  std::string header = Header_.substr(0, longest_text);
  if (header.size() > static_cast<std::size_t>(HOffset_)) {
    canvas.font.color = HeaderColor_.TextColor();
    DrawRowText(canvas, rect, header, std::string_view(header).substr(static_cast<std::size_t>(HOffset_)));
  }
  canvas.pen = ws::Pen{ws::color::black};
  canvas.move_to(rect.left, rect.bottom);
  canvas.line_to(rect.right, rect.bottom);
  // The 3D look adds highlight lines on the left and top edges.
  if (!ctl3d()) return;
  canvas.pen = ws::Pen{ws::color::button_highlight};
  canvas.move_to(rect.left, rect.bottom - 1);
  canvas.line_to(rect.left, rect.top);
  canvas.line_to(rect.right, rect.top);
}

}  // namespace vx::controls
