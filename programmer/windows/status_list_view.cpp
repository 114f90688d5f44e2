#include "programmer/windows/status_list_view.h"

#include <algorithm>

#include "foundation/short_text.h"
#include "foundation/status_output.h"
#include "platform/ws/application.h"
#include "platform/ws/display.h"

namespace vx::programmer {
namespace {

// A row is as many columns wide as its line has characters (the command colour's mark takes no
// column, and the blank drawn after the command takes its place), and the list shows at most a
// text's 255 of them.
std::int32_t widest_line() {
  std::size_t widest = 0;
  for (const std::string& line : status_output().lines) widest = std::max(widest, line.size());
  return static_cast<std::int32_t>(std::min<std::size_t>(widest, ShortText::max_length));
}

}  // namespace

ListBoxStatusView::ListBoxStatusView(controls::TOvcVirtualListBox& box, StatusListView& echo)
    : box_(box), echo_(echo) {}

ListBoxStatusView::~ListBoxStatusView() {
  *alive_ = false;
  release();
}

void ListBoxStatusView::hold() {
  if (held_) return;
  box_.BeginUpdate();
  held_ = true;
  ws::at_next_pass([this, alive = alive_] {
    if (*alive) release();
  });
}

void ListBoxStatusView::release() {
  if (!held_) return;
  held_ = false;
  // The list scrolls sideways as far as its widest line reaches, so a line cut at the list's
  // edge can be read whole.
  box_.SetColumns(widest_line());
  box_.EndUpdate();
}

void ListBoxStatusView::begin_update() { hold(); }

void ListBoxStatusView::repaint_now() {
  if (!held_ || !ws::display_frame_due()) return;
  release();
  ws::present_on_display();
}

void ListBoxStatusView::set_num_items(std::int32_t count) {
  hold();
  box_.SetNumItems(count);
}

void ListBoxStatusView::set_top_index(std::int32_t index) {
  hold();
  box_.SetTopIndex(index);
}

void ListBoxStatusView::redraw_item(std::int32_t index) {
  hold();
  box_.RedrawItem(index);
}

void ListBoxStatusView::set_item_index(std::int32_t index) {
  hold();
  box_.SetItemIndex(index);
}

}  // namespace vx::programmer
