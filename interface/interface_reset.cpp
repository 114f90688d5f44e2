/*
 * Brings a debug interface into a known state after a reset. RESET_CABLE restarts the byte
 * protocol, resets the hardware of the current interface class, and reads the firmware version
 * into current_interface_state through Check_cable_version. When contact holds, it sets block and
 * slow modes from that version. On the first successful reset it prints the model line, builds the
 * firmware search patterns and offers an update. Unless an update is busy, it then drives the
 * target pins, sets the target type and sets the speed.
 */
#include "interface/interface_reset.h"

#include "foundation/kstring.h"
#include "foundation/program_trace.h"
#include "foundation/status_output.h"
#include "foundation/system_helpers.h"
#include "interface/byte_protocol.h"
#include "interface/command_stream.h"
#include "interface/connection_settings.h"
#include "interface/drivers/usb_models.h"
#include "interface/firmware_request.h"
#include "interface/firmware_update_link.h"
#include "interface/interface_command.h"
#include "interface/interface_hardware.h"
#include "interface/interface_speed.h"
#include "interface/link_state.h"
#include "interface/cable_handshake.h"
#include "interface/port_ranges.h"
#include "interface/port_state.h"
#include "interface/programmer_link.h"
#include "interface/serial_transport.h"
#include "interface/target_pins.h"
#include "interface/usb_routing.h"

namespace vx {
namespace {

using enum InterfaceClass;
using interface_hardware::cable_version_address;
using interface_hardware::highest_real_major;
using interface_hardware::original_version_address;
using interface_hardware::upgrade_block_address;
using interface_hardware::upgrade_check_address;
using interface_hardware::usb_reset_settle_ms;
using interface_hardware::usb_version_address;
// Compared against usb_routing().usb_driver_family to pick the FTDI or WinDriver path.
enum UsbFamily : std::uint8_t { ftdi_driven = 0, windriver_driven = 1 };

constexpr std::uint8_t target_type_hcs08 = 8;
constexpr std::int32_t pin_settle_ms = 10;

InterfaceState current_interface_state;

ShortText version_line_text() {
  const ShortText& text = current_interface_state.version_text;
  // Inserts a point after the major digit, so "512" becomes "5.12" and "XXX" becomes "X.XX".
  return text.substr(0, 1) + "." + text.substr(1, 2);
}

// The program's own directory followed by the name; empty when it would not fit.
ShortText beside_program(std::string_view name) {
  ShortText exe;
  GET_EXE_PATH(exe);
  const std::optional<ShortText> directory = add_backslash(path_part(exe));
  // An absent directory and a path longer than ShortText allows both give an empty pattern, which
  // the request then carries as is.
  if (!directory || directory->size() + name.size() > ShortText::max_length) return ShortText();
  return *directory + name;
}

// The firmware and kernel files of each interface, beside the program.
constexpr std::string_view cable_firmware = "quorvexens.???";
constexpr std::string_view ftdi_usb_firmware = "usbbdmens.???";
constexpr std::string_view reference_board_firmware = "usb20bdmrefens.???";
constexpr std::string_view fs_usb_firmware = "usbqxfs20bdmens.???";
constexpr std::string_view usb_firmware = "usb20bdmens.???";
constexpr std::string_view max_firmware = "tamberlymaxens.???";
constexpr std::string_view pro_firmware = "tamberlyproens.???";
constexpr std::string_view max_en2_firmware = "tamberlymaxen2.???";
constexpr std::string_view pro_en2_firmware = "tamberlyproen2.???";
constexpr std::string_view max_kernel = "maxkernelen2";
constexpr std::string_view pro_kernel = "prokernelen2";
constexpr std::string_view kernel_extensions = ".???";

void choose_firmware_patterns() {
  // A copy is edited and then offered, so while an update is busy the stored request stays
  // untouched.
  fwupdate::FirmwareRequest request = fwupdate::firmware_request();
  // Firmware 5.12 is recorded as 512.
  request.interface_firmware_version = static_cast<std::uint16_t>(current_interface_state.major * 100 + current_interface_state.minor);
  request.update_link_kind = fwupdate::update_link_kind_of(link_state().interface_class);
  switch (link_state().interface_class) {
    case parallel_cable: request.update_search_pattern = beside_program(cable_firmware); break;
    case usb_interface:
      if (usb_routing().usb_driver_family != windriver_driven) {
        request.update_search_pattern = beside_program(ftdi_usb_firmware);
        break;
      }
      // The device description is upper-cased before the model names are matched.
      if (const ShortText description = upper_case(GET_USB_DEVICE_DESCRIPTION(classify(port_state().current_port).n));
          usb_text_names(description, UsbModel::reference_board)) {
        request.update_search_pattern = beside_program(reference_board_firmware);
      } else if (usb_text_names(description, UsbModel::fs_quorvex)) {
        request.update_search_pattern = beside_program(fs_usb_firmware);
        // An FS description that does not also name the plain model zeroes the version after it
        // was recorded in the request. Later checks in the same reset then see major 0, so
        // SET_SPEED_NO_RESET refuses.
        if (!usb_text_names(description, UsbModel::quorvex)) {
          current_interface_state.major = 0;
          current_interface_state.minor = 0;
        }
      } else {
        request.update_search_pattern = beside_program(usb_firmware);
      }
      break;
    case standalone_programmer: {
      // A Max never takes the Pro's images or kernels.
      const bool max = current_interface_state.major == 7 || current_interface_state.major == 9;
      request.update_search_pattern = beside_program(max ? max_firmware : pro_firmware);
      // The ENS pattern is the same image pattern as the update pattern.
      request.ens_search_pattern = request.update_search_pattern;
      request.en2_search_pattern = beside_program(max ? max_en2_firmware : pro_en2_firmware);
      request.kernel_file_base = beside_program(max ? max_kernel : pro_kernel);
      break;
    }
    default: break;
  }
  fwupdate::offer_firmware_request(request);
}

bool uses_power_commands() {
  const bool mini_windriver = link_state().interface_class == usb_interface &&
                              usb_routing().usb_driver_family == windriver_driven && usb_routing().usb_mini_interface;
  // Power commands need the relays in use, and either a WinDriver mini USB interface or a
  // standalone programmer.
  return (mini_windriver || link_state().interface_class == standalone_programmer) &&
         connection_settings().power_relays_in_use;
}

void reset_parallel_cable() {
  const PortState& port = port_state();
  // The control port is set to 7, 3, then 7 again, with the update-mode data byte written in
  // between. The pauses are 1 ms, 20 ms and 200 ms before the version is read.
  port_out(static_cast<std::uint16_t>(port.port_control_address), 7);
  delay_ms(1);
  port_out(static_cast<std::uint16_t>(port.port_control_address), 3);
  port_out(static_cast<std::uint16_t>(port.port_base_address), firmware_update_link().reset_data_byte);
  delay_ms(20);
  port_out(static_cast<std::uint16_t>(port.port_control_address), 7);
  delay_ms(200);
  Check_cable_version(cable_version_address);
  // A major above the highest real one is read again from the original-firmware address, which
  // overwrites the first result.
  if (current_interface_state.major > highest_real_major) Check_cable_version(original_version_address);
}

void reset_usb_interface() {
  usb_port_reset();
  delay_ms(usb_reset_settle_ms);
  Check_cable_version(usb_version_address);
  if (current_interface_state.major > highest_real_major) Check_cable_version(original_version_address);
  // Without contact the reads below would halt before the reset could say so.
  if (link_state().link_status == 0) return;
  // Majors above 5 use command offset 128, so 6.x gets 128 and 5.32 gets 0; offset_sub_command
  // adds it later.
  byte_protocol().command_offset = current_interface_state.major > 5 ? 128 : 0;
  // Both reads are sent before the driver family is tested, so a WinDriver interface still gets
  // them. The switch needs a matching CRC low byte, an upgrade block that is not 0xFFFF, and FTDI.
  if ((READ_CABLE_WORD(upgrade_check_address) & 0xFF) == USB_QUORVEK_GET_UPGRADE_CRC8() &&
      READ_CABLE_WORD(upgrade_block_address) != 0xFFFF && usb_routing().usb_driver_family == ftdi_driven) {
    switch_to_updated_firmware();
  }
  start_usb_batch();
}

void reset_programmer() {
  // A failed identity check clears the link status, and RESET_CABLE then reports no contact even
  // though the programmer reset still runs.
  if (sap_check_identity() != sap_ok) link_state().link_status = 0;
  RESET_TAMBERLYPRO();
  interface_version_text();
}

}  // namespace

std::vector<std::string> update_file_patterns() {
  std::vector<std::string> patterns;
  for (const std::string_view firmware : {cable_firmware, ftdi_usb_firmware, reference_board_firmware, fs_usb_firmware, usb_firmware,
                                          max_firmware, pro_firmware, max_en2_firmware, pro_en2_firmware}) {
    patterns.emplace_back(firmware);
  }
  for (const std::string_view kernel : {max_kernel, pro_kernel}) patterns.push_back(std::string(kernel) + std::string(kernel_extensions));
  return patterns;
}

InterfaceState& interface_state() { return current_interface_state; }

void reset_interface_state() { current_interface_state = InterfaceState{}; }

bool firmware_at_least(std::uint8_t major, std::uint8_t minor) {
  // 3.20 against (3, 20) is true and 3.05 against (3, 30) is false; 255.255 passes every check.
  return current_interface_state.major > major || (current_interface_state.major == major && current_interface_state.minor >= minor);
}

ShortText interface_model_name(InterfaceClass interface_class, std::uint8_t major) {
  // For programmers, majors 6 and 8 name the Pro and 7 and 9 the Max; other majors and classes
  // fall back to the generic name.
  if (interface_class == standalone_programmer) {
    if (major == 6 || major == 8) return "TAMBERLY PRO ";
    if (major == 7 || major == 9) return "TAMBERLY MAX ";
    return "VLX Interface ";
  }
  if (major == 2) return "TETHER12 ";
  if (major == 3 || major == 4) return "BDM QUORVEX ";
  if (major == 5) return "USB HCS08/HCS12 QUORVEX ";
  return "VLX Interface ";
}

void RESET_CABLE() {
  trace_enter(link_prefix() + "RESET_CABLE");
  restart_byte_protocol();
  // Slow mode covers the reset exchange itself and is worked out again once the version is known.
  cable_handshake().slow_mode = true;
  switch (link_state().interface_class) {
    case parallel_cable: reset_parallel_cable(); break;
    case usb_interface: reset_usb_interface(); break;
    case standalone_programmer: reset_programmer(); break;
    default: break;
  }
  // Without contact, block mode is cleared and model_message stays set, so a later reset that
  // reaches the interface still prints and checks.
  if (link_state().link_status == 0) {
    WRITELN_TO_DEBUG("Could not contact VLX Hardware Interface. Check Power and Connections.");
    current_interface_state.block_mode = false;
    trace_exit();
    return;
  }
  current_interface_state.block_mode = firmware_at_least(3, 20);
  // Only firmware 4.00 to 4.03 keeps the slow handshake.
  cable_handshake().slow_mode = current_interface_state.major == 4 && current_interface_state.minor <= 3;
  const InterfaceClass interface_class = link_state().interface_class;
  if (current_interface_state.model_message) {
    WRITELN_TO_DEBUG(interface_model_name(interface_class, current_interface_state.major) + "detected - Flash Version " +
                     version_line_text());
    current_interface_state.model_message = false;
    // Major 3 gets the model line but no firmware patterns and no update offer.
    if (current_interface_state.major != 3) {
      const ShortText offered = version_line_text();
      choose_firmware_patterns();
      ask_update_firmware(offered);
    }
  }
  // While an update is busy the target setup is skipped, leaving the interface as the update left
  // it.
  if (!firmware_update_link().busy) {
    if (uses_power_commands()) {
      // BKGD is held low while the supply is set, with 10 ms to settle before and after its
      // release.
      DRIVE_BKGD_LOW();
      set_target_voltage(connection_settings().supply_selection);
      delay_ms(pin_settle_ms);
      RELEASE_BKGD();
      delay_ms(pin_settle_ms);
    }
    SET_TARGET_TYPE(target_type_hcs08);
    SET_SPEED_NO_RESET();
  }
  trace_exit();
}

void Check_cable_version(std::uint16_t address) {
  trace_enter(link_prefix() + "Check_cable_version at address $" + hex_long(address));
  SEND8(memory_read);
  SEND8(static_cast<std::uint8_t>(address >> 8));
  SEND8(static_cast<std::uint8_t>(address));
  SEND_CMD_SHORT(4);
  RECV16();
  const std::uint32_t first = link_state().reply_word;
  // The major comes from the ASCII digit in the first word's high byte, for example '5' gives 5.
  // version_text collects three characters.
  current_interface_state.major = static_cast<std::uint8_t>((first >> 8) - '0');
  current_interface_state.version_text = ShortText(1, static_cast<char>(first >> 8));
  RECV16();
  const std::uint32_t second = link_state().reply_word;
  current_interface_state.version_text += static_cast<char>(second >> 8);
  current_interface_state.version_text += static_cast<char>(second);
  // Bytes '1' and '2' give minor 12; non-digits wrap in the 8-bit cast.
  current_interface_state.minor = static_cast<std::uint8_t>(10 * ((second >> 8) - '0') + ((second & 0xFF) - '0'));
  trace_line(")  Interface Major Rev:" + long_to_str(current_interface_state.major));
  trace_line(")  Interface Minor Rev:" + long_to_str(current_interface_state.minor));
  // The checksum is checked only with contact, and only for USB interfaces or majors 4 and 5.
  const bool checked = link_state().link_status != 0 &&
                       (link_state().interface_class == usb_interface || current_interface_state.major == 4 || current_interface_state.major == 5);
  // The last word of the 16 KB block is checked, so address 0x8010 checks 0xBFFE. A value of
  // 0xFFFF turns the version into "XXX" and 255.255.
  if (checked && READ_CABLE_WORD(static_cast<std::uint16_t>((address & 0xC000) + 0x3FFE)) == 0xFFFF) {
    trace_line("FIRMWARE BLOCK HAS NO CHECKSUM!");
    current_interface_state.version_text = "XXX";
    current_interface_state.major = 255;
    current_interface_state.minor = 255;
  }
  trace_exit();
}

}  // namespace vx
