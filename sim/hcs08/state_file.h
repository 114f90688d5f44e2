#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim/hcs08/device_config.h"

namespace vx::sim {

enum class StateFileResult : std::uint8_t {
  Ok,
  CannotOpen,
  CannotWrite,
  Malformed,      // wrong magic, version, size or checksum
  OtherDevice,    // the flash ranges differ from this device's
};

// The flash of the debug interfaces kept beside the device's, one image each in the
// scenario's order.
using InterfaceFlash = std::vector<std::vector<std::uint8_t>>;

// Replaces the file with `bytes` in one step: written beside it and renamed over it, so a process
// killed at any moment leaves the old file or the new one, never a part of either. No sync: the
// simulated device outlives its process, not the host, and a sync at every flash write would
// make every simulated update wait on the disk.
StateFileResult replace_state_file(const std::string& path, std::span<const std::uint8_t> bytes);

// The flash array of a device in a file, so that a second process can go on where a first
// left off. Layout (little-endian): "VXS8FLSH", u32 version 3, u32 range count, for each range
// u32 first address, u32 length and the bytes, u32 interface count, for each interface u32
// length and the bytes, then a u32 CRC-32 of everything before it but the ranges' bytes: those
// are written in place as the device writes them (FlashStateWriter), and like real flash they
// hold whatever the last write left. Version 1 files have no interfaces; in versions 1 and 2 the
// CRC covers the ranges' bytes too.
StateFileResult save_flash_state(const std::string& path, const DeviceConfig& config,
                                 const std::array<std::uint8_t, 0x10000>& memory, const InterfaceFlash& interfaces = {});
// Changes nothing unless the whole file is sound and matches the device.
StateFileResult load_flash_state(const std::string& path, const DeviceConfig& config,
                                 std::array<std::uint8_t, 0x10000>& memory, InterfaceFlash* interfaces = nullptr);

// A device's own flash writes into its state file, in place: each written stretch goes to its
// bytes in the file in one pwrite, before the device answers, so a process killed at any moment
// leaves each byte as it was or as it became, as a real part's flash would. No sync, as above.
class FlashStateWriter {
 public:
  explicit FlashStateWriter(const DeviceConfig& config) : ranges_(config.flash) {}
  ~FlashStateWriter() { close(); }
  FlashStateWriter(const FlashStateWriter&) = delete;
  FlashStateWriter& operator=(const FlashStateWriter&) = delete;

  // False when the file is missing or does not hold this device's ranges in the current version:
  // then it is to be replaced whole (save_flash_state) and opened again.
  bool open(const std::string& path);
  // After the file has been replaced: the next write opens it again.
  void close();
  bool is_open() const { return fd_ >= 0; }
  // The flash bytes of [first, last] from `memory` to their places in the file.
  StateFileResult write(const std::array<std::uint8_t, 0x10000>& memory, std::uint16_t first, std::uint16_t last) const;

 private:
  std::vector<AddressRange> ranges_;
  int fd_ = -1;
  // Where each of the device's ranges begins in the file.
  std::vector<off_t> offsets_;
};

}  // namespace vx::sim
