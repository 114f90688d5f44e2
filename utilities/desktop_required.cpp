/*
 * Tells whether a window can be used: it returns true outside headless mode; otherwise it writes
 * to stderr why the named program needs a desktop and returns false.
 */
#include "utilities/desktop_required.h"

#include <cstdio>

#include "platform/ws/application.h"

namespace vx::utilities {

bool desktop_usable(const char* program) {
  if (!ws::headless()) return true;
  std::fprintf(stderr,
               "%s needs a desktop: it has no use without its window, and no display can be used here "
               "(VX_HEADLESS=1, or no DISPLAY that answers; a Wayland desktop serves through XWayland).\n",
               program);
  return false;
}

}  // namespace vx::utilities
