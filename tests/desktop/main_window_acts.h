#pragma once

#include "desktop/x_session.h"

namespace vx::test::desktop {

// What a user does to the programmer's main window to end its run.
enum class MainWindowAct { escape, abort, close };

inline const char* act_name(MainWindowAct act) {
  switch (act) {
    case MainWindowAct::escape: return "escape";
    case MainWindowAct::abort: return "abort";
    case MainWindowAct::close: return "close";
  }
  return "";
}

// Esc on the window, a click on its Abort button, or its frame's close button.
inline void act_on_main_window(const XSession& x, XWindow main, MainWindowAct act) {
  const WindowPlace place = x.place(main);
  switch (act) {
    case MainWindowAct::escape:
      x.activate(main);
      x.key("Escape");
      break;
    case MainWindowAct::abort:
      x.click(place.client_x + 45, place.client_y + 20);
      break;
    case MainWindowAct::close:
      x.click(place.frame_x() + place.frame_width() - 11, place.frame_y() + place.frame_top / 2);
      // The window manager asks the program to close in its own time.
      x.wait_for_window_manager_to_catch_up();
      break;
  }
}

}  // namespace vx::test::desktop
