/*
 * Reads the ":" lines of a command file and applies each to the connection or engine settings. A
 * fixed-width table maps each command name to its code, and LOAD_CONFIGURATION_COMMANDS must fill
 * it before configuration_code can find anything. preprocess_command_file tokenizes each ":" line
 * with numbers read in decimal, checks it, and hands its code to apply. It then warns of any words
 * the command leaves unread.
 */
#include "programmer/script/configuration_commands.h"

#include "foundation/file_checks.h"
#include "foundation/kstring.h"
#include "foundation/status_output.h"
#include "programmer/script/command_tokens.h"
#include "interface/connection_settings.h"
#include "interface/engine_settings.h"
#include "programmer/script/script_errors.h"
#include "programmer/script/script_file.h"

namespace vx::programmer {
namespace {

// Seven rows of twenty characters each: a sixteen-character name, kept with its leading ":", then
// a four-character code. For ":POWERUPDELAY      4", constant_row_name gives ":POWERUPDELAY" plus
// three blanks, and constant_row_number reads "   4" as 4.
constexpr std::string_view configuration_table =
    "^   7^  20^"
    ":DUMMYCOMMAND      0"
    ":POWERDOWNDELAY    3"
    ":POWERUPDELAY      4"
    ":DEVICEPOWER      22"
    ":POWEROFFONEXIT   23"
    ":CUSTOMTRIMREF   106"
    ":USEPRORELAY     202"
    "^";

// Numbers on ":" lines are read in decimal, so ":DEVICEPOWER 50" gives 50 and not the 80 that
// hexadecimal would give.
constexpr std::uint8_t preprocessing_radix = 10;

ConfigurationCommands commands;

// These are the commands whose number is required: a missing or unreadable number is a
// pre-processing error for these alone.
bool needs_number(std::int32_t code) {
  return code == configuration::power_down_delay || code == configuration::power_up_delay ||
         code == configuration::device_power || code == configuration::power_off_on_exit;
}

void set_device_power(std::int32_t value) {
  std::uint8_t& selector = vx::connection_settings().supply_selection;
  // Three values reach each selector setting; for example 4, 5 and 20 all give 0. Any other value
  // leaves the selector as it was and only writes a message.
  switch (value) {
    case 0: case 1: case 50:
      selector = 255;
      break;
    case 2: case 3: case 30:
      selector = 128;
      break;
    case 4: case 5: case 20:
      selector = 0;
      break;
    default:
      WRITELN_TO_DEBUG(
          "Error specify voltage. Allowed values are 20 (for 2.0v), 30 (for 3.0v), or 50 (for 5.0v).");
      break;
  }
}

// A missing value is no reference: the empty text would read as 0 Hz.
void set_custom_trim_reference() {
  const CommandTokens& tokens = command_tokens();
  TrimSettings& trim = engine_settings().trim;
  long double reference = 0;
  if (tokens.count >= 2 && str_to_real(tokens.tokens[2], reference)) {
    trim.custom_reference = reference;
    trim.custom_override = true;
  } else {
    trim.custom_override = false;
  }
}

void apply(std::int32_t code) {
  const CommandTokens& tokens = command_tokens();
  vx::ConnectionSettings& settings = vx::connection_settings();
  switch (code) {
    case configuration::power_down_delay:
      settings.power_down_delay_ms = tokens.value;
      break;
    case configuration::power_up_delay:
      settings.power_up_delay_ms = tokens.value;
      break;
    case configuration::device_power:
      set_device_power(tokens.value);
      break;
    case configuration::power_off_on_exit:
      settings.power_off_on_exit = tokens.value == 0;
      break;
    case configuration::custom_trim_reference:
      set_custom_trim_reference();
      break;
    case configuration::use_relays:
      // When reading the number failed (tokens.error), relays count as in use; only a number read
      // as 0 turns them off.
      settings.power_relays_in_use = tokens.error || tokens.value != 0;
      break;
    default:
      break;
  }
}

// The number a line's command reads behind its name; a further word would pass unnoticed.
std::int32_t words_taken_by(std::int32_t code) {
  return needs_number(code) || code == configuration::custom_trim_reference || code == configuration::use_relays ? 1 : 0;
}

void warn_untaken_configuration_words(std::int32_t code) {
  const CommandTokens& tokens = command_tokens();
  // Tokens count from 1 and token 1 is the command's name, so the first unread word is token 2
  // plus the words the command takes. For ":POWERUPDELAY 100 X", n starts at 3 and only "X" is
  // warned of. An unknown code (-1) takes no words, so every word after the name is warned of.
  for (std::int32_t n = 2 + words_taken_by(code); n <= tokens.count; ++n) {
    END_DEBUG_LINE();
    WRITELN_TO_DEBUG("Warning - \"" + tokens.tokens[static_cast<std::size_t>(n)] + "\" is passed over: " + trim(tokens.tokens[1]) +
                     " does not take it.");
  }
}

bool is_configuration_line(const ShortText& line) {
  const ShortText trimmed = trim(line);
  return !trimmed.empty() && trimmed[0] == ':';
}

// The radix goes back to hexadecimal however the pass ends.
class PreprocessingRadix {
 public:
  PreprocessingRadix() { command_tokens().default_radix = preprocessing_radix; }
  ~PreprocessingRadix() { command_tokens().default_radix = 16; }
  PreprocessingRadix(const PreprocessingRadix&) = delete;
  PreprocessingRadix& operator=(const PreprocessingRadix&) = delete;
};

}  // namespace

ConfigurationCommands& configuration_commands() { return commands; }

void LOAD_CONFIGURATION_COMMANDS() { LOAD_CONSTANT_ARRAY(configuration_table, commands.table); }

void FREE_CONFIGURATION_COMMANDS() { commands.table = ConstantArray{}; }

std::int32_t configuration_code(const ShortText& name) {
  std::int32_t code = -1;
  // Every row is scanned, so a later matching row would replace an earlier match; with no match
  // the result stays -1.
  const auto count = static_cast<std::int32_t>(commands.table.rows.size());
  for (std::int32_t n = 1; n <= count; ++n) {
    if (trim(constant_row_name(commands.table, n)) == name) code = constant_row_number(commands.table, n);
  }
  return code;
}

void preprocess_command_file(const ShortText& file_name) {
  if (!valid_file_exists(file_name)) return;
  ScriptFile file;
  if (!file.open(file_name)) return;
  const PreprocessingRadix radix;
  std::int32_t line_number = 0;
  ShortText line;
  while (file.read_line(line)) {
    // Every line read is counted, not only ":" lines, so an error names the line's place in the
    // file.
    ++line_number;
    if (!is_configuration_line(line)) continue;
    TOKENIZE_COMMAND_LINE(trim(line));
    GET_NUMBER_PARAMETER(2);
    const CommandTokens& tokens = command_tokens();
    // A line cut past the characters kept could lose the end of its number.
    if (file.line_cut() || tokens.configuration_code < 0 || (needs_number(tokens.configuration_code) && tokens.error)) {
      script_line_error(line_number, "Pre-Processing Error", line);
    }
    apply(tokens.configuration_code);
    warn_untaken_configuration_words(tokens.configuration_code);
    END_DEBUG_LINE();
    WRITELN_TO_DEBUG("Pre-processed line " + long_to_str(line_number) + " Ok :" + ShortText(1, command_colour_mark) +
                     line);
  }
}

}  // namespace vx::programmer
