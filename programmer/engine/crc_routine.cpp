/*
 * Builds, places and runs the checksum routine inside the target. The image is the fixed code with
 * its sum pointer patched for the load address. Load_crc_algorithm loads it with a read-back, or
 * saves and restores the RAM it covers, in 4-byte words. run_crc_routine seeds the routine's
 * end-address and sum slots, sets the registers, resumes the target, and reads the sum back once
 * the target stops.
 */
#include "programmer/engine/crc_routine.h"

#include "foundation/kstring.h"
#include "foundation/program_trace.h"
#include "foundation/status_output.h"
#include "interface/target_operations.h"
#include "interface/target_writes.h"
#include "programmer/engine/crc_check_value.h"

namespace vx::programmer {
namespace {

// Entered with the CRC in A and the first address in H:X; sums into its own last three bytes.
constexpr std::array<std::uint8_t, crc_routine_size> routine_code = {
    0x87, 0x8B, 0x89, 0xF6, 0x45, 0x80, 0x2D, 0x87, 0xEB, 0x01, 0xE7, 0x01, 0x4F, 0xF9, 0xF7, 0x86,
    0xAE, 0x08, 0x9E, 0xE8, 0x03, 0x48, 0x24, 0x02, 0xA8, 0x07, 0x5A, 0x26, 0xF8, 0x9E, 0xE7, 0x03,
    0x88, 0x8A, 0x65, 0xFF, 0xFF, 0xAF, 0x01, 0x26, 0xD8, 0x86, 0x82, 0x9D, 0x9D, 0x00, 0x00, 0x00,
};

// The time in milliseconds passed to WAIT_FOR_FREEZE_OR_KEY_DELAY for one run.
constexpr std::int32_t routine_wait_ms = 2000;

std::uint16_t word_address(std::uint16_t address, std::size_t word) {
  // Words are 4 bytes apart: word 3 sits at address + 12.
  return static_cast<std::uint16_t>(address + 4 * word);
}

std::uint32_t image_word(const std::array<std::uint8_t, crc_routine_size>& image, std::size_t word) {
  const std::size_t at = 4 * word;
  // Packs the word high byte first.
  return static_cast<std::uint32_t>(image[at]) << 24 | static_cast<std::uint32_t>(image[at + 1]) << 16 |
         static_cast<std::uint32_t>(image[at + 2]) << 8 | image[at + 3];
}

bool load_routine(std::uint16_t address) {
  trace_line("Load_crc_algorithm(CRC_Load) at address $" + hex_long(address));
  const auto image = crc_routine_image(address);
  bool loaded = true;
  for (std::size_t word = 0; word < crc_routine_words; ++word) {
    const std::uint16_t at = word_address(address, word);
    WRITE_DATA_LONG(at, image_word(image, word));
    // Every word is written and checked, but only the first mismatch prints the status line.
    if (READ_DATA_LONG(at) != image_word(image, word) && loaded) {
      END_DEBUG_LINE();
      WRITELN_TO_DEBUG("Error loading " + ShortText(check_value_kind) + " algorithm.");
      loaded = false;
    }
  }
  return loaded;
}

void save_memory(CrcRoutineState& crc_state, std::uint16_t address) {
  trace_line("Load_crc_algorithm(CRC_SaveMemory) at address $" + hex_long(address));
  for (std::size_t word = 0; word < crc_routine_words; ++word) {
    // Saving twice keeps only the second copy.
    crc_state.saved_memory[word] = READ_DATA_LONG(word_address(address, word));
  }
  crc_state.saved = true;
}

void restore_memory(CrcRoutineState& crc_state, std::uint16_t address) {
  trace_line("Load_crc_algorithm(CRC_RestoreMemory)");
  // Without a saved copy nothing is written. Clearing saved afterwards makes a second restore do
  // nothing.
  if (!crc_state.saved) {
    trace_line("ACK!!! Memory not saved.");
    return;
  }
  for (std::size_t word = 0; word < crc_routine_words; ++word) {
    WRITE_DATA_LONG(word_address(address, word), crc_state.saved_memory[word]);
  }
  crc_state.saved = false;
}

}  // namespace

std::array<std::uint8_t, crc_routine_size> crc_routine_image(std::uint16_t ram_address) {
  std::array<std::uint8_t, crc_routine_size> image = routine_code;
  const auto sum_address = static_cast<std::uint16_t>(ram_address + crc_sum_offset);
  // The sum address goes in high byte first: ram_address 0x0100 gives 0x012D, stored as bytes 0x01
  // and 0x2D.
  image[crc_sum_pointer_offset] = static_cast<std::uint8_t>(sum_address >> 8);
  image[crc_sum_pointer_offset + 1] = static_cast<std::uint8_t>(sum_address);
  return image;
}

bool Load_crc_algorithm(CrcRoutineState& state, CrcRoutineMode mode, std::uint16_t address) {
  switch (mode) {
    case CrcRoutineMode::load:
      return load_routine(address);
    case CrcRoutineMode::save_memory:
      save_memory(state, address);
      return true;
    case CrcRoutineMode::restore_memory:
      restore_memory(state, address);
      return true;
  }
  // Reached only for a mode value outside the three enumerators.
  return false;
}

std::uint32_t run_crc_routine(TMCURegisters& registers, std::uint16_t routine_address, std::uint32_t first,
                              std::uint32_t last, std::uint32_t value_in) {
  // Only the low 16 bits of last and first, and the seed's sum word, reach the routine. For
  // example, value_in 0x123456 puts 0x1234 in the sum slot and 0x56 in A.
  WRITE_DATA_WORD(static_cast<std::uint16_t>(routine_address + crc_end_address_offset),
                  static_cast<std::uint16_t>(last));
  WRITE_DATA_WORD(static_cast<std::uint16_t>(routine_address + crc_sum_offset),
                  static_cast<std::uint16_t>(value_in >> 8));
  registers.PC = routine_address;
  registers.A = static_cast<std::uint8_t>(value_in);
  registers.H = static_cast<std::uint8_t>(first >> 8);
  registers.X = static_cast<std::uint8_t>(first);
  PUT_CPU_THINGS();
  RESUME();
  WAIT_FOR_FREEZE_OR_KEY_DELAY(routine_wait_ms);
  GET_CPU_THINGS();
  const std::uint16_t sum = READ_DATA_WORD(static_cast<std::uint16_t>(routine_address + crc_sum_offset));
  // Rebuilds the 24-bit value from the sum word and A.
  return static_cast<std::uint32_t>(sum) << 8 | registers.A;
}

}  // namespace vx::programmer
