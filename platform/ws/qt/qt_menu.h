#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "platform/ws/display.h"

class QMenu;

// Free of Qt itself, as qt_display.h.
namespace vx::ws::qt {

// The display's pop-up menu of Qt Widgets: one at a time, a new one taking the place of the last.
class ShownPopupMenu {
 public:
  ShownPopupMenu();
  ~ShownPopupMenu();
  ShownPopupMenu(const ShownPopupMenu&) = delete;
  ShownPopupMenu& operator=(const ShownPopupMenu&) = delete;

  // Shows the menu at a screen point and returns at once, so that a running command goes on while
  // it is open; `chosen` gets the index of the item the user chooses. Opened from the keyboard, its
  // first item that can be chosen is highlighted.
  void show(const std::vector<PopupEntry>& entries, Point screen, bool from_keyboard,
            std::function<void(std::size_t)> chosen);

 private:
  std::unique_ptr<QMenu> menu_;
};

}  // namespace vx::ws::qt
