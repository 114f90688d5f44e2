#pragma once

#include <functional>
#include <string>
#include <vector>

#include "desktop/x_session.h"

// Rectangles of the screen and what screenshots hold in them.
namespace vx::test::desktop {

// A rectangle of the screen, right and bottom exclusive.
struct Area {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The pixels of `in_a` in `a` are those of `in_b` (of the same size) in `b`.
bool same_pixels(const ScreenImage& a, const Area& in_a, const ScreenImage& b, const Area& in_b);
bool holds_colour(const ScreenImage& image, const Area& area, unsigned colour);
// Some pixel of the area satisfies `test` (0xRRGGBB).
bool holds_pixel(const ScreenImage& image, const Area& area, const std::function<bool(unsigned)>& test);

// The screen once two screenshots in a row agree: the program has handled the input and painted.
ScreenImage settled(const XSession& x, const std::string& name);

// Screenshots until `holds` is true of one (true) or `seconds` have passed on the clock (false): a
// screenshot takes far longer than wait_until's step. `shown` is the last one.
bool look_until(const XSession& x, const std::string& name, const std::function<bool(const ScreenImage&)>& holds,
                ScreenImage& shown, int seconds = 10);

// A vertical scroll bar down column `x` between `top` and `bottom`, by the dark lines that end its
// raised parts: its up button's, its thumb's and its down button's. Empty: no such bar there.
struct ScrollThumb {
  std::vector<int> part_bottoms;
  bool found() const { return part_bottoms.size() == 3; }
  int bottom() const { return found() ? part_bottoms[1] : -1; }
  // The thumb touches the down button: the list shows its last rows.
  bool at_end() const { return found() && part_bottoms[2] - part_bottoms[1] == scroll_button_height; }
  static constexpr int scroll_button_height = 16;
};
ScrollThumb scroll_thumb(const ScreenImage& image, int x, int top, int bottom);

}  // namespace vx::test::desktop
