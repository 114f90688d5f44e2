/*
 * Drives the updater's link to an interface: resetting it over USB or the programmer link (a
 * parallel cable is left alone), reading its flash version into the shared UpdaterLink, naming its
 * kind, setting shift speeds and turning the version into a firmware request. RESET_CABLE is the
 * central path: it resets the link and, on the first reset after check_firmware_once is set,
 * builds the detected text and calls check_interface_firmware, which chooses the search patterns
 * for the device, records the version as major x 100 + minor, offers the request and asks whether
 * to update.
 */
#include "fwupdate/updater_link.h"

#include "foundation/kstring.h"
#include "foundation/program_trace.h"
#include "foundation/run_state.h"
#include "fwupdate/osbdm_binding.h"
#include "fwupdate/programmer_link_variants.h"
#include "fwupdate/update_decision.h"
#include "fwupdate/updater_usb_ports.h"
#include "interface/byte_protocol.h"
#include "interface/command_stream.h"
#include "interface/drivers/usb_models.h"
#include "interface/ethernet_devices.h"
#include "interface/ethernet_transport.h"
#include "interface/firmware_request.h"
#include "interface/firmware_update_link.h"
#include "interface/interface_hardware.h"
#include "interface/interface_kind.h"
#include "interface/interface_reset.h"
#include "interface/link_state.h"
#include "interface/port_ranges.h"
#include "interface/port_state.h"
#include "interface/programmer_link.h"
#include "interface/serial_transport.h"
#include "interface/usb_routing.h"

namespace vx::updater {
namespace {

using interface_hardware::highest_real_major, interface_hardware::original_version_address,
    interface_hardware::upgrade_block_address, interface_hardware::upgrade_check_address,
    interface_hardware::usb_reset_settle_ms, interface_hardware::usb_version_address;

// Values of updater_usb_ports().universal_kind; 2 is the Universal FX.
constexpr std::uint8_t universal_kind_plain = 1, universal_kind_fx = 2;
// Command offset given to the byte protocol for a Universal on the WinDriver family.
constexpr std::uint8_t subcommand_base_universal = 128;

UpdaterLink updater_link_state;

// The user sees only the window's own messages.
void discard_status_text(const ShortText& text) { trace_line(text); }

bool windriver_universal() {
  const UpdaterUsbPorts& usb = updater_usb_ports();
  return usb.usb_device_family == UpdaterUsbPorts::family_windriver &&
         (usb.universal_kind == universal_kind_plain || usb.universal_kind == universal_kind_fx);
}

// Upper-cased so the substring checks on it are independent of the description's case.
ShortText open_description() {
  return upper_case(vx::GET_USB_DEVICE_DESCRIPTION(classify(port_state().current_port).n));
}

bool holds(const ShortText& text, std::string_view part) { return text.view().find(part) != std::string_view::npos; }

void clear_versions() {
  updater_link_state.flash_version_major = 0;
  updater_link_state.flash_version_minor = 0;
}

// Resets the port, waits for it to settle and reads the running version; a major above
// highest_real_major makes it read the version at the original version address instead. If the
// check byte at the upgrade check address equals the upgrade CRC and the upgrade block's word is
// not 0xFFFF, a device outside the WinDriver and OSBDM families is switched to its updated
// firmware.
void reset_usb_device() {
  // A board that is closed, or runs its bootloader, has no debug link to reset.
  if (open_device_is_osbdm() && !osbdm_binding().osbdm_device_open) {
    link_state().link_status = 0;
    return;
  }
  usb_port_reset();
  delay_ms(usb_reset_settle_ms);
  Check_firmware_version(usb_version_address);
  // An OSBDM's version comes from its binding, so the further reads are skipped.
  if (open_device_is_osbdm()) return;
  if (updater_link_state.flash_version_major > highest_real_major) Check_firmware_version(original_version_address);
  // Without contact the reads below would halt before the reset could say so.
  if (link_state().link_status == 0) return;
  const std::uint8_t family = updater_usb_ports().usb_device_family;
  if ((READ_CABLE_WORD(upgrade_check_address) & 0xFF) == USB_QUORVEK_GET_UPGRADE_CRC8() &&
      READ_CABLE_WORD(upgrade_block_address) != 0xFFFF && family != UpdaterUsbPorts::family_windriver &&
      family != UpdaterUsbPorts::family_osbdm) {
    switch_to_updated_firmware();
  }
}

void take_programmer_version() {
  updater_link_state.flash_version_major = interface_state().major;
  updater_link_state.flash_version_minor = interface_state().minor;
}

void reset_programmer() {
  // A failed identity check marks the link as without contact, but the reset and version read
  // still run.
  if (sap_check_identity() != sap_ok) link_state().link_status = 0;
  RESET_TAMBERLYPRO(updater_programmer_reset);
  sap_restore_timeouts();
  interface_version_text();
  take_programmer_version();
}

// Names the interface by link kind and flash major, with a trailing space for the detected line.
// For a programmer of kind 0 with major 6 or 8, or 7 or 9, it also rewrites the kernel name and
// file patterns, so it must run before check_interface_firmware reads them.
ShortText kind_text() {
  const std::uint8_t major = updater_link_state.flash_version_major;
  FirmwareNameSet& names = updater_link_state.names;
  if (on_programmer()) {
    if (port_state().programmer_kind == 1) return "ZEPHLOR ";
    if (major == 6 || major == 8) {
      names.kernel_name = "prokernelen2";
      names.programmer_ens_pattern = names.programmer_ens_pattern_2 = "tamberlyproens.???";
      names.programmer_en2_pattern = "tamberlyproen2.???";
      return "TAMBERLY PRO ";
    }
    if (major == 7 || major == 9) {
      names.kernel_name = "maxkernelen2";
      names.programmer_ens_pattern = names.programmer_ens_pattern_2 = "tamberlymaxens.???";
      names.programmer_en2_pattern = "tamberlymaxen2.???";
      return "TAMBERLY MAX ";
    }
    return "VLX Interface ";
  }
  if (major == 2) return "TETHER12 ";
  if (major == 3 || major == 4) return "BDM QUORVEX ";
  if (major == 5) return names.model_code + " ";
  return "VLX Interface ";
}

// Example: 5 becomes "05", so minor 5 shows as M.05.
ShortText two_digits(std::uint8_t value) { return left_pad_char(long_to_str(value), '0', 2); }

}  // namespace

UpdaterLink& updater_link() { return updater_link_state; }

void reset_updater_link(UsbListing listing) {
  // Starts from defaults; for the scout listing the first speed, which set_shift_speed_table uses
  // for a Universal FX, becomes 10.
  updater_link_state = UpdaterLink{};
  if (listing == UsbListing::scout) updater_link_state.shift_speeds[0] = 10;
  use_updater_link_settings();
}

void set_universal_fx_shift_speed(std::uint32_t speed) { updater_link_state.shift_speeds[0] = speed; }

// Pushes the updater's programmer channel and command offset into the shared byte protocol and
// sets how the programmer link and Ethernet discovery behave.
void use_updater_link_settings() {
  ByteProtocol& protocol = byte_protocol();
  protocol.programmer_drops_lead_byte = true;
  protocol.programmer_channel = updater_link_state.names.programmer_channel;
  protocol.programmer_command_offset = updater_link_state.names.programmer_command_offset;
  programmer_link().asks_before_take_over = true;
  ethernet_transport().quiet_discovery = true;
}

// Reads two 16-bit words at the address: the high byte of the first is the major's digit, the two
// bytes of the second are the minor's digits. Example: high bytes '3' and '0','7' give 3.07.
void Check_firmware_version(std::uint16_t address) {
  if (on_usb_interface() && open_device_is_osbdm()) {
    updater_link_state.flash_version_major = osbdm_binding().osbdm_version_info[osbdm_version::BUILD_VER];
    updater_link_state.flash_version_minor = osbdm_binding().osbdm_version_info[osbdm_version::BUILD_VER_REV];
    return;
  }
  SEND8(4);
  SEND8(static_cast<std::uint8_t>(address >> 8));
  SEND8(static_cast<std::uint8_t>(address));
  SEND_CMD_SHORT(4);
  RECV16();
  const std::uint32_t first = link_state().reply_word;
  RECV16();
  const std::uint32_t second = link_state().reply_word;
  updater_link_state.flash_version_major = static_cast<std::uint8_t>((first >> 8) - '0');
  updater_link_state.flash_version_minor =
      static_cast<std::uint8_t>(((second >> 8) - '0') * 10 + ((second & 0xFF) - '0'));
  // Only with contact: when the last word of the 0x4000-aligned block holding the address reads
  // 0xFFFF, the version is set to 255.255.
  if (link_state().link_status != 0 && READ_CABLE_WORD(static_cast<std::uint16_t>((address & 0xC000) | 0x3FFE)) == 0xFFFF) {
    trace_line("FIRMWARE BLOCK HAS NO CHECKSUM!");
    updater_link_state.flash_version_major = 255;
    updater_link_state.flash_version_minor = 255;
  }
}

// A programmer takes the speed through its own call; other links get command 7, subcommand 10 and
// the speed's low byte.
void set_quorvex_hw_shift_speed(std::uint16_t speed) {
  updater_link_state.shift_speed = speed;
  if (on_programmer()) {
    sap_set_shift_speed(speed);
    return;
  }
  SEND8(7);
  SEND8(10);
  SEND_CMD_SHORT(static_cast<std::uint8_t>(speed));
}

// The table is stored even with the port closed. With it open, entry 0 serves a Universal FX and
// entry 1 other USB interfaces except OSBDM boards, entry 3 a programmer of kind 0 and entry 4
// other programmers; parallel cables and OSBDM boards only get the stored table.
void set_shift_speed_table(const std::array<std::uint32_t, 6>& speeds) {
  updater_link_state.shift_speeds = speeds;
  if (!port_state().port_open) return;
  if (on_usb_interface() && !open_device_is_osbdm()) {
    const bool fx = updater_usb_ports().universal_kind == universal_kind_fx;
    set_quorvex_hw_shift_speed(static_cast<std::uint16_t>(speeds[fx ? 0 : 1]));
  } else if (on_programmer()) {
    set_quorvex_hw_shift_speed(static_cast<std::uint16_t>(speeds[port_state().programmer_kind == 0 ? 3 : 4]));
  }
}

std::array<std::uint32_t, 6> get_shift_speed_table() { return updater_link_state.shift_speeds; }

// A Universal FX on WinDriver and programmers return quietly; other interfaces only get a trace
// line.
void poweruptarget(std::uint32_t) {
  const bool fx_on_windriver = updater_usb_ports().usb_device_family == UpdaterUsbPorts::family_windriver &&
                               updater_usb_ports().universal_kind == universal_kind_fx;
  if (fx_on_windriver || on_programmer()) return;
  trace_line("Error 15002: poweruptarget not implemented");
}

void RESET_CABLE() {
  // A parallel cable gets no reset and no version check.
  if (on_parallel_cable()) return;
  restart_byte_protocol();
  byte_protocol().batch_mode = false;
  if (on_usb_interface() && windriver_universal()) {
    byte_protocol().command_offset = subcommand_base_universal;
  }
  if (on_usb_interface()) reset_usb_device();
  if (on_programmer()) reset_programmer();
  // Without contact it stops before kind_text and the version are used, leaving
  // check_firmware_once set for the next reset.
  if (link_state().link_status == 0) {
    discard_status_text("Could not contact VLX Hardware Interface. Check Power and Connections.");
    return;
  }
  const ShortText kind = kind_text();
  // Cleared before the check so that a reset made inside the update it may start does not run the
  // check again.
  if (updater_link_state.check_firmware_once) {
    updater_link_state.check_firmware_once = false;
    updater_link_state.detected_text = kind + "detected - Flash Version " +
                                       long_to_str(updater_link_state.flash_version_major) + "." +
                                       two_digits(updater_link_state.flash_version_minor);
    discard_status_text(updater_link_state.detected_text);
    if (!fwupdate::update_decision().update_done) check_interface_firmware(run_state().program_directory);
  }
  // A reset inside an update leaves the shift speed as the update found it.
  if (firmware_update_link().busy) return;
  set_shift_speed_table(updater_link_state.shift_speeds);
  // A Universal FX with the power switch set is powered after its speed is set.
  if (on_usb_interface() && updater_link_state.power_switch &&
      updater_usb_ports().universal_kind == universal_kind_fx) {
    poweruptarget(1);
  }
}

// Works on a copy of the current request and offers it whole at the end. WinDriver USB devices are
// told apart by description and universal kind, OSBDM boards use their firmware stem, other USB
// devices the first-generation pattern, and programmers their kind's patterns and kernel base.
void check_interface_firmware(const ShortText& directory) {
  const ShortText folder = add_backslash(directory).value_or(directory);
  const FirmwareNameSet& names = updater_link_state.names;
  fwupdate::FirmwareRequest request = fwupdate::firmware_request();
  if (on_usb_interface()) {
    const UpdaterUsbPorts& usb = updater_usb_ports();
    if (usb.usb_device_family == UpdaterUsbPorts::family_windriver) {
      const ShortText description = open_description();
      if (usb_text_names(description, UsbModel::reference_board)) {
        request.update_search_pattern = folder + names.usb20_ref_pattern;
        // A reference board with this version and DEMOQE128 in its description searches a separate
        // pattern in the program directory and is sent command 7, subcommand 47.
        if (request.interface_firmware_version == 563 && holds(description, "DEMOQE128")) {
          request.update_search_pattern =
              add_backslash(run_state().program_directory).value_or(ShortText()) + "usb20bdmrefens_qeprotos.???";
          SEND8(7);
          SEND_CMD_LONG(47);
        }
      } else if (usb.universal_kind == universal_kind_plain) {
        request.update_search_pattern = folder + names.universal_pattern;
        // A description that does not name the model clears the version to 0.0, which
        // show_update_window then shows as no current or original version.
        if (!usb_text_names(description, UsbModel::quorvex)) clear_versions();
      } else if (usb.universal_kind == universal_kind_fx) {
        request.update_search_pattern = folder + names.universal_fx_pattern;
        if (!usb_number_names(description, UsbModel::quorvex)) clear_versions();
      } else {
        request.update_search_pattern = folder + names.usb20_pattern;
      }
    } else if (usb.usb_device_family == UpdaterUsbPorts::family_osbdm) {
      request.update_search_pattern = folder + osbdm_firmware_stem();
    } else {
      request.update_search_pattern = folder + names.usb_gen1_pattern;
    }
  } else if (on_programmer()) {
    if (port_state().programmer_kind == 1) {
      request.update_search_pattern = folder + names.trace_patterns[0];
      request.ens_search_pattern = folder + names.trace_patterns[1];
      request.en2_search_pattern = folder + names.trace_patterns[2];
      request.kernel_file_base = folder + names.trace_kernel_name;
      EthernetDeviceRecord info;
      sap_get_device_info(info);
      // A trace interface whose device info does not report HCS08 has its version cleared to 0.0.
      if (info.extra_text != "HCS08") clear_versions();
    } else {
      request.update_search_pattern = folder + names.programmer_ens_pattern;
      request.ens_search_pattern = folder + names.programmer_ens_pattern_2;
      request.en2_search_pattern = folder + names.programmer_en2_pattern;
      request.kernel_file_base = folder + names.kernel_name;
    }
  }
  // Same scale as the file numbers: flash 3.07 gives 307.
  request.interface_firmware_version =
      static_cast<std::uint16_t>(updater_link_state.flash_version_major * 100 + updater_link_state.flash_version_minor);
  request.update_link_kind = fwupdate::update_link_kind_of(link_state().interface_class);
  fwupdate::offer_firmware_request(request);
  // The text passed on is "M.mm", for example "3.07" for the request's 307.
  ask_update_firmware(long_to_str(updater_link_state.flash_version_major) + "." +
                      two_digits(updater_link_state.flash_version_minor));
}

}  // namespace vx::updater
