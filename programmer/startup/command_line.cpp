#include "programmer/startup/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "foundation/file_checks.h"
#include "foundation/kstring.h"
#include "foundation/run_control.h"
#include "foundation/run_files.h"
#include "foundation/settings_file.h"
#include "foundation/status_output.h"
#include "foundation/system_helpers.h"
#include "platform/in_place_file.h"
#include "platform/registry.h"
#include "platform/ws/shell.h"
#include "programmer/script/command_loop.h"
#include "programmer/script/command_table.h"
#include "programmer/script/command_tokens.h"
#include "programmer/script/configuration_commands.h"
#include "programmer/script/current_run.h"
#include "programmer/startup/default_desktop.h"
#include "programmer/engine/file_roles.h"
#include "programmer/startup/network_card.h"
#include "programmer/script/command_declarations.h"
#include "programmer/script/files_named_by_script.h"
#include "programmer/engine/module_state.h"
#include "programmer/startup/port_startup.h"
#include "programmer/startup/program_files.h"
#include "interface/connection_settings.h"
#include "interface/port_ranges.h"
#include "interface/port_table.h"
#include "programmer/startup/connection_settings.h"
#include "programmer/engine/programmer_run.h"

namespace vx::programmer {
namespace {

constexpr std::string_view product_notice = "CQUILLHCS08 Programmer Version 1.71.00.00  ";
constexpr std::size_t port_text_limit = 100;

struct InterfaceWord {
  std::string_view word;
  std::int32_t type;
};

constexpr std::array<InterfaceWord, 15> interface_words{{
    {"INTERFACE=BDMQUORVEX", 0},
    {"INTERFACE=TETHERMC", 0},
    {"INTERFACE=TETHERCF", 0},
    {"INTERFACE=TETHERCFLV", 0},
    {"INTERFACE=TETHERPPC", 0},
    {"INTERFACE=TETHERPPCNEXUS", 0},
    {"INTERFACE=TETHER1632", 0},
    {"INTERFACE=TETHER16/32", 0},
    {"INTERFACE=TETHER16", 0},
    {"INTERFACE=TETHER32", 0},
    {"INTERFACE=TETHER12", 0},
    {"INTERFACE=USBQUORVEX", 1},
    {"INTERFACE=TAMBERLYPRO", 4},
    {"INTERFACE=TAMBERLYMAX", 4},
    {"INTERFACE=TAMBERLY", 4},
}};

CommandLine command_line_state;

// What the parse will do with each word (indexes from 1), found by walking the words as the parse
// does without acting on any: the command file and every file the words name are known before the
// first of them is written.
struct WordPlan {
  std::vector<std::size_t> command_files;
  std::vector<std::size_t> log_names;
  std::optional<std::size_t> showports;
  // A word that USBn, PCIn or PORT=PCIn skips and no later test of the pass takes.
  struct Skip {
    std::size_t by;
    std::size_t word;
  };
  std::vector<Skip> skips;
  // Per word: some test of a pass took it.
  std::vector<bool> taken;
};

// Set while the words are walked for the plan.
WordPlan* planning = nullptr;

// A word the parse would refuse: the walk goes on with the next one.
struct RefusedInPlan {};

// The scratch of one parse.
struct Parse {
  std::size_t index = 1;
  bool recognised = false;
  // The word the last USBn, PCIn or PORT=PCIn of this pass passed over.
  std::optional<WordPlan::Skip> skip;
  const WordPlan* plan = nullptr;
  std::optional<ShortText> port_given;
  // The PORT= word as written, for the warning when its value names no port.
  ShortText port_word;
  std::optional<std::int32_t> interface_given;
  // The INTERFACE= words as written: without a PORT= word each is passed over, with a warning.
  std::vector<ShortText> interface_words_given;
};

ShortText command_line_parameter(std::size_t index) {
  return index >= 1 && index <= command_line_state.parameters.size() ? command_line_state.parameters[index - 1] : ShortText();
}

ShortText current_word(const Parse& parse) { return upper_case(command_line_parameter(parse.index)); }

bool value_word_present(const Parse& parse) { return parse.index <= command_line_state.parameters.size(); }

// A cut word names another file than the one the user gave.
bool word_cut(std::size_t index) { return index >= 1 && index <= command_line_state.cut.size() && command_line_state.cut[index - 1]; }

bool digit_in(char c, char first, char last) { return c >= first && c <= last; }

void recognise(Parse& parse) {
  parse.recognised = true;
  if (planning && parse.index <= planning->taken.size()) planning->taken[parse.index - 1] = true;
}

// A test that takes no value but passes over the next word.
void skip_next_word(Parse& parse) {
  recognise(parse);
  parse.skip = WordPlan::Skip{parse.index, parse.index + 1};
  ++parse.index;
}

[[noreturn]] void command_line_error(const ScriptResult& code, const ShortText& message) {
  if (planning) throw RefusedInPlan{};
  WRITELN_TO_DEBUG(message);
  internal_prog_halt(code);
}


// A word with a control character cannot be a command file's name; the line says why.
[[noreturn]] void invalid_parameter(const ShortText& word) {
  if (planning) throw RefusedInPlan{};
  WRITELN_TO_DEBUG("Error - Invalid command line parameter (" + word + ").");
  if (const std::optional<ShortText> refusal = control_character_refusal(word.view())) WRITELN_TO_DEBUG(*refusal);
  if (asks_for_help(word)) WRITELN_TO_DEBUG("Look at file cquill.doc for program information.");
  internal_prog_halt(result::invalid_parameter);
}

[[noreturn]] void port_settings_error() { command_line_error(result::port_settings, result::port_settings.text); }

void select_port(std::uint16_t port, std::int32_t interface_type) {
  command_line_state.selected_port = port;
  startup_settings().interface_selection = interface_type;
}

// Port n of a range; a number beyond the 16-bit port numbers would wrap into another range.
void select_numbered_port(PortRange range, std::int32_t n, std::int32_t interface_type) {
  if (n > 0xFFFF - port_of(range, 0)) port_settings_error();
  select_port(static_cast<std::uint16_t>(port_of(range, n)), interface_type);
}

// A word of one character is a switch or an error.
void single_character_word(const ShortText& word) {
  const char c = upcase_char(word[0]);
  if (c == '!') {
    run_state().exit_only_on_success = true;
  } else if (c == '?') {
    run_state().never_exit = true;
  } else if (digit_in(c, '1', '8')) {
    select_port(static_cast<std::uint16_t>(c - '0'), 0);
  } else if (c == 'V') {
    programmer_run().options.skip_srecord_range_check = true;
  } else {
    invalid_parameter(word);
  }
}

void alternative_sync_option(Parse& parse) {
  ++parse.index;
  CommandTokens& tokens = command_tokens();
  const std::uint8_t radix = tokens.default_radix;
  tokens.default_radix = 10;
  CONVERT_NUMBER_STRING(command_line_parameter(parse.index));
  tokens.default_radix = radix;
  if (tokens.error) {
    if (planning) throw RefusedInPlan{};
    safe_message_dlg(0, result::bad_ncl08sync.text, platform::DialogKind::error, platform::button_ok,
                     0);
    internal_prog_halt(result::bad_ncl08sync);
  }
  if (tokens.value != 0) vx::connection_settings().ncl08_sync_value = static_cast<std::uint16_t>(tokens.value);
}

void log_file_option(Parse& parse) {
  ++parse.index;
  const ShortText name = command_line_parameter(parse.index);
  const std::optional<ShortText> refusal = control_character_refusal(name.view());
  if (!value_word_present(parse) || word_cut(parse.index) || refusal) {
    if (planning) throw RefusedInPlan{};
    WRITELN_TO_DEBUG("Error in logfile name on command line.(" + name + ")");
    if (refusal) WRITELN_TO_DEBUG(*refusal);
    internal_prog_halt(result::invalid_parameter);
  }
  if (planning) {
    planning->log_names.push_back(parse.index);
    return;
  }
  switch (status_output().log_file.create(name.str())) {
    case LogFile::Opening::created: break;
    case LogFile::Opening::recorded_by_another_run:
      command_line_error(result::invalid_parameter, "Error - Logfile " + name + " is being recorded by another run.");
    case LogFile::Opening::failed: command_line_error(result::invalid_parameter, "Error in logfile name on command line.(" + name + ")");
  }
  run_state().gui_status->set_log_recording(true);
}

void lpt_address_option(Parse& parse) {
  ++parse.index;
  ShortText value = command_line_parameter(parse.index);
  if (value.empty() || value[0] != '$') value = "$" + value;
  std::int32_t address = 0;
  if (!value_word_present(parse) || !str_to_long(value, address)) {
    command_line_error(result::bad_command_line_number, "Error in lptport address on command line.(" + command_line_parameter(parse.index) + ")");
  }
  select_port(1, 0);
  command_line_state.user_lpt_address = static_cast<std::uint32_t>(address);
  command_line_state.user_lpt_address_set = true;
  if (!planning) select_user_lpt_address(command_line_state.user_lpt_address);
}

// "USBn": 54 when n is no number; only n > 0 names a port.
void usb_port_word(Parse& parse, const ShortText& word) {
  std::int32_t n = 0;
  if (!str_to_long(word.substr(3), n)) port_settings_error();
  if (n <= 0) return;
  select_numbered_port(PortRange::usb_interface, n, 1);
  skip_next_word(parse);
}

void activate_command_option(Parse& parse) {
  constexpr std::size_t keyword_length = std::string_view("ACTIVATECOMMAND=").size();
  std::int32_t number = 0;
  if (str_to_long(command_line_parameter(parse.index).substr(keyword_length), number) && number >= 1 && number <= command_count) {
    if (!planning) offer_command_by_default(number);
    recognise(parse);
  }
}

// The list is written when its word is reached; the words after it are not acted on.
void show_ports(Parse& parse) {
  if (planning) {
    recognise(parse);
    if (!planning->showports) planning->showports = parse.index;
    return;
  }
  for (std::size_t i = parse.index + 1; i <= command_line_state.parameters.size(); ++i) {
    END_DEBUG_LINE();
    WRITELN_TO_DEBUG("Warning - The words after SHOWPORTS are not acted on: " + command_line_parameter(i));
  }
  write_port_list_file(command_line_parameter(parse.index), word_cut(parse.index));
}

// A number option's value word: 42 with the option's message when it is missing or no number.
template <typename Value, typename Convert>
Value number_option(Parse& parse, Convert convert, const char* message) {
  ++parse.index;
  Value value{};
  if (!value_word_present(parse) || !convert(command_line_parameter(parse.index), value)) command_line_error(result::bad_command_line_number, message);
  return value;
}

void longer_word(Parse& parse) {
  auto is = [&](std::string_view keyword) {
    const bool match = current_word(parse) == keyword;
    if (match) recognise(parse);
    return match;
  };
  auto starts = [&](std::string_view keyword) { return current_word(parse).view().starts_with(keyword); };
  StartupSettings& settings = startup_settings();
  vx::ConnectionSettings& link = vx::connection_settings();

  if (is("/NCL08")) link.ncl08_mode = true;
  if (is("/NCL08SYNC")) {
    link.ncl08_mode = true;
    alternative_sync_option(parse);
  }
  if (is("NOSORT")) programmer_run().options.sort_flag = false;
  if (is("NOSCAN")) command_line_state.scan_ethernet_discovery = false;
  if (const ShortText word = current_word(parse); starts("LPT") && word.size() >= 4 && digit_in(word[3], '1', '8')) {
    select_port(static_cast<std::uint16_t>(word[3] - '0'), 0);
    recognise(parse);
  }
  // The log file's name is nothing else: no later test of the pass sees it.
  if (is("/LOGFILE")) {
    log_file_option(parse);
    return;
  }
  if (is("LPTADDR")) lpt_address_option(parse);
  if (const ShortText word = current_word(parse); starts("PCI") && word.size() >= 4 && digit_in(word[3], '1', '9')) {
    select_port(static_cast<std::uint16_t>(port_of(PortRange::pci_card, word[3] - '0')), 0);
    skip_next_word(parse);
  }
  if (const ShortText word = current_word(parse);
      starts("PORT=PCI") && word.size() >= 9 && digit_in(word[8], '1', '9')) {
    select_port(static_cast<std::uint16_t>(port_of(PortRange::pci_card, word[8] - '0')), 0);
    skip_next_word(parse);
  }
  if (starts("SHOWPORTS")) show_ports(parse);
  if (starts("USB")) usb_port_word(parse, current_word(parse));
  if (starts("ACTIVATECOMMAND=")) activate_command_option(parse);
  if (const std::optional<std::int32_t> type = interface_word_type(current_word(parse))) {
    parse.interface_given = type;
    parse.interface_words_given.push_back(command_line_parameter(parse.index));
    recognise(parse);
  }
  if (starts("PORT=")) {
    ShortText text = current_word(parse).substr(5);
    text.truncate(port_text_limit);
    parse.port_given = text;
    parse.port_word = command_line_parameter(parse.index);
    recognise(parse);
  }
  if (is("FREQ")) {
    programmer_run().options.fixed_bus_frequency =
        number_option<std::int32_t>(parse, str_to_long, "Error in frequency on command line.");
    programmer_run().options.fixed_bus_frequency_set = true;
  }
  if (is("HIDEAPP")) command_line_state.hide_main_window = true;
  if (is("PCI_DELAY") || is("BDM_SPEED")) {
    settings.bdm_speed = number_option<std::int32_t>(parse, str_to_long, "Error in pci_delay number on command line.");
  }
  if (is("IO_DELAY_CNT")) {
    link.io_delay_cnt =
        number_option<std::uint16_t>(parse, str_to_word, "Error in io_delay_cnt number on command line.");
    settings.io_delay_set = true;
  }
  if (is("RESET_DELAY")) {
    link.reset_delay_ms =
        number_option<std::uint16_t>(parse, str_to_word, "Error in reset_delay number on command line.");
  }
}

// Pre-processes a file word. The last one is the file the command loop reads, opened already.
void take_command_file(const Parse& parse) {
  if (planning) {
    planning->command_files.push_back(parse.index);
    return;
  }
  const ShortText name = command_line_parameter(parse.index);
  const std::vector<std::size_t>& files = parse.plan->command_files;
  // A file made since the plan (a log named earlier) is no command file of this run.
  if (std::find(files.begin(), files.end(), parse.index) == files.end()) invalid_parameter(name);
  preprocess_command_file(name);
  const bool runs = parse.index == files.back();
  // A file that cannot be read would run as an empty script and report success.
  if (runs ? !command_loop().command_file.is_open() : !ScriptFile().open(name)) invalid_parameter(name);
  if (runs) command_loop().command_file_given = true;
}

// "COMn" or "USBn" with n > 0; nothing otherwise, 54 for an unreadable n.
std::optional<std::int32_t> numbered_port(const ShortText& value, std::string_view prefix) {
  if (!value.view().starts_with(prefix)) return std::nullopt;
  std::int32_t n = 0;
  if (!str_to_long(value.substr(prefix.size()), n)) port_settings_error();
  if (n <= 0) return std::nullopt;
  return n;
}

// False when the value names no interface and is ignored.
bool resolve_port(const ShortText& value, std::optional<std::int32_t> interface_type) {
  const bool single_digit = value.size() == 1 && digit_in(value[0], '1', '4');
  const bool ethernet_address = value.view().find('.') != std::string_view::npos;
  if (!interface_type) {
    if (single_digit) {
      interface_type = 0;
    } else if (value.view().starts_with("COM")) {
      interface_type = 2;
    } else if (ethernet_address) {
      interface_type = 3;
    } else {
      return false;
    }
  }
  switch (*interface_type) {
    case 0:
      if (!single_digit) port_settings_error();
      select_port(static_cast<std::uint16_t>(value[0] - '0'), 0);
      return true;
    case 1: {
      // A port number of 0 or less names no interface: refused rather than ignored.
      const std::optional<std::int32_t> n = numbered_port(value, "USB");
      if (!n) port_settings_error();
      select_numbered_port(PortRange::usb_interface, *n, 1);
      return true;
    }
    default:
      if (const std::optional<std::int32_t> n = numbered_port(value, "COM")) {
        select_numbered_port(PortRange::serial, *n, 2);
      } else if (const std::optional<std::int32_t> m = numbered_port(value, "USB")) {
        select_numbered_port(PortRange::usb_programmer, *m, 4);
      } else if (ethernet_address) {
        select_port(static_cast<std::uint16_t>(port_of(PortRange::ethernet, 1)), 3);
        FIND_ETHERNET_PORT(value, command_line_state.selected_port, true);
      } else {
        port_settings_error();
      }
      return true;
  }
}

// The word after /LOGFILE names the log file; a /LOGFILE that is itself that name takes no word.
std::vector<bool> log_file_name_words() {
  std::vector<bool> names(command_line_state.parameters.size(), false);
  for (std::size_t i = 0; i + 1 < command_line_state.parameters.size(); ++i) {
    if (!names[i] && upper_case(command_line_state.parameters[i]) == "/LOGFILE") names[i + 1] = true;
  }
  return names;
}

// The words that may be options or files: every word but the log file's name.
std::vector<ShortText> option_words() {
  const std::vector<bool> log_names = log_file_name_words();
  std::vector<ShortText> words;
  for (std::size_t i = 0; i < command_line_state.parameters.size(); ++i) {
    if (!log_names[i]) words.push_back(command_line_state.parameters[i]);
  }
  return words;
}

// quill.cfg beside the program, when it is there: the command file of a run that names none.
std::optional<ShortText> default_command_file() {
  std::optional<ShortText> file = beside_program("quill.cfg");
  if (file && !valid_file_exists(*file)) file.reset();
  return file;
}

void parse_word(Parse& parse) {
  parse.recognised = false;
  parse.skip.reset();
  const ShortText word = command_line_parameter(parse.index);
  if (word.size() == 1) {
    single_character_word(word);
    return;
  }
  longer_word(parse);
  if (parse.recognised) return;
  if (word_cut(parse.index) || control_character_refusal(word.view()) || !valid_file_exists(word)) {
    invalid_parameter(word);
  }
  take_command_file(parse);
}

// The walk sets what the parse would set: all of it is put back.
class PlanningScope {
 public:
  explicit PlanningScope(WordPlan& plan)
      : words_(command_line_state),
        options_(programmer_run().options),
        startup_(startup_settings()),
        link_(vx::connection_settings()),
        never_exit_(run_state().never_exit),
        exit_only_on_success_(run_state().exit_only_on_success) {
    planning = &plan;
  }
  ~PlanningScope() {
    planning = nullptr;
    command_line_state = words_;
    programmer_run().options = options_;
    startup_settings() = startup_;
    vx::connection_settings() = link_;
    run_state().never_exit = never_exit_;
    run_state().exit_only_on_success = exit_only_on_success_;
  }
  PlanningScope(const PlanningScope&) = delete;
  PlanningScope& operator=(const PlanningScope&) = delete;

 private:
  CommandLine words_;
  RunOptions options_;
  StartupSettings startup_;
  vx::ConnectionSettings link_;
  bool never_exit_;
  bool exit_only_on_success_;
};

WordPlan plan_words() {
  WordPlan plan;
  plan.taken.assign(command_line_state.parameters.size(), false);
  const PlanningScope scope(plan);
  Parse parse;
  for (parse.index = 1; parse.index <= command_line_state.parameters.size(); ++parse.index) {
    try {
      parse_word(parse);
    } catch (const RefusedInPlan&) {
    }
    if (parse.skip && parse.skip->word <= plan.taken.size() && !plan.taken[parse.skip->word - 1]) plan.skips.push_back(*parse.skip);
  }
  return plan;
}

// The one file the command loop runs: the last command file word, else quill.cfg beside the program.
std::optional<ShortText> command_file_to_run(const WordPlan& plan) {
  return plan.command_files.empty() ? default_command_file() : command_line_parameter(plan.command_files.back());
}

// Opened once: the look-ahead and the loop read the same bytes.
std::optional<ShortText> open_command_file(const WordPlan& plan) {
  const std::optional<ShortText> name = command_file_to_run(plan);
  if (name) command_loop().command_file.open(*name);
  return name;
}

// Every line of UTF-16 text or of a binary file would run as a remark, and the run end in success.
void refuse_command_file_not_text(const std::optional<ShortText>& script) {
  if (!script || !command_loop().command_file.holds_nul()) return;
  END_DEBUG_LINE();
  WRITELN_TO_DEBUG("Error - The command file holds a NUL byte, which no text holds (saved as UTF-16, or not a command file): " +
                   *script);
  internal_prog_halt(result::command_file_not_text);
}

// Files joined where the first had no line end at its last line: the mark of the next one lies
// inside a line, which would be passed over as a remark whatever command it began.
void refuse_mark_inside_a_line(const std::optional<ShortText>& script) {
  if (!script) return;
  const std::optional<std::size_t> line = command_loop().command_file.later_line_with_inner_mark();
  if (!line) return;
  END_DEBUG_LINE();
  WRITELN_TO_DEBUG("Error - Line " + long_to_str(static_cast<std::int32_t>(*line)) +
                   " of the command file holds a byte-order mark after its start, where two files were joined "
                   "without a line end: " + *script);
  internal_prog_halt(result::command_file_not_text);
}

// The port a port word names by itself; nothing for one whose port depends on other words.
std::optional<std::int32_t> port_named_by(const ShortText& upper) {
  const std::string_view word = upper.view();
  const auto digit_at = [&](std::size_t at, char last) { return word.size() == at + 1 && digit_in(word[at], '1', last); };
  std::int32_t n = 0;
  if (digit_at(0, '8')) return word[0] - '0';
  if (word.starts_with("LPT") && word.size() >= 4 && digit_in(word[3], '1', '8')) return word[3] - '0';
  if (word.starts_with("PCI") && word.size() >= 4 && digit_in(word[3], '1', '9')) return port_of(PortRange::pci_card, word[3] - '0');
  if (word.starts_with("PORT=PCI") && word.size() >= 9 && digit_in(word[8], '1', '9')) return port_of(PortRange::pci_card, word[8] - '0');
  if (digit_at(5, '4') && word.starts_with("PORT=")) return word[5] - '0';
  if (word.starts_with("USB") && str_to_long(upper.substr(3), n) && n > 0 && n <= 0xFFFF - port_of(PortRange::usb_interface, 0)) {
    return port_of(PortRange::usb_interface, n);
  }
  return std::nullopt;
}

bool port_word(const ShortText& upper) {
  const std::string_view word = upper.view();
  return port_named_by(upper) || word.starts_with("PORT=") || word.starts_with("USB");
}

// Taken, the word would have changed the run: a switch, another port, another command file.
// NOSCAN and HIDEAPP act wherever they stand.
bool skipped_word_matters(const ShortText& word, const ShortText& skipping, const std::optional<ShortText>& script) {
  const ShortText upper = upper_case(word);
  if (upper == "NOSCAN" || upper == "HIDEAPP") return false;
  if (upper == "/LOGFILE" || upper == "/NCL08" || upper == "/NCL08SYNC" || upper == "LPTADDR" || upper == "?" ||
      upper == "!" || upper == "V" || upper.view().starts_with("SHOWPORTS")) {
    return true;
  }
  if (port_word(upper)) {
    const std::optional<std::int32_t> port = port_named_by(upper);
    return !port || port != port_named_by(upper_case(skipping));
  }
  if (valid_file_exists(word)) return !script || !same_file(word, *script);
  return false;
}

// USBn, PCIn and PORT=PCIn pass over the word after them: the user learns which, and a word that
// would have changed the run ends it before any file is written.
void name_skipped_words(const WordPlan& plan, const std::optional<ShortText>& script) {
  for (const WordPlan::Skip& skip : plan.skips) {
    if (plan.showports && skip.by > *plan.showports) continue;
    const ShortText skipping = command_line_parameter(skip.by);
    const ShortText word = command_line_parameter(skip.word);
    END_DEBUG_LINE();
    if (skipped_word_matters(word, skipping, script)) {
      WRITELN_TO_DEBUG("Error - " + skipping + " skips the word after it, which is not taken: " + word);
      internal_prog_halt(result::invalid_parameter);
    }
    WRITELN_TO_DEBUG("Warning - " + skipping + " skips the word after it: " + word);
  }
}

// Of two files that are both command files, only the last would run: the other (a log named
// without /LOGFILE, an object file) is a word the run passes over, and it would change the run.
void refuse_command_files_passed_over(const WordPlan& plan) {
  if (plan.command_files.empty()) return;
  const ShortText runs = command_line_parameter(plan.command_files.back());
  for (const std::size_t index : plan.command_files) {
    const ShortText word = command_line_parameter(index);
    if (word == runs || same_file(word, runs)) continue;
    END_DEBUG_LINE();
    WRITELN_TO_DEBUG("Error - Two files are named to run, " + word + " and " + runs + ": only one command file can run.");
    internal_prog_halt(result::invalid_parameter);
  }
}

ScriptResult refusal_result(const NamedFile& file) {
  const CommandDeclaration* declaration = command_declaration(file.code);
  return declaration == nullptr ? result::invalid_parameter : declaration->file.refused();
}

// Every file the words and the script name, in the run's order: the command line's words, then the
// script's commands.
std::vector<NamedFile> files_of_the_run(const WordPlan& plan, const std::optional<ShortText>& script, ScriptFile& script_file) {
  const auto listed = [](const std::vector<std::size_t>& list, std::size_t i) { return std::find(list.begin(), list.end(), i) != list.end(); };
  std::vector<NamedFile> files;
  for (std::size_t i = 1; i <= command_line_state.parameters.size(); ++i) {
    const ShortText word = command_line_parameter(i);
    if (listed(plan.log_names, i)) files.push_back({FileRole::log_file, word});
    if (listed(plan.command_files, i)) files.push_back({FileRole::command_file, word});
    const bool list_named = plan.showports == i && !word_cut(i) && !control_character_refusal(word.view());
    if (const std::optional<ShortText> list = list_named ? port_list_file_name(word) : std::nullopt) {
      files.push_back({FileRole::port_list, *list});
    }
  }
  if (plan.command_files.empty() && script) files.push_back({FileRole::command_file, *script});
  if (script_file.is_open()) {
    for (const NamedFile& named : files_named_by_script(script_file)) files.push_back(named);
  }
  return files;
}

ShortText registry_store_name() { return ShortText(platform::default_registry_path().string()); }

// The files the run has before its words: the settings file, the program's own files, the
// registry store. The refusal of the registry store, the one of them named from outside.
std::optional<ShortText> claim_start_files(FileRoles& roles) {
  if (const std::optional<ShortText> desktop = beside_program(run_state().desktop_file_name)) {
    claim_file_role(*desktop, FileRole::settings_file, roles);
  }
  ShortText program;
  GET_EXE_PATH(program);
  claim_program_files(program.str(), roles);
  return claim_file_role(registry_store_name(), FileRole::registry_store, roles);
}

bool written_role(FileRole role) {
  return role == FileRole::log_file || role == FileRole::upload_file || role == FileRole::port_list;
}

std::optional<ShortText> held_refusal(const NamedFile& file) {
  if (!written_role(file.role)) return std::nullopt;
  const std::optional<std::string> reason = held_file_refusal(file.name.str());
  return reason ? std::optional<ShortText>(ShortText(*reason)) : std::nullopt;
}

// A pipe the run writes is opened once, now, without waiting: a run never stops in an opening.
std::optional<ShortText> pipe_refusal(const NamedFile& file) {
  const std::optional<std::string> reason = written_role(file.role) ? platform::hold_pipe_for_writing(file.name.str()) : std::nullopt;
  if (!reason) return std::nullopt;
  return "Error - The pipe " + file.name + " cannot be written: " + ShortText(*reason) + ".";
}

// The file stdout or stderr goes to, named as the log (by any name or link but the descriptor's
// own): two writers over one file would write their lines over each other.
std::optional<ShortText> standard_stream_refusal(const NamedFile& file) {
  if (file.role != FileRole::log_file || platform::own_descriptor_behind(file.name.str())) return std::nullopt;
  struct stat log {};
  if (stat(file.name.c_str(), &log) != 0 || !S_ISREG(log.st_mode)) return std::nullopt;
  for (const auto& [fd, stream] : {std::pair(STDOUT_FILENO, "output"), std::pair(STDERR_FILENO, "error output")}) {
    struct stat standard {};
    if (fstat(fd, &standard) == 0 && standard.st_dev == log.st_dev && standard.st_ino == log.st_ino) {
      return "Error - The log file of this run cannot also be its standard " + ShortText(stream) + ": " + file.name;
    }
  }
  return std::nullopt;
}

// Each is given its role before any of them is written: of two names that reach one file in roles
// that exclude each other, the later is refused.
void claim_file_roles(const WordPlan& plan, const std::optional<ShortText>& script) {
  for (const NamedFile& file : files_of_the_run(plan, script, command_loop().command_file)) {
    std::optional<ShortText> refusal = claim_file_role(file.name, file.role, file_roles());
    if (!refusal) refusal = held_refusal(file);
    if (!refusal) refusal = pipe_refusal(file);
    if (!refusal) refusal = standard_stream_refusal(file);
    if (!refusal) continue;
    END_DEBUG_LINE();
    WRITELN_TO_DEBUG(*refusal);
    if (file.role == FileRole::port_list) terminate_program(result::port_list_failed);
    internal_prog_halt(refusal_result(file));
  }
}

void pre_scan() {
  for (const ShortText& parameter_word : option_words()) {
    const ShortText word = upper_case(parameter_word);
    if (word == "NOSCAN" || (word.view().starts_with("PORT=") && word.view().find('.') != std::string_view::npos)) {
      command_line_state.scan_ethernet_discovery = false;
    }
  }
}

void reset_per_run_values() {
  ProgrammerRun& run = programmer_run();
  run.object_file_name = "none";
  run.object_file_specified = false;
  module_state().entries[entry::module_enable] = 0;
  run.current_address = 0;
  command_loop().command_file_given = false;
}

}  // namespace

CommandLine& command_line() { return command_line_state; }

void hold_shared_files() {
  FileRoles roles;
  const ShortText registry = registry_store_name();
  // One the program's own files or the settings file leads to.
  bool registry_shared = claim_start_files(roles).has_value();
  const std::optional<ShortText> desktop = beside_program(run_state().desktop_file_name);
  bool desktop_shared = desktop && same_file(*desktop, registry);
  const WordPlan plan = plan_words();
  const std::optional<ShortText> script = command_file_to_run(plan);
  ScriptFile script_file;
  if (script) script_file.open(*script);
  for (const NamedFile& file : files_of_the_run(plan, script, script_file)) {
    desktop_shared = desktop_shared || (desktop && same_file(*desktop, file.name));
    registry_shared = registry_shared || same_file(registry, file.name);
  }
  hold_settings_file(desktop_shared ? std::optional<ShortText>(run_state().desktop_file_name) : std::nullopt);
  platform::hold_registry_store(registry_shared ? std::optional<std::filesystem::path>(registry.str()) : std::nullopt);
}

bool asks_for_help(const ShortText& word) {
  const ShortText upper = upper_case(word);
  std::string_view rest = upper.view();
  if (rest.starts_with("--")) {
    rest.remove_prefix(2);
  } else if (rest.starts_with('-') || rest.starts_with('/')) {
    rest.remove_prefix(1);
  } else {
    return false;
  }
  return rest == "H" || rest == "HELP" || rest == "?";
}

std::optional<std::int32_t> interface_word_type(const ShortText& upper_word) {
  for (const InterfaceWord& interface : interface_words) {
    if (upper_word.view().starts_with(interface.word)) return interface.type;
  }
  return std::nullopt;
}

void reset_command_line(const std::vector<std::string>& words) {
  command_line_state = CommandLine{};
  programmer_run().options = RunOptions{};
  for (const std::string& word : words) {
    command_line_state.parameters.emplace_back(word);
    command_line_state.cut.push_back(word.size() > ShortText::max_length);
  }
}

void read_window_switches() {
  const std::vector<ShortText> words = option_words();
  for (const ShortText& word : words) {
    if (upper_case(word) == "HIDEAPP") command_line_state.hide_main_window = true;
  }
  for (const ShortText& word : words) {
    if (word == "?") command_line_state.hide_main_window = false;
  }
}

void parse_command_line() {
  set_run_file_role_check([](const std::string& name, FileRole role) { return run_file_refusal(file_roles(), name, role); });
  pre_scan();
  if (const std::optional<ShortText> refusal = claim_start_files(file_roles())) {
    END_DEBUG_LINE();
    WRITELN_TO_DEBUG(*refusal);
    internal_prog_halt(result::invalid_parameter);
  }
  reset_per_run_values();
  // Before the port scan, which writes the registry store, and before the log is made.
  const WordPlan plan = plan_words();
  const std::optional<ShortText> script = open_command_file(plan);
  refuse_command_file_not_text(script);
  refuse_mark_inside_a_line(script);
  refuse_command_files_passed_over(plan);
  name_skipped_words(plan, script);
  claim_file_roles(plan, script);
  release_settings_with_desktop();
  make_network_card_key();

  port_table().ethernet_scan_enabled = command_line_state.scan_ethernet_discovery;
  scan_ports_ignoring_errors();
  Parse parse;
  // The reference shipped beside the program is its help.
  std::optional<ShortText> help_file = beside_program("cquill.doc");
  if (help_file && resolve_file_name(*help_file, ShortText::max_length)) ws::set_help_file(help_file->str());
  load_connection_settings();
  command_line_state.selected_port = port_to_reopen();
  WRITE_TO_DEBUG(product_notice);

  parse.plan = &plan;
  for (parse.index = 1; parse.index <= command_line_state.parameters.size(); ++parse.index) parse_word(parse);

  if (!command_loop().command_file_given) {
    if (!script) {
      END_DEBUG_LINE();
      WRITELN_TO_DEBUG("");
      command_line_error(result::no_command_file, result::no_command_file.text);
    }
    preprocess_command_file(*script);
    if (!command_loop().command_file.is_open()) invalid_parameter(*script);
    command_loop().command_file_given = true;
  }

  if (parse.port_given && !resolve_port(*parse.port_given, parse.interface_given)) {
    // Another interface on the bench may be the one this port leads to.
    END_DEBUG_LINE();
    WRITELN_TO_DEBUG("Warning - The port used is " + port_choice_text(command_line_state.selected_port) + ": " + parse.port_word +
                     " was ignored (without INTERFACE= a port is 1-4, COMn or a network address).");
  }
  if (!parse.port_given) {
    // Even one naming the interface in use: the word itself chose nothing.
    for (const ShortText& word : parse.interface_words_given) {
      END_DEBUG_LINE();
      WRITELN_TO_DEBUG("Warning - The port used is " + port_choice_text(command_line_state.selected_port) + ": " + word +
                       " was ignored (an INTERFACE= word takes effect only with a PORT= word).");
    }
  }
  remember_port(command_line_state.selected_port);
  open_selected_port(command_line_state.selected_port);
  reset_command_tables();
}

}  // namespace vx::programmer
