/*
 * Checks whether the X11 server named by DISPLAY accepts a connection, trying it once.
 * answering_display_server reads DISPLAY and passes it to x11_server_answers. That function parses
 * the host and display number, then tries a Unix socket for a local server or TCP for a remote
 * one. The TCP attempt is non-blocking and polls in 10 ms slices, asking the stored stop function
 * between slices. That function pointer is the only state the file keeps, and every probe socket
 * is closed when its check ends.
 */
#include "platform/ws/display_server.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace vx::ws {
namespace {

// How long a server on another host may take to accept, waited for a slice at a time.
constexpr int remote_connect_ms = 2000;
// 2000 / 10 gives at most 200 polls for each address tried.
constexpr int connect_slice_ms = 10;

// Stays null until install_connect_wait_stop is called; while it is null, a remote wait runs until
// the connect finishes or its slices run out.
ConnectWaitStop installed_stop = nullptr;

// An unset variable gives an empty view, which the caller treats the same as an empty value.
std::string_view environment_value(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string_view(value) : std::string_view();
}

// Closes its descriptor when it leaves scope, so every return path in the probes releases the
// socket. A negative value from a failed socket() is never closed, and copying is deleted so that
// no descriptor is closed twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// `path` starting with '@' names an abstract socket.
bool unix_socket_answers(std::string_view path) {
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  // For an abstract name the '@' becomes a zero byte, and the name is bounded by the address
  // length below rather than by a terminator.
  if (path.front() == '@') address.sun_path[0] = '\0';
  const Descriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  // The length covers only the copied bytes; for an abstract name, any extra zero bytes would
  // become part of the name.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
  return socket.get() >= 0 && ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0;
}

bool tcp_server_answers(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // The port is passed as a decimal service string, e.g. "6001" for display 1. The zeroed hints
  // leave the family unspecified, so every address family returned is tried in order.
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool answered = false;
  for (const addrinfo* entry = found; entry != nullptr && !answered; entry = entry->ai_next) {
    const Descriptor socket(::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.get() < 0) continue;
    if (::connect(socket.get(), entry->ai_addr, entry->ai_addrlen) == 0) {
      answered = true;
      continue;
    }
    if (errno != EINPROGRESS) continue;
    pollfd wait{socket.get(), POLLOUT, 0};
    int ready = 0;
    // waited counts slices rather than real time. A stop request breaks out with ready still 0,
    // which then reads as no answer.
    for (int waited = 0; ready == 0 && waited < remote_connect_ms; waited += connect_slice_ms) {
      if (installed_stop != nullptr && installed_stop()) break;
      ready = ::poll(&wait, 1, connect_slice_ms);
    }
    int error = 0;
    socklen_t size = sizeof error;
    // POLLOUT only says the connect finished; SO_ERROR tells whether it succeeded or was refused.
    answered = ready == 1 && ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
  }
  ::freeaddrinfo(found);
  return answered;
}

// DISPLAY is [host]:number[.screen]; a local server listens on a socket
// named after its number, in the file system or the abstract namespace.
bool x11_server_answers(std::string_view display) {
  // rfind takes the last colon, so a host with colons of its own keeps them: "::1:0" gives host
  // "::1".
  const std::size_t colon = display.rfind(':');
  if (colon == std::string_view::npos) return false;
  std::string_view host = display.substr(0, colon);
  if (const std::size_t slash = host.find('/'); slash != std::string_view::npos) host.remove_prefix(slash + 1);
  const std::string_view rest = display.substr(colon + 1);
  int number = 0;
  // from_chars reads only the leading digits, so the screen part of ":0.1" is ignored.
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
  if (error != std::errc{} || end == rest.data() || number < 0) return false;
  if (host.empty() || host == "unix") {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    return unix_socket_answers(path) || unix_socket_answers("@" + path);
  }
  // A remote server listens on TCP port 6000 plus the display number, e.g. "host:2" on 6002.
  return tcp_server_answers(std::string(host), 6000 + number);
}

}  // namespace

void install_connect_wait_stop(ConnectWaitStop stop) { installed_stop = stop; }

std::optional<std::string> answering_display_server() {
  if (const std::string_view x11 = environment_value("DISPLAY"); !x11.empty() && x11_server_answers(x11)) return "xcb";
  return std::nullopt;
}

}  // namespace vx::ws
