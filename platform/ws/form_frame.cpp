// The frame a form draws for itself inside another window: border, caption with the form's
// caption, and the border icons (system menu, minimise, maximise).
#include <algorithm>
#include <array>
#include <string>

#include "platform/ws/drawing.h"
#include "platform/ws/form.h"
#include "platform/ws/messages.h"

namespace vx::ws {
namespace {

// A 4-pixel border surrounds the caption bar, whose icons are 16 by 14.
constexpr int frame_border = 4;
constexpr int caption_height = child_frame_caption_height;
constexpr int icon_width = 16, icon_height = 14;
// However small minimum_size is, the framed form stays at least 120 wide and 18 + 8 + 20 = 46
// high.
constexpr int smallest_width = 120, smallest_height = caption_height + 2 * frame_border + 20;
// A minimised form is its caption bar, at the bottom left of the window it lies in.
constexpr int minimized_width = 160, minimized_height = caption_height + 2 * frame_border;

// These are bit flags, so a corner press sets two of them, e.g. left_edge | top_edge = 3.
enum Edge { left_edge = 1, top_edge = 2, right_edge = 4, bottom_edge = 8 };
enum class Glyph { maximize, minimize, restore };

// In window coordinates (0,0 the bounds' corner): the caption bar, and the icon `from_right`
// at its right. Maximised, the border lies beyond the edges of the window it fills.
Rect caption_bar(int width, WindowState state) {
  // When maximised the bar spans the full width at the top, matching frame_insets, which gives no
  // border then.
  if (state == WindowState::maximized) return {0, 0, width, caption_height};
  return {frame_border, frame_border, width - frame_border, frame_border + caption_height};
}

Rect icon(const Rect& bar, int from_right) {
  // Icons sit 2 pixels in from the bar's right and 2 apart. For a 200-wide form the bar ends at
  // 196, so icon 0 spans 178 to 194 and icon 1 spans 160 to 176; both start 2 below the bar's top.
  const int right = bar.right - 2 - from_right * (icon_width + 2);
  const int top = bar.top + (caption_height - icon_height) / 2;
  return {right - icon_width, top, right, top + icon_height};
}

// The icons from the right: maximise (restore when maximised) and minimise (restore when minimised).
Glyph glyph_of(int from_right, WindowState state) {
  // Icon 0 is maximise and icon 1 minimise, and each shows restore while its state is current.
  if (from_right == 0) return state == WindowState::maximized ? Glyph::restore : Glyph::maximize;
  return state == WindowState::minimized ? Glyph::restore : Glyph::minimize;
}

// The caption as it fits the width: whole, or cut after a whole letter and ended with "...".
std::string fitted_caption(Canvas& canvas, const std::string& caption, int width) {
  // Characters are cut one at a time until the rest plus "..." fits, then trailing spaces are
  // dropped. With no room at all the result is "..." alone.
  if (canvas.text_extent(caption).width <= width) return caption;
  std::string cut = caption;
  while (!cut.empty() && canvas.text_extent(cut + "...").width > width) cut.pop_back();
  while (!cut.empty() && cut.back() == ' ') cut.pop_back();
  return cut + "...";
}

void draw_icon_glyph(Canvas& canvas, const Rect& box, Glyph glyph) {
  canvas.pen.color = color::black;
  // For a 16 by 14 box, x..r is 4..11 and y..b is 3..10 relative to its corner.
  const int x = box.left + 4, y = box.top + 3, r = box.right - 5, b = box.bottom - 4;
  switch (glyph) {
    case Glyph::maximize:
      // The outline has a second line under its top edge, a thick title bar.
      draw_frame(canvas, {x, y, r + 1, b + 1}, color::black);
      canvas.move_to(x, y + 1);
      canvas.line_to(r + 1, y + 1);
      break;
    case Glyph::minimize:
      canvas.brush.color = color::black;
      canvas.fill_rect({x, b - 1, r - 2, b + 1});
      break;
    case Glyph::restore:
      // Two small windows, one behind the other.
      draw_frame(canvas, {x + 2, y, r + 1, b - 1}, color::black);
      // Filling the front window first hides the lines of the back one where they overlap.
      canvas.brush.color = color::button_face;
      canvas.fill_rect({x, y + 3, r - 1, b + 1});
      draw_frame(canvas, {x, y + 3, r - 1, b + 1}, color::black);
      break;
  }
}

}  // namespace

// child_frame has no effect on a form without a parent.
bool Form::framed() const { return child_frame && parent() != nullptr; }

Insets Form::frame_insets() const {
  if (!framed()) return Window::frame_insets();
  if (window_state() == WindowState::maximized) return {0, caption_height, 0, 0};
  return {frame_border, frame_border + caption_height, frame_border, frame_border};
}

Size Form::smallest_framed_size() const {
  // The minimum client area plus the frame. E.g. minimum_size 200 by 100 gives 200 + 8 = 208 by
  // 100 + 8 + 18 = 126.
  return {std::max(smallest_width, minimum_size.width + 2 * frame_border),
          std::max(smallest_height, minimum_size.height + 2 * frame_border + caption_height)};
}

// A form inside another window keeps its normal bounds while it is minimised or maximised, and
// gets them back when restored, inside what the parent has become meanwhile.
void Form::place_in_frame(WindowState from) {
  // Bounds are saved only when leaving normal state, so going from minimised to maximised keeps
  // the older normal bounds.
  if (from == WindowState::normal) normal_bounds_ = bounds();
  set_align(window_state() == WindowState::maximized ? Align::client : Align::none);
  if (window_state() == WindowState::minimized) {
    const Rect area = parent()->client_rect();
    // The minimised form is 160 by 26 at the bottom-left of the parent's client area.
    set_bounds(area.left, area.bottom - minimized_height, minimized_width, minimized_height);
  } else if (window_state() == WindowState::normal && !normal_bounds_.empty()) {
    // The saved bounds are brought back, then pulled inside the parent, which may have shrunk
    // meanwhile.
    set_bounds(normal_bounds_.left, normal_bounds_.top, normal_bounds_.width(), normal_bounds_.height());
    keep_inside_parent();
  }
}

void Form::parent_resized() { keep_inside_parent(); }

void Form::keep_inside_parent() {
  if (!framed() || window_state() != WindowState::normal) return;
  const Rect area = parent()->client_rect();
  const Size smallest = smallest_framed_size();
  // The size is clamped first: no larger than the area, yet never below the smallest framed size,
  // which wins when the parent is smaller. The position then keeps the right and bottom inside,
  // with left and top winning. E.g. in an area 0..300, width 200 with left 150 moves to 100.
  const int width = std::max(smallest.width, std::min(bounds().width(), area.width()));
  const int height = std::max(smallest.height, std::min(bounds().height(), area.height()));
  const int left = std::max(area.left, std::min(bounds().left, area.right - width));
  const int top = std::max(area.top, std::min(bounds().top, area.bottom - height));
  set_bounds(left, top, width, height);
}

void Form::paint_frame(Canvas& canvas) {
  if (!framed()) return Window::paint_frame(canvas);
  const Insets frame = frame_insets();
  const int width = bounds().width(), height = bounds().height();
  // Drawn in window coordinates, shifted to the client origin.
  auto at = [&](const Rect& rect) { return rect.offset(-frame.left, -frame.top); };
  // A maximised form has no border to fill, in line with its insets.
  if (window_state() != WindowState::maximized) {
    canvas.brush.color = color::button_face;
    canvas.fill_rect(at({0, 0, width, frame_border}));
    canvas.fill_rect(at({0, height - frame_border, width, height}));
    canvas.fill_rect(at({0, 0, frame_border, height}));
    canvas.fill_rect(at({width - frame_border, 0, width, height}));
    draw_button_border(canvas, at({0, 0, width, height}));
  }
  const Rect window_bar = caption_bar(width, window_state());
  const Rect bar = at(window_bar);
  canvas.brush.color = color::navy;
  canvas.fill_rect(bar);
  // The system menu's icon: a small window.
  const Rect system{bar.left + 2, bar.top + 2, bar.left + 16, bar.bottom - 2};
  canvas.brush.color = color::white;
  canvas.fill_rect(system);
  canvas.brush.color = color::navy;
  canvas.fill_rect({system.left + 1, system.top + 1, system.right - 1, system.top + 4});
  draw_frame(canvas, system, color::black);
  canvas.font = Font{.bold = true, .color = color::white};
  canvas.background_mode = BackgroundMode::transparent;
  // The title runs from 4 pixels after the system icon to 4 before the minimise icon, and is
  // centred vertically by the height of "Wy".
  const Rect title{system.right + 4, bar.top, at(icon(window_bar, 1)).left - 4, bar.bottom};
  canvas.text_rect(title, title.left, bar.top + (caption_height - canvas.text_extent("Wy").height) / 2,
                   fitted_caption(canvas, caption(), title.width()));
  for (int from_right = 0; from_right < 2; ++from_right) {
    const Rect box = at(icon(window_bar, from_right));
    canvas.brush.color = color::button_face;
    canvas.fill_rect(box);
    draw_button_border(canvas, box);
    draw_icon_glyph(canvas, box, glyph_of(from_right, window_state()));
  }
}

Form::FramePart Form::frame_part_at(Point point, int* edges) const {
  const Insets frame = frame_insets();
  // point arrives in client coordinates; adding the insets gives the window coordinates that
  // caption_bar and icon use.
  const Point at{point.x + frame.left, point.y + frame.top};
  const int width = bounds().width(), height = bounds().height();
  // A press inside the client area is no frame part, so it reaches the form as usual.
  if (at.x >= frame.left && at.x < width - frame.right && at.y >= frame.top && at.y < height - frame.bottom) {
    return FramePart::client;
  }
  constexpr std::array<FramePart, 2> icons{FramePart::maximize, FramePart::minimize};
  const Rect bar = caption_bar(width, window_state());
  for (int from_right = 0; from_right < 2; ++from_right) {
    // Icons are tested before edges, so they also work when minimised or maximised.
    if (icon(bar, from_right).contains(at)) return icons[static_cast<std::size_t>(from_right)];
  }
  // Only a form in normal state is moved and sized by its frame.
  int touched = 0;
  // Edges count only in normal state; any other frame press there acts as the caption. Within 4
  // pixels of a corner, two bits are set.
  if (window_state() == WindowState::normal) {
    if (at.x < frame_border) touched |= left_edge;
    if (at.x >= width - frame_border) touched |= right_edge;
    if (at.y < frame_border) touched |= top_edge;
    if (at.y >= height - frame_border) touched |= bottom_edge;
  }
  if (edges != nullptr) *edges = touched;
  return touched != 0 ? FramePart::edges : FramePart::caption;
}

// What an icon does in each state: maximise or restore, minimise or restore.
WindowState Form::state_after(FramePart part) const {
  const WindowState state = window_state();
  // Any part other than maximize is taken as the minimise icon; frame_mouse passes only the two
  // icons.
  if (part == FramePart::maximize) return state == WindowState::maximized ? WindowState::normal : WindowState::maximized;
  return state == WindowState::minimized ? WindowState::normal : WindowState::minimized;
}

bool Form::frame_mouse(const Message& message) {
  // Read before the switch changes frame_press_: whether a frame press is in progress.
  const bool held = frame_press_ != FramePart::none;
  const Point point = point_from_lparam(message.lparam);
  switch (message.id) {
    case msg::left_button_down:
    case msg::left_button_double_click: {
      int edges = 0;
      const FramePart part = frame_part_at(point, &edges);
      if (part == FramePart::client) return false;
      // A double click on the caption maximises a normal form; from any other state it goes back
      // to normal.
      if (message.id == msg::left_button_double_click && part == FramePart::caption) {
        set_window_state(window_state() == WindowState::normal ? WindowState::maximized : WindowState::normal);
        return true;
      }
      // The part, the edges, the screen start point and the bounds at the press are kept for the
      // drag. Capture sends later moves and the release here even outside the form.
      frame_press_ = part;
      frame_edges_ = edges;
      frame_from_ = client_to_screen(point);
      frame_bounds_ = bounds();
      set_capture();
      return true;
    }
    case msg::mouse_move: {
      const bool moves = frame_press_ == FramePart::caption || frame_press_ == FramePart::edges;
      // While a press is held, every move is consumed even if nothing moves; without a press,
      // moves pass on.
      if (!held || !moves || window_state() != WindowState::normal) return held;
      const Point now = client_to_screen(point);
      // Offsets are measured in screen coordinates against the bounds at the press, so moving the
      // form under the mouse does not feed back into them.
      const int dx = now.x - frame_from_.x, dy = now.y - frame_from_.y;
      Rect moved = frame_bounds_;
      if (frame_press_ == FramePart::caption) {
        moved = moved.offset(dx, dy);
      } else {
        // No smaller than the frame with the client area the form asks for.
        const Size smallest = smallest_framed_size();
        const int least_width = smallest.width, least_height = smallest.height;
        // Each dragged edge stops at the smallest framed size. E.g. with bounds 0..200 and a least
        // width of 120, dragging the left edge by +100 stops it at 80.
        if ((frame_edges_ & left_edge) != 0) moved.left = std::min(moved.left + dx, moved.right - least_width);
        if ((frame_edges_ & right_edge) != 0) moved.right = std::max(moved.right + dx, moved.left + least_width);
        if ((frame_edges_ & top_edge) != 0) moved.top = std::min(moved.top + dy, moved.bottom - least_height);
        if ((frame_edges_ & bottom_edge) != 0) moved.bottom = std::max(moved.bottom + dy, moved.top + least_height);
      }
      set_bounds(moved.left, moved.top, moved.width(), moved.height());
      return true;
    }
    case msg::left_button_up: {
      if (!held) return false;
      const FramePart pressed = frame_press_;
      frame_press_ = FramePart::none;
      release_capture();
      // An icon acts only when the release falls on the part that was pressed, so sliding off
      // cancels it; a caption or edge drag simply ends.
      if (pressed != frame_part_at(point)) return true;
      if (pressed == FramePart::maximize || pressed == FramePart::minimize) set_window_state(state_after(pressed));
      return true;
    }
    default: return false;
  }
}

}  // namespace vx::ws
