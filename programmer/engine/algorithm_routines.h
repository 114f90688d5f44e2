#pragma once

// Private to the programmer, whose steps take the permit (VX_FLASH_STEPS).
#ifndef VX_FLASH_STEPS
#error "programmer/engine/algorithm_routines.h is private to the programmer: reach the routines' calls through its steps"
#endif

#include <cstdint>

#include "foundation/run_control.h"
#include "foundation/short_text.h"
#include "programmer/engine/engine_run.h"
#include "programmer/engine/module_state.h"

// Calling the routines that CM downloaded into target RAM: arguments in the
// parameter block and the CPU registers, start, wait for the background
// instruction, result in H:X or in the block. Keeps the routine's section in
// RAM and brackets accesses above 64 KiB with page selection.
namespace vx::programmer {

// Offsets of the 16-bit words of the parameter block (entry 0).
namespace parameter {
inline constexpr std::uint32_t ram_buffer = 0;
inline constexpr std::uint32_t address = 2;
inline constexpr std::uint32_t length = 4;
}  // namespace parameter

struct RoutineOutcome {
  // Set when the user cancelled the wait.
  bool cancelled = false;
  // H:X after the routine, or the result word at +4 for erase and blank check.
  std::uint16_t result = 0;
  bool failed() const { return cancelled || result != 0; }
};

// Downloads the routine records of the current section; sets the download's error flag
// (run.download.error) when a count, address or data digit does not read.
void load_algorithm_records(EngineRun& run, const ShortText& file_name);
// The RAM address at which a routine entry starts, its section loaded first.
std::uint32_t reload_algorithm_page(EngineRun& run, std::uint32_t routine, bool show);

// Program block: entry 11, else 10; the block is in the RAM buffer already. Each call that erases,
// programs or runs a user routine takes the permit of the question before its step.
RoutineOutcome call_program_routine(EngineRun& run, const StepPermit& permit, std::uint32_t device_address,
                                    std::uint16_t length);
// Erase module / byte range / word range: entry 9, 7 or 8.
RoutineOutcome call_erase_routine(EngineRun& run, const StepPermit& permit, std::size_t entry_number, std::uint32_t start,
                                  std::uint32_t size);
// Blank check: entry 6 when word-wise, else 5. `first_non_blank` is set when the result is not 0.
RoutineOutcome call_blank_check_routine(EngineRun& run, bool word_wise, std::uint32_t start, std::uint32_t size,
                                        std::uint32_t& first_non_blank);
// Module enable (entry 14): H:X the timing factor, A the FCDIV value.
RoutineOutcome call_module_enable_routine(EngineRun& run);
// User command 19 + index (index 0-5): A, H, X take bits 16-23, 8-15 and 0-7 of the parameter.
RoutineOutcome call_user_routine(EngineRun& run, const StepPermit& permit, std::size_t index, std::uint32_t parameter);

// Before and after reads above 64 KiB or inside the paging window, and around the erase and
// blank-check routines, which take 16-bit addresses; the engine registers them with the
// interface's read service (install_page_selection).
void select_address_page(EngineRun& run, std::uint32_t address);
void restore_address_page(EngineRun& run);
// Whether one select_address_page reaches both device addresses: the same 64 KiB bank and, with a
// paging window, both inside it or both below or above it. Always so for a module without paging.
bool same_address_page(const ModuleState& module, std::uint32_t a, std::uint32_t b);
void install_page_selection(EngineRun& run);

}  // namespace vx::programmer
