/*
 * Passes status list changes to a virtual list box in batches. The first change opens a
 * BeginUpdate, and the matching EndUpdate comes at the next pass of the event loop, or sooner when
 * repaint_now finds a display frame due.
 */
#include "programmer/status_list_view.h"

#include "platform/ws/application.h"
#include "platform/ws/display.h"

namespace vx::programmer {

ListBoxStatusView::ListBoxStatusView(controls::TOvcVirtualListBox& box, StatusListView& echo)
    : box_(box), echo_(echo) {}

ListBoxStatusView::~ListBoxStatusView() {
  *alive_ = false;
  release();
}

void ListBoxStatusView::hold() {
  // With held_, each BeginUpdate has exactly one EndUpdate; later changes in the same pass queue
  // nothing more.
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
  box_.EndUpdate();
}

void ListBoxStatusView::begin_update() { hold(); }

void ListBoxStatusView::repaint_now() {
  // Presents only when a batch is open and a frame is due; otherwise the batch waits for the next
  // pass.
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
