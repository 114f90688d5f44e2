/*
 * Probes the host for every kind of port and fills the shared port table and counts that the
 * driver and the port list read. scan_ports closes all ports and clears the table. It then probes
 * parallel ports, PCI cards, serial ports, USB devices and Ethernet devices in turn, writing an
 * address or the present value into each found port's slot. SCAN_PORTS runs that scan only while
 * ports_scanned is unset, and it refills the port list on every call. Ethernet entries come from
 * broadcast discovery and from user-given addresses. They are kept in bounded lists, and a user
 * address already listed is skipped.
 */
#include <algorithm>
#include <span>

#include "foundation/command_exception.h"
#include "foundation/kstring.h"
#include "foundation/program_trace.h"
#include "interface/connection_manager_view.h"
#include "interface/drivers/ftdi_binding.h"
#include "interface/drivers/pci_card.h"
#include "interface/drivers/port_access.h"
#include "interface/drivers/wdusb_devices.h"
#include "interface/drivers/wdusb_library.h"
#include "interface/ethernet_devices.h"
#include "interface/ethernet_transport.h"
#include "interface/port_counts.h"
#include "interface/port_ranges.h"
#include "interface/port_table.h"
#include "interface/programmer_link.h"
#include "interface/usb_routing.h"
#include "interface/user_port_lists.h"
#include "platform/net.h"

namespace vx {
namespace {

constexpr std::size_t ethernet_ip_length = 60, ethernet_name_length = 120;

// Indexes the table's value array by raw port number. Callers pass numbers from port_of or from
// the LPT slots.
std::uint32_t& port_value_slot(std::int32_t port) { return port_table().values[static_cast<std::size_t>(port)]; }

// Marks devices 1 to count of the range as present; a count of 0 or below marks nothing.
void mark_present(PortRange range, std::int32_t count) {
  for (std::int32_t n = 1; n <= count; ++n) port_value_slot(port_of(range, n)) = PortTable::present;
}

void clear_scan() {
  PortTable& table = port_table();
  table.values.fill(0);
  table.user_lpt_flags.fill(false);
  table.pci_card_regions.fill(platform::PciRegions{});
  for (EthernetPortEntry& entry : table.ethernet) entry = EthernetPortEntry{};
  // The counts are reset together with the table, so a rescan starts every range from zero.
  port_counts() = PortCounts{};
}

void find_parallel_ports() {
  PortTable& table = port_table();
  // BIOS addresses for LPT1 to LPT3 are read first.
  vxdrv_open(1);
  vxdrv_control();
  for (std::uint8_t n = 1; n <= 3; ++n) {
    std::uint16_t address = 0;
    if (read_bios_lpt_address(address, n) == vxdrv::success) port_value_slot(n) = address;
  }
  // Only when the BIOS gave no address at all does the port-access driver search for the ports
  // itself, writing what it finds into slots 1 onward.
  if (port_value_slot(1) == 0 && port_value_slot(2) == 0 && port_value_slot(3) == 0) {
    write_vichw11_service_key();
    init_lpt_ports(std::span<std::uint32_t>(table.values).subspan(1, PortTable::lpt_slot_count));
    close_lpt_ports();
  }
  // Any slot still empty takes the address the user saved and is flagged as user-given, even when
  // that saved value is 0.
  for (std::int32_t n = 1; n <= PortTable::lpt_slot_count; ++n) {
    if (port_value_slot(n) != 0) continue;
    port_value_slot(n) = read_user_lpt_address(n);
    table.user_lpt_flags[static_cast<std::size_t>(n)] = true;
  }
  if (!table.lpt_address_option_set) return;
  // Held by any port already, also after an empty one: a second entry would list the port twice.
  for (std::int32_t n = 1; n <= PortTable::lpt_slot_count; ++n) {
    if (port_value_slot(n) == table.lpt_address_option) return;
  }
  // The option address goes into the first empty slot and is saved as that slot's user address.
  // When no slot is empty, the option is dropped.
  for (std::int32_t n = 1; n <= PortTable::lpt_slot_count; ++n) {
    if (port_value_slot(n) == 0) {
      port_value_slot(n) = table.lpt_address_option;
      table.user_lpt_flags[static_cast<std::size_t>(n)] = true;
      write_user_lpt_address(n, table.lpt_address_option);
      return;
    }
  }
}

void find_pci_cards() {
  for (std::uint8_t n = 1; n <= PortTable::scanned_pci_cards; ++n) {
    // A card the driver cannot open is skipped, leaving a gap in the PCI numbering.
    if (vxdrv_open(n) != vxdrv::success) continue;
    port_value_slot(port_of(PortRange::pci_card, n)) = PortTable::present;
    // Each found card's regions are taken from the PCI driver state right after its open.
    port_table().pci_card_regions[n] = pci_driver_state().regions;
    ++port_counts().found_pci_count;
  }
}

void find_usb_devices() {
  PortCounts& counts = port_counts();
  if (const UsbDeviceList* list = installed_usb_device_list()) {
    // Its enumeration takes what it lists into the table (take_listed_usb_devices).
    list->enumerate();
    return;
  }
  if (!wdusb_library().loader_has_run) {
    // A CommandException from the load still ends the scan. Any other failure is swallowed, so the
    // scan goes on with whatever USB support is there.
    try {
      load_usb_driver_dll();
    } catch (const CommandException&) {
      throw;
    } catch (...) {
    }
  }
  counts.found_usb_programmer_count = 0;
  wdusb_enumerate();
  // Clamped to 0..max_port, so mark_present never runs past the USB slots.
  counts.found_usb_programmer_count = std::clamp(sap_usb_programmer_count(), 0, UsbRouting::max_port);
  mark_present(PortRange::usb_programmer, counts.found_usb_programmer_count);
  ft_list_devices();
  const std::int32_t ftdi_count = ft_device_count();
  const std::int32_t windriver_count = wdusb_interface_count();
  // Ports 21-39: both families together never take more.
  counts.found_usb_interface_count = std::min(ftdi_count + windriver_count, UsbRouting::max_port);
  if (trace_active()) {
    trace_line("wdusb_number_of_devices_usbquorvex=" + long_to_str(windriver_count));
    trace_line("vxusb2_number_of_devices_enumerated=" + long_to_str(ftdi_count));
  }
  mark_present(PortRange::usb_interface, counts.found_usb_interface_count);
}

// One of the Ethernet lists: the programmers', or the trace interfaces'.
struct EthernetList {
  // These are references into the table and the counts, so adding through a list updates both in
  // place.
  std::array<EthernetPortEntry, PortTable::ethernet_capacity>& entries;
  std::int32_t& count;
  PortRange range;
};

EthernetList programmer_list() { return {port_table().ethernet, port_counts().found_ethernet_count, PortRange::ethernet}; }

EthernetList trace_list() {
  return {port_table().ethernet_traces, port_counts().found_ethernet_trace_count, PortRange::ethernet_trace};
}

// False when the list is full.
bool add_ethernet_entry(const EthernetList& list, const ShortText& ip, const ShortText& name, bool user_specified) {
  // The count is checked against capacity before writing, so a full list drops the entry.
  if (list.count >= PortTable::ethernet_capacity) return false;
  // The IP and name are trimmed and then cut to 60 and 120 characters.
  list.entries[static_cast<std::size_t>(list.count)] = {trim(ip).substr(0, ethernet_ip_length),
                                                        trim(name).substr(0, ethernet_name_length), user_specified};
  ++list.count;
  return true;
}

void add_user_address(const EthernetList& list, const ShortText& wanted) {
  // An address already in the list is not added again. Both sides of the comparison are trimmed
  // text.
  for (std::int32_t n = 0; n < list.count; ++n) {
    if (list.entries[static_cast<std::size_t>(n)].ip == wanted) return;
  }
  // The new entry's port is the last one of its range, and it is marked present only when the add
  // succeeds.
  if (add_ethernet_entry(list, wanted, "User Specified", true)) port_value_slot(port_of(list.range, list.count)) = PortTable::present;
}

void take_discovered_devices(std::int32_t records) {
  const EthernetDeviceList& devices = ethernet_devices();
  // The record count is clamped to the device list's capacity, so a negative count takes nothing.
  records = std::clamp<std::int32_t>(records, 0, static_cast<std::int32_t>(EthernetDeviceList::capacity));
  for (std::int32_t k = 0; k < records; ++k) {
    const EthernetDeviceRecord& record = devices.records[static_cast<std::size_t>(k)];
    // Type 2 records go to the trace list only when trace interfaces are enabled. Otherwise they
    // reach the check below and are dropped, since only type 0 passes it.
    if (record.type_code == 2 && port_table().trace_interfaces) {
      add_ethernet_entry(trace_list(), record.ip_address, record.device_name, false);
      continue;
    }
    // Programmer records whose revision equals the WinDriver device sentinel are skipped as well.
    if (record.type_code != 0 || record.revision == wdusb_device_sentinel) continue;
    add_ethernet_entry(programmer_list(), record.ip_address, record.device_name, false);
  }
}

void scan_ports() {
  PortTable& table = port_table();
  // ports_scanned is set before any probe, so the lookups that scan on demand do not start the
  // scan again while it runs.
  close_all_ports();
  table.ports_scanned = true;
  clear_scan();
  // Without the Ethernet scan nothing is broadcast; user addresses are still reached at the programmer port.
  if (table.ethernet_scan_enabled) {
    discover_ethernet_devices();
  } else {
    set_device_udp_port(platform::net_settings().programmer_port);
  }
  find_parallel_ports();
  find_pci_cards();
  // The LPT count includes every slot with a nonzero value, user-given addresses among them.
  std::int32_t found_lpt = 0;
  for (std::int32_t n = 1; n <= PortTable::lpt_slot_count; ++n) found_lpt += port_value_slot(n) != 0 ? 1 : 0;
  port_counts().found_lpt_count = found_lpt;
  port_counts().found_ethernet_count = 0;
  // Every serial device up to the range's last is marked present without being probed.
  mark_present(PortRange::serial, last_device(PortRange::serial));
  find_usb_devices();
  if (table.ethernet_scan_enabled) take_discovered_devices(collect_ethernet_devices());
  const std::int32_t user_ips = count_user_ethernet_ips();
  // User addresses are added after discovery, so an address that was already discovered is not
  // listed twice.
  for (std::int32_t n = 1; n <= user_ips; ++n) add_user_ethernet_device(read_user_ethernet_ip(n));
  // Ethernet slots are marked once both discovered and user entries are in, covering every counted
  // entry.
  mark_present(PortRange::ethernet, port_counts().found_ethernet_count);
  mark_present(PortRange::ethernet_trace, port_counts().found_ethernet_trace_count);
}

}  // namespace

void take_listed_usb_devices(std::int32_t interface_count) {
  PortCounts& counts = port_counts();
  // The list fills the WinDriver programmer table as well.
  counts.found_usb_interface_count = std::clamp(interface_count, 0, UsbRouting::max_port);
  // Like the interface count, the programmer count is clamped to 0..max_port before its slots are
  // marked.
  counts.found_usb_programmer_count = std::clamp(sap_usb_programmer_count(), 0, UsbRouting::max_port);
  mark_present(PortRange::usb_programmer, counts.found_usb_programmer_count);
  mark_present(PortRange::usb_interface, counts.found_usb_interface_count);
  const UsbDeviceList* list = installed_usb_device_list();
  // Trace USB devices are counted only when trace interfaces are enabled and a device list is
  // installed.
  if (port_table().trace_interfaces && list != nullptr) {
    counts.found_usb_trace_count = std::clamp(list->trace_count(), 0, UsbRouting::max_port);
    mark_present(PortRange::usb_trace, counts.found_usb_trace_count);
  }
}

void SCAN_PORTS() {
  // The scanning state is shown around the scan and the list refill; the refill happens on every
  // call, scanned or not.
  if (ConnectionManagerView* view = connection_manager_view()) view->show_scanning(true);
  if (!port_table().ports_scanned) scan_ports();
  FILL_PORT_LIST();
  if (ConnectionManagerView* view = connection_manager_view()) view->show_scanning(false);
}

void add_user_ethernet_device(const ShortText& ip) {
  const ShortText wanted = trim(ip);
  // A gap in the registry's numbering reads as an empty address: nothing to reach.
  if (wanted.empty()) return;
  add_user_address(programmer_list(), wanted);
  if (port_table().trace_interfaces) add_user_address(trace_list(), wanted);
}

void FIND_ETHERNET_PORT(const ShortText& ip, std::uint16_t& port, bool add) {
  if (!port_table().ports_scanned) SCAN_PORTS();
  const ShortText wanted = trim(ip);
  // The loop does not stop at a match, so when an address appears twice the last matching port is
  // the one returned.
  const auto search = [&] {
    bool found = false;
    for (std::int32_t n = 1; n <= port_counts().found_ethernet_count; ++n) {
      if (port_table().ethernet[static_cast<std::size_t>(n - 1)].ip != wanted) continue;
      port = static_cast<std::uint16_t>(port_of(PortRange::ethernet, n));
      found = true;
    }
    return found;
  };
  // Only an unmatched, nonempty address with add set is added and then searched again. If the list
  // is full, port keeps the value it came in with.
  if (search() || wanted.empty() || !add) return;
  add_user_ethernet_device(wanted);
  search();
}

ShortText GET_ETHERNET_PORT_IP(std::int32_t port) {
  // Scans on demand only when ethernet_ip_scans is set. Otherwise an unscanned table answers from
  // its current entries.
  if (port_table().ethernet_ip_scans && !port_table().ports_scanned) SCAN_PORTS();
  const PortNumber number = classify(port);
  if (number.n < 1) return ShortText();
  const auto entry = static_cast<std::size_t>(number.n - 1);
  // A trace-range port gives its address only when trace interfaces are enabled. Any range other
  // than these two gives empty text.
  if (number.range == PortRange::ethernet_trace && port_table().trace_interfaces) {
    return trim(port_table().ethernet_traces[entry].ip);
  }
  if (number.range != PortRange::ethernet) return ShortText();
  return trim(port_table().ethernet[entry].ip);
}

}  // namespace vx
