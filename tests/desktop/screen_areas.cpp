/*
 * Checks, waits for and saves screenshots of an X session for the desktop tests. Areas run from
 * left and top inclusive to right and bottom exclusive. look_until and settled poll the session's
 * pixels, then save the final image under the given name.
 */
#include "desktop/screen_areas.h"

#include <chrono>
#include <utility>

#include "platform/clock.h"

namespace vx::test::desktop {

// Walks only in_a's width and height, so in_b's area must be at least as large; the two areas are
// matched from their top-left corners.
bool same_pixels(const ScreenImage& a, const Area& in_a, const ScreenImage& b, const Area& in_b) {
  for (int y = 0; y < in_a.bottom - in_a.top; ++y) {
    for (int x = 0; x < in_a.right - in_a.left; ++x) {
      if (a.pixel(in_a.left + x, in_a.top + y) != b.pixel(in_b.left + x, in_b.top + y)) return false;
    }
  }
  return true;
}

bool holds_pixel(const ScreenImage& image, const Area& area, const std::function<bool(unsigned)>& test) {
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if (test(image.pixel(x, y))) return true;
    }
  }
  return false;
}

bool holds_colour(const ScreenImage& image, const Area& area, unsigned colour) {
  return holds_pixel(image, area, [colour](unsigned pixel) { return pixel == colour; });
}

ScrollThumb scroll_thumb(const ScreenImage& image, int x, int top, int bottom) {
  constexpr unsigned shadow = 0x808080, edge = 0x000000;
  ScrollThumb thumb;
  // A part ends where a grey shadow pixel sits directly above a black edge pixel in column x; the
  // loop stops one row short of bottom so that y + 1 stays inside the area.
  for (int y = top; y + 1 < bottom; ++y) {
    if (image.pixel(x, y) == shadow && image.pixel(x, y + 1) == edge) thumb.part_bottoms.push_back(y + 1);
  }
  return thumb;
}

bool look_until(const XSession& x, const std::string& name, const std::function<bool(const ScreenImage&)>& holds,
                ScreenImage& shown, int seconds) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    shown = x.pixels();
    const bool held = holds(shown);
    // The shot is saved whether or not it held, and the result says which; otherwise it polls
    // every 50 ms.
    if (held || std::chrono::steady_clock::now() >= limit) {
      x.save(shown, name);
      return held;
    }
    platform::clock().sleep_microseconds(50'000);
  }
}

ScreenImage settled(const XSession& x, const std::string& name) {
  ScreenImage last = x.pixels();
  // Stops when two shots 100 ms apart match, or after 50 tries (about 5 s).
  for (int attempt = 0; attempt < 50; ++attempt) {
    platform::clock().sleep_microseconds(100'000);
    ScreenImage now = x.pixels();
    if (now.rgb == last.rgb) break;
    last = std::move(now);
  }
  x.save(last, name);
  return last;
}

}  // namespace vx::test::desktop
