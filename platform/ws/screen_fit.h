#pragma once

#include "platform/ws/types.h"
#include "platform/ws/window.h"

namespace vx::ws {

// Where a top-level window opens. `bounds` holds its frame's top left and its client area's size,
// `frame` what the window manager's frame adds around the client area. The window is moved to lie
// inside `available`, and made smaller where it is larger, though not below `minimum`. One larger
// even at its minimum keeps the top of its frame and the right end of its caption bar, where the
// close button is, on the screen.
Rect fitted_on_screen(const Rect& bounds, Size minimum, const Insets& frame, const Rect& available);

// The smallest client area a top-level window asks of the window manager: its form's minimum, no
// larger than `available` leaves inside the frame. What does not fit then scrolls in the form.
Size minimum_on_screen(Size minimum, const Insets& frame, const Rect& available);

}  // namespace vx::ws
