#include "programmer/script/untaken_words.h"

#include <optional>

#include "foundation/status_output.h"
#include "programmer/script/command_declarations.h"
#include "programmer/script/command_loop.h"
#include "programmer/script/command_table.h"
#include "programmer/engine/module_state.h"
#include "programmer/script/current_run.h"

namespace vx::programmer {
namespace {

// How many words behind its mnemonic a command takes; nothing for one that takes the rest of its
// line. CM's base word is looked at by CM, which alone knows whether its file takes one.
std::optional<std::size_t> words_taken(std::uint16_t code) {
  const CommandDeclaration* declaration = command_declaration(code);
  if (declaration == nullptr) return 0;
  const WordsTaken words = declaration->words;
  if (words.takes_rest()) return std::nullopt;
  if (words.by_user_line()) {
    return module_state().user_commands[code - command::first_user].takes_parameter ? 1 : 0;
  }
  return words.count();
}

}  // namespace

void warn_untaken_word(const ShortText& word, std::uint16_t code) {
  END_DEBUG_LINE();
  WRITELN_TO_DEBUG("Warning - \"" + word + "\" is passed over: " + command_table().entries[code].mnemonic + " does not take it.");
}

void warn_untaken_words(const ScriptCommand& command) {
  const std::optional<std::size_t> taken = words_taken(command.code);
  if (!taken) return;
  std::size_t cursor = command.cursor;
  for (std::size_t i = 0; i < *taken; ++i) line_word(command.line, cursor);
  for (ShortText word = line_word(command.line, cursor); !word.empty(); word = line_word(command.line, cursor)) {
    warn_untaken_word(word, command.code);
  }
}

}  // namespace vx::programmer
