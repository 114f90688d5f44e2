/*
 * Builds the display names and address texts of ports and fills the connection manager's port list
 * from the scanned table. Each port number is classified into a range and a device number.
 * GET_PORT_NAME and port_address_text then pick their text by range and by a presence value whose
 * meaning depends on that range. FILL_PORT_LIST walks the ranges in a fixed order and lists each
 * port that is present and whose kind bit is set in the view's mask. It records each listed port's
 * row, so PORT_LIST_POSITION and PORT_AT_LIST_POSITION can map between ports and rows. Both
 * lookups scan first when the table has not been scanned yet.
 */
#include <algorithm>
#include <string_view>

#include "foundation/kstring.h"
#include "interface/connection_manager_view.h"
#include "interface/drivers/usb_models.h"
#include "interface/drivers/wdusb_devices.h"
#include "interface/port_counts.h"
#include "interface/port_ranges.h"
#include "interface/port_table.h"
#include "interface/usb_routing.h"

namespace vx {
namespace {

// A port with a name: a device of one of the flash programmer's ranges.
PortNumber named(std::int32_t port) {
  // A port in a trace range, or one whose device number is below 1, gives a value-initialized
  // PortNumber instead of its classification.
  const PortNumber number = classify(port);
  if (number.n < 1 || is_trace_range(number.range)) return {};
  return number;
}

bool contains(const ShortText& text, std::string_view part) { return text.view().find(part) != std::string_view::npos; }

ShortText closing(const ShortText& information) {
  // The entry is marked as currently open only when the device's information text contains [Open].
  return contains(information, "[Open]") ? ShortText(") [Currently Open]") : ShortText(")");
}

std::uint32_t port_value(std::int32_t port) { return port_table().values[static_cast<std::size_t>(port)]; }

// Removes only the first occurrence; text without the part comes back unchanged.
ShortText delete_first(const ShortText& text, std::string_view part) {
  const std::size_t at = text.view().find(part);
  if (at == std::string_view::npos) return text;
  return text.substr(0, at) + text.view().substr(at + part.size());
}

// A USB Quorvex is listed without its model ("USB-QX-12 : ", "USB-QX-12 REF : "), whichever
// model of the kind it is; full-speed interfaces under the family name in place of their model text.
ShortText usb_list_name(const ShortText& name) {
  ShortText t = name;
  const ShortText board(usb_model_text(UsbModel::reference_board));
  // Every Quorvex row of the model table is tried, so the prefix is removed whichever model of
  // that kind the device reports.
  for (const UsbModelRow& row : usb_model_table().rows) {
    if (row.model != UsbModel::quorvex) continue;
    const ShortText model(row.text);
    t = delete_first(delete_first(t, model + " " + board + " : "), model + " : ");
  }
  const std::string_view full_speed = usb_model_text(UsbModel::fs_quorvex);
  if (!contains(t, full_speed)) return t;
  // The family name replaces the full-speed text found after the first colon and its following
  // space. For example, "USB3 : <full-speed text> X" becomes "USB3 : USB Quorvex X". With no colon
  // the split is at 0, so the whole text is searched.
  const std::size_t colon = t.view().find(':');
  const std::size_t split = colon == std::string_view::npos ? 0 : std::min(colon + 2, t.size());
  const ShortText head = t.substr(0, split);
  const ShortText tail = t.substr(split);
  const std::size_t fs = tail.view().find(full_speed);
  // When the full-speed text lies only in the head, the whole tail is kept after the family name.
  const ShortText rest = fs == std::string_view::npos ? tail : tail.substr(fs + full_speed.size());
  return head + "USB Quorvex" + rest;
}

ShortText name_of(std::int32_t port, std::int32_t presence) {
  return GET_PORT_NAME(static_cast<std::uint8_t>(port), presence);
}

void list_port(ConnectionManagerView& view, std::int32_t port, const ShortText& name) {
  const std::int32_t count = view.add_port_item(name);
  // The view returns the new item count, so the port's row is that count minus one.
  port_table().list_positions[static_cast<std::size_t>(port)] = static_cast<std::int8_t>(count - 1);
}

// USB, Ethernet and programmer ports take a count-like presence: only a positive one is there.
bool is_present(PortRange range, std::int32_t presence) {
  // Parallel, PCI and serial ports accept any nonzero presence. For example, a presence of -1
  // shows a parallel port as present but a USB interface as absent.
  const bool counted =
      range == PortRange::usb_interface || range == PortRange::ethernet || range == PortRange::usb_programmer;
  return counted ? presence > 0 : presence != 0;
}

}  // namespace

ShortText port_address_text(std::uint8_t port, std::int32_t presence) {
  const PortNumber p = named(port);
  // An absent port has no address text.
  if (!is_present(p.range, presence)) return ShortText();
  switch (p.range) {
    case PortRange::parallel: return "$" + hex_word(static_cast<std::uint16_t>(port_value(port)));
    // For a PCI card, the presence value itself is the address shown; FILL_PORT_LIST passes the
    // card's first region.
    case PortRange::pci_card: return "$" + hex_long(static_cast<std::uint32_t>(presence));
    case PortRange::usb_interface: return GET_USB_DEVICE_SERIAL(p.n);
    case PortRange::serial: return long_to_str(p.n);
    case PortRange::ethernet: return GET_ETHERNET_PORT_IP(port);
    case PortRange::usb_programmer: return wdusb_state().programmers.name(p.n);
    default: break;
  }
  return ShortText();
}

ShortText GET_PORT_NAME(std::uint8_t port, std::int32_t presence) {
  const PortNumber p = named(port);
  const ShortText n = long_to_str(p.n);
  const bool present = is_present(p.range, presence);
  switch (p.range) {
    case PortRange::parallel:
      return "LPT" + n + " : Parallel Port " + n +
             (present ? " (Address " + port_address_text(port, presence) + ")" : ShortText(" (Not Detected)"));
    case PortRange::pci_card:
      return "PCI" + n + " : BDM Fulgrin Card " + n +
             (present ? " (Address " + port_address_text(port, presence) + ")" : ShortText(" (Not Detected)"));
    case PortRange::usb_interface:
      if (!present) return "USB" + n + " : Not Detected.";
      // Only this entry and the USB programmer entry end through closing. Closing shuts the
      // address parentheses and adds [Currently Open] when the device's text is flagged.
      return "USB" + n + " : " + GET_USB_DEVICE_DESCRIPTION(p.n) + " (" + port_address_text(port, presence) +
             closing(GET_USB_DEVICE_FIELD(p.n, 99));
    case PortRange::serial:
      return "COM" + n + " : Serial Port " + n + (present ? ShortText() : ShortText(" (Not Detected)"));
    case PortRange::ethernet: {
      if (!present) return ShortText("Ethernet Device : Not Detected.");
      // Ethernet entries are indexed from 0, while device numbers start at 1.
      const EthernetPortEntry& entry = port_table().ethernet[static_cast<std::size_t>(p.n - 1)];
      return trim(entry.ip) + "  :  " + trim(entry.name);
    }
    case PortRange::usb_programmer:
      if (!present) return "USB" + n + " : Not Detected.";
      return "USB" + n + " : Tamberly Pro (" + port_address_text(port, presence) +
             closing(wdusb_state().programmers.line(p.n));
    default: break;
  }
  // Any port left without one of the ranges above is reported as invalid.
  return "Port" + long_to_str(port) + " is Invalid.";
}

void FILL_PORT_LIST() {
  ConnectionManagerView* view = connection_manager_view();
  if (view == nullptr) return;
  PortTable& table = port_table();
  const PortCounts& counts = port_counts();
  view->clear_port_list();
  // Rows are cleared to -1 first, so a port not listed in this pass maps to no row.
  table.list_positions.fill(-1);
  // The kind bits are: 1 for parallel, 2 for PCI, 4 for USB interface, 16 for Ethernet, 8 for
  // serial and 32 for USB programmer.
  const auto listed = [view](std::uint8_t bit) { return (view->port_kind_mask() & bit) != 0; };
  const auto present = [](std::int32_t port) { return port_value(port) != 0; };
  for (std::int32_t n = 1; n <= PortTable::lpt_slot_count; ++n) {
    // LPT1 is offered even when undetected, as long as parallel ports are listed. Its zero value
    // then produces the Not Detected name.
    if (listed(1) && (present(n) || n == 1)) list_port(*view, n, name_of(n, static_cast<std::int32_t>(port_value(n))));
  }
  for (std::int32_t n = 1; n <= PortTable::scanned_pci_cards; ++n) {
    const std::int32_t port = port_of(PortRange::pci_card, n);
    if (listed(2) && present(port)) {
      const auto region1 = static_cast<std::int32_t>(table.pci_card_regions[static_cast<std::size_t>(n)][0]);
      list_port(*view, port, name_of(port, region1));
    }
  }
  for (std::int32_t n = 1; n <= counts.found_usb_interface_count; ++n) {
    const std::int32_t port = port_of(PortRange::usb_interface, n);
    // USB interface, Ethernet and serial entries pass 256 as their presence. That is a positive
    // count, since their slot is already known to be nonzero.
    if (listed(4) && present(port)) list_port(*view, port, usb_list_name(name_of(port, 256)));
  }
  for (std::int32_t n = 1; n <= counts.found_ethernet_count; ++n) {
    const std::int32_t port = port_of(PortRange::ethernet, n);
    if (listed(16) && present(port)) list_port(*view, port, name_of(port, 256));
  }
  // COM1 to COM4 are always checked, whatever the counts say.
  for (std::int32_t n = 1; n <= 4; ++n) {
    const std::int32_t port = port_of(PortRange::serial, n);
    if (listed(8) && present(port)) list_port(*view, port, name_of(port, 256));
  }
  for (std::int32_t n = 1; n <= counts.found_usb_programmer_count; ++n) {
    const std::int32_t port = port_of(PortRange::usb_programmer, n);
    if (listed(32) && present(port)) list_port(*view, port, name_of(port, static_cast<std::int32_t>(port_value(port))));
  }
}

std::int32_t PORT_LIST_POSITION(std::int32_t port) {
  if (!port_table().ports_scanned) SCAN_PORTS();
  // Port 0 and numbers at or past the table size give -1, just as an unlisted port does.
  if (port < 1 || port >= PortTable::port_count) return -1;
  return port_table().list_positions[static_cast<std::size_t>(port)];
}

std::int32_t PORT_AT_LIST_POSITION(std::int32_t position) {
  if (!port_table().ports_scanned) SCAN_PORTS();
  // -1, the no-row value, maps to port 0. A row that no port holds also gives 0.
  if (position == -1) return 0;
  for (std::int32_t port = 1; port < PortTable::port_count; ++port) {
    if (port_table().list_positions[static_cast<std::size_t>(port)] == position) return port;
  }
  return 0;
}

}  // namespace vx
