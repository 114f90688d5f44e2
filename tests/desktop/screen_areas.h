#pragma once

#include <functional>
#include <string>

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

}  // namespace vx::test::desktop
