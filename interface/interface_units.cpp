/*
 * Gathers the reset routine of each interface-layer unit into one constant table and hands it out
 * as a read-only span. The units covered are the USB routing and driver bindings, the link and
 * port states, the port table, the protocol and settings, firmware update, and target access and
 * download. Each entry holds only a reset function, so walking the span in order brings every
 * listed unit back to its defaults. The table's order is the order a caller meets the resets in,
 * so a unit whose reset works through another unit has to come before that unit.
 */
#include "interface/interface_units.h"

#include <array>

#include "interface/byte_protocol.h"
#include "interface/cable_handshake.h"
#include "interface/connection_settings.h"
#include "interface/drivers/ftdi_binding.h"
#include "interface/drivers/pci_card.h"
#include "interface/drivers/port_access.h"
#include "interface/drivers/wdusb_devices.h"
#include "interface/drivers/wdusb_library.h"
#include "interface/drivers/windows_version.h"
#include "interface/current_srecord_download.h"
#include "interface/current_target_access.h"
#include "interface/engine_settings.h"
#include "interface/firmware_request.h"
#include "interface/firmware_update_link.h"
#include "interface/interface_reset.h"
#include "interface/interface_speed.h"
#include "interface/link_state.h"
#include "interface/port_counts.h"
#include "interface/port_state.h"
#include "interface/port_table.h"
#include "interface/programmer_link.h"
#include "interface/srecord_download.h"
#include "interface/target_connection.h"
#include "interface/target_operations.h"
#include "interface/target_read_cache.h"
#include "interface/usb_routing.h"

namespace vx {
namespace {

// The USB routing closes its ports through the bindings: it is reset before them.
constexpr std::array units{
    ProgramUnit{.reset = reset_usb_routing},
    ProgramUnit{.reset = reset_ftdi_binding},
    ProgramUnit{.reset = reset_wdusb_state},
    ProgramUnit{.reset = reset_wdusb_library},
    ProgramUnit{.reset = reset_link_state},
    ProgramUnit{.reset = reset_port_counts},
    ProgramUnit{.reset = reset_port_state},
    ProgramUnit{.reset = reset_port_table},
    ProgramUnit{.reset = reset_cable_handshake},
    ProgramUnit{.reset = reset_pci_driver_state},
    ProgramUnit{.reset = reset_port_access_state},
    ProgramUnit{.reset = reset_windows_report},
    ProgramUnit{.reset = reset_byte_protocol},
    ProgramUnit{.reset = reset_interface_state},
    ProgramUnit{.reset = reset_sync_state},
    ProgramUnit{.reset = reset_connection_settings},
    ProgramUnit{.reset = reset_engine_settings},
    ProgramUnit{.reset = reset_firmware_update_link},
    ProgramUnit{.reset = fwupdate::reset_firmware_request},
    ProgramUnit{.reset = reset_target_access},
    ProgramUnit{.reset = reset_target_read_cache},
    ProgramUnit{.reset = reset_srecord_download},
    ProgramUnit{.reset = reset_target_connection},
    ProgramUnit{.reset = reset_programmer_link},
};

}  // namespace

// The array has static storage, so the returned span stays valid for the whole run, and every call
// sees the same 24 entries.
std::span<const ProgramUnit> interface_units() { return units; }

}  // namespace vx
