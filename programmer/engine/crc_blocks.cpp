/*
 * Turns the object image's byte stream, or a range of addresses, into blocks for the checksum
 * routine. ObjectBlockWalker holds one qualifying byte ahead in pending_, so more() can answer
 * before any block is taken. next_block then consumes bytes until the addresses stop being
 * consecutive.
 */
#include "programmer/engine/crc_blocks.h"

#include <utility>

#include "programmer/engine/crc_check_value.h"
#include "programmer/engine/trim_locations.h"

namespace vx::programmer {

ObjectBlockWalker::ObjectBlockWalker(ImageByteSource source, AddressTest qualifies)
    : source_(std::move(source)), qualifies_(std::move(qualifies)) {
  advance();
}

void ObjectBlockWalker::advance() {
  PendingByte next;
  while (source_(next.address, next.byte)) {
    if (qualifies_(next.address)) {
      pending_ = next;
      return;
    }
  }
  pending_.reset();
}

CrcBlock ObjectBlockWalker::next_block(const std::function<bool()>& aborted) {
  CrcBlock block;
  if (!pending_) return block;
  block.first = pending_->address;
  for (;;) {
    block.last = pending_->address;
    block.value = update_check_value(block.value, pending_->byte);
    cumulative_ = update_check_value(cumulative_, pending_->byte);
    advance();
    // The abort test comes after the byte is counted, so even a cancelled block holds at least one
    // byte. A gap or a repeated address starts a new block: 0x100, 0x101, 0x103 gives 0x100-0x101,
    // then 0x103.
    if (!pending_ || static_cast<std::int64_t>(pending_->address) != static_cast<std::int64_t>(block.last) + 1 ||
        aborted()) {
      return block;
    }
  }
}

bool crc_excluded(const ModuleState& module, std::int64_t address) {
  // Trim locations are device addresses; the walk goes by object address.
  std::int64_t trim_test = address - module.cm_base_address + module.entries[entry::module_start];
  // For example, 0x38000 folds to 0xC000.
  if (module.window.in_use && trim_test >= 0x38000 && trim_test <= 0x3BFFF) trim_test = (trim_test & 0xFFFF) + 0x4000;
  if (module.trim.enabled) {
    for (const TrimLocation& location : trim_locations(module.trim)) {
      if (trim_test == location.address) return true;
    }
  }
  for (const AddressRange& range : module.crc_keepout_ranges) {
    // Keep-out ranges are inclusive and relative to cm_base.
    if (module.cm_base_address + static_cast<std::int64_t>(range.start) <= address &&
        address <= module.cm_base_address + static_cast<std::int64_t>(range.end)) {
      return true;
    }
  }
  return false;
}

std::vector<AddressRun> qualifying_runs(std::int64_t first, std::int64_t last, const AddressTest& qualifies) {
  std::vector<AddressRun> runs;
  std::optional<AddressRun> open;
  // Every address is tested one by one. If first is greater than last there are no runs;
  // qualifying addresses 1, 2 and 4 give runs 1-2 and 4-4.
  for (std::int64_t address = first; address <= last; ++address) {
    if (qualifies(address)) {
      if (!open) open = AddressRun{address, address};
      open->last = address;
    } else if (open) {
      runs.push_back(*open);
      open.reset();
    }
  }
  if (open) runs.push_back(*open);
  return runs;
}

}  // namespace vx::programmer
