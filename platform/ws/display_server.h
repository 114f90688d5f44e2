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

// Asked between the slices of the wait for a server on another host (up to 2 s): true ends it, as
// no server answering. The run installs its request to end (a signal) as that lives above this
// layer; with none the wait runs its time.
using ConnectWaitStop = bool (*)();
void install_connect_wait_stop(ConnectWaitStop stop);

}  // namespace vx::ws
