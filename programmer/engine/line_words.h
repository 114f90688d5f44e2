#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/short_text.h"
#include "programmer/engine/step_check.h"

// The words of a command's line as its check reads them, and the marks its steps show.
namespace vx::programmer {

// Takes back the five hexadecimal digits of the address a long command last showed.
inline constexpr std::string_view five_backspaces = "\b\b\b\b\b";

// The next blank- or tab-separated word of the line from the 1-based cursor, which moves behind it;
// empty at the line's end.
ShortText line_word(const ShortText& line, std::size_t& cursor);
// A word read as bare hexadecimal digits ("$" is put in front, so a word with a prefix of its own
// fails); none for an empty word or one that does not read.
std::optional<std::int32_t> hex_word_value(const ShortText& word);
// What a command writes for such a word (the standard message, 39).
StepRefusal bad_hex_parameter();

}  // namespace vx::programmer
