/*
 * Collects the DWARF reader's warnings in the shared dwarf_state list, one entry per distinct
 * sequence of lines with a count, and writes and empties that list when asked.
 */
#include "loaders/dwarf_warnings.h"

#include <algorithm>
#include <cstdint>

#include "foundation/kstring.h"
#include "foundation/status_output.h"
#include "loaders/dwarf_state.h"

namespace vx::loaders {

void dwarf_warning(std::initializer_list<std::string_view> lines) {
  std::vector<DwarfWarning>& warnings = dwarf_state().warnings;
  const auto same = [&lines](const DwarfWarning& w) {
    // std::equal with both ranges compares the length as well as each line, so the lines a, b and
    // the single line a count as different kinds.
    return std::equal(w.lines.begin(), w.lines.end(), lines.begin(), lines.end(),
                      [](const ShortText& a, std::string_view b) { return a.view() == b; });
  };
  if (const auto found = std::find_if(warnings.begin(), warnings.end(), same); found != warnings.end()) {
    ++found->count;
    return;
  }
  warnings.push_back({std::vector<ShortText>(lines.begin(), lines.end()), 1});
}

void say_dwarf_warnings() {
  // The list is taken and then cleared, since a moved-from vector has no guaranteed contents; the
  // next reading starts from an empty list.
  std::vector<DwarfWarning> warnings = std::move(dwarf_state().warnings);
  dwarf_state().warnings.clear();
  for (const DwarfWarning& warning : warnings) {
    for (const ShortText& line : warning.lines) WRITELN_TO_DEBUG(line);
    if (warning.count > 1) {
      // Counts above INT32_MAX are written as INT32_MAX.
      const auto count = static_cast<std::int32_t>(std::min<std::size_t>(warning.count, INT32_MAX));
      WRITELN_TO_DEBUG("The warning above came " + long_to_str(count) + " times.");
    }
  }
}

}  // namespace vx::loaders
