/*
 * Holds the link's one ByteProtocol state and sends each byte-level call to the parallel-cable,
 * USB or programmer routine chosen by link_state().interface_class; any other class does nothing.
 * A link status of 0 marks the link as failed. The handshake waits count it down and leave it at 0
 * on a time-out or a cut, so every later send and receive returns at once until
 * restart_byte_protocol reloads it from reload_value.
 */
#include "interface/byte_protocol.h"

#include "foundation/microsecond_timer.h"
#include "foundation/run_control.h"
#include "interface/cable_handshake.h"
#include "interface/command_stream.h"
#include "interface/link_state.h"
#include "interface/programmer_link.h"
#include "interface/protocol_media.h"
#include "interface/usb_routing.h"

namespace vx {
namespace {

using enum InterfaceClass;

ByteProtocol byte_protocol_state;

bool link_failed() { return link_state().link_status == 0; }

}  // namespace

ByteProtocol& byte_protocol() { return byte_protocol_state; }

void reset_byte_protocol() { byte_protocol_state = ByteProtocol{}; }

void restart_byte_protocol() {
  // The fill and read position start at 1 because the programmer's buffer counts from 1, where a
  // fill of 1 means nothing is queued.
  link_state().link_status = link_state().reload_value;
  byte_protocol_state.programmer_fill = 1;
  byte_protocol_state.programmer_read_position = 1;
  byte_protocol_state.payload_length = 0;
  byte_protocol_state.batch_active = false;
  byte_protocol_state.command_offset = 0;
}

// The comparison is strict, so a wait of exactly `microseconds` has not yet run over.
bool waited_more_than(std::int64_t start_us, std::int64_t microseconds) {
  return elapsed_microseconds() - start_us > microseconds;
}

void SEND8(std::uint8_t b) {
  if (link_failed()) return;
  switch (link_state().interface_class) {
    case parallel_cable: return SEND8_revB(b);
    case usb_interface: return usb_send8(b);
    case standalone_programmer: return programmer_send8(b);
    default: return;
  }
}

void SEND_CMD(std::uint8_t b, std::int32_t timeout_ms) {
  if (link_failed()) return;
  switch (link_state().interface_class) {
    case parallel_cable: return SEND_CMD_revB(b, static_cast<std::uint32_t>(timeout_ms));
    case usb_interface: return usb_send_cmd(b, timeout_ms);
    case standalone_programmer: return programmer_send_cmd(b, timeout_ms);
    default: return;
  }
}

void SEND_CMD_SHORT(std::uint8_t b) {
  // A programmer reached over Ethernet gets the 3000 ms time-out even for short commands.
  if (link_state().interface_class == standalone_programmer && programmer_link().medium == SapMedium::ethernet) {
    SEND_CMD_LONG(b);
  } else {
    SEND_CMD(b, ByteProtocol::short_timeout_ms);
  }
}

void SEND_CMD_LONG(std::uint8_t b) { SEND_CMD(b, ByteProtocol::long_timeout_ms); }

void RECV16() {
  if (link_failed()) return;
  switch (link_state().interface_class) {
    case parallel_cable: return RECV16_RevB();
    case usb_interface: return usb_recv16();
    case standalone_programmer: return programmer_recv16();
    default: return;
  }
}

bool HS_GOOD() {
  // With the switch off, during a probe that is expected to fail, the link is not checked at all.
  if (!byte_protocol_state.halt_on_failure) return true;
  bool good = false;
  switch (link_state().interface_class) {
    case parallel_cable:
    case standalone_programmer: good = !link_failed(); break;
    // USB also needs a port status of 0. An unknown interface class leaves good false and so
    // halts.
    case usb_interface: good = usb_port_status() == 0 && !link_failed(); break;
    default: break;
  }
  if (!good) internal_prog_halt(result::interface_silent);
  // This line is reached only when the link held, because a failed check has already halted above.
  return true;
}

}  // namespace vx
