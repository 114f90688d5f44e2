#pragma once

#include <map>
#include <mutex>

#include "platform/ws/types.h"

// The registry behind the windows, shared by the window, focus and painting
// units of the layer; nothing outside the layer uses it.
namespace vx::ws {

class Window;

namespace detail {

struct WindowRegistry {
  std::mutex mutex;  // guards windows: posts from other threads look handles up
  std::map<WindowHandle, Window*> windows;
  WindowHandle last_handle = no_window;  // never reset: handles are never reused
  // Windows with something to paint, in the order they were made; each takes itself out as it goes.
  std::map<WindowHandle, Window*> invalid;
  WindowHandle focus = no_window;
  WindowHandle capture = no_window;
  WindowHandle hover = no_window;
  WindowHandle active_form = no_window;
  WindowHandle foreground = no_window;
  // The window whose frame and scroll bars are being drawn: only that drawing leaves the client area.
  WindowHandle drawing_frame = no_window;
};

WindowRegistry& registry();

}  // namespace detail
}  // namespace vx::ws
