#pragma once

#include <optional>
#include <string>

namespace vx::ws {

// The desktop's display server that answers, as the display backend names
// its platform: "xcb" for DISPLAY; nothing when none does. A Wayland desktop
// serves through its X11 server (XWayland): only an X11 connection is
// watched for its loss (qt/qt_connection.h), so a compositor alone counts
// as none. A DISPLAY left over from a closed session must make the run
// headless: the backend cannot start without a server and would end the
// program.
std::optional<std::string> answering_display_server();

}  // namespace vx::ws
