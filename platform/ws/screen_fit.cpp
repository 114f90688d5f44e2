#include "platform/ws/screen_fit.h"

#include <algorithm>

namespace vx::ws {
namespace {

// One axis of a window: where its frame starts and how long its client area is.
struct Span {
  int start = 0;
  int length = 0;
};

// Too long for the room even at its smallest, the frame keeps its start or its end in the room.
enum class Kept { start, end };

Span fitted_span(Span asked, int smallest, int frame_before, int frame_after, int room_start, int room_length,
                 Kept kept) {
  const int frame = frame_before + frame_after;
  const int length = std::min(asked.length, std::max(room_length - frame, smallest));
  const int outer = length + frame;
  const int room_end = room_start + room_length;
  if (outer > room_length) return {kept == Kept::start ? room_start : room_end - outer, length};
  return {std::clamp(asked.start, room_start, room_end - outer), length};
}

}  // namespace

Rect fitted_on_screen(const Rect& bounds, Size minimum, const Insets& frame, const Rect& available) {
  const Span across = fitted_span({bounds.left, bounds.width()}, minimum.width, frame.left, frame.right, available.left,
                                  available.width(), Kept::end);
  const Span down = fitted_span({bounds.top, bounds.height()}, minimum.height, frame.top, frame.bottom, available.top,
                                available.height(), Kept::start);
  return {across.start, down.start, across.start + across.length, down.start + down.length};
}

Size minimum_on_screen(Size minimum, const Insets& frame, const Rect& available) {
  return {std::min(minimum.width, std::max(1, available.width() - frame.left - frame.right)),
          std::min(minimum.height, std::max(1, available.height() - frame.top - frame.bottom))};
}

}  // namespace vx::ws
