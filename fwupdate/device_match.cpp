/*
 * Records what a row in a device list is (identity_of) so that find_device can pick the same
 * device out of a list rebuilt after re-enumeration.
 */
#include "fwupdate/device_match.h"

#include <algorithm>
#include <string_view>

#include "foundation/kstring.h"

namespace vx::updater {
namespace {

bool bootloader_row(const DeviceRow& row) {
  return row.board && upper_case(row.text).view().find("BOOTLOADER") != std::string_view::npos;
}

std::size_t boards_in_debug_mode(const std::vector<DeviceRow>& rows) {
  return static_cast<std::size_t>(
      std::count_if(rows.begin(), rows.end(), [](const DeviceRow& row) { return row.board && !bootloader_row(row); }));
}

}  // namespace

DeviceIdentity identity_of(const std::vector<DeviceRow>& rows, std::size_t row) {
  const DeviceRow& device = rows.at(row);
  return {.serial = device.serial,
          .board = device.board,
          .bootloader = bootloader_row(device),
          .boards_in_debug_mode = boards_in_debug_mode(rows)};
}

std::optional<std::size_t> find_device(const std::vector<DeviceRow>& rows, const DeviceIdentity& identity) {
  // A device that is not a bootloader and has no serial cannot be told apart, so nothing is
  // returned.
  if (!identity.bootloader && identity.serial.empty()) return std::nullopt;
  // When the number of boards in debug mode has changed, a board's serial no longer names the same
  // board, so nothing is returned.
  if (identity.board && !identity.bootloader && boards_in_debug_mode(rows) != identity.boards_in_debug_mode) {
    return std::nullopt;
  }
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const DeviceRow& row = rows[k];
    if (row.board != identity.board || bootloader_row(row) != identity.bootloader) continue;
    // A bootloader is matched by its kind alone: the first bootloader row of the same board kind.
    if (identity.bootloader || row.serial == identity.serial) return k;
  }
  return std::nullopt;
}

}  // namespace vx::updater
