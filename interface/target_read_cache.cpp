#include "interface/target_read_cache.h"

#include <algorithm>

#include "foundation/run_waits.h"
#include "interface/byte_protocol.h"
#include "interface/engine_settings.h"
#include "interface/link_state.h"
#include "interface/target_operations.h"

namespace vx {
namespace {

TargetReadCache current_target_read_cache;

bool in_object_ranges(const ObjectRanges& objects, std::uint32_t address) {
  if (objects.ranges.empty()) return true;
  return std::any_of(objects.ranges.begin(), objects.ranges.end(), [&](const ObjectRange& range) {
    return address >= range.first + objects.range_offset && address <= range.last + objects.range_offset;
  });
}

std::uint32_t through_paging_window(const ObjectRanges& objects, std::uint32_t address) {
  return objects.paging_window ? (address & objects.window_mask) + objects.window_base : address;
}

// A failed exchange is answered here instead of ending the script.
class HaltSwitchedOff {
 public:
  HaltSwitchedOff() : saved_(byte_protocol().halt_on_failure) { byte_protocol().halt_on_failure = false; }
  ~HaltSwitchedOff() { byte_protocol().halt_on_failure = saved_; }
  HaltSwitchedOff(const HaltSwitchedOff&) = delete;
  HaltSwitchedOff& operator=(const HaltSwitchedOff&) = delete;

 private:
  bool saved_;
};

// Whether one block read under the selection made for `first` gives the byte at `next` what a
// byte read of it gives: the paging window puts it right after the byte before it and the
// selection reaches it.
bool read_with(const ObjectRanges& objects, std::uint32_t first, std::uint32_t next) {
  return through_paging_window(objects, next) == through_paging_window(objects, next - 1) + 1 &&
         same_address_page(first, next);
}

// False when the block read failed; the link is taken up again for what follows.
bool read_block(std::uint32_t mapped, std::uint16_t count, std::uint8_t* data) {
  {
    const HaltSwitchedOff answered_here;
    GET_DATA_BYTE_BLOCK(mapped, count, data);
  }
  LinkState& link = link_state();
  if (link.link_status != 0) return true;
  link.link_status = link.reload_value;
  // A link that no longer answers at all still ends the script.
  READ_STATUS_BYTE();
  return false;
}

void mark_unreadable(ReadCacheBlock& block, std::uint32_t offset) {
  block.unreadable[offset / 16] |= static_cast<std::uint16_t>(0x8000u >> (offset % 16));
}

// A read that fails is read again byte by byte: a byte is unreadable only when a read of it
// alone failed, not because another byte of its exchange did. Each failure waits out its reply,
// so the failures are kept few rather than the reads; between them the run takes a cancel, as a
// block the interface never answers costs a wait a byte.
void read_into(ReadCacheBlock& block, std::uint32_t offset, std::uint32_t count, std::uint32_t mapped,
               PollTakingCancel& retries) {
  if (read_block(mapped, static_cast<std::uint16_t>(count), &block.data[offset])) return;
  if (count == 1) return mark_unreadable(block, offset);
  for (std::uint32_t k = 0; k < count; ++k) {
    retries.pass();
    read_into(block, offset + k, 1, mapped + k, retries);
  }
}

std::uint16_t answer_from(const ReadCacheBlock& block, std::uint32_t address) {
  const std::uint32_t offset = address - block.base;
  const bool unreadable = (block.unreadable[offset / 16] & (0x8000u >> (offset % 16))) != 0;
  current_target_read_cache.last_unreadable = unreadable;
  return unreadable ? unreadable_target_byte : block.data[offset];
}

std::uint16_t read_through_cache(std::uint32_t address) {
  if (!current_target_read_cache.valid) {
    for (ReadCacheBlock& block : current_target_read_cache.blocks) block.valid = false;
    current_target_read_cache.next_block = TargetReadCache::block_count - 1;
    current_target_read_cache.valid = true;
  }
  for (const ReadCacheBlock& block : current_target_read_cache.blocks) {
    if (block.valid && address >= block.base && address - block.base < ReadCacheBlock::size) {
      return answer_from(block, address);
    }
  }
  current_target_read_cache.next_block = (current_target_read_cache.next_block + 1) % TargetReadCache::block_count;
  ReadCacheBlock& block = current_target_read_cache.blocks[current_target_read_cache.next_block];
  fill_cache_block(address - address % ReadCacheBlock::size, block);
  return answer_from(block, address);
}

}  // namespace

TargetReadCache& target_read_cache() { return current_target_read_cache; }
void reset_target_read_cache() { current_target_read_cache = TargetReadCache{}; }

void fill_cache_block(std::uint32_t base, ReadCacheBlock& block) {
  block.valid = false;
  block.unreadable.fill(0);
  const ObjectRanges& objects = engine_settings().objects;
  std::uint32_t offset = 0;
  PollTakingCancel retries;
  while (offset < ReadCacheBlock::size) {
    const std::uint32_t first = base + offset;
    std::uint32_t count = 1;
    while (offset + count < ReadCacheBlock::size && read_with(objects, first, first + count)) ++count;
    select_address_page(first);
    read_into(block, offset, count, through_paging_window(objects, first), retries);
    restore_address_page();
    offset += count;
  }
  block.base = base;
  block.valid = true;
}

std::uint16_t read_target_byte_cached(std::uint32_t address) {
  const ObjectRanges& objects = engine_settings().objects;
  if (objects.address_mask != ObjectRanges::no_address_mask) address %= objects.address_mask + 1;
  if (!in_object_ranges(objects, address)) return outside_object_ranges;
  if (current_target_read_cache.enabled) return read_through_cache(address);
  select_address_page(address);
  const std::uint8_t value = READ_DATA_BYTE(through_paging_window(objects, address));
  restore_address_page();
  return value;
}

ReadCacheSwitch::ReadCacheSwitch(bool emptied) : saved_(current_target_read_cache.enabled) {
  current_target_read_cache.enabled = true;
  if (emptied) current_target_read_cache.valid = false;
}

ReadCacheSwitch::~ReadCacheSwitch() { current_target_read_cache.enabled = saved_; }

}  // namespace vx
