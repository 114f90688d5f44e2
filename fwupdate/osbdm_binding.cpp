/*
 * Binds to a dynamically loaded OSBDM/OSJTAG driver library and wraps its entries to list, open,
 * close and flash USB debug devices. All state lives in one file-wide OsbdmBinding: the library
 * handle, the entry table indexed by Slot, the device list, the version bytes and a shared
 * exchange buffer. Loading fills the entry table through link_function_to_dll, and a missing entry
 * clears osbdm_library_loaded, the flag every public call checks through usable. Enumeration fills
 * the device list used by opening by name, by relisting after a bootloader update and by reopening
 * the last device. osbdm_sendpacket runs the exchange at once and leaves the reply in the buffer
 * for osbdm_receivepacket to copy out.
 */
#include "fwupdate/osbdm_binding.h"

#include <algorithm>
#include <cstring>

#include "foundation/kstring.h"
#include "foundation/program_trace.h"
#include "foundation/run_state.h"
#include "fwupdate/osbdm_bootloader.h"
#include "interface/drivers/windows_version.h"
#include "interface/link_state.h"
#include "interface/port_state.h"

namespace vx {
namespace {

namespace entry = platform::osbdm_entry;

constexpr std::string_view library_name = "VXOSBDMV1.DLL";
constexpr std::string_view usb_library_name = "libusb0.dll";
constexpr std::string_view plain_name = "Embedded OSBDM/OSJTAG Device";
constexpr std::string_view bootloader_name = "Embedded OSBDM/OSJTAG Device - Bootloader Mode";
// Serials are cut to this many characters when a device is listed.
constexpr std::size_t serial_length = 50;

// Slots of the entries that are called.
enum Slot : std::size_t {
  // Each value must equal the index of its name in platform::osbdm_entry_names, since
  // load_osbdm_library links slot k to name k; only slots below build.entry_count are linked.
  open_slot = 1,
  close_slot = 2,
  init_slot = 3,
  init_hardware_slot = 4,
  exchange_slot = 5,
  version_slot = 6,
  bootloader_open_slot = 13,
  erase_slot = 14,
  program_slot = 15,
  verify_slot = 16,
};

// Indexed by the version's target type; osbdm_target_name reads only indices below
// build.target_names.
constexpr std::string_view target_names[10] = {"CFV234", "CFV1", "S08",     "RS08", "S12",
                                               "DSC",    "CoreTypeUnknown", "Kinetis", "Qorivva", "S12Z"};

OsbdmBinding osbdm_binding_state;
// Called from osbdm_close_device; reset_osbdm_binding clears it.
OsbdmCloseNotice close_notice = nullptr;

template <typename Entry>
Entry bound(Slot slot) {
  // The stored pointer is cast to the entry's signature with no check. library_close, library_init
  // and library_open rely on their callers having passed usable.
  return reinterpret_cast<Entry>(osbdm_binding_state.entries[slot]);
}

// Every call of a library that is not loaded stops here.
bool usable(std::string_view routine) {
  if (osbdm_binding_state.osbdm_library_loaded) return true;
  trace_line(ShortText(routine) + " - ERROR - the library is not loaded. 35789.");
  return false;
}

void library_close() { bound<entry::Nothing>(close_slot)(); }

std::uint8_t library_init() { return bound<entry::Status>(init_slot)(); }

std::uint8_t library_open(std::uint32_t index) { return bound<entry::Index>(open_slot)(index); }

// A null entry clears osbdm_library_loaded for this load, but linking goes on for the remaining
// slots, so the trace names every missing entry.
void link_function_to_dll(platform::LibraryHandle library, std::size_t slot, std::string_view name) {
  osbdm_binding_state.entries[slot] = platform::library_entry(library, name);
  if (osbdm_binding_state.entries[slot] == nullptr) {
    osbdm_binding_state.osbdm_library_loaded = false;
    trace_line("link_function_to_dll : DLL Load ERROR : " + ShortText(name) + " not assigned(127).");
  } else {
    trace_line("link_function_to_dll : " + ShortText(name) + " linked properly.");
  }
}

// Devices are searched in list order, and the first whose name, description or serial equals name
// wins; number is its 1-based position. With two devices, the serial of the second gives number 2.
// An empty name that matches nothing picks the only device when exactly one is listed.
const OsbdmDevice* find_osbdm_device(const ShortText& name, std::int32_t& number) {
  for (std::int32_t k = 1; k <= osbdm_binding_state.osbdm_number_of_devices; ++k) {
    const OsbdmDevice& device = osbdm_binding_state.devices[static_cast<std::size_t>(k - 1)];
    if (device.name == name || device.description == name || device.serial == name) {
      number = k;
      return &device;
    }
  }
  if (name.empty() && osbdm_binding_state.osbdm_number_of_devices == 1) {
    number = 1;
    return &osbdm_binding_state.devices[0];
  }
  return nullptr;
}

// The next entry of the list; nullptr when the list is full.
OsbdmDevice* next_entry() {
  // The count is raised as the slot is taken, and the slot is cleared to a default device before
  // it is returned.
  if (osbdm_binding_state.osbdm_number_of_devices >= OsbdmBinding::capacity) return nullptr;
  OsbdmDevice& device =
      osbdm_binding_state.devices[static_cast<std::size_t>(osbdm_binding_state.osbdm_number_of_devices++)];
  device = OsbdmDevice{};
  return &device;
}

// i is 1-based: the serial is "SER" plus hex_byte(i), and the library opens index i - 1. The plain
// name stays when opening fails, the version read fails or the target type is out of range; only a
// full success copies the version bytes. The library is closed in every case.
void list_debug_device(std::int32_t i) {
  OsbdmDevice* device = next_entry();
  if (device == nullptr) return;
  device->name = ShortText(plain_name);
  device->description = device->name;
  device->serial = ("SER" + hex_byte(static_cast<std::uint8_t>(i))).substr(0, serial_length);
  const std::uint8_t status = library_open(static_cast<std::uint32_t>(i - 1));
  const bool version_read = status == 0 && osbdm_get_version();
  const std::uint8_t target = osbdm_binding_state.osbdm_version_info[osbdm_version::TARGET_TYPE];
  if (version_read && target < osbdm_binding_state.build.target_names) {
    device->name = "Embedded " + osbdm_target_name(target) + " OSBDM/OSJTAG Device (Firmware Version " +
                   long_to_str(osbdm_binding_state.osbdm_version_info[osbdm_version::BUILD_VER]) + "." +
                   long_to_str(osbdm_binding_state.osbdm_version_info[osbdm_version::BUILD_VER_REV]) + ")";
    device->description = device->name;
    device->version = osbdm_binding_state.osbdm_version_info;
  }
  library_close();
}

}  // namespace

OsbdmBinding& osbdm_binding() { return osbdm_binding_state; }

void reset_osbdm_binding(const OsbdmBuild& build) {
  // A held library is freed before the state is replaced, so a reset does not leak the handle.
  if (osbdm_binding_state.handle_held) platform::free_library(osbdm_binding_state.library);
  osbdm_binding_state = OsbdmBinding{};
  osbdm_binding_state.build = build;
  close_notice = nullptr;
}

ShortText osbdm_target_name(std::uint8_t target_type) {
  // Out-of-range types give empty text.
  return target_type < osbdm_binding_state.build.target_names ? ShortText(target_names[target_type]) : ShortText();
}

void set_osbdm_close_notice(OsbdmCloseNotice notice) { close_notice = notice; }

void external_load_osbdm_library() {
  // Marked as attempted even when the steps below stop early.
  osbdm_binding_state.osbdm_load_attempted = true;
  if (!usb_libraries_allowed()) return;
  // While not loaded, libusb0 is probed by loading and freeing it; if it is absent, the driver is
  // not tried and nothing is traced.
  if (!osbdm_binding_state.osbdm_library_loaded) {
    const platform::LibraryHandle probe = platform::load_library(std::string(usb_library_name));
    if (probe == 0) return;
    platform::free_library(probe);
  }
  const std::optional<ShortText> beside = add_backslash(run_state().program_directory);
  // Tried first beside the program, then by bare name through the platform's search; a directory
  // add_backslash cannot give is skipped.
  if (beside && load_osbdm_library(*beside + ShortText(library_name))) return;
  if (load_osbdm_library(ShortText(library_name))) return;
  trace_line("Unable to load OSBDMDRIVER : " + ShortText(library_name));
}

bool load_osbdm_library(const ShortText& path) {
  // Any earlier library is released first.
  unload_osbdm_library();
  const platform::LibraryHandle library = platform::load_library(path.str());
  if (library == 0) return false;
  osbdm_binding_state.library = library;
  osbdm_binding_state.handle_held = true;
  // Set before linking so that a missing entry can clear it. A false result still leaves the
  // handle held until the next unload or reset.
  osbdm_binding_state.osbdm_library_loaded = true;
  for (std::size_t slot = 0; slot < osbdm_binding_state.build.entry_count; ++slot) {
    link_function_to_dll(library, slot, platform::osbdm_entry_names[slot]);
  }
  return osbdm_binding_state.osbdm_library_loaded;
}

void unload_osbdm_library() {
  if (osbdm_binding_state.handle_held) platform::free_library(osbdm_binding_state.library);
  osbdm_binding_state.library = 0;
  osbdm_binding_state.entries.fill(nullptr);
  osbdm_binding_state.osbdm_library_loaded = false;
  osbdm_binding_state.osbdm_device_open = false;
  osbdm_binding_state.handle_held = false;
}

bool osbdm_get_version() {
  if (!usable("osbdm_get_version")) return false;
  static_assert(OsbdmBinding::exchange_buffer_size == platform::osbdm_version_buffer_size);
  std::uint8_t* buffer = osbdm_binding_state.osbdm_exchange_buffer.data();
  const std::uint8_t status = bound<entry::Version>(version_slot)(buffer);
  // build.version_bytes bytes are copied from buffer offset 2 even when the status is nonzero, and
  // only the status decides the result.
  std::copy_n(buffer + 2, osbdm_binding_state.build.version_bytes, osbdm_binding_state.osbdm_version_info.begin());
  return status == 0;
}

void osbdm_enumerate_usb_devices() {
  // Cleared first, so a library that is not loaded leaves an empty list.
  osbdm_binding_state.osbdm_number_of_devices = 0;
  if (!usable("osbdm_enumerate_usb_devices")) return;
  library_init();
  const bool bootloader_found = osbdm_bootloader_open_device_in_bootloader_mode();
  if (bootloader_found) library_close();
  // Only the second init's result counts devices; a count above capacity is taken as 0.
  std::int32_t n = library_init();
  if (n > OsbdmBinding::capacity) {
    trace_line("internal_num_osbdm_devices forced to 0.");
    n = 0;
  }
  for (std::int32_t i = 1; i <= n; ++i) {
    list_debug_device(i);
  }
  // The bootloader entry, when found, is appended after the debug devices and the bootloader is
  // then closed.
  if (!bootloader_found) return;
  if (OsbdmDevice* device = next_entry()) {
    device->name = ShortText(bootloader_name);
    device->description = device->name;
  } else {
    trace_line("osbdm_enumerate_usb_devices - the list is full: the bootloader device is not listed.");
  }
  osbdm_bootloader_close_device();
}

std::int32_t osbdm_number_of_devices() { return osbdm_binding_state.osbdm_number_of_devices; }

bool osbdm_open_device(const ShortText& name) {
  if (!usable("osbdm_open_device")) return false;
  // Any open device is closed first, which may send the close notice.
  osbdm_close_device();
  std::int32_t number = 0;
  if (find_osbdm_device(name, number) == nullptr) {
    trace_line("osbdm_open_device(" + name + ") - not found!");
    return false;
  }
  osbdm_binding_state.osbdm_last_error_status = library_open(static_cast<std::uint32_t>(number - 1));
  const bool opened = osbdm_binding_state.osbdm_last_error_status == 0;
  if (opened) osbdm_binding_state.osbdm_last_error_status = bound<entry::Status>(init_hardware_slot)();
  // osbdm_device_open follows the open status alone; the hardware-init status only lands in
  // osbdm_last_error_status, and the result then depends on the version read.
  osbdm_binding_state.osbdm_device_open = opened;
  bool result = opened;
  if (opened) {
    result = osbdm_get_version();
  } else {
    trace_line("ERROR - Unable to access OSBDM/OSJTAG hardware. Check permissions.");
  }
  // Recorded even on failure; osbdm_bootloader_reopen_last_osbdm_device_in_debug_mode reopens by
  // this name.
  osbdm_binding_state.last_osbdm_device_name = name;
  return result;
}

void osbdm_close_device() {
  if (!usable("osbdm_close_device")) return;
  // The notice is sent only when all five hold: device open, last status 0, port open, link up and
  // a notice set.
  if (osbdm_binding_state.osbdm_device_open && osbdm_binding_state.osbdm_last_error_status == 0 &&
      port_state().port_open && link_state().link_status != 0 && close_notice != nullptr) {
    close_notice();
  }
  library_close();
  // Cleared so that the next close sees no stale error status.
  osbdm_binding_state.osbdm_last_error_status = 0;
  osbdm_binding_state.osbdm_device_open = false;
}

bool osbdm_reset_device() {
  if (!usable("osbdm_reset_device")) return false;
  // Runs the hardware-init entry again and keeps its status.
  osbdm_binding_state.osbdm_last_error_status = bound<entry::Status>(init_hardware_slot)();
  return osbdm_binding_state.osbdm_last_error_status == 0;
}

bool osbdm_bootloader_open_device_in_bootloader_mode() {
  if (!usable("osbdm_bootloader_open_device_in_bootloader_mode")) return false;
  library_close();
  // The bootloader is no debug device: no close notice goes to it, no debug reset reaches it.
  osbdm_binding_state.osbdm_device_open = false;
  // Only the status of opening index 0 is returned; 0 means opened.
  return bound<entry::Index>(bootloader_open_slot)(0) == 0;
}

std::int32_t osbdm_bootloader_devices_waiting() {
  if (!usable("osbdm_bootloader_devices_waiting")) return 0;
  std::int32_t waiting = 0;
  // The library reaches a bootloader only by its place among the waiting ones.
  for (std::uint32_t index = 0; index < 2; ++index) {
    library_close();
    osbdm_binding_state.osbdm_device_open = false;
    if (bound<entry::Index>(bootloader_open_slot)(index) != 0) break;
    ++waiting;
  }
  library_close();
  return waiting;
}

bool osbdm_relist_devices_in_debug_mode() {
  if (!usable("osbdm_relist_devices_in_debug_mode")) return false;
  library_close();
  // Any library session is closed first, then the device list is rebuilt from scratch.
  osbdm_enumerate_usb_devices();
  const auto listed = osbdm_binding_state.devices.begin();
  // Another board waiting was refused before the update began: one waiting now is the updated board.
  if (std::any_of(listed, listed + osbdm_binding_state.osbdm_number_of_devices,
                  [](const OsbdmDevice& device) { return device.name == bootloader_name; })) {
    trace_line("osbdm_relist_devices_in_debug_mode - a board is still in bootloader mode.");
    return false;
  }
  return true;
}

bool osbdm_bootloader_reopen_last_osbdm_device_in_debug_mode() {
  // Fails without opening anything when a board is still in bootloader mode.
  return osbdm_relist_devices_in_debug_mode() && osbdm_open_device(osbdm_binding_state.last_osbdm_device_name);
}

bool osbdm_open_device_listed_anew(std::span<const ShortText> listed_before) {
  if (!osbdm_relist_devices_in_debug_mode()) return false;
  // Each earlier name cancels one listed device of equal name, and the first device left without a
  // match is opened; earlier {X} and now {X, Y} opens Y.
  std::vector<ShortText> known(listed_before.begin(), listed_before.end());
  for (std::int32_t k = 0; k < osbdm_binding_state.osbdm_number_of_devices; ++k) {
    const ShortText& name = osbdm_binding_state.devices[static_cast<std::size_t>(k)].name;
    const auto found = std::find(known.begin(), known.end(), name);
    if (found == known.end()) return osbdm_open_device(name);
    known.erase(found);
  }
  trace_line("osbdm_open_device_listed_anew - no board came back in debug mode.");
  return false;
}

std::vector<ShortText> osbdm_debug_device_names() {
  std::vector<ShortText> names;
  for (std::int32_t k = 0; k < osbdm_binding_state.osbdm_number_of_devices; ++k) {
    const ShortText& name = osbdm_binding_state.devices[static_cast<std::size_t>(k)].name;
    // Only the bootloader entry is left out, so plain-named devices stay in the result.
    if (name != bootloader_name) names.push_back(name);
  }
  return names;
}

bool osbdm_bootloader_erase_flash_block(const StepPermit&, std::uint32_t first, std::uint32_t last) {
  if (!usable("osbdm_bootloader_erase_flash_block")) return false;
  // Each block entry reports success as a zero status; sizes go to the library as 32-bit counts.
  return bound<entry::Erase>(erase_slot)(first, last) == 0;
}

bool osbdm_bootloader_program_flash_block(const StepPermit&, std::uint32_t address,
                                          std::span<const std::uint8_t> data) {
  if (!usable("osbdm_bootloader_program_flash_block")) return false;
  return bound<entry::Block>(program_slot)(address, static_cast<std::uint32_t>(data.size()), data.data()) == 0;
}

bool osbdm_bootloader_verify_flash_block(std::uint32_t address, std::span<const std::uint8_t> data) {
  if (!usable("osbdm_bootloader_verify_flash_block")) return false;
  return bound<entry::Block>(verify_slot)(address, static_cast<std::uint32_t>(data.size()), data.data()) == 0;
}

void osbdm_bootloader_close_device() {
  if (!usable("osbdm_bootloader_close_device")) return;
  library_close();
}

bool osbdm_sendpacket(std::span<const std::uint8_t> packet) {
  if (!usable("OSBDM_sendpacket")) return false;
  // Emptied before any refusal, so that no earlier acknowledgement answers this packet.
  std::fill_n(osbdm_binding_state.osbdm_exchange_buffer.begin(), 5, std::uint8_t{0});
  osbdm_binding_state.osbdm_exchange_size = 0;
  osbdm_binding_state.command_type = OsbdmBinding::illegal;
  // Size is checked before the command bytes are looked at.
  if (packet.size() > OsbdmBinding::largest_packet) {
    trace_line("OSBDM_sendpacket: Error... OSBDM packet too large " + long_to_str(static_cast<std::int32_t>(packet.size())) +
               " bytes");
    return false;
  }
  // Only packets whose first byte is 7 and whose second byte is one of the three listed commands
  // are passed to the library.
  const bool forwarded =
      packet.size() >= 2 && packet[0] == 7 && (packet[1] == 0x33 || packet[1] == 0x34 || packet[1] == 0xAA);
  if (!forwarded) {
    trace_line("ERROR - Command is OSBDM_ILLEGAL.");
    return false;
  }
  osbdm_binding_state.command_type = OsbdmBinding::send_to_osbdm;
  // buffer[1] gets the command byte and buffer[2..] the data, while the size counts only the data.
  // For {7, 0x33, a, b, c, d} the size is 4; a 3-byte reply then becomes size 4 after the
  // increment below.
  std::copy(packet.begin() + 1, packet.end(), osbdm_binding_state.osbdm_exchange_buffer.begin() + 1);
  osbdm_binding_state.osbdm_exchange_size = static_cast<std::uint32_t>(packet.size() - 2);
  osbdm_binding_state.osbdm_last_error_status = bound<entry::Exchange>(exchange_slot)(
      osbdm_binding_state.osbdm_exchange_buffer[1], &osbdm_binding_state.osbdm_exchange_size,
      osbdm_binding_state.osbdm_exchange_buffer.data() + 2);
  // A library that claims more than the buffer holds has not answered.
  const bool success = osbdm_binding_state.osbdm_last_error_status == 0 &&
                       osbdm_binding_state.osbdm_exchange_size <= platform::osbdm_exchange_room;
  if (success) {
    // The reply is handed on with 0xEE in front of it, so receive copies that byte and then the
    // reply; a failure leaves size 0.
    osbdm_binding_state.osbdm_exchange_buffer[1] = 0xEE;
    ++osbdm_binding_state.osbdm_exchange_size;
  } else {
    osbdm_binding_state.osbdm_exchange_buffer[1] = 0;
    osbdm_binding_state.osbdm_exchange_size = 0;
  }
  return success;
}

// The last parameter is ignored. After a failed send the length is 0, so the call returns true
// with nothing copied.
bool osbdm_receivepacket(std::span<std::uint8_t> reply, std::uint32_t& length, std::uint32_t) {
  if (!usable("OSBDM_receivepacket")) return false;
  length = osbdm_binding_state.osbdm_exchange_size;
  if (length > OsbdmBinding::largest_reply || length > reply.size()) {
    trace_line("OSBDM_receivepacket: Error... incoming OSBDM packet too large " +
               long_to_str(static_cast<std::int32_t>(length)) + " bytes");
    return false;
  }
  std::copy_n(osbdm_binding_state.osbdm_exchange_buffer.begin() + 1, length, reply.begin());
  return true;
}

ShortText osbdm_firmware_stem() {
  const OsbdmVersionBytes& version = osbdm_binding_state.osbdm_version_info;
  const bool id_six = version[osbdm_version::OSBDM_ID] == 6;
  // Types 2 and 3 give the not-supported stem when OSBDM_ID is 6, and type 0 is split by firmware
  // type; type 6 and anything above 9 fall to the default.
  switch (version[osbdm_version::TARGET_TYPE]) {
    case 0:
      return version[osbdm_version::FIRMWARE_TYPE] == 0 ? "osbdmens_generic_cfv234.*" : "osbdmens_embedded_cfv234.*";
    case 1: return "osbdmens_cfv1.*";
    case 2: return id_six ? "Architecture_Not_Supported.*" : "osbdmens_s08.*";
    case 3: return id_six ? "Architecture_Not_Supported.*" : "osbdmens_rs08.*";
    case 4: return "osbdmens_s12.*";
    case 5: return "osbdmens_dsc.*";
    case 7: return "osbdmens_arm.*";
    case 8: return "osbdmens_eppc.*";
    case 9: return "osbdmens_s12z.*";
    default: return "Architecture_Not_Supported.*";
  }
}

}  // namespace vx
