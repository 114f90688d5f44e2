#pragma once

#include <functional>

struct xcb_connection_t;
struct _GSource;

// Seen only by the backend's own files.
namespace vx::ws::qt {

// The display's connection to its window server. Qt's X11 platform ends the process from its
// event handling once that connection is broken (the server ended, the client was killed), so the
// display asks here before it lets Qt handle events, and touches Qt no more once it is lost.
class ServerConnection {
 public:
  // After the application object: the connection is Qt's (none on other platforms). `on_lost` is
  // called when a wait inside Qt's event handling finds the connection lost: from then on that
  // handling runs nothing of Qt's own, so a loop of Qt's (a dialog's) must be ended from there.
  explicit ServerConnection(std::function<void()> on_lost);
  ~ServerConnection();
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  // True once the server has closed the connection or it broke; stays true.
  bool lost();

 private:
  friend struct LostConnectionSource;

  xcb_connection_t* connection_ = nullptr;
  bool lost_ = false;
  std::function<void()> on_lost_;
  _GSource* guard_ = nullptr;
};

}  // namespace vx::ws::qt
