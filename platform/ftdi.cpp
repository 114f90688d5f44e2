/*
 * Provides FT_-named functions, in the FTDI D2XX style, over an FtdiBus, and hands them out by
 * name through ftdi_library_entry for dynlib's built-in table. A handle is a counter cast to
 * FT_HANDLE and is the key into a file-level map of OpenFtdi. Each OpenFtdi owns its port and a
 * read-ahead queue. Queue-status and read calls drain everything the port has into that queue,
 * then answer from it. The bus is whatever install_ftdi_bus set, or libftdi_bus() when nothing is
 * set. reset_ftdi_handles drops every open port.
 */
#include "platform/ftdi.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <utility>

#include "platform/clock.h"
#include "platform/ftdi_libftdi.h"

namespace vx::platform {
namespace {

// An open handle. The bus hands out what arrived as it comes; the read-ahead
// keeps it until read, which gives the receive-queue count libftdi lacks.
struct OpenFtdi {
  std::unique_ptr<FtdiPort> port;
  std::deque<std::uint8_t> read_ahead;
  // 3000 ms matches the value open_serial stores. FT_SetTimeouts replaces it. With 0, FT_Read
  // drains once and does not wait.
  std::uint32_t read_timeout_ms = 3000;
};

struct FtdiLayer {
  // Null means ftdi_bus() falls back to libftdi_bus().
  FtdiBus* bus = nullptr;
  std::map<std::uintptr_t, OpenFtdi> open;
  // Starts at 1 so that no handle equals a null FT_HANDLE. Numbers are reused only after
  // reset_ftdi_handles.
  std::uintptr_t next_handle = 1;
};

FtdiLayer ftdi_layer;

// Map nodes do not move, so the pointer stays valid until FT_Close or reset_ftdi_handles erases
// the entry.
OpenFtdi* find(FT_HANDLE handle) {
  const auto found = ftdi_layer.open.find(reinterpret_cast<std::uintptr_t>(handle));
  return found == ftdi_layer.open.end() ? nullptr : &found->second;
}

// Bytes that arrived before a port error are still queued; the status only reports that error.
FT_STATUS fill_read_ahead(OpenFtdi& device) {
  std::vector<std::uint8_t> arrived;
  const FT_STATUS status = device.port->read_available(arrived);
  device.read_ahead.insert(device.read_ahead.end(), arrived.begin(), arrived.end());
  return status;
}

// Copies at most size - 1 characters and the terminating zero.
void copy_listing_text(const std::string& text, void* buffer, std::size_t size) {
  // For example, with size 16 and a 20-character serial, 15 characters are copied and byte 15
  // becomes zero.
  const std::size_t count = std::min(text.size(), size - 1);
  std::memcpy(buffer, text.data(), count);
  static_cast<char*>(buffer)[count] = '\0';
}

// Each call creates a new handle, even for a serial that is already open. The port closes when its
// map entry is erased.
FT_STATUS open_serial(std::string_view serial, FT_HANDLE* handle) {
  std::unique_ptr<FtdiPort> port = ftdi_bus().open(serial);
  if (!port) return ft::device_not_found;
  const std::uintptr_t id = ftdi_layer.next_handle++;
  ftdi_layer.open.emplace(id, OpenFtdi{std::move(port), {}, 3000});
  *handle = reinterpret_cast<FT_HANDLE>(id);
  return ft::ok;
}

// Two modes. With list_number_only, argument1 points to a count to fill. Otherwise list_by_index
// is required, argument1 carries the index itself as a pointer value, and argument2 is a buffer
// that receives the serial or the description. For example, (void*)2 selects the third listed
// device.
FT_STATUS FT_ListDevices(void* argument1, void* argument2, std::uint32_t flags) {
  const std::optional<std::vector<FtdiListing>> devices = ftdi_bus().list();
  if (!devices) return ft::io_error;
  if ((flags & ft::list_number_only) != 0) {
    if (argument1 == nullptr) return ft::invalid_parameter;
    *static_cast<std::uint32_t*>(argument1) = static_cast<std::uint32_t>(devices->size());
    return ft::ok;
  }
  if ((flags & ft::list_by_index) == 0 || argument2 == nullptr) return ft::invalid_parameter;
  const auto index = reinterpret_cast<std::uintptr_t>(argument1);
  if (index >= devices->size()) return ft::device_not_found;
  const FtdiListing& device = (*devices)[index];
  // When both text flags are set, the serial wins.
  if ((flags & ft::open_by_serial_number) != 0) {
    copy_listing_text(device.serial, argument2, ft::serial_buffer_size);
  } else if ((flags & ft::open_by_description) != 0) {
    copy_listing_text(device.description, argument2, ft::description_buffer_size);
  } else {
    return ft::invalid_parameter;
  }
  return ft::ok;
}

// The bus is listed afresh and the device is opened by the serial at that position, so the index
// refers to the listing taken during this call.
FT_STATUS FT_Open(int device, FT_HANDLE* handle) {
  const std::optional<std::vector<FtdiListing>> devices = ftdi_bus().list();
  if (!devices) return ft::io_error;
  if (device < 0 || static_cast<std::size_t>(device) >= devices->size()) return ft::device_not_found;
  return open_serial((*devices)[static_cast<std::size_t>(device)].serial, handle);
}

FT_STATUS FT_OpenEx(void* argument, std::uint32_t flags, FT_HANDLE* handle) {
  if (argument == nullptr || handle == nullptr) return ft::invalid_parameter;
  // The argument must be a NUL-terminated string.
  const std::string_view wanted(static_cast<const char*>(argument));
  // flags must equal one of the two open flags exactly; any combination is rejected.
  if (flags == ft::open_by_serial_number) return open_serial(wanted, handle);
  if (flags != ft::open_by_description) return ft::invalid_parameter;
  const std::optional<std::vector<FtdiListing>> devices = ftdi_bus().list();
  if (!devices) return ft::io_error;
  // Opens the first device whose description matches exactly.
  for (const FtdiListing& device : *devices) {
    if (device.description == wanted) return open_serial(device.serial, handle);
  }
  return ft::device_not_found;
}

FT_STATUS FT_Close(FT_HANDLE handle) {
  // Erasing destroys the port and any read-ahead bytes not yet read.
  return ftdi_layer.open.erase(reinterpret_cast<std::uintptr_t>(handle)) == 0 ? ft::invalid_handle : ft::ok;
}

FT_STATUS FT_GetQueueStatus(FT_HANDLE handle, std::uint32_t* bytes_waiting) {
  OpenFtdi* device = find(handle);
  if (device == nullptr) return ft::invalid_handle;
  // The count covers earlier unread bytes plus those drained now. A port error is returned even
  // though the count is filled.
  const FT_STATUS status = fill_read_ahead(*device);
  *bytes_waiting = static_cast<std::uint32_t>(device->read_ahead.size());
  return status;
}

// Waits for the count up to the read time-out, then hands out what there is.
FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, std::uint32_t count, std::uint32_t* read) {
  OpenFtdi* device = find(handle);
  *read = 0;
  if (device == nullptr) return ft::invalid_handle;
  // For example, with a 3000 ms timeout and a count of 64, this polls every 1 ms until 64 bytes
  // are queued, the port fails, or 3,000,000 microseconds pass. It then hands out up to 64 bytes
  // and leaves any surplus queued.
  const std::uint64_t start = clock().monotonic_microseconds();
  FT_STATUS status = fill_read_ahead(*device);
  while (status == ft::ok && device->read_ahead.size() < count &&
         clock().monotonic_microseconds() - start < std::uint64_t{device->read_timeout_ms} * 1000) {
    clock().sleep_microseconds(1000);
    status = fill_read_ahead(*device);
  }
  // When the time runs out, fewer than count bytes are handed out with ft::ok. Surplus bytes stay
  // queued for the next read.
  const std::size_t taken = std::min<std::size_t>(count, device->read_ahead.size());
  std::copy_n(device->read_ahead.begin(), taken, static_cast<std::uint8_t*>(buffer));
  device->read_ahead.erase(device->read_ahead.begin(), device->read_ahead.begin() + static_cast<long>(taken));
  *read = static_cast<std::uint32_t>(taken);
  return status;
}

// Reports either the full count or 0; a partial write is never reported.
FT_STATUS FT_Write(FT_HANDLE handle, void* buffer, std::uint32_t count, std::uint32_t* written) {
  OpenFtdi* device = find(handle);
  *written = 0;
  if (device == nullptr) return ft::invalid_handle;
  const FT_STATUS status = device->port->write({static_cast<const std::uint8_t*>(buffer), count});
  if (status == ft::ok) *written = count;
  return status;
}

FT_STATUS FT_ResetDevice(FT_HANDLE handle) {
  OpenFtdi* device = find(handle);
  return device == nullptr ? ft::invalid_handle : device->port->reset();
}

FT_STATUS FT_Purge(FT_HANDLE handle, std::uint32_t mask) {
  OpenFtdi* device = find(handle);
  if (device == nullptr) return ft::invalid_handle;
  // Without this, bytes queued before the purge would still be read after it.
  if ((mask & ft::purge_rx) != 0) device->read_ahead.clear();
  return device->port->purge(mask);
}

FT_STATUS FT_SetTimeouts(FT_HANDLE handle, std::uint32_t read_timeout, std::uint32_t) {
  OpenFtdi* device = find(handle);
  if (device == nullptr) return ft::invalid_handle;
  // The write timeout is ignored.
  device->read_timeout_ms = read_timeout;
  return ft::ok;
}

FT_STATUS FT_SetLatencyTimer(FT_HANDLE handle, std::uint8_t milliseconds) {
  OpenFtdi* device = find(handle);
  return device == nullptr ? ft::invalid_handle : device->port->set_latency_timer(milliseconds);
}

FT_STATUS FT_EE_UARead(FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t length, std::uint32_t* read) {
  OpenFtdi* device = find(handle);
  *read = 0;
  if (device == nullptr) return ft::invalid_handle;
  return device->port->read_user_area({buffer, length}, *read);
}

// Serial-line and EEPROM-writing functions: bound by the callers, never called.
FT_STATUS FT_SetBaudRate(FT_HANDLE, std::uint32_t) { return ft::not_supported; }
FT_STATUS FT_SetDataCharacteristics(FT_HANDLE, std::uint8_t, std::uint8_t, std::uint8_t) { return ft::not_supported; }
FT_STATUS FT_SetFlowControl(FT_HANDLE, std::uint16_t, std::uint8_t, std::uint8_t) { return ft::not_supported; }
// Serves the four DTR and RTS names in the table below.
FT_STATUS FT_ModemLine(FT_HANDLE) { return ft::not_supported; }
FT_STATUS FT_GetModemStatus(FT_HANDLE, std::uint32_t*) { return ft::not_supported; }
FT_STATUS FT_SetChars(FT_HANDLE, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) { return ft::not_supported; }
FT_STATUS FT_EE_UAWrite(FT_HANDLE, std::uint8_t*, std::uint32_t) { return ft::not_supported; }
FT_STATUS FT_EE_Data(FT_HANDLE, void*) { return ft::not_supported; }

// Turns a function pointer into the void* form that dlsym also returns. Callers must cast it back
// to the function's exact type.
template <typename Function>
void* ftdi_entry(Function function) {
  return reinterpret_cast<void*>(function);
}

// Names are matched exactly, case included. Some names share a function: FT_EE_Program and
// FT_EE_Read both reach FT_EE_Data.
const std::pair<std::string_view, void*> ftdi_entries[] = {
    {"FT_Open", ftdi_entry(FT_Open)},
    {"FT_OpenEx", ftdi_entry(FT_OpenEx)},
    {"FT_Close", ftdi_entry(FT_Close)},
    {"FT_Read", ftdi_entry(FT_Read)},
    {"FT_Write", ftdi_entry(FT_Write)},
    {"FT_SetBaudRate", ftdi_entry(FT_SetBaudRate)},
    {"FT_SetDataCharacteristics", ftdi_entry(FT_SetDataCharacteristics)},
    {"FT_SetFlowControl", ftdi_entry(FT_SetFlowControl)},
    {"FT_ResetDevice", ftdi_entry(FT_ResetDevice)},
    {"FT_SetDtr", ftdi_entry(FT_ModemLine)},
    {"FT_ClrDtr", ftdi_entry(FT_ModemLine)},
    {"FT_SetRts", ftdi_entry(FT_ModemLine)},
    {"FT_ClrRts", ftdi_entry(FT_ModemLine)},
    {"FT_GetModemStatus", ftdi_entry(FT_GetModemStatus)},
    {"FT_SetChars", ftdi_entry(FT_SetChars)},
    {"FT_Purge", ftdi_entry(FT_Purge)},
    {"FT_SetTimeouts", ftdi_entry(FT_SetTimeouts)},
    {"FT_GetQueueStatus", ftdi_entry(FT_GetQueueStatus)},
    {"FT_ListDevices", ftdi_entry(FT_ListDevices)},
    {"FT_EE_UARead", ftdi_entry(FT_EE_UARead)},
    {"FT_EE_UAWrite", ftdi_entry(FT_EE_UAWrite)},
    {"FT_EE_Program", ftdi_entry(FT_EE_Data)},
    {"FT_EE_Read", ftdi_entry(FT_EE_Data)},
    {"FT_SetLatencyTimer", ftdi_entry(FT_SetLatencyTimer)},
};

}  // namespace

FtdiBus& ftdi_bus() { return ftdi_layer.bus != nullptr ? *ftdi_layer.bus : libftdi_bus(); }

// Passing nullptr goes back to libftdi. Open handles keep the ports they got from the bus that was
// set before.
void install_ftdi_bus(FtdiBus* bus) { ftdi_layer.bus = bus; }

// Destroys every open port and restarts handle numbering at 1.
void reset_ftdi_handles() {
  ftdi_layer.open.clear();
  ftdi_layer.next_handle = 1;
}

// Returns nullptr for a name not in the table.
void* ftdi_library_entry(std::string_view name) {
  for (const auto& [entry_name, address] : ftdi_entries) {
    if (entry_name == name) return address;
  }
  return nullptr;
}

}  // namespace vx::platform
