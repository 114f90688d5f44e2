/*
 * Prepares the stand-alone programmer during an interface reset. RESET_TAMBERLYPRO sets the link
 * time-out and empties the command and reply positions. It resets a serial device that fails its
 * identity check, and sends the initialisation command when there is contact. It always finishes
 * by reading the interface version into the interface state.
 */
#include "foundation/kstring.h"
#include "foundation/program_trace.h"
#include "interface/byte_protocol.h"
#include "interface/command_stream.h"
#include "interface/interface_command.h"
#include "interface/interface_reset.h"
#include "interface/link_state.h"
#include "interface/programmer_link.h"

// The stand-alone programmer's part of an interface reset.
namespace vx {
namespace {

constexpr std::uint8_t programmer_initialisation = 48;
constexpr std::int32_t link_timeout_ms = 3000;
constexpr std::uint8_t longest_version = 10;

}  // namespace

void TAMBERLYPRO_INITIALIZATION(bool initialises) {
  trace_enter(link_prefix() + "TAMBERLYPRO_INITIALIZATION");
  if (initialises) {
    // The retried unit is the whole two-byte command: the interface command byte, then the
    // initialisation byte sent as a long command.
    repeat_until_good([] {
      SEND8(interface_command);
      SEND_CMD_LONG(programmer_initialisation);
    });
  }
  trace_exit();
}

void RESET_TAMBERLYPRO(const ProgrammerReset& build) {
  trace_enter(link_prefix() + "RESET_TAMBERLYPRO");
  sap_set_timeouts(link_timeout_ms);
  // Position 1 is the empty state: programmer_send8 writes at fill minus one, and reply bytes are
  // read starting at position 1.
  byte_protocol().programmer_fill = 1;
  byte_protocol().programmer_read_position = 1;
  if (programmer_link().medium == SapMedium::serial && sap_check_identity() != sap_ok) {
    sap_reset_device(build.serial_reset_wait_ms);
  }
  // Without contact the reset reports it instead of halting here.
  if (link_state().link_status != 0) TAMBERLYPRO_INITIALIZATION(build.initialises);
  interface_version_text();
  trace_exit();
}

void interface_version_text() {
  InterfaceState& state = interface_state();
  state.major = 0;
  state.minor = 0;
  ShortText text = "0.00";
  if (link_state().link_status != 0) {
    // A version is kept only when its second character is a dot; a failed query or any other shape
    // falls back to 0.00.
    if (sap_query_version(text, longest_version) != sap_ok || text.size() < 2 || text[1] != '.') text = "0.00";
  }
  std::int32_t major = 0;
  std::int32_t minor = 0;
  if (str_to_long(text.substr(0, 1), major) && str_to_long(text.substr(2, 2), minor)) {
    state.major = static_cast<std::uint8_t>(major);
    state.minor = static_cast<std::uint8_t>(minor);
  }
  // Three digits, major then two of minor: 2.15 gives major 2, minor 15 and 215, 3.5 gives minor 5
  // and 305, and no contact leaves 0.00 and 000.
  state.version_text = ShortText(1, static_cast<char>('0' + state.major % 10));
  state.version_text += static_cast<char>('0' + state.minor / 10 % 10);
  state.version_text += static_cast<char>('0' + state.minor % 10);
  trace_line(link_prefix() + ")  Interface Version :" + text);
}

}  // namespace vx
