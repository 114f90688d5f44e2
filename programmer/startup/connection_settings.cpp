/*
 * Reads the programmer's connection settings from the desktop file and writes them back, through
 * small wrappers that fix the file to run_state().desktop_file_name and the section to STARTUP.
 * load_connection_settings fills three places: the interface layer's connection_settings(), the
 * trim settings of engine_settings(), and startup_settings(). It also moves a saved port off a
 * range's first number and, for an Ethernet port with a stored address, looks the port up again by
 * that address. save_connection_settings writes the values back, flushing only on its last write.
 * remember_port and port_to_reopen carry the port from one run to the next.
 */
#include "programmer/startup/connection_settings.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/kstring.h"
#include "foundation/run_state.h"
#include "foundation/settings_file.h"
#include "interface/connection_settings.h"
#include "interface/drivers/wdusb_devices.h"
#include "interface/engine_settings.h"
#include "interface/port_ranges.h"
#include "interface/port_table.h"
#include "programmer/script/current_run.h"
#include "programmer/windows/connection_manager.h"
#include "programmer/windows/program_windows.h"

namespace vx::programmer {
namespace {

constexpr const char* startup = "STARTUP";

const ShortText& desktop() { return run_state().desktop_file_name; }

std::int32_t get_integer(const char* key, std::int32_t default_value) {
  return GET_INI_INTEGER(desktop(), startup, key, default_value, false);
}

// Any non-zero stored value reads as true; the default is passed in as 1 or 0.
bool get_bool(const char* key, bool default_value) { return get_integer(key, default_value ? 1 : 0) != 0; }

void put_integer(const char* key, std::int32_t value, bool flush = false) {
  PUT_INI_INTEGER(desktop(), startup, key, value, flush);
}

void put_bool(const char* key, bool value) { put_integer(key, value ? 1 : 0); }

// The first number of a port range names no port (the trace ranges are not the programmer's).
std::uint16_t corrected_port(std::uint16_t port) {
  for (const PortRangeBounds& bounds : port_ranges) {
    // Returns at the first non-trace range whose base equals the port, so a saved port equal to a
    // base B becomes B + 1, and any other port is returned unchanged.
    if (!is_trace_range(bounds.range) && port == bounds.base) return static_cast<std::uint16_t>(port + 1);
  }
  return port;
}

// Hundredths of a hertz, kept within what the file's integer can hold.
std::int32_t stored_trim_reference(long double hertz) {
  // Truncates toward zero: 32768.456 Hz gives 3276845, and -1.239 Hz gives -123. NaN stores 0, and
  // infinities or huge values clamp to the int32 limits.
  const long double hundredths = std::trunc(hertz * 100.0L);
  if (std::isnan(hundredths)) return 0;
  return static_cast<std::int32_t>(
      std::clamp(hundredths, static_cast<long double>(std::numeric_limits<std::int32_t>::min()),
                 static_cast<long double>(std::numeric_limits<std::int32_t>::max())));
}

}  // namespace



void load_connection_settings() {
  vx::ConnectionSettings& link = vx::connection_settings();
  TrimSettings& trim = engine_settings().trim;
  // The integer is narrowed to 16 bits here and capped at io_delay_limit further down, after the
  // rest has been read.
  link.io_delay_cnt = static_cast<std::uint16_t>(get_integer("IO_DELAY_CNT", 0));
  startup_settings().bdm_speed = get_integer("PCI_DELAY", 0);
  startup_settings().saved_port = corrected_port(static_cast<std::uint16_t>(get_integer("PORT", 1)));
  startup_settings().interface_selection = get_integer("interface_selection", 1);
  // The current address is the default, so a desktop file without PORT/IP keeps the address
  // already held.
  GET_INI_STRING(desktop(), "PORT", "IP", startup_settings().ethernet_address, false, startup_settings().ethernet_address);
  ShortText usb_vendor;
  GET_INI_STRING(desktop(), startup, "USB_VENDOR_ID", ShortText(), false, usb_vendor);
  take_desktop_usb_vendor_id(usb_vendor.view());
  startup_settings().show_at_startup = get_integer("SHOWDIALOG", 1) == 1;
  // A VXDEBUG NOCONNECTIONGDLG of 1 overrides SHOWDIALOG; any SHOWDIALOG other than 1 also hides
  // the dialog.
  if (GET_INI_INTEGER(desktop(), "VXDEBUG", "NOCONNECTIONGDLG", 0, false) == 1) startup_settings().show_at_startup = false;
  // The default is the current reference in hundredths, so a missing key keeps it; a stored
  // 3276845 reads back as 32768.45 Hz.
  trim.custom_reference =
      get_integer("trim_reference_target_newvalue", stored_trim_reference(trim.custom_reference)) / 100.0L;
  link.power_relays_in_use = get_bool("USE_TAMBERLYPRO_RELAYS", link.power_relays_in_use);
  link.power_off_on_exit = get_bool("TamberlyPro_poweroffonexit", link.power_off_on_exit);
  link.supply_selection =
      static_cast<std::uint8_t>(get_integer("TamberlyPro_currentvoltage", link.supply_selection));
  link.power_down_delay_ms = get_integer("TamberlyPro_PowerDownDelay", link.power_down_delay_ms);
  link.power_up_delay_ms = get_integer("TamberlyPro_PowerUpDelay", link.power_up_delay_ms);
  // The flag belongs to this run's command line, never to an earlier one.
  startup_settings().io_delay_set = false;
  link.io_delay_cnt = std::min(link.io_delay_cnt, StartupSettings::io_delay_limit);
  // Ethernet port numbers follow the order of discovery: the address finds the device again.
  // A file that never held the address keeps its port number.
  startup_settings().saved_address_missing = false;
  // Runs only for a port in the Ethernet range with a non-blank address; when the lookup leaves
  // found at no_port, saved_port keeps its number but port_to_reopen will return no_port.
  if (classify(startup_settings().saved_port).range == PortRange::ethernet &&
      !vx::trim(startup_settings().ethernet_address).empty()) {
    std::uint16_t found = StartupSettings::no_port;
    FIND_ETHERNET_PORT(startup_settings().ethernet_address, found, false);
    startup_settings().saved_address_missing = found == StartupSettings::no_port;
    if (!startup_settings().saved_address_missing) startup_settings().saved_port = found;
  }
  // Read last, after the link values; an index outside the CPU list becomes 0.
  select_cpu_type(get_integer("CPUTARGETTYPE", 0));
}

void save_connection_settings() {
  const vx::ConnectionSettings& link = vx::connection_settings();
  const TrimSettings& trim = engine_settings().trim;
  // Uses the same hundredths conversion as the load, so digits past the hundredths are lost on
  // each round trip.
  put_integer("trim_reference_target_newvalue", stored_trim_reference(trim.custom_reference));
  put_bool("trim_reference_target_override", trim.custom_override);
  put_integer("CPUTARGETTYPE", startup_settings().cpu_type);
  put_bool("IO_DELAY_SET", startup_settings().io_delay_set);
  put_bool("USE_TAMBERLYPRO_RELAYS", link.power_relays_in_use);
  put_bool("TamberlyPro_poweroffonexit", link.power_off_on_exit);
  put_integer("TamberlyPro_currentvoltage", link.supply_selection);
  put_integer("TamberlyPro_PowerDownDelay", link.power_down_delay_ms);
  put_integer("TamberlyPro_PowerUpDelay", link.power_up_delay_ms);
  put_integer("IO_DELAY_CNT", link.io_delay_cnt);
  put_integer("PCI_DELAY", startup_settings().bdm_speed);
  put_integer("RESET_DELAY", link.reset_delay_ms);
  put_integer("PORT", startup_settings().saved_port);
  put_integer("interface_selection", startup_settings().interface_selection);
  PUT_INI_STRING(desktop(), "PORT", "IP", startup_settings().ethernet_address, false);
  // Written last with flush set, so every earlier put goes out together with it.
  put_integer("SHOWDIALOG", startup_settings().show_at_startup ? 1 : 0, true);
}

std::uint16_t port_to_reopen() {
  // A saved Ethernet port whose address was not found at load opens nothing rather than a port
  // number that may now belong to another device.
  return startup_settings().saved_address_missing ? StartupSettings::no_port : startup_settings().saved_port;
}

void remember_port(std::uint16_t port) {
  // no_port leaves the earlier saved port and its address flag untouched.
  if (port == StartupSettings::no_port) return;
  startup_settings().saved_port = port;
  startup_settings().saved_address_missing = false;
  // Only an Ethernet port refreshes the stored address; other ports leave the previous address
  // text in place.
  if (classify(port).range == PortRange::ethernet) startup_settings().ethernet_address = GET_ETHERNET_PORT_IP(port);
}

void select_cpu_type(std::int32_t index) {
  const std::int32_t count = static_cast<std::int32_t>(cpu_type_names().size());
  // A negative index or one at or past the count selects 0, and so does every index when the list
  // is empty.
  startup_settings().cpu_type = index >= 0 && index < count ? index : 0;
  // The dialog is updated only when it exists; otherwise only cpu_type changes.
  if (program_windows().connectiondialog2)
    program_windows().connectiondialog2->CPUType().set_item_index(startup_settings().cpu_type);
}

}  // namespace vx::programmer
