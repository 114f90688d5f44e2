/*
 * Builds a component name that no owned name already takes. The base must be an identifier whose
 * first character is an ASCII letter or underscore. The first free number from 1 upward is
 * appended to it.
 */
#include <algorithm>

#include "controls/helpers.h"

namespace vx::controls {
namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

bool is_identifier(std::string_view text) {
  return !text.empty() && is_letter(text.front()) &&
         std::ranges::all_of(text, [](char c) { return is_letter(c) || is_digit(c); });
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Both the lengths and the characters must match. Only A to Z are folded to lower case, so every
// other byte has to match exactly.
bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::string UniqueComponentName(std::span<const std::string> owned_names, std::string_view base) {
  if (!is_identifier(base)) {
    throw EComponentError("''" + std::string(base) + "'' is not a valid component name");
  }
  // Each owned name rules out at most one number, so the search ends.
  for (std::size_t number = 1;; ++number) {
    // With base "Edit" and owned names "edit1" and "EDIT2", numbers 1 and 2 both match without
    // regard to case, so "Edit3" is returned.
    const std::string name = std::string(base) + std::to_string(number);
    if (std::ranges::none_of(owned_names, [&](const std::string& owned) { return same_name(owned, name); })) {
      return name;
    }
  }
}

}  // namespace vx::controls
