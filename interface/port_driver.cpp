/*
 * Opens one port for the interface link and keeps the port table that the scan fills.
 * LOAD_PORT_DRIVER scans when needed, closes every open port, and then dispatches through
 * open_by_range. That routine maps the port number onto its range and opens the parallel, PCI
 * card, USB, serial or Ethernet path. Each path records the port kind, interface class and current
 * port in the shared port and link states, and a failed path clears the current port and addresses
 * through undo. The port is marked open only when a base address and a current port are both left
 * set. The PCI delay count and field are also kept here.
 */
#include <algorithm>

#include "foundation/kstring.h"
#include "foundation/program_trace.h"
#include "interface/drivers/pci_card.h"
#include "interface/link_state.h"
#include "interface/port_counts.h"
#include "interface/port_ranges.h"
#include "interface/port_state.h"
#include "interface/port_table.h"
#include "interface/programmer_link.h"
#include "interface/usb_routing.h"

namespace vx {
namespace {

// These are floors for apply_pci_delay: 10 for standard cards and 31 for fast ones. The standard
// default is also what reset_port_table stores.
constexpr std::uint16_t default_pci_delay = 10, minimum_pci_delay = 10, minimum_fast_card_delay = 31;
// Only the low five bits of the count go into the field, shifted up from bit 22. For example, a
// count of 40 keeps 40 & 31 = 8, which gives 8 << 22 = 0x02000000.
constexpr std::uint32_t pci_delay_shift = 22;
constexpr std::uint8_t card_type_standard = 0, card_type_fast = 2;

PortTable current_port_table;

// Thirty-four exclamation marks, appended to the failure trace lines of LOAD_PORT_DRIVER.
const ShortText bangs(34, '!');

void trace_port_driver(const ShortText& text) {
  if (trace_active()) trace_line(text);
}

void addresses_from_table(std::uint16_t port) { set_port_addresses(current_port_table.values[port]); }

// Leaves no current port and no addresses, so LOAD_PORT_DRIVER does not mark the port open.
void undo() {
  port_state().current_port = 0;
  set_port_addresses(0);
}

// Kind and class are recorded before the open attempt. A failed open therefore still leaves them
// set, because undo clears only the current port and the addresses.
void begin(std::uint16_t port, std::uint8_t kind, InterfaceClass interface_class) {
  port_state().port_kind = kind;
  link_state().interface_class = interface_class;
  port_state().current_port = port;
}

bool open_pci_card(std::uint16_t port, std::int32_t card) {
  const platform::PciRegions& regions = current_port_table.pci_card_regions[static_cast<std::size_t>(card)];
  // A zero first region means the scan found no card in that slot, so nothing is written to it.
  if (regions[0] == 0) {
    undo();
    return false;
  }
  port_state().current_port = port;
  pci_driver_state().regions = regions;
  pci_write_region4(0xFF);
  pci_write_region3(0xFFFFFFFF);
  addresses_from_table(port);
  return true;
}

// A trace interface is a programmer of kind 1.
void set_programmer_kind(const PortNumber& number) {
  port_state().programmer_kind = is_trace_range(number.range) ? 1 : 0;
}

bool open_ethernet_programmer(std::uint16_t port, const PortNumber& number) {
  set_programmer_kind(number);
  // The Ethernet path starts with port 0 and no addresses, and sets the port only once the
  // programmer opens. A failed open returns false with the current port still 0.
  begin(0, PortState::kind_ethernet_programmer, InterfaceClass::standalone_programmer);
  set_port_addresses(0);
  const ShortText ip = GET_ETHERNET_PORT_IP(port);
  if (sap_open_ethernet(ip) != sap_ok) return false;
  port_state().current_port = port;
  addresses_from_table(port);
  port_state().open_ethernet_ip = ip;
  return true;
}

bool open_usb_programmer(std::uint16_t port, const PortNumber& number) {
  set_programmer_kind(number);
  begin(port, PortState::kind_usb_programmer, InterfaceClass::standalone_programmer);
  // USB paths set the addresses to the table's present value rather than to a real address.
  set_port_addresses(PortTable::present);
  // A trace interface opens through the table's optional hook. With no hook installed, the result
  // is sap_usb_failed and the open is undone.
  const std::int32_t opened = number.range == PortRange::usb_programmer ? sap_open_usb(number.n)
                              : current_port_table.open_usb_trace_interface       ? current_port_table.open_usb_trace_interface(number.n)
                                                                     : sap_usb_failed;
  if (opened == sap_ok) return true;
  undo();
  return false;
}

bool open_by_range(std::uint16_t port) {
  const PortNumber number = classify(port);
  switch (number.range) {
    case PortRange::parallel:
      begin(port, PortState::kind_parallel, InterfaceClass::parallel_cable);
      addresses_from_table(port);
      return true;
    case PortRange::pci_card:
      begin(port, PortState::kind_pci_card, InterfaceClass::parallel_cable);
      return open_pci_card(port, number.n);
    case PortRange::usb_interface:
      begin(port, PortState::kind_usb_interface, InterfaceClass::usb_interface);
      set_port_addresses(PortTable::present);
      if (open_usb_port(number.n)) return true;
      undo();
      return false;
    case PortRange::serial:
      begin(port, PortState::kind_serial_programmer, InterfaceClass::standalone_programmer);
      addresses_from_table(port);
      if (sap_open_serial(static_cast<std::uint16_t>(number.n)) == sap_ok) return true;
      undo();
      return false;
    case PortRange::ethernet:
    case PortRange::ethernet_trace: return open_ethernet_programmer(port, number);
    case PortRange::usb_programmer:
    case PortRange::usb_trace: return open_usb_programmer(port, number);
    // An unclassified port falls through and is reported as not opened.
    case PortRange::none: break;
  }
  return false;
}

}  // namespace

PortTable& port_table() { return current_port_table; }

void reset_port_table() {
  current_port_table = PortTable{};
  reset_port_state();
  reset_port_counts();
  set_pci_delay(card_type_standard, default_pci_delay);
}

bool LOAD_PORT_DRIVER(std::uint16_t port) {
  trace_port_driver("LOAD_PORT_DRIVER(" + long_to_str(port) + ")");
  // Scans once on first use. The scan sets ports_scanned, so later calls reuse the table.
  if (!current_port_table.ports_scanned) SCAN_PORTS();
  if (trace_active()) {
    for (std::int32_t i = 1; i <= current_port_table.last_port(); ++i) {
      trace_port_driver("port(" + long_to_str(i) + ")=$" + hex_word(static_cast<std::uint16_t>(current_port_table.values[static_cast<std::size_t>(i)])));
    }
  }
  // Port 0 and ports past the last one are refused. The current port is then set to the first USB
  // interface port rather than cleared.
  if (port == 0 || port > current_port_table.last_port()) {
    trace_port_driver("LOAD_PORT_DRIVER : ACK - Portnum out of RANGE" + bangs);
    port_state().current_port = port_of(PortRange::usb_interface, 1);
    return false;
  }
  // A zero value means the scan found nothing at that port.
  if (current_port_table.values[port] == 0) {
    trace_port_driver("LOAD_PORT_DRIVER : ACK - BASE_ADDRESS is 0" + bangs);
    return false;
  }
  PortState& state = port_state();
  // Asking again for the port that is already open leaves its connection untouched.
  if (state.port_open && state.open_port_number == port && state.port_base_address != 0) {
    trace_port_driver("LOAD_PORT_DRIVER : Port is already open! Exit!");
    return true;
  }
  // Every port is closed before the new one opens, so this routine leaves at most one port open.
  close_all_ports();
  const bool result = open_by_range(port);
  // The port is marked open only when its path left both a base address and a current port in the
  // port state. The open's result is returned either way.
  if (state.port_base_address != 0 && state.current_port != 0) {
    state.port_open = true;
    state.open_port_number = port;
  }
  return result;
}

void close_all_ports() {
  port_state().port_open = false;
  close_usb_ports();
  sap_close();
}

void set_pci_delay(std::uint8_t card_type, std::uint16_t count) {
  // Only the standard card type is stored, so the fast-card call from apply_pci_delay changes
  // nothing here.
  if (card_type != card_type_standard) return;
  current_port_table.pci_delay_count = count;
  current_port_table.pci_delay_field = static_cast<std::uint32_t>(count & 31u) << pci_delay_shift;
}

void apply_pci_delay(std::int32_t bdm_speed) {
  // For example, a speed of 5 is raised to the floor of 10. A speed of 70000 is capped at 65535,
  // and the low five bits of 65535, which are 31, go into the field.
  const std::int32_t setting = std::min<std::int32_t>(bdm_speed, 0xFFFF);
  set_pci_delay(card_type_standard, static_cast<std::uint16_t>(std::max<std::int32_t>(setting, minimum_pci_delay)));
  set_pci_delay(card_type_fast, static_cast<std::uint16_t>(std::max<std::int32_t>(setting, minimum_fast_card_delay)));
}

}  // namespace vx
