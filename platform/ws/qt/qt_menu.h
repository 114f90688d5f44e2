#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/ws/display.h"

// Free of Qt itself, as qt_display.h.
namespace vx::ws::qt {

// A pop-up menu of Qt Widgets at a screen point; runs until the user chooses or closes it.
// Opened from the keyboard, its first item that can be chosen is highlighted.
std::optional<std::size_t> run_popup_menu(const std::vector<PopupEntry>& entries, Point screen, bool from_keyboard);

}  // namespace vx::ws::qt
