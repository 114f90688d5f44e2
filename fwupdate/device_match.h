#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "foundation/short_text.h"
#include "fwupdate/device_rows.h"

// Finding a row's device again in a list built anew: devices re-enumerate
// after an update, so a row's place in the list names nothing.
namespace vx::updater {

struct DeviceIdentity {
  ShortText serial;  // the bootloader row has none
  bool board = false;
  bool bootloader = false;
  // A board's serial is its place among the boards in debug mode: it names the same board only
  // while that count holds.
  std::size_t boards_in_debug_mode = 0;
};

DeviceIdentity identity_of(const std::vector<DeviceRow>& rows, std::size_t row);
// The row of the same device; nothing when the list no longer shows it for certain.
std::optional<std::size_t> find_device(const std::vector<DeviceRow>& rows, const DeviceIdentity& identity);

}  // namespace vx::updater
