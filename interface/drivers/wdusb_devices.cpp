/*
 * Finds WinDriver USB devices by starting the library with a vendor-id match table and letting its
 * attach callbacks run. Each attach identifies the device through a short exchange and appends it
 * to the raw table; in open mode it also takes the device whose identifier equals the wanted one.
 * A scan ends once a 100 ms pause passes with no callback started or running. wdusb_enumerate
 * sorts the raw list by name and splits it by model, and wdusb_open_device repeats reset and scan
 * up to seven times. Fields shared with callbacks are touched under state_mutex, which is released
 * before sleeps and transfers.
 */
#include "interface/drivers/wdusb_devices.h"

#include <cstdlib>
#include <string_view>
#include <utility>

#include "foundation/char_set.h"
#include "foundation/kstring.h"
#include "foundation/program_trace.h"
#include "foundation/run_waits.h"
#include "foundation/status_output.h"
#include "interface/drivers/usb_access.h"
#include "interface/drivers/wdusb_library.h"
#include "interface/drivers/wdusb_transfer.h"

namespace vx {
namespace {

using platform::WDU_DEVICE_HANDLE;

// Seven tries but six messages: the last failure traces nothing, and wdusb_open_device just
// returns false.
constexpr int open_attempts = 7;
constexpr const char* failed_open_lines[open_attempts - 1] = {
    "Failed 1st Open.", "Failed 2st Open.", "Failed 3rd Open.",
    "Failed 4th Open.", "Failed 5th Open.", "Failed 6th Open.",
};

WdusbState current_wdusb_state;
std::mutex state_mutex;

void sleep_ms(std::uint32_t milliseconds) { pause_in_exchange(std::int64_t{milliseconds} * 1000); }

// Fields of the comma-separated information line, with field 1 the first.
ShortText field(std::uint8_t n, const ShortText& line) { return extract_word(n, line, CharSet(",")); }

// The identification exchange: the device answers with its information line.
void identify(WDU_DEVICE_HANDLE device, ShortText& line, ShortText& name, ShortText& identifier) {
  // Any failed step returns with the caller's defaults untouched: the line built from the handle
  // digits, which also serve as name and identifier.
  if (wd_set_interface(device, 0, 0) != 0 || wd_reset_pipe(device, wdusb_frame::out_pipe) != 0 ||
      wd_reset_pipe(device, wdusb_frame::in_pipe) != 0) {
    return;
  }
  std::array<std::uint8_t, WdusbState::transfer_size> frame{};
  frame[0] = wdusb_frame::short_out[0];
  frame[1] = wdusb_frame::short_out[1];
  frame[3] = 2;
  frame[4] = 0x01;
  frame[5] = 0x0B;
  std::uint32_t transferred = 0;
  // Only the first part_size (256) bytes of the frame are sent.
  if (wdusb_transfer(device, wdusb_frame::out_pipe, false, frame.data(), WdusbState::part_size, transferred,
                     WdusbState::identification_timeout_ms, TransferCaller::callback) != platform::wd::success) {
    return;
  }
  const std::optional<std::uint32_t> length =
      read_reply_frame(device, frame, WdusbState::identification_timeout_ms, TransferCaller::callback);
  if (!length) return;
  // The text starts at byte 4, and its length is the low byte of the reply length, so a length of
  // 0x123 gives 35 characters.
  line = ShortText(std::string_view(reinterpret_cast<const char*>(frame.data() + 4), *length & 0xFF));
  // A nonempty third field becomes both name and identifier; a first field other than "VLX" then
  // replaces the identifier in upper case, so "abc,X,42" gives name "42" and identifier "ABC".
  const ShortText serial = trim(field(3, line));
  if (!serial.empty()) name = identifier = serial;
  const ShortText maker = trim(field(1, line));
  if (!maker.empty() && maker != "VLX") identifier = upper_case(maker);
}

void trace_open_failure() {
  std::uint32_t status = 0;
  std::uint32_t fourth_word = 0;
  std::uint32_t selection = 0;
  {
    // The state is copied under the lock and traced after it is released, so tracing never holds
    // the mutex.
    std::lock_guard lock(state_mutex);
    status = current_wdusb_state.last_status;
    fourth_word = current_wdusb_state.record.fourth_word;
    selection = current_wdusb_state.record.selection_status;
  }
  if (status == platform::wd::time_out_expired) {
    trace_line("Timeout expired for connection with the device.");
    trace_line("Check that the device is connected and try again.");
  } else if (status != 0) {
    trace_line("main: OsEventWait() failed on event $" + status_hex(fourth_word) + ": error $" + status_hex(status) +
               " (\"" + wd_status_text(status) + "\")");
  } else if (selection == 0) {
    std::lock_guard lock(state_mutex);
    current_wdusb_state.attach_delay_2 = 1000;
  }
}

bool device_taken() {
  std::lock_guard lock(state_mutex);
  return current_wdusb_state.opened;
}

void tell_vendor_unset() {
  // exchange returns the old flag, so the message is written once until the state is reset.
  if (std::exchange(current_wdusb_state.vendor_unset_told, true)) return;
  WRITELN_TO_DEBUG(
      "USB interfaces are not searched: set the environment variable VX_USB_VENDOR_ID (the flash programmer also "
      "reads USB_VENDOR_ID in the STARTUP section of CQUILLHCS08.DSK) to the interfaces' vendor id (see README).");
}

// Finds the devices through the callbacks; the library stays initialised afterwards.
void scan_wdusb_devices() {
  // Each scan first ends any library session left by the previous scan and clears the user record.
  wdusb_reset_state();
  const std::optional<std::uint16_t> vendor = usb_vendor_id_setting();
  // Without a vendor identifier the library is never started, so no device can be found.
  if (!vendor) {
    tell_vendor_unset();
    return;
  }
  bool open_mode = false;
  {
    std::lock_guard lock(state_mutex);
    current_wdusb_state.attach_delay_2 = 0;
    current_wdusb_state.raw.clear();
    open_mode = current_wdusb_state.open_mode;
  }
  platform::WDU_MATCH_TABLE match;
  match.wVendorId = *vendor;
  platform::WDU_EVENT_TABLE events;
  events.pfDeviceAttach = wdusb_attach_callback;
  events.pfDeviceDetach = wdusb_detach_callback;
  platform::WDU_DRIVER_HANDLE driver = nullptr;
  if (wd_init(driver, match, events) != platform::wd::success) return;
  // Kept so that the next wdusb_reset_state uninitialises this session.
  current_wdusb_state.driver = driver;
  // The library's attach callbacks are the devices answering: the watchdog waits for them.
  const InterfaceAnswerAwaited attaching;
  // Open mode waits 200 ms, plus 300 ms more if no device has been taken yet; a listing waits 500
  // ms.
  sleep_ms(open_mode ? 200 : 500);
  if (open_mode && !device_taken()) sleep_ms(300);
  // Done once a pause passes in which no callback ran.
  for (;;) {
    std::uint32_t started = 0;
    {
      std::lock_guard lock(state_mutex);
      started = current_wdusb_state.callbacks_started;
    }
    // The 100 ms sleep runs unlocked so callbacks can proceed; a callback still running, or one
    // started meanwhile, means another round.
    sleep_ms(100);
    std::lock_guard lock(state_mutex);
    if (!current_wdusb_state.in_callback && current_wdusb_state.callbacks_started == started) break;
  }
  write_refused_usb_devices();
  if (open_mode) trace_open_failure();
}

// Called only while the attach callback holds state_mutex.
void end_callback() { current_wdusb_state.in_callback = false; }

}  // namespace

void WdusbDeviceTable::append(const ShortText& name, const ShortText& line, const ShortText& identifier) {
  if (count >= capacity) return;
  // count grows before the writes, so entry k sits at index k-1.
  const auto index = static_cast<std::size_t>(count++);
  names[index] = name.substr(0, name_length);
  information[index] = line;
  identifiers[index] = identifier.substr(0, name_length);
}

// Exchange sort on the names; each swap moves all three columns, so a device's name, line and
// identifier stay in one row.
void sort_by_name(WdusbDeviceTable& table) {
  for (std::int32_t i = 0; i < table.count; ++i) {
    for (std::int32_t j = i + 1; j < table.count; ++j) {
      const auto a = static_cast<std::size_t>(i);
      const auto b = static_cast<std::size_t>(j);
      if (table.names[a].view() <= table.names[b].view()) continue;
      std::swap(table.names[a], table.names[b]);
      std::swap(table.information[a], table.information[b]);
      std::swap(table.identifiers[a], table.identifiers[b]);
    }
  }
}

WdusbState& wdusb_state() { return current_wdusb_state; }

std::mutex& wdusb_mutex() { return state_mutex; }

void reset_wdusb_state() {
  // Closed before the lock is taken, because wdusb_close locks state_mutex itself and std::mutex
  // is not recursive.
  wdusb_close();
  std::lock_guard lock(state_mutex);
  current_wdusb_state = WdusbState{};
}

std::optional<std::uint16_t> usb_vendor_id_setting() {
  // The environment variable wins only when it parses; an unset or bad value falls back to the
  // process's setting.
  const char* text = std::getenv("VX_USB_VENDOR_ID");
  if (text != nullptr) {
    if (const std::optional<std::uint16_t> vendor = parse_usb_vendor_id(text)) return vendor;
  }
  return platform::usb_vendor_id();
}

std::optional<std::uint16_t> parse_usb_vendor_id(std::string_view text) {
  std::int32_t value = 0;
  const ShortText trimmed = trim(ShortText(text));
  // Empty, unparsable, negative and over-0xFFFF texts give no identifier; "70000", for example, is
  // refused.
  if (trimmed.empty() || !convert_integer_text(trimmed.view(), value) || value < 0 || value > 0xFFFF) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

void take_desktop_usb_vendor_id(std::string_view text) {
  // An invalid text leaves the current setting unchanged.
  if (const std::optional<std::uint16_t> vendor = parse_usb_vendor_id(text)) platform::set_usb_vendor_id(vendor);
}

void wdusb_reset_state() {
  current_wdusb_state.remembered_name = ShortText();
  if (current_wdusb_state.driver != nullptr) {
    wd_uninit(current_wdusb_state.driver);
    current_wdusb_state.driver = nullptr;
  }
  // The session is ended before this; clear_user_record takes the lock itself, so it must run
  // before the lock below.
  clear_user_record();
  sleep_ms(10);
  std::lock_guard lock(state_mutex);
  current_wdusb_state.opened = false;
  current_wdusb_state.taken = nullptr;
  current_wdusb_state.taken_product = 0xFFFF;
  current_wdusb_state.detached = false;
}

void clear_user_record() {
  std::lock_guard lock(state_mutex);
  current_wdusb_state.record = WdusbUserRecord{};
}

WdusbDeviceTable list_windriver_devices() {
  {
    std::lock_guard lock(state_mutex);
    // Outside open mode the callbacks list every device but take none.
    current_wdusb_state.open_mode = false;
  }
  scan_wdusb_devices();
  std::lock_guard lock(state_mutex);
  return current_wdusb_state.raw;
}

void wdusb_enumerate() {
  WdusbDeviceTable found = list_windriver_devices();
  // Both tables are rebuilt each time: programmers go to one table, Quorvex and full-speed
  // Universal devices to the other, and any other model is dropped.
  current_wdusb_state.interfaces.clear();
  current_wdusb_state.programmers.clear();
  sort_by_name(found);
  for (std::int32_t k = 1; k <= found.count; ++k) {
    const UsbModel model = usb_model_of(field(2, found.line(k)), programmer_usb_models);
    if (model == UsbModel::programmer) {
      current_wdusb_state.programmers.append(found.name(k), found.line(k), found.identifier(k));
    } else if (model != UsbModel::unknown) {
      current_wdusb_state.interfaces.append(found.name(k), found.line(k), found.identifier(k));
    }
  }
}

std::int32_t wdusb_interface_count() { return current_wdusb_state.interfaces.count; }

std::int32_t wdusb_programmer_count() { return current_wdusb_state.programmers.count; }

bool wdusb_open_device(const ShortText& identifier) {
  const ShortText wanted = identifier;  // the caller may pass the name a reset forgets
  // Every attempt is a full reset and open-mode scan; success remembers the name and allows
  // re-opening.
  for (int attempt = 0; attempt < open_attempts; ++attempt) {
    wdusb_reset_state();
    {
      std::lock_guard lock(state_mutex);
      current_wdusb_state.wanted = wanted;
      current_wdusb_state.open_mode = true;
    }
    scan_wdusb_devices();
    if (device_taken()) {
      current_wdusb_state.remembered_name = wanted;
      current_wdusb_state.re_open_allowed = true;
      return true;
    }
    if (attempt < open_attempts - 1) trace_line(failed_open_lines[attempt]);
  }
  return false;
}

void wdusb_close() {
  wdusb_reset_state();
  current_wdusb_state.re_open_allowed = false;
}

void set_attach_delay_1(std::uint32_t milliseconds) {
  std::lock_guard lock(state_mutex);
  current_wdusb_state.attach_delay_1 = milliseconds;
}

int wdusb_attach_callback(WDU_DEVICE_HANDLE device, platform::WDU_DEVICE* info, void*) {
  std::uint32_t delay_1 = 0;
  std::uint32_t delay_2 = 0;
  {
    // Marks a callback as running and counts it first, so the scan's quiet-period loop waits for
    // it.
    std::lock_guard lock(state_mutex);
    current_wdusb_state.in_callback = true;
    ++current_wdusb_state.callbacks_started;
    const platform::WDU_INTERFACE* active = info->pActiveInterface[0];
    const bool same_interface = active != nullptr && active->pActiveAltSetting != nullptr &&
                                active->pActiveAltSetting->Descriptor.bInterfaceNumber == current_wdusb_state.record.interface_number;
    // Refused when the active interface number differs from the record's, or when a device is
    // already recorded.
    if (!same_interface || current_wdusb_state.record.device != nullptr) {
      end_callback();
      return 0;
    }
    delay_1 = current_wdusb_state.attach_delay_1;
    delay_2 = current_wdusb_state.attach_delay_2;
  }
  // The delays run with the mutex released, so neither the scan nor the detach callback is
  // blocked.
  if (delay_1 != 0) sleep_ms(delay_1);
  if (delay_2 != 0) sleep_ms(delay_2);
  // The low 32 bits of the handle, in hex, serve as the default name, identifier and third field.
  const ShortText handle_digits = hex_long(static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(device)));
  ShortText line = "VLX,UNKNOWN," + handle_digits + ",,,,,";
  ShortText name = handle_digits;
  ShortText identifier = handle_digits;
  identify(device, line, name, identifier);

  std::uint32_t interface_number = 0;
  std::uint32_t alternate_setting = 0;
  {
    std::lock_guard lock(state_mutex);
    // The taken device coming back is in the tables already.
    if (!(current_wdusb_state.opened && current_wdusb_state.detached)) current_wdusb_state.raw.append(name, line, identifier);
    // A listing, or a device other than the wanted one, ends here once it has been listed.
    if (!current_wdusb_state.open_mode || identifier != current_wdusb_state.wanted) {
      end_callback();
      return 0;
    }
    // Recorded before the lock is released, so an attach arriving during the interface selection
    // is refused.
    current_wdusb_state.record.device = device;
    interface_number = current_wdusb_state.record.interface_number;
    alternate_setting = current_wdusb_state.record.alternate_setting;
  }
  // Selection runs outside the lock; its status goes into selection_status, and a failure clears
  // the recorded device again.
  const std::uint32_t status = wd_set_interface(device, interface_number, alternate_setting);
  std::lock_guard lock(state_mutex);
  current_wdusb_state.record.selection_status = status;
  if (status != 0) current_wdusb_state.record.device = nullptr;
  current_wdusb_state.opened = true;
  current_wdusb_state.taken = device;
  current_wdusb_state.taken_product = info->Descriptor.idProduct;
  current_wdusb_state.detached = false;
  end_callback();
  // Returns 1 only when the selection succeeded.
  return status == 0 ? 1 : 0;
}

void wdusb_detach_callback(WDU_DEVICE_HANDLE device, void*) {
  std::lock_guard lock(state_mutex);
  // Another device leaving takes nothing from the one in use.
  if (current_wdusb_state.record.device == device) current_wdusb_state.record.device = nullptr;
  // Marks the taken device as detached, so its next attach is not appended to raw a second time.
  if (current_wdusb_state.opened && device == current_wdusb_state.taken) current_wdusb_state.detached = true;
}

}  // namespace vx
