#pragma once

#include <cstdint>

#include "foundation/short_text.h"
#include "programmer/script/script_look_ahead.h"

// Words on a command's line that its command does not take would pass unnoticed: `PM new.s19`
// programs the file SS named and `EM 8000 80FF` erases the whole module. Each is named in a
// warning line before the command acts.
namespace vx::programmer {

// For the command in hand, the words of its line (comment removed) behind those it takes. A
// command that takes the rest of its line (a file name, PB's and PW's values) has none.
void warn_untaken_words(const ScriptCommand& command);
// "Warning - "8000" is passed over: CM does not take it."
void warn_untaken_word(const ShortText& word, std::uint16_t code);

}  // namespace vx::programmer
