#pragma once

struct xcb_connection_t;

// Seen only by the backend's own files.
namespace vx::ws::qt {

// The display's connection to its window server. Qt's X11 platform ends the process from its
// event handling once that connection is broken (the server ended, the client was killed), so the
// display asks here before it lets Qt handle events, and touches Qt no more once it is lost.
class ServerConnection {
 public:
  // After the application object: the connection is Qt's. None on other platforms.
  ServerConnection();

  // True once the server has closed the connection or it broke; stays true.
  bool lost();

 private:
  xcb_connection_t* connection_ = nullptr;
  bool lost_ = false;
};

}  // namespace vx::ws::qt
