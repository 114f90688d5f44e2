/*
 * Splits a command line into blank- or tab-separated words with a 1-based cursor, and reads a word
 * as hexadecimal by handing it, "$"-prefixed, to the number parser.
 */
#include "programmer/engine/line_words.h"

#include "foundation/kstring.h"

namespace vx::programmer {
namespace {

bool word_separator(char c) { return c == ' ' || c == '\t'; }

constexpr std::string_view bad_hex_text = "Error converting hexadecimal command number (Bad command parameter).";

}  // namespace

ShortText line_word(const ShortText& line, std::size_t& cursor) {
  // Example: cursor 1 on "  AB CD" skips to index 2 and returns "AB", leaving cursor 5. The next
  // call returns "CD" with cursor 8, and a call after that returns an empty word.
  std::size_t position = cursor - 1;
  while (position < line.size() && word_separator(line[position])) ++position;
  const std::size_t start = position;
  while (position < line.size() && !word_separator(line[position])) ++position;
  cursor = position + 1;
  return line.substr(start, position - start);
}

std::optional<std::int32_t> hex_word_value(const ShortText& word) {
  std::int32_t value = 0;
  if (word.empty() || !str_to_long("$" + word, value)) return std::nullopt;
  return value;
}

StepRefusal bad_hex_parameter() { return {{ShortText(bad_hex_text)}, result::bad_parameter}; }

}  // namespace vx::programmer
