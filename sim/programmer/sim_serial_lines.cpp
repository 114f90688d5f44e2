/*
 * Makes the pty behind a stand-alone programmer and serves a simulated world's serial ports. Each
 * COM name is looked up by its number and the matching pty path is opened as a termios device; an
 * unknown number gets a file-not-found result.
 */
#include "sim/programmer/sim_serial_lines.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/serial/termios_device.h"

namespace vx::sim {

SimProgrammerLine::SimProgrammerLine(SimProgrammer& programmer)
    : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
  // On any failure the object stays without a device path or pty. A master opened before the
  // failure is still closed by the destructor.
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
  const char* name = ::ptsname(master_);
  if (name == nullptr) return;
  device_path_ = name;
  pty_ = std::make_unique<SimProgrammerPty>(programmer, master_);
}

SimProgrammerLine::~SimProgrammerLine() {
  // The pty is destroyed first so that its thread stops before the descriptor it reads is closed.
  pty_.reset();
  if (master_ >= 0) ::close(master_);
}

platform::SerialOpenResult SimSerialLines::open(std::string_view name) {
  const auto line = lines_.find(platform::com_port_number(name));
  if (line == lines_.end()) return {nullptr, platform::ERROR_FILE_NOT_FOUND, {}};
  return platform::open_termios_device(line->second);
}

}  // namespace vx::sim
