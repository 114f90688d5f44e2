#pragma once

#include <cstdint>

#include "foundation/short_text.h"

// The settings a run reaches its target with, as the start-up read them (programmer/startup/
// connection_settings.h reads and saves them): CM's load takes its interface speed from here.
namespace vx::programmer {

struct StartupSettings {
  static constexpr std::uint16_t io_delay_limit = 4096;

  bool io_delay_set = false;
  // PCI_DELAY and BDM_SPEED both set it.
  std::int32_t bdm_speed = 0;
  static constexpr std::uint16_t no_port = 0;

  std::uint16_t saved_port = 1;
  // The saved Ethernet programmer's address is on none of the ports found: the saved port
  // number now leads to another programmer or none.
  bool saved_address_missing = false;
  // 0 parallel cable or PCI card, 1 USB interface, 2 serial, 3 Ethernet, 4 USB stand-alone programmer.
  std::int32_t interface_selection = 1;
  ShortText ethernet_address;
  bool show_at_startup = true;
  std::int32_t cpu_type = 0;
};

}  // namespace vx::programmer
