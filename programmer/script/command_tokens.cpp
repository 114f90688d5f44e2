/*
 * Splits a configuration line into tokens and converts a token, or free text, into a signed
 * number, keeping every result in one shared CommandTokens. TOKENIZE_COMMAND_LINE fills the tokens
 * and the configuration code. GET_NUMBER_PARAMETER then reads a token by its 1-based index, and
 * CONVERT_NUMBER_STRING converts given text. Both go through convert, which leaves value, error
 * and bad_number for the caller to read.
 */
#include "programmer/script/command_tokens.h"

#include <string_view>

#include "foundation/error_messages.h"
#include "foundation/kstring.h"
#include "programmer/script/configuration_commands.h"

namespace vx::programmer {
namespace {

CommandTokens tokens_state;

bool token_character(char c) {
  const char u = upcase_char(c);
  // The letter is upper-cased first, so lower-case letters count too. Blanks, commas, '=', '<',
  // ';' and quotes end a token.
  if ((u >= '0' && u <= ':') || (u >= '>' && u <= '_')) return true;
  switch (u) {
    case '!': case '$': case '%': case '&': case '(': case ')': case '*': case '+': case '-': case '.': case '/':
    case '~':
      return true;
    default:
      return false;
  }
}

bool digits_in_radix(std::string_view digits, std::uint32_t radix, std::int32_t& value) {
  std::uint32_t result = 0;
  for (const char c : digits) {
    const auto digit = static_cast<std::uint32_t>(c - '0');
    // For example, "101" in radix 2 gives 5, while "2" in radix 2 is refused.
    if (c < '0' || digit >= radix) return false;
    result = result * radix + digit;
  }
  value = static_cast<std::int32_t>(result);
  return true;
}

// The conversion both entry points share; the value changes only on success.
void convert(const ShortText& token, CommandTokens& state) {
  // error starts set and is cleared only after a successful conversion, so every early return
  // reports failure.
  state.error = true;
  ShortText text = upper_case(trim(token));
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    // The sign comes off before any radix mark, so "-$10" reads as negative sixteen.
    text = text.substr(1);
  }
  std::uint32_t radix = 0;
  // "0X" is tried before the one-character prefixes, so "0X1F" gives 31.
  if (text.view().starts_with("0X")) {
    radix = 16;
    text = text.substr(2);
  } else if (!text.empty()) {
    switch (text[0]) {
      case '!': radix = 10; break;
      case '$': radix = 16; break;
      case '%': radix = 2; break;
      case '@': radix = 8; break;
      default: break;
    }
    if (radix != 0) text = text.substr(1);
  }
  // A suffix is looked for only when there was no prefix, so "1FH" gives 31 and "101Q" gives 5.
  if (radix == 0 && !text.empty()) {
    switch (text.back()) {
      case 'H': radix = 16; break;
      case 'O': radix = 8; break;
      case 'Q': radix = 2; break;
      case 'T': radix = 10; break;
      default: break;
    }
    if (radix != 0) text.truncate(text.size() - 1);
  }
  // A bare sign or radix mark, such as "$" or "H", leaves nothing to convert.
  if (text.empty()) {
    state.bad_number = true;
    return;
  }
  if (radix == 0) radix = state.default_radix;

  std::int32_t value = 0;
  bool converted = false;
  if (radix == 16) {
    // Radix 16 goes through str_to_long with a '$' in front, radix 10 goes through it bare, and 2
    // and 8 use the local digit loop.
    converted = str_to_long("$" + text, value);
  } else if (radix == 10) {
    converted = str_to_long(text, value);
  } else {
    converted = digits_in_radix(text.view(), radix, value);
  }
  if (converted) {
    // Negating in unsigned arithmetic makes the most negative value wrap instead of overflowing.
    state.value = negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(value)) : value;
    state.error = false;
  } else {
    state.bad_number = true;
  }
}

}  // namespace

CommandTokens& command_tokens() { return tokens_state; }

void reset_command_tokens() { tokens_state = CommandTokens{}; }

void TOKENIZE_COMMAND_LINE(const ShortText& line) {
  CommandTokens& state = tokens_state;
  state.line = line;
  ShortText text = line;
  const std::size_t semicolon = text.view().find(';');
  // A semicolon and what follows it are cut off. At column 0 the line is kept whole, and the ';'
  // itself still makes no token.
  if (semicolon != std::string_view::npos && semicolon > 0) text.truncate(semicolon);
  text.truncate(CommandTokens::line_width);
  // After the cut to 80 and the blank padding, the loop below reads exactly 80 columns.
  text = pad_blanks(text, CommandTokens::line_width);

  for (ShortText& token : state.tokens) token = ShortText();
  state.count = 1;
  bool columns_left_over = false;
  // A separator after a token moves count on. With trailing blanks, count ends one past the last
  // token, and characters past max_token_length are dropped.
  for (std::size_t column = 0; column < CommandTokens::line_width; ++column) {
    ShortText& current = state.tokens[static_cast<std::size_t>(state.count)];
    if (token_character(text[column])) {
      if (current.size() < CommandTokens::max_token_length) current += text[column];
    } else if (!current.empty()) {
      if (static_cast<std::size_t>(state.count) == CommandTokens::max_tokens) {
        columns_left_over = column + 1 < CommandTokens::line_width;
        break;
      }
      ++state.count;
    }
  }
  // Error 40 is raised when the 40th token closes with columns still unread, unless the first
  // token is REM.
  if (columns_left_over && trim(state.tokens[1]) != "REM") ERROR_MESSAGE(40);
  // For "SET 5", SET goes into 1, the blank moves to 2, 5 goes into 2, and the next blank moves to
  // 3. Token 3 is empty, so count goes back to 2.
  if (state.tokens[static_cast<std::size_t>(state.count)].empty()) --state.count;

  // Only the first token is upper-cased; the others keep their case.
  state.tokens[1] = upper_case(state.tokens[1]);
  state.configuration_code = configuration_code(trim(state.tokens[1]));
  for (ShortText& token : state.tokens) token = trim(token);
}

void GET_NUMBER_PARAMETER(std::int32_t n) {
  CommandTokens& state = tokens_state;
  // An index outside 1 to count, or an empty token, fails like a bad number without converting.
  if (n < 1 || n > state.count || state.tokens[static_cast<std::size_t>(n)].empty()) {
    state.error = true;
    state.bad_number = true;
    return;
  }
  convert(state.tokens[static_cast<std::size_t>(n)], state);
}

bool CONVERT_NUMBER_STRING(const ShortText& text) {
  convert(text, tokens_state);
  // Returns bad_number, which stays set from any earlier failure. This conversion's own outcome is
  // in error.
  return tokens_state.bad_number;
}

}  // namespace vx::programmer
