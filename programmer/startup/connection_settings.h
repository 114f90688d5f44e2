#pragma once

#include <cstdint>

#include "foundation/short_text.h"
#include "programmer/engine/startup_settings.h"

// How the programmer reaches its target from one run to the next, kept in
// section STARTUP (the Ethernet address in section PORT) of the desktop
// file: read once by the command-line stage, written back at shutdown.
// The values the interface layer works with (power, delays, the I/O delay
// count) live in its connection_settings(), the custom trim reference in
// its engine_settings(); the ones only the programmer reads live here. The
// USB vendor identifier (USB_VENDOR_ID) is read only, and handed to the
// interface layer.
namespace vx::programmer {

void load_connection_settings();
void save_connection_settings();
// The port a run without a port word opens: the saved one, or no_port when its saved address
// was not found.
std::uint16_t port_to_reopen();
// The opened port is the one to reopen next time; an Ethernet programmer is found again by its
// address, as its port number follows the order of discovery.
void remember_port(std::uint16_t port);
// The connection manager shows the CPU type chosen (the first for an index out of the list).
void select_cpu_type(std::int32_t index);

}  // namespace vx::programmer
