#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The byte-read service behind the engine's byte-wise checks: object ranges,
// the paging window and the engine's page selection around each target access,
// and a cache of 1 KB blocks that the reading commands switch on for their runs.
namespace vx {

inline constexpr std::uint16_t unreadable_target_byte = 256;
inline constexpr std::uint16_t outside_object_ranges = 257;

struct ReadCacheBlock {
  static constexpr std::size_t size = 1024;
  bool valid = false;
  // A multiple of the block size, before the paging window maps it.
  std::uint32_t base = 0;
  std::array<std::uint8_t, size> data{};
  // One bit a byte, set when a read of that byte alone failed: the byte at offset k is bit
  // 0x8000 >> (k % 16) of word k / 16.
  std::array<std::uint16_t, size / 16> unreadable{};
};

struct TargetReadCache {
  static constexpr std::size_t block_count = 16;
  // Off: every byte is read on its own.
  bool enabled = false;
  // False: the cache is empty; the next cached read marks every block invalid.
  bool valid = false;
  std::array<ReadCacheBlock, block_count> blocks{};
  // Blocks are replaced in rotation; the first miss fills block 0.
  std::size_t next_block = block_count - 1;
  // The last cached read answered unreadable_target_byte.
  bool last_unreadable = false;
};

TargetReadCache& target_read_cache();
void reset_target_read_cache();

// The byte (0-255) at a device address, unreadable_target_byte for a byte whose own read failed
// (cache on only), or outside_object_ranges. Cached or not, an address reads what a byte
// read through the paging window with its own page selected gives.
std::uint16_t read_target_byte_cached(std::uint32_t address);

// Reads the 1 KB block at `base` (a multiple of the block size) into `block`: one block read for
// each run of it that the paging window maps contiguously and one page selection reaches (the
// whole block without paging), that selection made around it. A read that fails is read again byte
// by byte; a byte whose read alone fails is marked unreadable.
void fill_cache_block(std::uint32_t base, ReadCacheBlock& block);

// Switches the cache on for one command's run (emptied first when asked) and puts the enabled
// flag back as it was found on every way out.
class ReadCacheSwitch {
 public:
  explicit ReadCacheSwitch(bool emptied);
  ~ReadCacheSwitch();
  ReadCacheSwitch(const ReadCacheSwitch&) = delete;
  ReadCacheSwitch& operator=(const ReadCacheSwitch&) = delete;

 private:
  bool saved_;
};

}  // namespace vx
