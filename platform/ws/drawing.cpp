/*
 * Drawing and text helpers for the layer's own controls. The drawing functions set the pen, brush
 * or background mode they need on the given Canvas and leave them changed. Every edge and border
 * comes from draw_edge_in, which draws a one-pixel ring in two colours; the two-pixel borders call
 * it twice, the second time on the rectangle inset by one. Rectangles are right- and
 * bottom-exclusive, so outlines end at right - 1 and bottom - 1.
 */
#include "platform/ws/drawing.h"

#include <algorithm>
#include <cmath>

namespace vx::ws {

std::string display_caption(std::string_view caption) {
  std::string shown;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    // An '&' skips itself and keeps the next character, so "&File" shows "File" and "&&" shows one
    // "&". A lone '&' at the end is kept, because no character follows it.
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    shown += caption[i];
  }
  return shown;
}

namespace {

// The left and top edges are drawn from the bottom-left corner in top_left; the pen then switches
// to bottom_right for the right and bottom edges.
void draw_edge_in(Canvas& canvas, const Rect& rect, Color top_left, Color bottom_right) {
  canvas.pen = Pen{top_left, 1, PenStyle::solid};
  canvas.move_to(rect.left, rect.bottom - 1);
  canvas.line_to(rect.left, rect.top);
  canvas.line_to(rect.right - 1, rect.top);
  canvas.pen.color = bottom_right;
  canvas.line_to(rect.right - 1, rect.bottom - 1);
  canvas.line_to(rect.left, rect.bottom - 1);
}

Rect inset(const Rect& rect) { return {rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1}; }

}  // namespace

// Raised puts the highlight at top-left and the shadow at bottom-right; sunken swaps them.
void draw_edge(Canvas& canvas, const Rect& rect, bool raised) {
  draw_edge_in(canvas, rect, raised ? color::button_highlight : color::button_shadow,
               raised ? color::button_shadow : color::button_highlight);
}

// Row by row: a pixel belongs to the circle when its centre lies inside it.
void draw_arrow(Canvas& canvas, const Rect& button, ArrowDirection direction, Color colour) {
  // With half_width 3 the arrow has 4 rows, 7, 5, 3 and 1 pixels wide from base to point.
  constexpr int half_width = 3;
  const int x = button.left + button.width() / 2;
  const int y = button.top + button.height() / 2;
  canvas.pen = Pen{colour, 1, PenStyle::solid};
  // Row 0 is the base, row half_width the point.
  for (int row = 0; row <= half_width; ++row) {
    // along runs from -1 to 2, since half_width / 2 is 1 in integer division. The base therefore
    // lies one row before the centre and the point two rows past it.
    const int along = row - half_width / 2;
    const int half = half_width - row;
    switch (direction) {
      case ArrowDirection::down:
        canvas.move_to(x - half, y + along);
        canvas.line_to(x + half, y + along);
        break;
      case ArrowDirection::up:
        canvas.move_to(x - half, y - along);
        canvas.line_to(x + half, y - along);
        break;
      case ArrowDirection::right:
        canvas.move_to(x + along, y - half);
        canvas.line_to(x + along, y + half);
        break;
      case ArrowDirection::left:
        canvas.move_to(x - along, y - half);
        canvas.line_to(x - along, y + half);
        break;
    }
  }
}

void draw_disc(Canvas& canvas, int left, int top, int diameter, Color color) {
  // E.g. diameter 5 gives radius 2.5. In row 0, dy is -2 and half is 1.5, which fills pixels 1 to
  // 3; in row 2, dy is 0 and half is 2.5, which fills pixels 0 to 4.
  const double radius = diameter / 2.0;
  canvas.pen = Pen{color, 1, PenStyle::solid};
  for (int row = 0; row < diameter; ++row) {
    // Each row is sampled at its pixel centre. A column is filled when its centre, column + 0.5,
    // lies within half of the circle's middle.
    const double dy = row + 0.5 - radius;
    const double half = std::sqrt(std::max(0.0, radius * radius - dy * dy));
    const int first = static_cast<int>(std::ceil(radius - half - 0.5));
    const int last = static_cast<int>(std::floor(radius + half - 0.5));
    // max(0, ...) keeps sqrt off negative values caused by rounding; a row whose span rounds to
    // nothing is skipped.
    if (last < first) continue;
    canvas.move_to(left + first, top + row);
    canvas.line_to(left + last, top + row);
  }
}

void draw_sunken_border(Canvas& canvas, const Rect& rect) {
  draw_edge_in(canvas, rect, color::button_shadow, color::button_highlight);
  // Outer ring shadow over highlight, inner ring window text over face: a sunken edge two pixels
  // deep.
  draw_edge_in(canvas, inset(rect), color::window_text, color::button_face);
}

void draw_button_border(Canvas& canvas, const Rect& rect) {
  // Outer ring highlight over window text, inner ring face over shadow: the raised push-button
  // look.
  draw_edge_in(canvas, rect, color::button_highlight, color::window_text);
  draw_edge_in(canvas, inset(rect), color::button_face, color::button_shadow);
}

void draw_frame(Canvas& canvas, const Rect& rect, Color color) {
  canvas.pen = Pen{color, 1, PenStyle::solid};
  canvas.move_to(rect.left, rect.top);
  canvas.line_to(rect.right - 1, rect.top);
  canvas.line_to(rect.right - 1, rect.bottom - 1);
  canvas.line_to(rect.left, rect.bottom - 1);
  canvas.line_to(rect.left, rect.top);
}

void draw_centered_text(Canvas& canvas, const Rect& rect, std::string_view text) {
  const Size extent = canvas.text_extent(text);
  canvas.background_mode = BackgroundMode::transparent;
  // Halving uses integer division, so an odd spare pixel goes right or below. Text larger than
  // rect gets a negative offset and spills over on both sides.
  canvas.text_out(rect.left + (rect.width() - extent.width) / 2, rect.top + (rect.height() - extent.height) / 2, text);
}

// Each '\n' ends a paragraph and a '\r' just before it is dropped. Every paragraph yields at least
// one line, so "" gives one empty line and "a\n" gives "a" and "".
std::vector<std::string> wrap_text(const Font& font, std::string_view text, int width) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    std::string_view paragraph = text.substr(start, end - start);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
    std::string line;
    std::size_t word_start = 0;
    // <= lets an empty paragraph, or one ending in a space, run once more with an empty word.
    while (word_start <= paragraph.size()) {
      std::size_t word_end = paragraph.find(' ', word_start);
      if (word_end == std::string_view::npos) word_end = paragraph.size();
      const std::string_view word = paragraph.substr(word_start, word_end - word_start);
      const std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
      // A line breaks only when it already holds something, so a single word wider than width
      // stays alone on an overflowing line. E.g. if "one two" fits but "one two three" does not,
      // the lines are "one two" and then "three".
      if (width > 0 && !line.empty() && text_extent(font, candidate).width > width) {
        lines.push_back(line);
        line = std::string(word);
      } else {
        line = candidate;
      }
      word_start = word_end + 1;
    }
    lines.push_back(line);
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

}  // namespace vx::ws
