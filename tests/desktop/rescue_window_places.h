#pragma once

#include "desktop/screen_areas.h"
#include "desktop/x_session.h"

// Where fwrescue's window shows what, in its client area, and the colours it shows them in.
namespace vx::test::desktop {

inline constexpr unsigned rescue_green = 0x008000, rescue_silver = 0xC0C0C0, rescue_running_navy = 0x000080;
// The buttons' middles.
inline constexpr int rescue_select_x = 63, rescue_update_x = 193, rescue_buttons_y = 286;
inline constexpr int rescue_show_log_x = 401, rescue_show_log_y = 402;
inline constexpr Area rescue_file_name{150, 8, 640, 28};
inline constexpr Area rescue_status_text{20, 330, 300, 360};
inline constexpr Area rescue_result_box{330, 330, 630, 360};

inline Area on_screen(const WindowPlace& place, const Area& area) {
  return {place.client_x + area.left, place.client_y + area.top, place.client_x + area.right,
          place.client_y + area.bottom};
}

}  // namespace vx::test::desktop
