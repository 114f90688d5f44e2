/*
 * Serves the WDU_* driver calls, which wdusb_library_entry looks up by name, on top of a UsbBus.
 * WDU_Init creates the single Session, and that Session starts its delivery thread before the bus.
 * The bus calls arrived and departed on its own threads; the Session gives each device a handle
 * and queues attach or detach events. The delivery thread then runs the caller's callbacks one at
 * a time, without holding the lock. Transfer calls turn a handle back into its bus identity and
 * forward to usb_bus(). WDU_Uninit stops the delivery thread first, then the bus.
 */
#include "platform/wdusb.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/wdusb_libusb.h"

namespace vx::platform {
namespace {

// A device the callbacks were told of; its description stays put while the handle lives.
struct AttachedDevice {
  UsbDeviceId bus_id = 0;
  // Cleared on departure while the entry stays in the map, so a handle is never reused and its
  // info stays valid for the detach callback.
  bool present = true;
  // setting, interface and info point at one another, so the struct sits behind a unique_ptr and
  // never moves; the attach callback receives info's address.
  WDU_ALTERNATE_SETTING setting;
  WDU_INTERFACE interface;
  WDU_DEVICE info;
};

struct Event {
  bool attach = true;
  std::uintptr_t handle = 0;
};

// One open driver: the bus reports into it, the library thread calls back out of it.
class Session final : public UsbBusEvents {
 public:
  Session(UsbBus& bus, const WDU_EVENT_TABLE& callbacks) : bus_(bus), callbacks_(callbacks) {}
  // A driver still open at exit: its thread ends; the bus may be gone already.
  ~Session() { stop_thread(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The thread runs before the bus starts, so devices the bus reports during bus_.start are queued
  // and delivered; if the bus cannot start, the thread is stopped and its queue dropped.
  bool start(const WDU_MATCH_TABLE& match) {
    thread_ = std::thread([this] { deliver(); });
    if (bus_.start(match.wVendorId, match.wProductId, *this)) return true;
    stop_thread();
    return false;
  }

  // The delivery thread ends first, so no callback runs while the bus shuts down; stopping_ drops
  // any event the bus reports meanwhile.
  void stop() {
    stop_thread();
    bus_.stop();
  }

  void arrived(UsbDeviceId bus_id, const UsbDeviceInfo& info) override {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    // Handles count up from 1 and are never reused; the number itself is the WDU_DEVICE_HANDLE the
    // callbacks see.
    const std::uintptr_t handle = next_handle_++;
    auto device = std::make_unique<AttachedDevice>();
    device->bus_id = bus_id;
    device->setting.Descriptor.bInterfaceNumber = info.interface_number;
    device->interface.pAlternateSettings = &device->setting;
    device->interface.dwNumAltSettings = 1;
    device->interface.pActiveAltSetting = &device->setting;
    device->info.Descriptor.idVendor = info.vendor;
    device->info.Descriptor.idProduct = info.product;
    device->info.pActiveInterface[0] = &device->interface;
    devices_.emplace(handle, std::move(device));
    queue_.push_back({true, handle});
    changed_.notify_all();
  }

  void departed(UsbDeviceId bus_id) override {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    // Every present handle with this bus identity gets one detach; a repeated departure finds none
    // present and queues nothing.
    for (auto& [handle, device] : devices_) {
      if (device->bus_id != bus_id || !device->present) continue;
      device->present = false;
      queue_.push_back({false, handle});
      changed_.notify_all();
    }
  }

  // The bus identity of a handle whose device is still there.
  std::optional<UsbDeviceId> bus_id(WDU_DEVICE_HANDLE handle) {
    std::lock_guard lock(mutex_);
    const auto found = devices_.find(reinterpret_cast<std::uintptr_t>(handle));
    // A departed device's handle stays in the map but answers nullopt, which the WDU calls report
    // as device_not_found.
    if (found == devices_.end() || !found->second->present) return std::nullopt;
    return found->second->bus_id;
  }

  void wait_until_quiet() {
    std::unique_lock lock(mutex_);
    // Inside a callback, waiting for the delivery thread to go idle would mean waiting on itself,
    // so the call returns at once.
    if (std::this_thread::get_id() == library_thread_) return;
    // Returns once every queued event was delivered and no callback is running, or once the
    // session stops.
    changed_.wait(lock, [this] { return stopping_ || (queue_.empty() && !delivering_); });
  }

 private:
  void deliver() {
    std::unique_lock lock(mutex_);
    library_thread_ = std::this_thread::get_id();
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      const Event event = queue_.front();
      queue_.pop_front();
      delivering_ = true;
      // Taken under the lock; it stays valid after unlocking because entries are never erased
      // while the session lives.
      WDU_DEVICE* info = &devices_.at(event.handle)->info;
      // Callbacks run unlocked, so they may call WDU functions, which take this mutex through
      // bus_id.
      lock.unlock();
      auto* handle = reinterpret_cast<WDU_DEVICE_HANDLE>(event.handle);
      if (event.attach && callbacks_.pfDeviceAttach != nullptr) {
        callbacks_.pfDeviceAttach(handle, info, callbacks_.pUserData);
      } else if (!event.attach && callbacks_.pfDeviceDetach != nullptr) {
        callbacks_.pfDeviceDetach(handle, callbacks_.pUserData);
      }
      lock.lock();
      delivering_ = false;
      changed_.notify_all();
    }
  }

  // A callback that runs finishes first; what is still queued is dropped.
  void stop_thread() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      queue_.clear();
      changed_.notify_all();
    }
    // joinable is false when start never ran and after a first join, so stop and the destructor
    // may both call this.
    if (thread_.joinable()) thread_.join();
  }

  UsbBus& bus_;
  // A copy of the caller's table, so the caller's own may go away after WDU_Init.
  const WDU_EVENT_TABLE callbacks_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Event> queue_;
  bool delivering_ = false;
  bool stopping_ = false;
  std::map<std::uintptr_t, std::unique_ptr<AttachedDevice>> devices_;
  std::uintptr_t next_handle_ = 1;
  std::thread::id library_thread_;
  std::thread thread_;
};

struct WdusbLayer {
  UsbBus* bus = nullptr;
  std::mutex mutex;
  std::unique_ptr<Session> session;  // at most one driver is open
};

WdusbLayer wdusb_layer;
std::optional<std::uint16_t> vendor_id;

// The session of a device handle; the caller keeps it alive by not closing the driver meanwhile.
Session* current_session() {
  std::lock_guard lock(wdusb_layer.mutex);
  return wdusb_layer.session.get();
}

// nullopt when no driver is open, the handle is unknown or its device departed.
std::optional<UsbDeviceId> device_id(WDU_DEVICE_HANDLE device) {
  Session* session = current_session();
  return session != nullptr ? session->bus_id(device) : std::nullopt;
}

std::uint32_t WDU_Init(WDU_DRIVER_HANDLE* driver, WDU_MATCH_TABLE* match_tables, std::uint32_t match_table_count,
                       WDU_EVENT_TABLE* event_table, const char*, std::uint32_t) {
  // Exactly one match table is accepted; its vendor and product are passed to the bus.
  if (driver == nullptr || match_tables == nullptr || match_table_count != 1 || event_table == nullptr) {
    return wd::invalid_parameter;
  }
  *driver = nullptr;
  Session* session = nullptr;
  {
    std::lock_guard lock(wdusb_layer.mutex);
    // A second WDU_Init before WDU_Uninit fails and leaves the open session untouched.
    if (wdusb_layer.session) return wd::operation_already_done;
    wdusb_layer.session = std::make_unique<Session>(usb_bus(), *event_table);
    session = wdusb_layer.session.get();
  }
  // Unlocked: the callbacks of the devices present find their session while the bus starts.
  if (!session->start(match_tables[0])) {
    std::lock_guard lock(wdusb_layer.mutex);
    wdusb_layer.session.reset();
    return wd::device_not_found;
  }
  *driver = session;
  return wd::success;
}

void WDU_Uninit(WDU_DRIVER_HANDLE driver) {
  std::unique_ptr<Session> session;
  {
    std::lock_guard lock(wdusb_layer.mutex);
    if (driver == nullptr || driver != wdusb_layer.session.get()) return;
    // Taken out under the lock so that no new call finds it. It is stopped unlocked because
    // stopping joins the delivery thread, and a callback there may be inside a WDU call that takes
    // this lock. The session is destroyed when the function returns.
    session = std::move(wdusb_layer.session);
  }
  session->stop();
}

std::uint32_t WDU_SetInterface(WDU_DEVICE_HANDLE device, std::uint32_t interface_number,
                               std::uint32_t alternate_setting) {
  const std::optional<UsbDeviceId> id = device_id(device);
  if (!id) return wd::device_not_found;
  // Both values are narrowed to a byte, so 256 or more is refused instead of wrapping.
  if (interface_number > 0xFF || alternate_setting > 0xFF) return wd::invalid_parameter;
  return usb_bus().set_interface(*id, static_cast<std::uint8_t>(interface_number),
                                 static_cast<std::uint8_t>(alternate_setting));
}

std::uint32_t WDU_ResetPipe(WDU_DEVICE_HANDLE device, std::uint32_t pipe) {
  const std::optional<UsbDeviceId> id = device_id(device);
  if (!id) return wd::device_not_found;
  // Pipes are one-byte endpoint addresses: 0x81 passes, while 0x181 is refused.
  if (pipe > 0xFF) return wd::invalid_pipe_number;
  return usb_bus().reset_pipe(*id, static_cast<std::uint8_t>(pipe));
}

std::uint32_t WDU_Transfer(WDU_DEVICE_HANDLE device, std::uint32_t pipe, std::uint32_t read, std::uint32_t,
                           void* buffer, std::uint32_t size, std::uint32_t* transferred, std::uint8_t*,
                           std::uint32_t timeout_ms) {
  if (transferred == nullptr || (buffer == nullptr && size != 0)) return wd::invalid_parameter;
  *transferred = 0;
  const std::optional<UsbDeviceId> id = device_id(device);
  if (!id) return wd::device_not_found;
  if (pipe > 0xFF) return wd::invalid_pipe_number;
  // The unnamed flag and setup-packet arguments are not used; read becomes a direction flag.
  return usb_bus().transfer(*id, static_cast<std::uint8_t>(pipe), read != 0,
                            {static_cast<std::uint8_t*>(buffer), size}, *transferred, timeout_ms);
}

const char* Stat2Str(std::uint32_t status) {
  switch (status) {
    case wd::success: return "Success";
    case wd::invalid_handle: return "Invalid handle";
    case wd::invalid_pipe_number: return "Invalid pipe number";
    case wd::insufficient_resources: return "Insufficient resources";
    case wd::system_internal_error: return "System internal error";
    case wd::not_implemented: return "Function not implemented";
    case wd::device_not_found: return "Device not found";
    case wd::operation_already_done: return "Operation already done";
    case wd::time_out_expired: return "Time out expired";
    case wd::invalid_parameter: return "Invalid parameter";
    default: return "Unrecognized error code";
  }
}

// Bound by the callers, never called: events, threads and the other transfer forms.
std::uint32_t WDU_GetDeviceInfo(WDU_DEVICE_HANDLE, WDU_DEVICE**) { return wd::not_implemented; }
std::uint32_t WDU_DeviceOption(WDU_DEVICE_HANDLE, std::uint32_t) { return wd::not_implemented; }
std::uint32_t WDU_TransferPipe(WDU_DEVICE_HANDLE, std::uint32_t, std::uint32_t, std::uint32_t, void*, std::uint32_t,
                               std::uint32_t*, std::uint32_t) {
  return wd::not_implemented;
}
std::uint32_t WDU_TransferDefaultPipe(WDU_DEVICE_HANDLE, std::uint32_t, std::uint32_t, void*, std::uint32_t,
                                      std::uint32_t*, std::uint8_t*, std::uint32_t) {
  return wd::not_implemented;
}
std::uint32_t EventRegister(void**, void*, void*, void*, void*) { return wd::not_implemented; }
std::uint32_t ObjectStatus(void*) { return wd::not_implemented; }
void* EventAlloc(std::uint32_t) { return nullptr; }
void* EventDup(void*) { return nullptr; }
void ObjectRelease(void*) {}
std::uint32_t ThreadStart(void**, void*, void*) { return wd::not_implemented; }
std::uint32_t OsEventCreate(void**) { return wd::not_implemented; }
std::uint32_t OsEventWait(void*, std::uint32_t) { return wd::not_implemented; }

template <typename Function>
void* wdusb_entry(Function function) {
  // The entry table hands out every function as an untyped address.
  return reinterpret_cast<void*>(function);
}

// Matched by exact name. Several names share one stub: reset, wakeup and halt go to
// WDU_DeviceOption, the three pipe transfers go to WDU_TransferPipe, and the freeing, closing and
// waiting names go to ObjectRelease, which does nothing.
const std::pair<std::string_view, void*> wdusb_entries[] = {
    {"Stat2Str", wdusb_entry(Stat2Str)},
    {"EventRegister", wdusb_entry(EventRegister)},
    {"EventUnregister", wdusb_entry(ObjectStatus)},
    {"EventAlloc", wdusb_entry(EventAlloc)},
    {"EventFree", wdusb_entry(ObjectRelease)},
    {"EventDup", wdusb_entry(EventDup)},
    {"WDU_Init", wdusb_entry(WDU_Init)},
    {"WDU_Uninit", wdusb_entry(WDU_Uninit)},
    {"WDU_GetDeviceInfo", wdusb_entry(WDU_GetDeviceInfo)},
    {"WDU_SetInterface", wdusb_entry(WDU_SetInterface)},
    {"WDU_ResetPipe", wdusb_entry(WDU_ResetPipe)},
    {"WDU_ResetDevice", wdusb_entry(WDU_DeviceOption)},
    {"WDU_Wakeup", wdusb_entry(WDU_DeviceOption)},
    {"WDU_Transfer", wdusb_entry(WDU_Transfer)},
    {"WDU_HaltTransfer", wdusb_entry(WDU_DeviceOption)},
    {"WDU_TransferDefaultPipe", wdusb_entry(WDU_TransferDefaultPipe)},
    {"WDU_TransferBulk", wdusb_entry(WDU_TransferPipe)},
    {"WDU_TransferIsoch", wdusb_entry(WDU_TransferPipe)},
    {"WDU_TransferInterrupt", wdusb_entry(WDU_TransferPipe)},
    {"ThreadStart", wdusb_entry(ThreadStart)},
    {"ThreadWait", wdusb_entry(ObjectRelease)},
    {"ThreadStop", wdusb_entry(ObjectRelease)},
    {"OsEventCreate", wdusb_entry(OsEventCreate)},
    {"OsEventClose", wdusb_entry(ObjectRelease)},
    {"OsEventWait", wdusb_entry(OsEventWait)},
    {"OsEventSignal", wdusb_entry(ObjectStatus)},
    {"FreeDllPtr", wdusb_entry(ObjectRelease)},
};

}  // namespace

// An installed bus replaces the process-wide libusb one. A Session keeps the bus it was created
// with, while the transfer calls look the bus up on each call.
UsbBus& usb_bus() { return wdusb_layer.bus != nullptr ? *wdusb_layer.bus : libusb_bus(); }

void install_usb_bus(UsbBus* bus) { wdusb_layer.bus = bus; }

std::optional<std::uint16_t> usb_vendor_id() { return vendor_id; }

// Returns the previous value, so a caller can put it back.
std::optional<std::uint16_t> set_usb_vendor_id(std::optional<std::uint16_t> vendor) {
  return std::exchange(vendor_id, vendor);
}

// Returns at once when no driver is open.
void wdusb_wait_for_callbacks() {
  Session* session = current_session();
  if (session != nullptr) session->wait_until_quiet();
}

void* wdusb_library_entry(std::string_view name) {
  for (const auto& [entry_name, address] : wdusb_entries) {
    if (entry_name == name) return address;
  }
  return nullptr;
}

}  // namespace vx::platform
