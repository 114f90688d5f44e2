#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/short_text.h"
#include "programmer/engine/engine_run.h"
#include "programmer/engine/file_roles.h"
#include "programmer/engine/module_state.h"
#include "programmer/engine/step_check.h"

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
// not read (36) and a file that requires a newer programmer (14), the command line's fixed bus
// frequency (FREQ) too low for the flash clock (35), routine records the load or its read-back
// refuses (12, 14: a byte in the module) and a RAM buffer that holds no whole block (36).
StepCheck choose_module_check(const EngineRun& run, const CmParameters& parameters);
// The same of a CM line: first its name, refused when the line was cut inside it or it holds a
// control character (41), or when `roles` gave its file another role (41).
StepCheck choose_module_line_check(const EngineRun& run, const ShortText& rest_of_line, bool cut, const FileRoles& roles);

// For the time of a check, the run's module and the script's command table as a CM leaves them once
// it has loaded its file, read by CM's own code: its keyword pass, the entry table its routine records
// load, the user commands of its header lines, the commands it enables, its base address and
// word blocking. What they held comes back when it ends, a check's halt included.
class ModuleChoiceLeaves {
 public:
  // Asked outside a CM: CM's keyword pass runs here with its target actions off, so no trim is
  // measured. None when the pass refuses the file or the file does not load its entry table whole
  // (that module is what the part's RAM holds).
  static std::unique_ptr<ModuleChoiceLeaves> of(EngineRun& run, const CmParameters& parameters);
  // Asked inside a CM, whose acting keyword pass has filled the run's module.
  static std::unique_ptr<ModuleChoiceLeaves> after_keyword_pass(EngineRun& run, const ShortText& file_name);
  ~ModuleChoiceLeaves();
  ModuleChoiceLeaves(const ModuleChoiceLeaves&) = delete;
  ModuleChoiceLeaves& operator=(const ModuleChoiceLeaves&) = delete;

 private:
  explicit ModuleChoiceLeaves(EngineRun& run);
  // False when the file does not load its entry table whole.
  bool leave(const ShortText& file_name, const std::string& text);

  EngineRun& run_;
  ModuleState module_;
  std::function<void()> put_back_table_;
};

// The run's module and the script's command table as a CM of these parameters leaves them, for the
// rest of a check that keeps what they held before it; false, and both as they were, when only the part's
// RAM tells (see ModuleChoiceLeaves::of).
bool take_module_choice(EngineRun& run, const CmParameters& parameters);

// The CM handler, with its line as its check read it.
void choose_module_command(EngineRun& run, const CmParameters& parameters);
// The file and base of the CM before chosen again (after an erase or a user command that resets).
void choose_previous_module(EngineRun& run);
// Target reset, keyword pass, secured device, clocks. With the run's current_address at -1 (RE)
// it only resets the target.
bool init_prg(EngineRun& run);
// Header pass and routine download.
bool LOAD_PRG(EngineRun& run, const ShortText& file_name);
// The routine's records of the current section compared with target RAM.
bool verify_prg(EngineRun& run, const ShortText& file_name);

}  // namespace vx::programmer
