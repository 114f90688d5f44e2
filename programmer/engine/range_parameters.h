#pragma once

#include <cstdint>

#include "foundation/short_text.h"
#include "programmer/engine/module_window.h"
#include "programmer/engine/step_check.h"

// The start and end addresses that a range command reads from its line. Each is tested as it
// is read, the start before the end is read.
namespace vx::programmer {

struct ParameterRange {
  std::int32_t start = 0;
  std::int32_t end = 0;
  // 1-based position in the parameters after the end's word: where the rest of the line starts.
  std::size_t cursor = 1;
};

// What BR, PR, VR and UR refuse of the first two words of `parameters`: a word that is not
// hexadecimal (39), a start outside the module window (6), an end outside it or below the start
// (7). `read` receives the range.
StepCheck window_range_check(const ShortText& parameters, const ModuleWindow& window, ParameterRange* read = nullptr);
// The same for EB (word false) and EW (word true): each in the window, even for EW, then both in
// the module and in the same module range.
StepCheck erase_parameters_check(const ShortText& parameters, const ModuleWindow& window, bool word,
                                 ParameterRange* read = nullptr);

}  // namespace vx::programmer
