/*
 * Drives the device's flash controller by writing its registers over the debug interface. Each
 * command writes the error flags, stores an address and data byte, writes the command code,
 * launches it, then polls until it completes or the time limit passes. Modules with a second
 * register set get blank check and mass erase on both sets. Erase and program go through
 * launch_flash_command, which takes a StepPermit. The blank check calls the runner directly.
 */
#include "programmer/engine/flash_controller.h"

#include "foundation/microsecond_timer.h"
#include "foundation/run_waits.h"
#include "interface/target_operations.h"
#include "interface/target_writes.h"
#include "programmer/engine/module_state.h"

namespace vx::programmer {
namespace {

// Addresses of one set's protection, status and command registers; the second set sits 8 above the
// first.
struct RegisterSet {
  std::uint32_t FPROT;
  std::uint32_t FSTAT;
  std::uint32_t FCMD;
};

// Index 0 is the main set, reached at vector_address; index 1 is the second set, reached at
// second_set_address.
constexpr RegisterSet register_sets[2] = {{0x1824, 0x1825, 0x1826}, {0x182C, 0x182D, 0x182E}};

// Written to FSTAT to launch the command; FCCF read back nonzero ends the wait.
constexpr std::uint8_t FCBEF = 0x80;
constexpr std::uint8_t FCCF = 0x40;
constexpr std::uint8_t error_flags = 0x30;
// One divider count per 175 kHz of bus clock.
constexpr std::int32_t divider_step_hz = 175'000;
constexpr std::uint32_t second_set_address = 0x1000;
constexpr std::uint32_t vector_address = 0xFFFE;

void clear_error_flags(const RegisterSet& set) {
  // Read-modify-write: FSTAT's current bits are kept and the error bits are added to the written
  // value.
  WRITE_DATA_BYTE(set.FSTAT, static_cast<std::uint8_t>(READ_DATA_BYTE(set.FSTAT) | error_flags));
}

void run_flash_command(TargetAccess& target, int register_set, std::uint32_t address, std::uint8_t data,
                       std::int32_t timeout_ms, std::uint8_t command) {
  // Any nonzero set number selects set 1, so the index never leaves the two-entry table.
  const RegisterSet& set = register_sets[register_set == 0 ? 0 : 1];
  // Flags that the security state must be read again once the command has run.
  target.security_recheck = true;
  WRITE_DATA_BYTE(set.FPROT, 0xFF);
  WRITE_DATA_BYTE(set.FSTAT, error_flags);
  // This write gives the command its address and data; the blank check and mass erase pass 0xFF.
  WRITE_DATA_BYTE(address, data);
  WRITE_DATA_BYTE(set.FCMD, command);
  WRITE_DATA_BYTE(set.FSTAT, FCBEF);
  delay_microseconds(10);
  // Widened before multiplying: 500 ms gives 500000 us; 0 gives 1000 us.
  const std::int64_t limit_us = static_cast<std::int64_t>(timeout_ms == 0 ? 1 : timeout_ms) * 1000;
  const std::int64_t start = elapsed_microseconds();
  // The command runs on the part whatever the host does: the watchdog waits for its end.
  AnswerPoll answer;
  while ((READ_DATA_BYTE(set.FSTAT) & FCCF) == 0) {
    answer.pass();
    // Past the limit the function simply returns; nothing reports the time-out.
    if (elapsed_microseconds() - start > limit_us) return;
  }
}

// Needs no permit: it looks, and changes nothing on the part.
void run_blank_check(TargetAccess& target, int register_set, std::uint32_t address) {
  run_flash_command(target, register_set, address, 0xFF, 500, flash::blank_check);
}

}  // namespace

// Bus 8000000 gives q = 45 and 44; bus 16000000 gives q = 91, then (90 / 8) | 0x40 = 75; below
// 175000, q = 0 gives -1.
std::int32_t flash_clock_divider(std::int32_t bus_frequency) {
  const std::int32_t q = bus_frequency / divider_step_hz;
  if (q <= 63) return q - 1;
  return ((q - 1) / 8) | 0x40;
}

std::uint8_t set_flash_clock_divider(const ModuleState& module, std::int32_t bus_frequency) {
  clear_error_flags(register_sets[0]);
  if (module.second_register_set) clear_error_flags(register_sets[1]);
  READ_DATA_BYTE(register_sets[0].FSTAT);
  WRITE_DATA_BYTE(flash::FCDIV, static_cast<std::uint8_t>(flash_clock_divider(bus_frequency)));
  // The value read back is returned so the caller can see what the part took.
  return READ_DATA_BYTE(flash::FCDIV);
}

void launch_flash_command(TargetAccess& target, const StepPermit&, int register_set, std::uint32_t address,
                          std::uint8_t data, std::int32_t timeout_ms, std::uint8_t command) {
  run_flash_command(target, register_set, address, data, timeout_ms, command);
}

void flash_blank_check(EngineRun& run) {
  // The second set is checked first, then the main set.
  if (run.module.second_register_set) run_blank_check(run.target, 1, second_set_address);
  run_blank_check(run.target, 0, vector_address);
}

void flash_mass_erase(EngineRun& run, const StepPermit& permit) {
  launch_flash_command(run.target, permit, 0, vector_address, 0xFF, 1000, flash::mass_erase);
  if (run.module.second_register_set) {
    launch_flash_command(run.target, permit, 1, second_set_address, 0xFF, 1000, flash::mass_erase);
  }
}

void flash_unsecure(EngineRun& run, const StepPermit& permit) {
  // Programs the unsecured option value into NVOPT through register set 0 with a 500 ms limit.
  launch_flash_command(run.target, permit, 0, flash::NVOPT, flash::unsecured_option, 500, flash::byte_program);
}

}  // namespace vx::programmer
