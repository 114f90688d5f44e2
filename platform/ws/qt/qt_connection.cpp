#include "platform/ws/qt/qt_connection.h"

#include <QGuiApplication>

#include <poll.h>
#include <xcb/xcb.h>

namespace vx::ws::qt {

ServerConnection::ServerConnection() {
  if (const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) connection_ = x11->connection();
}

// Qt's reader thread marks the connection broken only once it has read the end; the socket shows
// the end as soon as the server has closed it, before Qt can act on it.
bool ServerConnection::lost() {
  if (lost_ || connection_ == nullptr) return lost_;
  pollfd socket{xcb_get_file_descriptor(connection_), POLLRDHUP, 0};
  const bool closed = ::poll(&socket, 1, 0) == 1 && (socket.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
  lost_ = closed || xcb_connection_has_error(connection_) != 0;
  return lost_;
}

}  // namespace vx::ws::qt
