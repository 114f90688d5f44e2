#pragma once

#include <cstdint>
#include <optional>

#include "foundation/short_text.h"
#include "programmer/step_check.h"

// CM: makes an algorithm file the current flash module. Resets and halts the
// target, reads the file's keywords, unsecures a secured device, sets the
// flash clock, downloads and checks the routine, reads its entry table,
// enables the commands it offers and runs its module-enable routine.
namespace vx::programmer {

// The words of a CM line after the mnemonic: the file's name and, when the last word is
// hexadecimal, the base address.
struct CmParameters {
  ShortText name;
  std::optional<std::uint32_t> base;
  // The base word as written.
  ShortText base_word;
};
CmParameters cm_parameters(const ShortText& rest_of_line);

// What CM refuses of its line and file before it connects to the part, which a secured part
// would have erased: a file that does not exist (41), a line without the base address that a
// file without NO_BASE_ADDRESS needs (39), a keyword line or routine record the keyword pass does
// not read (36) and a file that requires a newer programmer (14), routine records the load or its
// read-back refuses (12, 14: a byte in the module) and a RAM buffer that holds no whole block (36).
StepCheck choose_module_check(const CmParameters& parameters);

// The CM handler. With module_state().reuse set it chooses the previous file again
// without reading the command line (the re-choose paths after an erase or a user command).
void PICK_SETUP_FILE();
// Target reset, keyword pass, secured device, clocks. With programmer_run().current_address
// at -1 (RE) it only resets the target.
bool init_prg();
// Header pass and routine download.
bool LOAD_PRG(const ShortText& file_name);
// The routine's records of the current section compared with target RAM.
bool verify_prg(const ShortText& file_name);

}  // namespace vx::programmer
