#include "programmer/untaken_words.h"

#include <optional>

#include "foundation/status_output.h"
#include "programmer/command_loop.h"
#include "programmer/command_table.h"
#include "programmer/module_state.h"

namespace vx::programmer {
namespace {

// How many words behind its mnemonic a command takes; nothing for one that takes the rest of its
// line. CM's base word is looked at by CM, which alone knows whether its file takes one.
std::optional<std::size_t> words_taken(std::uint16_t code) {
  switch (code) {
    case command::BR:
    case command::EB:
    case command::EW:
    case command::VR:
    case command::PR:
    case command::SM: return 2;
    case command::DE:
    case command::VV: return 1;
    case command::PB:
    case command::PW:
    case command::CM:
    case command::SS:
    case command::CS:
    case command::UM:
    case command::UR: return std::nullopt;
    default: break;
  }
  if (code >= command::first_user && code <= command::last_user) {
    return module_state().user_commands[code - command::first_user].takes_parameter ? 1 : 0;
  }
  return 0;
}

}  // namespace

void warn_untaken_word(const ShortText& word, std::uint16_t code) {
  END_DEBUG_LINE();
  WRITELN_TO_DEBUG("Warning - \"" + word + "\" is passed over: " + command_table().entries[code].mnemonic + " does not take it.");
}

void warn_untaken_words(std::uint16_t code) {
  const std::optional<std::size_t> taken = words_taken(code);
  if (!taken) return;
  const CommandLoop& loop = command_loop();
  std::size_t cursor = loop.line_cursor;
  for (std::size_t i = 0; i < *taken; ++i) line_word(loop.current_line, cursor);
  for (ShortText word = line_word(loop.current_line, cursor); !word.empty(); word = line_word(loop.current_line, cursor)) {
    warn_untaken_word(word, code);
  }
}

}  // namespace vx::programmer
