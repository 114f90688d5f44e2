#pragma once

#include "platform/ws/canvas.h"
#include "platform/ws/lists.h"

// What the list box and the combo box's list share.
namespace vx::ws::detail {

inline constexpr int item_text_margin = 2;

// The item Up, Down, PgUp, PgDn (by `page` items), Home or End moves to.
int key_target(const ItemList& list, WParam key, int page);
// Rows of items from `first` down `area`; the selected one highlighted. A
// focused list without a selection shows the focus on its first row.
void paint_rows(Canvas& canvas, const ItemList& list, int first, const Rect& area, int row_height, bool focused);

}  // namespace vx::ws::detail
