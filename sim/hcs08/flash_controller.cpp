#include "sim/hcs08/flash_controller.h"

#include <algorithm>

namespace vx::sim {

using flash::kFcdiv, flash::kFopt, flash::kFcnfg, flash::kFprot, flash::kFstat, flash::kFcmd, flash::kDivld,
      flash::kPrdiv8, flash::kFcbef, flash::kFccf, flash::kFpviol, flash::kFaccerr, flash::kFblank, flash::kKeyacc,
      flash::kFpdis, flash::kBlankCheck, flash::kByteProgram, flash::kBurstProgram, flash::kPageErase,
      flash::kMassErase, flash::kByteProgramCycles, flash::kBurstCycles, flash::kPageEraseCycles,
      flash::kMassEraseCycles, flash::kFlashClockMinHz, flash::kFlashClockMaxHz;

void FlashController::reset() {
  fcdiv_ = 0;
  fopt_ = memory_[config_.nvopt];
  fprot_ = memory_[config_.nvprot];
  fcnfg_ = 0;
  fstat_ = kFcbef | kFccf;
  unsecured_ = false;
  step_ = Step::Idle;
  running_.reset();
  buffered_.reset();
  remaining_cycles_ = 0;
}

bool FlashController::secured() const { return !unsecured_ && (fopt_ & 0x03) != 0x02; }

std::uint8_t FlashController::read_register(int offset) const {
  switch (offset) {
    case kFcdiv: return fcdiv_;
    case kFopt: return fopt_;
    case kFcnfg: return fcnfg_;
    case kFprot: return fprot_;
    case kFstat: return fstat_;
    default: return 0;  // FCMD reads as 0, the reserved register too
  }
}

void FlashController::access_error() {
  fstat_ |= kFaccerr;
  step_ = Step::Idle;
}

void FlashController::write_register(int offset, std::uint8_t value, Accessor who) {
  // Between the array write and the launch only FCMD (once) and FSTAT may be written.
  if ((step_ == Step::Latched && offset != kFcmd && offset != kFstat) ||
      (step_ == Step::CommandWritten && offset != kFstat)) {
    access_error();
    return;
  }
  switch (offset) {
    case kFcdiv:
      if ((fcdiv_ & kDivld) == 0) fcdiv_ = static_cast<std::uint8_t>(kDivld | (value & 0x7F));
      break;
    case kFcnfg:
      fcnfg_ = value & kKeyacc;
      break;
    case kFprot:
      if (who == Accessor::Debug) fprot_ = value;
      break;
    case kFstat:
      fstat_ = static_cast<std::uint8_t>(fstat_ & ~(value & (kFpviol | kFaccerr)));
      if ((value & kFcbef) != 0) {
        if (step_ == Step::CommandWritten) {
          launch();
        } else if (step_ == Step::Latched) {
          access_error();
        }
      } else if (step_ != Step::Idle) {
        access_error();  // writing 0 to FCBEF cancels a partial command
      }
      break;
    case kFcmd: {
      const bool known = value == kBlankCheck || value == kByteProgram || value == kBurstProgram ||
                         value == kPageErase || value == kMassErase;
      const bool changes_cells = value == kByteProgram || value == kBurstProgram || value == kPageErase;
      if (step_ != Step::Latched || !known || (who == Accessor::Debug && secured() && changes_cells)) {
        access_error();
      } else {
        latched_.code = value;
        step_ = Step::CommandWritten;
      }
      break;
    }
    default:  // FOPT and the reserved register are read-only
      break;
  }
}

void FlashController::array_write(std::uint32_t address, std::uint8_t value) {
  if ((fstat_ & (kFaccerr | kFpviol)) != 0) return;  // no command until the errors are cleared
  if ((fcdiv_ & kDivld) == 0 || (fstat_ & kFcbef) == 0 || step_ != Step::Idle) {
    access_error();
    return;
  }
  latched_ = Command{0, address, value};
  step_ = Step::Latched;
}

std::uint16_t FlashController::last_unprotected() const {
  if ((fprot_ & kFpdis) != 0) return 0xFFFF;
  return static_cast<std::uint16_t>(((fprot_ >> 1) << 9) | 0x01FF);
}

// The banked pages lie outside the map that FPROT's boundary counts in: never protected.
bool FlashController::protected_address(std::uint32_t address) const {
  return !BankedPages::banked(address) && address > last_unprotected();
}

bool FlashController::all_erased() const {
  for (const AddressRange& range : config_.flash) {
    if (!std::all_of(memory_.begin() + range.first, memory_.begin() + range.last + 1,
                     [](std::uint8_t b) { return b == 0xFF; })) {
      return false;
    }
  }
  return banked_.all_erased();
}

void FlashController::launch() {
  step_ = Step::Idle;
  const Command command = latched_;
  const bool violates = command.code == kMassErase ? last_unprotected() != 0xFFFF
                                                   : command.code != kBlankCheck && protected_address(command.address);
  if (violates) {
    fstat_ |= kFpviol;
    return;
  }
  fstat_ = static_cast<std::uint8_t>(fstat_ & ~(kFcbef | kFccf | kFblank));
  if (running_) {
    buffered_ = command;
  } else {
    start(command, false);
  }
}

std::uint64_t FlashController::prescaler() const {
  return std::uint64_t{(fcdiv_ & 0x3Fu) + 1u} * ((fcdiv_ & kPrdiv8) != 0 ? 8u : 1u);
}

bool FlashController::flash_clock_in_range() const {
  const std::uint64_t bus_hz = clock_.bus_hz();
  return bus_hz >= kFlashClockMinHz * prescaler() && bus_hz <= kFlashClockMaxHz * prescaler();
}

void FlashController::start(const Command& command, bool continues_burst) {
  std::uint64_t flash_cycles = kByteProgramCycles;
  switch (command.code) {
    case kBlankCheck: {
      std::uint64_t bytes = banked_.size();
      for (const AddressRange& range : config_.flash) bytes += range.size();
      const std::uint64_t page = std::max<std::uint64_t>(1, config_.flash_page_size);
      flash_cycles = (bytes + page - 1) / page;
      break;
    }
    case kBurstProgram: flash_cycles = continues_burst ? kBurstCycles : kByteProgramCycles; break;
    case kPageErase: flash_cycles = kPageEraseCycles; break;
    case kMassErase: flash_cycles = kMassEraseCycles; break;
    default: break;
  }
  running_ = command;
  running_->bad_clock = !flash_clock_in_range();
  remaining_cycles_ = flash_cycles * prescaler();
  fstat_ |= kFcbef;  // the command has moved from the buffer into the array
}

// Pulses of the wrong length: a program clears only the upper four of the bits it should (the
// byte is left partly programmed, or still erased), an erase leaves the cells as they were.
void FlashController::complete(const Command& command) {
  constexpr std::uint8_t kUntakenBits = 0x0F;
  const bool program = command.code == kByteProgram || command.code == kBurstProgram;
  if (program && stuck_ && command.address >= stuck_->first && command.address <= stuck_->second) return;
  if (command.bad_clock && command.code != kBlankCheck) {
    if (program) {
      cell(command.address) &= static_cast<std::uint8_t>(command.data | kUntakenBits);
    }
    return;
  }
  switch (command.code) {
    case kByteProgram:
    case kBurstProgram:
      cell(command.address) &= command.data;  // programming can only clear bits
      break;
    case kPageErase: {
      const std::uint32_t page = std::max<std::uint32_t>(1, config_.flash_page_size);
      const std::uint32_t first = command.address - command.address % page;
      const std::uint32_t bank_end = (first | 0xFFFF) + 1;
      for (std::uint32_t a = first; a < first + page && a < bank_end; ++a) {
        if (BankedPages::banked(a) || map_.at(static_cast<std::uint16_t>(a)) == Region::Flash) cell(a) = 0xFF;
      }
      break;
    }
    case kMassErase:
      for (const AddressRange& range : config_.flash) {
        std::fill(memory_.begin() + range.first, memory_.begin() + range.last + 1, std::uint8_t{0xFF});
      }
      banked_.erase();
      break;
    case kBlankCheck: {
      if (all_erased()) {
        fstat_ |= kFblank;
        unsecured_ = true;
      }
      break;
    }
    default:
      break;
  }
}

void FlashController::tell_written(const Command& command) const {
  if (!write_listener_) return;
  const std::uint32_t page = std::max<std::uint32_t>(1, config_.flash_page_size);
  switch (command.code) {
    case kByteProgram:
    case kBurstProgram: write_listener_(command.address, command.address); break;
    case kPageErase: {
      const std::uint32_t first = command.address - command.address % page;
      write_listener_(first, std::min<std::uint32_t>(first + page - 1, first | 0xFFFF));
      break;
    }
    case kMassErase: write_listener_(0x0000, banked_.size() == 0 ? 0xFFFF : 0xFFFFFF); break;
    default: break;
  }
}

void FlashController::run(std::uint64_t bus_cycles) {
  while (running_) {
    if (bus_cycles < remaining_cycles_) {
      remaining_cycles_ -= bus_cycles;
      return;
    }
    bus_cycles -= remaining_cycles_;
    const Command done = *running_;
    running_.reset();
    complete(done);
    tell_written(done);
    if (buffered_) {
      const Command next = *buffered_;
      buffered_.reset();
      start(next, done.code == kBurstProgram && next.code == kBurstProgram);
    } else {
      fstat_ |= kFccf;
    }
  }
}

void FlashController::abort_for_stop() {
  if (!running_ && !buffered_) return;
  running_.reset();
  buffered_.reset();
  fstat_ |= kFaccerr | kFcbef | kFccf;
}

}  // namespace vx::sim
