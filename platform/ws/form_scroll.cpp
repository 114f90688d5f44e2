/*
 * Lets a top-level form that has a positive minimum size scroll its controls when its frame is
 * smaller than that size. fit_scrolling decides which bars to show, sets their ranges and clamps
 * the origin. scroll_request turns a bar code into a clamped position. Both end in scroll_to,
 * which stores the origin in scrolled_, moves the unaligned children by the change and lays out
 * the aligned ones again within layout_rect. fitting_scroll_ stays raised while fit_scrolling
 * shows bars and sets ranges, and it is lowered before scroll_to runs.
 */
#include <algorithm>
#include <vector>

#include "platform/ws/form.h"
#include "platform/ws/messages.h"

namespace vx::ws {
namespace {

// A press on a scroll bar's arrow moves the controls by this much.
constexpr int scroll_line = 16;

}  // namespace

// A form inside another window keeps its own frame's minimum instead.
bool Form::scrolls() const { return parent() == nullptr && minimum_size.width > 0 && minimum_size.height > 0; }

Rect Form::layout_rect() const {
  const Rect client = client_rect();
  if (!scrolls()) return client;
  // The area spans the larger of the client and the minimum size, shifted up and left by the
  // scroll: client 300x200, minimum 400x300 and scrolled (50,20) give left -50, top -20, then 350
  // and 280.
  return {-scrolled_.x, -scrolled_.y, std::max(client.width(), minimum_size.width) - scrolled_.x,
          std::max(client.height(), minimum_size.height) - scrolled_.y};
}

void Form::fit_scrolling() {
  fitting_scroll_ = true;
  const Insets frame = frame_insets();
  const int outer_width = bounds().width() - frame.left - frame.right;
  const int outer_height = bounds().height() - frame.top - frame.bottom;
  // Each bar takes room from the client area, which may call for the other.
  bool across = false, down = false;
  // A second pass is needed because the vertical bar found in the first pass can make room for the
  // horizontal one too tight: outer 410x290, minimum 400x300, bar 16 gives across false and down
  // true, then across true (394 < 400).
  for (int pass = 0; pass < 2; ++pass) {
    across = outer_width - (down ? scroll_bar_size : 0) < minimum_size.width;
    down = outer_height - (across ? scroll_bar_size : 0) < minimum_size.height;
  }
  show_scroll_bar(ScrollBarKind::horizontal, across);
  show_scroll_bar(ScrollBarKind::vertical, down);
  const Rect client = client_rect();
  // After a resize the old origin may lie past the content's end, so it is clamped: minimum width
  // 400 and client 350 allow x from 0 to 50.
  const Point origin{std::clamp(scrolled_.x, 0, std::max(0, minimum_size.width - client.width())),
                     std::clamp(scrolled_.y, 0, std::max(0, minimum_size.height - client.height()))};
  // With range 0 to minimum-1 and a page of the client size, the highest position is minimum minus
  // client, which matches the clamp above.
  set_scroll_info(ScrollBarKind::horizontal, {0, minimum_size.width - 1, client.width(), origin.x});
  set_scroll_info(ScrollBarKind::vertical, {0, minimum_size.height - 1, client.height(), origin.y});
  fitting_scroll_ = false;
  scroll_to(origin);
}

void Form::scroll_request(ScrollBarKind kind, int code, int thumb) {
  const bool vertical = kind == ScrollBarKind::vertical;
  const ScrollInfo bar = scroll_info(kind);
  int position = bar.position;
  switch (code) {
    case scroll_code::line_up: position -= scroll_line; break;
    case scroll_code::line_down: position += scroll_line; break;
    case scroll_code::page_up: position -= bar.page; break;
    case scroll_code::page_down: position += bar.page; break;
    case scroll_code::thumb_position:
    case scroll_code::thumb_track: position = thumb; break;
    case scroll_code::top: position = bar.min; break;
    case scroll_code::bottom: position = bar.max; break;
    // Unknown codes leave the bar and the controls unchanged.
    default: return;
  }
  // The highest position keeps a full page in view, e.g. min 0, max 399, page 300 gives 100.
  // std::max keeps the clamp valid when the page exceeds the range.
  position = std::clamp(position, bar.min, std::max(bar.min, bar.max - bar.page + 1));
  set_scroll_info(kind, {bar.min, bar.max, bar.page, position});
  scroll_to(vertical ? Point{scrolled_.x, position} : Point{position, scrolled_.y});
}

// The controls placed by their own bounds move by the change; the aligned ones are laid out again.
void Form::scroll_to(Point origin) {
  if (origin.x == scrolled_.x && origin.y == scrolled_.y) return;
  // The delta is old minus new, so scrolling right by 16 moves the children 16 to the left.
  const int dx = scrolled_.x - origin.x, dy = scrolled_.y - origin.y;
  scrolled_ = origin;
  const std::vector<Window*> placed = children();
  for (Window* child : placed) {
    if (child->align() != Align::none) continue;
    child->set_bounds(child->left() + dx, child->top() + dy, child->width(), child->height());
  }
  // Aligned controls are placed from layout_rect, which already reflects the new scrolled_.
  realign();
  invalidate_tree();
}

}  // namespace vx::ws
