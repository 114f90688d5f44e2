/*
 * Turns object bytes, each given at the pipeline's current address, into program blocks the
 * algorithm's RAM buffer can take. add_program_byte drops bytes outside the range, the module or a
 * preserved range, overwrites bytes the input steps back to, and fills short gaps inside a unit.
 * append_program_byte extends the open block or starts a new one, and close_program_block pads it
 * and queues it. Padding bytes are read from the part, so blocks cover whole units as the blocking
 * mask gives them. reset and set_range prepare a pass, take_blocks hands out the queue, and an
 * unreadable byte or an overfull block leaves a flag for the caller.
 */
#include "programmer/engine/program_pipeline.h"

#include <iterator>
#include <utility>

namespace vx::programmer {
namespace {

// The next object address; a file may name the highest one, so this wraps rather than overflows.
std::int32_t after(std::int32_t address) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(address) + 1);
}

}  // namespace

std::uint32_t BlockingRules::mask_for(std::uint32_t device_address) const {
  // The mask's set bits give a byte's offset within its unit: inside the blocking window the
  // rules' mask; outside it single bytes when there is a byte routine, and byte pairs when there
  // is none.
  if (device_address >= blocking_low && device_address <= blocking_high) return blocking_mask;
  return has_byte_routine ? 0 : 1;
}

ProgramPipeline::ProgramPipeline(ModuleWindow window, BlockingRules rules, DeviceByteReader read_device)
    : window_(std::move(window)), rules_(rules), read_device_(std::move(read_device)) {}

void ProgramPipeline::set_range(std::int32_t low, std::int32_t high) {
  low_ = low;
  high_ = high;
}

void ProgramPipeline::reset(std::int32_t address) {
  current_ = address;
  expected_.reset();
  block_start_ = address;
  block_.clear();
  queue_.clear();
  queued_at_.clear();
  unreadable_ = false;
  oversized_ = false;
}

bool ProgramPipeline::read_device(std::uint32_t device_address, std::uint8_t& byte) {
  const std::optional<std::uint8_t> value = device_byte_value(read_device_(device_address));
  if (!value) {
    // A byte we cannot read must never be programmed back as something else.
    if (!unreadable_) unreadable_address_ = device_address;
    unreadable_ = true;
    return false;
  }
  byte = *value;
  return true;
}

bool ProgramPipeline::pad_from_device(std::uint32_t device_address) {
  std::uint8_t byte = 0;
  // Padding that would grow the block past the RAM buffer marks the pipeline oversized instead of
  // reading.
  if (block_.size() >= rules_.ram_buffer_size) {
    oversized_ = true;
    return false;
  }
  if (!read_device(device_address, byte)) return false;
  block_.push_back(byte);
  return true;
}

bool ProgramPipeline::append_device_byte(std::int32_t object_address) {
  std::uint8_t byte = 0;
  // Appends the part's own byte at that object address as if the file gave it, moving current_
  // there.
  if (!read_device(window_.device_address(object_address), byte)) return false;
  current_ = object_address;
  append_program_byte(byte);
  return true;
}

bool ProgramPipeline::takes(std::int32_t a) const {
  return a >= low_ && a <= high_ && address_in_module(window_, a) && (allow_preserved_ || !address_preserved(window_, a));
}

void ProgramPipeline::add_program_byte(std::uint8_t byte) {
  if (stopped()) return;
  const std::int32_t a = current_;
  // A byte that is not taken ends the open block, so the next taken byte starts a new one.
  if (!takes(a)) {
    close_program_block();
    current_ = after(a);
    return;
  }
  // An unsorted file may step back to an address a block holds already: the later byte takes
  // its place there, as the file says, rather than a second block padded with the device's old
  // bytes over the earlier ones.
  if (!expected_ || a != *expected_) {
    if (std::uint8_t* held = byte_held_at(a)) {
      *held = byte;
      current_ = after(a);
      return;
    }
  }
  if (!block_.empty() && expected_ && a != *expected_ && rules_.blocking) {
    // A forward jump within one unit (the address bits above the mask are equal) is filled with
    // the part's bytes, so the block stays whole. Example: mask 0xF, expected 0x1004, byte at
    // 0x1009: 0x1004 to 0x1008 are read and appended, then the byte.
    const std::uint32_t unit = ~rules_.mask_for(window_.device_address(a));
    const std::int32_t e = *expected_;
    if ((static_cast<std::uint32_t>(a) & unit) == (static_cast<std::uint32_t>(e) & unit) &&
        static_cast<std::uint32_t>(a) > static_cast<std::uint32_t>(e)) {
      // A gap wider than the buffer lies in a unit no block can hold.
      if (static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(e) > rules_.ram_buffer_size) {
        oversized_ = true;
        return;
      }
      for (std::int32_t x = e; x < a; x = after(x)) {
        if (!append_device_byte(x)) return;
      }
      current_ = a;
    }
  }
  append_program_byte(byte);
}

void ProgramPipeline::append_program_byte(std::uint8_t byte) {
  const std::int32_t a = current_;
  // A full buffer, or a byte not at the expected next address, closes the open block first.
  if (block_.size() == rules_.ram_buffer_size || !expected_ || a != *expected_) {
    close_program_block();
    if (stopped()) return;
  }
  // The boundaries are the device's pages, which the CM base does not move.
  if (rules_.boundary && !block_.empty() &&
      (window_.device_address(a) & rules_.boundary_mask) != (window_.device_address(block_start_) & rules_.boundary_mask)) {
    close_program_block();
    if (stopped()) return;
  }
  if (block_.empty() && (rules_.blocking || rules_.has_word_routine)) {
    const std::uint32_t device = window_.device_address(a);
    // A block that starts inside a unit is led by the unit's earlier bytes, read from the part.
    // Example: mask 1, device 0x2001: lead is 1, 0x2000 is padded and block_start_ moves back by
    // one.
    const std::uint32_t lead = device & rules_.mask_for(device);
    if (lead != 0) {
      for (std::uint32_t p = device - lead; p != device; ++p) {
        if (!pad_from_device(p)) return;
      }
      block_start_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - lead);
    }
  }
  if (block_.size() >= hard_block_cap) {
    close_program_block();
    if (stopped()) return;
  }
  // Set only when no padding led the block; padding has already moved block_start_.
  if (block_.empty()) block_start_ = a;
  block_.push_back(byte);
  current_ = after(a);
  expected_ = after(a);
}

void ProgramPipeline::close_program_block() {
  if (rules_.blocking && !block_.empty()) {
    // With blocking, a block is padded up to the end of its last unit. Example: mask 3, a block at
    // device 0x100 holding 5 bytes: 0x105 to 0x107 are read, and padding stops at 0x108.
    std::uint32_t p = window_.device_address(block_start_) + static_cast<std::uint32_t>(block_.size());
    while ((p & rules_.mask_for(p)) != 0) {
      if (!pad_from_device(p)) return;
      ++p;
    }
  }
  if (!block_.empty()) queue_block();
  block_.clear();
  expected_.reset();
  // The next block starts where the input now stands.
  block_start_ = current_;
}

std::uint8_t* ProgramPipeline::byte_held_at(std::int32_t a) {
  const auto offset = [a](std::int32_t start) {
    return static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(start);
  };
  // Unsigned offsets wrap for an address below a start, so one comparison checks both ends. The
  // open block is looked at first, then the queued block with the greatest start not above a.
  if (offset(block_start_) < block_.size()) return &block_[offset(block_start_)];
  auto next = queued_at_.upper_bound(static_cast<std::uint32_t>(a));
  if (next == queued_at_.begin()) return nullptr;
  ProgramBlock& block = queue_[std::prev(next)->second];
  return offset(block.start) < block.bytes.size() ? &block.bytes[offset(block.start)] : nullptr;
}

void ProgramPipeline::queue_block() {
  // Recorded before the push, so the stored index is the block's place in queue_.
  queued_at_.emplace(static_cast<std::uint32_t>(block_start_), queue_.size());
  queue_.push_back(ProgramBlock{block_start_, std::move(block_)});
}

std::vector<ProgramBlock> ProgramPipeline::take_blocks() {
  close_program_block();
  std::vector<ProgramBlock> blocks = std::move(queue_);
  // A moved-from vector's state is unspecified; clearing it and the index leaves an empty queue
  // for the next pass.
  queue_.clear();
  queued_at_.clear();
  return blocks;
}

}  // namespace vx::programmer
