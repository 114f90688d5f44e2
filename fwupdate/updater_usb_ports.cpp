/*
 * Joins two families of USB devices into one numbered list for the port table. WinDriver
 * interfaces come first, as numbers 1 to windriver_count, and OSBDM boards follow; the total is
 * capped at max_devices. The device list of function pointers is installed at start and removed at
 * stop. enumerate_devices stores the counts that the field, open and transfer calls rely on, so it
 * must run before them. Only one device is open at a time. A transfer sends from offset 4 of the
 * link's shared USB frame and reads the reply back into the same frame from offset 0, and
 * take_usb_reply then copies it out.
 */
#include "fwupdate/updater_usb_ports.h"

#include <algorithm>
#include <span>

#include "foundation/char_set.h"
#include "foundation/command_exception.h"
#include "foundation/kstring.h"
#include "foundation/program_trace.h"
#include "fwupdate/osbdm_binding.h"
#include "fwupdate/osbdm_bootloader.h"
#include "fwupdate/programmer_link_variants.h"
#include "fwupdate/usb_classification.h"
#include "interface/byte_protocol.h"
#include "interface/command_stream.h"
#include "interface/drivers/usb_models.h"
#include "interface/drivers/wdusb_devices.h"
#include "interface/interface_kind.h"
#include "interface/link_state.h"
#include "interface/port_table.h"
#include "interface/usb_routing.h"

namespace vx::updater {
namespace {

constexpr std::uint32_t resync_timeout_ms = 250;

// Shared by every function below; reset replaces the whole value.
UpdaterUsbPorts updater_usb_ports_state;

// Library troubles leave that family empty; a script halt still ends the script.
template <typename Step>
void swallowing(Step step) {
  try {
    step();
  } catch (const CommandException&) {
    throw;
  } catch (...) {
  }
}

// With the updater listing, only devices that classified as interfaces count, and programmers and
// trace interfaces are left out; any other listing uses the WinDriver layer's whole table.
const WdusbDeviceTable& windriver_interfaces() {
  return updater_usb_ports_state.listing == UsbListing::updater ? usb_classification().interfaces
                                                                : wdusb_state().interfaces;
}

// For example, 3 WinDriver interfaces and 2 OSBDM boards give 5, unless max_devices is smaller;
// numbers past the cap cannot be reached.
std::int32_t total() {
  return std::min(updater_usb_ports_state.windriver_count + updater_usb_ports_state.osbdm_count,
                  UpdaterUsbPorts::max_devices);
}

void send_close_notice() {
  SEND8(7);
  SEND_CMD_SHORT(0x33);
}

std::span<std::uint8_t> frame() { return link_state().usb_frame; }

// After a reply that did not come: 7, 0xFF once on a short time-out; its answer is dropped.
void resynchronise() {
  WdusbState& wdusb = wdusb_state();
  // Bytes 4 and 5 are the same offset that usb_transfer sends from.
  frame()[4] = 7;
  frame()[5] = 0xFF;
  const std::uint32_t previous = wdusb.transfer_timeout_ms;
  wdusb.transfer_timeout_ms = resync_timeout_ms;
  if (usb_write(frame().subspan(4, 2))) {
    std::int32_t discarded = 0;
    usb_read(frame(), discarded, resync_timeout_ms);
  }
  wdusb.transfer_timeout_ms = previous;
}

std::int32_t trace_interface_count() { return wdusb_trace_count(); }

std::int32_t open_trace_interface(std::int32_t n) { return sap_open_usb(n, true); }

// Aggregate initialisation fills UsbDeviceList by position, so this order must follow its members.
constexpr UsbDeviceList device_list{
    enumerate_devices, GET_USB_DEVICE_FIELD, open_usb_port,   close_usb_devices, usb_transfer,
    usb_reply_count,   take_usb_reply,       flush_usb_reply, usb_device_error,  trace_interface_count,
};

}  // namespace

UpdaterUsbPorts& updater_usb_ports() { return updater_usb_ports_state; }

// stop_updater_usb_ports undoes each of these settings.
void start_updater_usb_ports() {
  install_usb_device_list(&device_list);
  port_table().trace_interfaces = true;
  port_table().ethernet_ip_scans = true;
  port_table().open_usb_trace_interface = open_trace_interface;
  set_osbdm_close_notice(send_close_notice);
}

void stop_updater_usb_ports() {
  close_usb_devices();
  // The list is removed only if it is still this one, so a list installed by someone else stays in
  // place.
  if (installed_usb_device_list() == &device_list) install_usb_device_list(nullptr);
  port_table().trace_interfaces = false;
  port_table().ethernet_ip_scans = false;
  port_table().open_usb_trace_interface = nullptr;
  set_osbdm_close_notice(nullptr);
}

void reset_updater_usb_ports(UsbListing listing) {
  // The device is closed before the state is replaced. The driver-started and OSBDM-load flags
  // return to their defaults, so the next listing tries both again.
  close_usb_devices();
  updater_usb_ports_state = UpdaterUsbPorts{};
  updater_usb_ports_state.listing = listing;
}


std::int32_t enumerate_devices() {
  if (!updater_usb_ports_state.usb_driver_started) {
    // The flag is set before the attempt, so a start that throws is not retried on later listings.
    updater_usb_ports_state.usb_driver_started = true;
    swallowing(init_usb_driver);
  }
  // The updater listing classifies the WinDriver devices itself and hands the programmers it found
  // to the WinDriver layer's table.
  if (updater_usb_ports_state.listing == UsbListing::updater) {
    enumerate_usb_devices();
    // The programmer link opens programmers on USB from the WinDriver layer's table.
    wdusb_state().programmers = usb_classification().programmers;
  } else {
    wdusb_enumerate();
  }
  if (!updater_usb_ports_state.osbdm_load_tried) {
    updater_usb_ports_state.osbdm_load_tried = true;
    swallowing(external_load_osbdm_library);
  }
  // OSBDM boards are listed again on every call, even when the library load failed earlier.
  osbdm_enumerate_usb_devices();
  updater_usb_ports_state.windriver_count = windriver_interfaces().count;
  updater_usb_ports_state.osbdm_count = osbdm_number_of_devices();
  trace_line("osbdm_number_of_devices=" + long_to_str(updater_usb_ports_state.osbdm_count));
  trace_line("wdusb_number_of_devices_usbquorvex=" + long_to_str(updater_usb_ports_state.windriver_count));
  trace_line("vxusb2_number_of_devices_enumerated=0");
  // Every listing, not only the first scan: a device plugged in later gets an open port.
  take_listed_usb_devices(total());
  return total();
}

// Numbers are 1-based across both families. With 3 WinDriver interfaces, n = 4 is OSBDM board
// index 0. Out-of-range numbers and unknown fields give an empty text.
ShortText GET_USB_DEVICE_FIELD(std::int32_t n, std::int32_t field) {
  if (n < 1 || n > total()) return ShortText();
  const WdusbDeviceTable& windriver = windriver_interfaces();
  if (n <= windriver.count) {
    if (field == 1) return windriver.identifier(n);
    if (field == 99) return windriver.line(n);
    // Fields 2 to 7 are the comma-separated words of the device's line; field 2 is the model word
    // that the classification also sorts by.
    if (field >= 2 && field <= 7) return extract_word(static_cast<std::uint8_t>(field), windriver.line(n), CharSet(","));
    return ShortText();
  }
  const OsbdmDevice& board = osbdm_binding().devices[static_cast<std::size_t>(n - windriver.count - 1)];
  // An OSBDM board has no line, so fields 1 and 3 both give its serial, and fields 2 and 99 both
  // give its description.
  if (field == 1 || field == 3) return board.serial;
  if (field == 2 || field == 99) return board.description;
  return ShortText();
}

bool open_usb_port(std::int32_t n) {
  // Any open device is closed first, even when n turns out to be out of range.
  close_usb_devices();
  if (n < 1 || n > total()) return false;
  const WdusbDeviceTable& windriver = windriver_interfaces();
  if (n <= windriver.count) {
    if (!select_usb_device(windriver.identifier(n))) return false;
    updater_usb_ports_state.usb_device_family = UpdaterUsbPorts::family_windriver;
    // The model word is upper-cased before matching: 1 marks a Universal FS, 2 a Universal FX and
    // 0 anything else.
    const ShortText description = upper_case(GET_USB_DEVICE_FIELD(n, 2));
    updater_usb_ports_state.universal_kind = usb_text_names(description, UsbModel::fs_quorvex)   ? 1
                           : usb_text_names(description, UsbModel::fx_quorvex) ? 2
                                                                                : 0;
    return true;
  }
  const OsbdmDevice& board = osbdm_binding().devices[static_cast<std::size_t>(n - windriver.count - 1)];
  if (!osbdm_open_device(board.serial)) return false;
  updater_usb_ports_state.usb_device_family = UpdaterUsbPorts::family_osbdm;
  updater_usb_ports_state.universal_kind = 0;
  return true;
}

void close_usb_devices() {
  // The WinDriver device is deselected every time; the OSBDM close is called only once its library
  // is loaded.
  deselect_usb_device();
  if (osbdm_binding().osbdm_library_loaded) osbdm_close_device();
  updater_usb_ports_state.usb_device_family = UpdaterUsbPorts::family_none;
  updater_usb_ports_state.universal_kind = 0;
  updater_usb_ports_state.reply_count = 0;
  updater_usb_ports_state.reply_position = 0;
}

bool open_device_is_osbdm() { return updater_usb_ports_state.usb_device_family == UpdaterUsbPorts::family_osbdm; }

void usb_transfer(std::int32_t frame_length, std::int32_t timeout_ms) {
  // frame_length counts the 4 leading frame bytes, which are not sent. For example, frame_length 6
  // sends bytes 4 and 5, and lengths under 4 send nothing.
  const auto payload = static_cast<std::size_t>(std::max(frame_length - 4, 0));
  if (updater_usb_ports_state.usb_device_family == UpdaterUsbPorts::family_windriver) {
    updater_usb_ports_state.reply_count = 0;
    updater_usb_ports_state.reply_position = 0;
    // A failed write returns with the reply count already at zero.
    if (!usb_write(frame().subspan(4, payload))) return;
    // The reply overwrites the frame from offset 0; a missing reply leaves a count of zero and, on
    // a USB interface, sends the resynchronising exchange.
    if (!usb_read(frame(), updater_usb_ports_state.reply_count, static_cast<std::uint32_t>(timeout_ms))) {
      updater_usb_ports_state.reply_count = 0;
      if (on_usb_interface()) resynchronise();
    }
  } else if (updater_usb_ports_state.usb_device_family == UpdaterUsbPorts::family_osbdm) {
    updater_usb_ports_state.reply_count = 0;
    updater_usb_ports_state.reply_position = 0;
    osbdm_sendpacket(frame().subspan(4, payload));
    std::uint32_t length = 0;
    // The OSBDM reply counts only when receivepacket succeeds; a send failure is not checked here.
    if (osbdm_receivepacket(frame(), length, static_cast<std::uint32_t>(timeout_ms))) {
      updater_usb_ports_state.reply_count = static_cast<std::int32_t>(length);
    }
  }
}

void flush_usb_reply() {
  // WinDriver devices only have their stored status cleared, while an OSBDM board is reset.
  if (updater_usb_ports_state.usb_device_family == UpdaterUsbPorts::family_windriver) {
    clear_usb_status();
  } else if (updater_usb_ports_state.usb_device_family == UpdaterUsbPorts::family_osbdm) {
    osbdm_reset_device();
  }
  updater_usb_ports_state.reply_count = 0;
  updater_usb_ports_state.reply_position = 0;
}

std::int32_t usb_reply_count() {
  const bool framed = updater_usb_ports_state.usb_device_family == UpdaterUsbPorts::family_windriver ||
                      updater_usb_ports_state.usb_device_family == UpdaterUsbPorts::family_osbdm;
  // Gives zero when no device is open, whatever count is stored.
  return framed ? updater_usb_ports_state.reply_count : 0;
}

void take_usb_reply(std::int32_t n) {
  LinkState& link = link_state();
  // Copies from the frame at reply_position into usb_reply from index 0 and stops at n, at the end
  // of the reply, or at either buffer's size. For example, with 5 reply bytes, take(3) copies
  // frame bytes 0 to 2 and leaves 2; a later take(2) copies frame bytes 3 and 4 into usb_reply 0
  // and 1.
  for (std::int32_t taken = 0;
       taken < n && updater_usb_ports_state.reply_count > 0 &&
       static_cast<std::size_t>(updater_usb_ports_state.reply_position) < link.usb_frame.size() &&
       static_cast<std::size_t>(taken) < link.usb_reply.size();
       ++taken) {
    link.usb_reply[static_cast<std::size_t>(taken)] =
        link.usb_frame[static_cast<std::size_t>(updater_usb_ports_state.reply_position++)];
    --updater_usb_ports_state.reply_count;
  }
}

std::int32_t usb_device_error() {
  switch (updater_usb_ports_state.usb_device_family) {
    // Gives 0 when no WinDriver device is selected, and -1 when no device is open at all.
    case UpdaterUsbPorts::family_windriver: return static_cast<std::int32_t>(usb_last_status());
    case UpdaterUsbPorts::family_osbdm: return osbdm_binding().osbdm_last_error_status;
    case UpdaterUsbPorts::family_none: return -1;
    default: return 0;
  }
}

}  // namespace vx::updater
