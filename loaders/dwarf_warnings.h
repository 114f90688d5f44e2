#pragma once

#include <initializer_list>
#include <string_view>

// The DWARF reader's warnings are said once a kind, at the end of the reading that met them, with
// how often they came: a file can hold a fault in every value, and a line each would fill the log.
namespace vx::loaders {

// Counts a warning; its lines, the same each time, name its kind.
void dwarf_warning(std::initializer_list<std::string_view> lines);

// Writes each kind counted so far once, in the order met, with a line of its count when it came
// more than once, and forgets them.
void say_dwarf_warnings();

// Says the warnings of one reading when it ends, however it ends.
struct DwarfWarningsSaid {
  DwarfWarningsSaid() = default;
  ~DwarfWarningsSaid() { say_dwarf_warnings(); }
  DwarfWarningsSaid(const DwarfWarningsSaid&) = delete;
  DwarfWarningsSaid& operator=(const DwarfWarningsSaid&) = delete;
};

}  // namespace vx::loaders
