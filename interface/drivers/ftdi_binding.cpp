/*
 * Loads the USB serial library at run time, binds its entry points by name into a slot table, and
 * wraps every call so that an unloaded library or an empty slot yields not_bound without making
 * the call. A listing keeps only the devices whose serial starts with VX3 and whose description
 * starts with VLX, ignoring case, up to max_devices. Opening a device takes a 1-based index into
 * that list. ft_rx_queue_count records how many bytes are waiting, ft_read reads no more than that
 * into link_state().usb_reply, and ft_write sends from usb_frame. One global binding holds the
 * library, the slots, the tables and the open handle.
 */
#include "interface/drivers/ftdi_binding.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "foundation/kstring.h"
#include "foundation/run_state.h"
#include "foundation/status_output.h"
#include "interface/drivers/usb_access.h"
#include "interface/drivers/windows_version.h"
#include "interface/link_state.h"

namespace vx {
namespace {

using platform::FT_STATUS;

constexpr std::string_view ftdi_library_name = "VXUSBV1.dll";
constexpr std::string_view serial_prefix = "VX3";
constexpr std::string_view description_prefix = "VLX";

// Each enumerator is an index into binding.slots and must line up with slot_names. list_number and
// list_by_index both bind FT_ListDevices and differ only in the flags they are called with.
enum Slot : std::size_t {
  open_slot, open_ex, close, read, write, set_baud_rate, set_data_characteristics, set_flow_control, reset_device,
  set_dtr, clr_dtr, set_rts, clr_rts, get_modem_status, set_chars, purge, set_timeouts, get_queue_status,
  list_number, list_by_index, ee_ua_read, ee_ua_write, ee_program, ee_read, set_latency_timer,
};

constexpr std::array<std::string_view, FtdiBinding::slot_count> slot_names = {
    "FT_Open",           "FT_OpenEx",      "FT_Close",          "FT_Read",           "FT_Write",
    "FT_SetBaudRate",    "FT_SetDataCharacteristics",           "FT_SetFlowControl", "FT_ResetDevice",
    "FT_SetDtr",         "FT_ClrDtr",      "FT_SetRts",         "FT_ClrRts",         "FT_GetModemStatus",
    "FT_SetChars",       "FT_Purge",       "FT_SetTimeouts",    "FT_GetQueueStatus", "FT_ListDevices",
    "FT_ListDevices",    "FT_EE_UARead",   "FT_EE_UAWrite",     "FT_EE_Program",     "FT_EE_Read",
    "FT_SetLatencyTimer",
};

FtdiBinding binding;

// A call through a bound slot; 7 without calling when the library is not loaded or the slot is empty.
template <typename Function, typename... Arguments>
FT_STATUS guarded(Slot slot, Arguments... arguments) {
  FT_STATUS status = FtdiBinding::not_bound;
  if (binding.loaded && binding.slots[slot] != nullptr) {
    status = reinterpret_cast<Function>(binding.slots[slot])(arguments...);
  }
  // last_status records every call's outcome, not_bound included.
  binding.last_status = status;
  return status;
}

void unload() {
  if (binding.library != 0) platform::free_library(binding.library);
  binding.library = 0;
  binding.loaded = false;
  binding.slots.fill(nullptr);
}

void clear_tables() {
  binding.device_count = 0;
  binding.serial_numbers.fill(ShortText());
  binding.descriptions.fill(ShortText());
}

// The text the library left in the buffer, cut to what the tables keep.
ShortText buffer_text() {
  // A terminator is forced into the last byte so strlen stops inside the buffer even when the
  // library filled it completely.
  binding.text_buffer.back() = '\0';
  const std::size_t length = std::min(std::strlen(binding.text_buffer.data()), FtdiBinding::kept_text_length);
  return ShortText(std::string_view(binding.text_buffer.data(), length));
}

bool starts_with_ignoring_case(const ShortText& text, std::string_view prefix) {
  // Only the first prefix.size() characters are upper-cased and compared, so a text shorter than
  // the prefix never matches.
  return upper_case(text.substr(0, prefix.size())) == prefix;
}

// One listing text of device i; nullopt when the library refuses it.
std::optional<ShortText> listed_text(std::uint32_t index, std::uint32_t which) {
  binding.text_buffer.fill('\0');
  // With the list-by-index flag the device index travels in the pointer argument, as
  // FT_ListDevices expects.
  void* argument = reinterpret_cast<void*>(static_cast<std::uintptr_t>(index));
  if (guarded<platform::FT_ListDevices_fn>(list_by_index, argument, binding.text_buffer.data(),
                                           platform::ft::list_by_index | which) != 0) {
    return std::nullopt;
  }
  return buffer_text();
}

}  // namespace

FtdiBinding& ftdi_binding() { return binding; }

void reset_ftdi_binding() {
  // The device is closed and the library freed before the value is replaced, so no open handle or
  // loaded library is dropped unreleased.
  finish_ftdi_binding();
  binding = FtdiBinding{};
}

void start_ftdi_binding() {
  clear_tables();
  // When USB libraries are not allowed, the tables stay empty and nothing is loaded.
  if (!usb_libraries_allowed()) return;
  const std::optional<ShortText> directory = add_backslash(run_state().program_directory);
  // The program directory is tried first. The bare name is tried next, when the directory cannot
  // be formed or the load from it fails.
  if (directory && load_ftdi_dll(*directory + ftdi_library_name)) return;
  load_ftdi_dll(ShortText(ftdi_library_name));
}

void finish_ftdi_binding() {
  ft_close_device();
  unload();
}

bool load_ftdi_dll(const ShortText& file_name) {
  // Any earlier library is freed first, along with its slots.
  unload();
  binding.library = platform::load_library(file_name.str());
  if (binding.library == 0) return false;
  binding.loaded = true;
  // Every slot is tried even after one is missing, so each missing name is logged. loaded then
  // ends false, while the library handle stays set for a later unload to free.
  for (std::size_t slot = 0; slot < FtdiBinding::slot_count; ++slot) {
    binding.slots[slot] = platform::library_entry(binding.library, slot_names[slot]);
    if (binding.slots[slot] == nullptr) {
      WRITELN_TO_DEBUG(ShortText(slot_names[slot]) + " not found in VLX USB-FTDI DLL.");
      binding.loaded = false;
    }
  }
  return binding.loaded;
}

void ft_list_devices() {
  // listed is set before the query, so ft_device_count lists only once even when the listing
  // fails.
  binding.listed = true;
  // The open device is closed first, because the tables that its index refers to are about to be
  // cleared.
  ft_close_device();
  clear_tables();
  std::uint32_t present = 0;
  if (guarded<platform::FT_ListDevices_fn>(list_number, &present, nullptr, platform::ft::list_number_only) != 0) {
    return;
  }
  for (std::uint32_t index = 0; index < present; ++index) {
    const std::optional<ShortText> serial = listed_text(index, platform::ft::open_by_serial_number);
    if (!serial || !starts_with_ignoring_case(*serial, serial_prefix)) continue;
    const std::optional<ShortText> description = listed_text(index, platform::ft::open_by_description);
    if (!description || !starts_with_ignoring_case(*description, description_prefix)) continue;
    // Matching devices beyond max_devices are still queried but not kept.
    if (binding.device_count >= FtdiBinding::max_devices) continue;
    binding.serial_numbers[static_cast<std::size_t>(binding.device_count)] = *serial;
    binding.descriptions[static_cast<std::size_t>(binding.device_count)] = *description;
    ++binding.device_count;
  }
  write_refused_usb_devices();
}

std::int32_t ft_device_count() {
  // The listing runs lazily, on the first count.
  if (!binding.listed) ft_list_devices();
  return binding.device_count;
}

bool ft_open_device(std::int32_t n) {
  // n is 1-based, valid from 1 to device_count; n = 1 opens the device of serial_numbers[0].
  if (n <= 0 || n > binding.device_count) return false;
  ft_close_device();
  platform::FT_HANDLE handle = nullptr;
  const ShortText serial = binding.serial_numbers[static_cast<std::size_t>(n - 1)];
  // The device is opened by the serial number the table kept, not by its listing index. The C
  // interface takes a non-const pointer, hence the const_cast.
  if (guarded<platform::FT_OpenEx_fn>(open_ex, const_cast<char*>(serial.c_str()),
                                      platform::ft::open_by_serial_number, &handle) != 0) {
    return false;
  }
  binding.device = handle;
  // The read and write time-outs are 3000 ms each.
  guarded<platform::FT_SetTimeouts_fn>(set_timeouts, handle, 3000u, 3000u);
  // The latency timer is set to 1 ms, and its status becomes last_status.
  binding.last_status = reinterpret_cast<platform::FT_SetLatencyTimer_fn>(binding.slots[set_latency_timer])(
      handle, std::uint8_t{1});
  binding.open = true;
  return true;
}

void ft_close_device() {
  // Closing a device that is not open does nothing, so callers can close without checking.
  if (!binding.open) return;
  guarded<platform::FT_Close_fn>(close, binding.device);
  binding.device = nullptr;
  binding.open = false;
  binding.bytes_known_waiting = 0;
}

void ft_reset_device() {
  if (!binding.open) return;
  guarded<platform::FT_Handle_fn>(reset_device, binding.device);
  guarded<platform::FT_Purge_fn>(purge, binding.device, platform::ft::purge_rx);
  // The known-waiting count is cleared together with the receive queue it describes.
  binding.bytes_known_waiting = 0;
  guarded<platform::FT_Purge_fn>(purge, binding.device, platform::ft::purge_tx);
  std::uint8_t user_byte = 0;
  std::uint32_t read_count = 0;
  guarded<platform::FT_EE_UARead_fn>(ee_ua_read, binding.device, &user_byte, 1u, &read_count);
}

std::uint32_t ft_rx_queue_count() {
  std::uint32_t waiting = 0;
  // A failed query counts as nothing waiting, so the next ft_read reads nothing.
  if (guarded<platform::FT_GetQueueStatus_fn>(get_queue_status, binding.device, &waiting) != 0) waiting = 0;
  binding.bytes_known_waiting = waiting;
  return waiting;
}

// A read takes only what the queue status found: FT_Read would wait for more on its own, up to its
// time-out, where the caller's answer poll (usb_wait_for_replies) waits with the run's watchdog.
std::uint32_t ft_read(std::uint32_t count) {
  std::array<std::uint8_t, LinkState::usb_buffer_size>& reply = link_state().usb_reply;
  // Example: asking for 64 bytes when the queue status found 10 reads only those 10.
  const std::uint32_t wanted =
      std::min({count, static_cast<std::uint32_t>(reply.size()), binding.bytes_known_waiting});
  if (wanted == 0) return 0;
  std::uint32_t done = 0;
  guarded<platform::FT_Read_fn>(read, binding.device, static_cast<void*>(reply.data()), wanted, &done);
  // The known count drops by what was read and never goes below 0.
  binding.bytes_known_waiting -= std::min(done, binding.bytes_known_waiting);
  return done;
}

std::uint32_t ft_write(std::uint32_t count) {
  std::array<std::uint8_t, LinkState::usb_buffer_size>& frame = link_state().usb_frame;
  std::uint32_t done = 0;
  // The request is capped at the frame's size, and the bytes actually written are returned, which
  // may be fewer.
  guarded<platform::FT_Write_fn>(write, binding.device, static_cast<void*>(frame.data()),
                                 std::min<std::uint32_t>(count, frame.size()), &done);
  return done;
}

}  // namespace vx
