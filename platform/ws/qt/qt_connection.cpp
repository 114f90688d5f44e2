#include "platform/ws/qt/qt_connection.h"

#include <QGuiApplication>

#include <glib.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <utility>

namespace vx::ws::qt {

// A source of the main thread's event loop (Qt's, on GLib) that is ready whenever the connection
// is lost. Ahead of every source of Qt's own by its priority, it keeps Qt's X11 events from being
// handled, which is where Qt would end the process: a wait inside Qt (the idle loop, a dialog)
// when the server ends comes back here instead.
struct LostConnectionSource {
  GSource source;
  ServerConnection* connection;

  static ServerConnection& of(GSource* source) { return *reinterpret_cast<LostConnectionSource*>(source)->connection; }

  static gboolean prepare(GSource* source, gint* timeout) {
    *timeout = -1;
    return of(source).lost() ? TRUE : FALSE;
  }

  static gboolean check(GSource* source) { return of(source).lost() ? TRUE : FALSE; }

  static gboolean dispatch(GSource* source, GSourceFunc, gpointer) {
    of(source).on_lost_();
    return G_SOURCE_CONTINUE;
  }

  static inline GSourceFuncs functions{prepare, check, dispatch, nullptr, nullptr, nullptr};
};

ServerConnection::ServerConnection(std::function<void()> on_lost) : on_lost_(std::move(on_lost)) {
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr) return;
  connection_ = x11->connection();
  guard_ = g_source_new(&LostConnectionSource::functions, sizeof(LostConnectionSource));
  reinterpret_cast<LostConnectionSource*>(guard_)->connection = this;
  g_source_set_priority(guard_, G_PRIORITY_HIGH);
  // The main thread's context, which Qt's event loop runs on that thread.
  g_source_attach(guard_, nullptr);
}

ServerConnection::~ServerConnection() {
  if (guard_ == nullptr) return;
  g_source_destroy(guard_);
  g_source_unref(guard_);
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
