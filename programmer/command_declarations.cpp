/*
 * Builds the constant table of the programmer's script commands. Each row pairs a command number
 * with its catalogue entry (mnemonic, help text, help category and two flags), the handler that
 * runs it, the step check that vets it beforehand, how many words of the line it takes, the file
 * it names and what it writes. Row i must hold command number i + 1, and a compile-time check
 * enforces this, so command_declaration finds a row by indexing rather than by searching. Commands
 * 19 to 24 are user commands stamped out by one template, each forwarding its number to
 * run_user_function. Rows that name a file carry a function that pulls that file's name out of the
 * line's parameters, together with a result code for that file.
 */
#include "programmer/command_declarations.h"

#include <array>

#include "foundation/kstring.h"
#include "foundation/status_output.h"
#include "programmer/choose_module.h"
#include "programmer/chosen_module.h"
#include "programmer/command_loop.h"
#include "programmer/crc_commands.h"
#include "programmer/erase_commands.h"
#include "programmer/module_commands.h"
#include "programmer/program_commands.h"
#include "programmer/serial_commands.h"
#include "programmer/trim_commands.h"
#include "programmer/upload_commands.h"
#include "programmer/utility_commands.h"
#include "programmer/verify_commands.h"

namespace vx::programmer {
namespace {

// The chosen module window's end, narrowed to std::int32_t for the PM, VM and UM handlers, which
// run from cm_base to this end.
std::int32_t window_end() { return static_cast<std::int32_t>(current_module_window().window_end()); }

void help_command() {
  WRITELN_TO_DEBUG("");
  WRITE_TO_DEBUG("Look at file cquill.doc for program information.");
}

// The number is a template argument, so each user row gets its own function with no parameters;
// .run takes a plain function pointer, as the unary + on the lambdas in the table shows.
template <std::uint16_t number>
void user_command() {
  run_user_function(number);
}

// Name extractors for the rows that name a file: SS and CS take the whole trimmed parameter text
// as the file's name.
ShortText whole_rest(const ScriptCommand& line) { return trim(line.parameters()); }
// CM's file is the name word from cm_parameters, which also splits off the optional hexadecimal
// base that ends the line.
ShortText algorithm_name(const ScriptCommand& line) { return cm_parameters(line.parameters()).name; }
ShortText upload_module_name(const ScriptCommand& line) { return upload_name(line.parameters()); }
// UR's range comes before its name.
ShortText upload_range_name(const ScriptCommand& line) {
  const ShortText parameters = line.parameters();
  std::size_t cursor = 1;
  line_word(parameters, cursor);
  line_word(parameters, cursor);
  return upload_name(cursor <= parameters.size() ? parameters.substr(cursor - 1) : ShortText());
}

using enum HelpCategory;
using W = Writes;
// Shared by the rows that check nothing before they run (HE, QU, SA) and by every row that names
// no file.
constexpr CommandCheck refuses_nothing = CommandCheck::refuses_nothing();
constexpr FileNamed no_file = FileNamed::none();

// Every user row shares the mnemonic "uc", has no help text and belongs to the algorithm_specific
// category. Each takes a single user parameter and is declared as erasing the part.
template <std::uint16_t number>
constexpr CommandDeclaration user_row() {
  return {.number = number,
          .catalogue = {"uc", "", algorithm_specific, false, false},
          .run = user_command<number>,
          .check = user_command_step,
          .words = WordsTaken::user_parameter(),
          .file = no_file,
          .writes = W::erases_part};
}

// Position is the command number: the row at index i must carry number i + 1. A new command
// therefore goes at the end with the next number, and the six user rows fill 19 to 24 only because
// they stand after RE, at indices 18 to 23. The flags and step checks are what the script pass
// reads before any command runs. CM's file role lets a missing algorithm file be reported before
// the part is touched.
constexpr auto declarations = std::to_array<CommandDeclaration>({
    {.number = command::BM,
     .catalogue = {"BM", "  BM Blank check module  ", erase_and_blank_check, false, true},
     .run = blank_check_module_command,
     .check = blank_check_module_step,
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::nothing},
    {.number = command::BR,
     .catalogue = {"BR", "  BR Blank check range   ", erase_and_blank_check, false, true},
     .run = blank_check_range,
     .check = blank_check_range_step,
     .words = WordsTaken::words(2),
     .file = no_file,
     .writes = W::nothing},
    {.number = command::EB,
     .catalogue = {"EB", "  EB Erase byte range    ", erase_and_blank_check, false, true},
     .run = erase_byte_range,
     .check = erase_range_step,
     .words = WordsTaken::words(2),
     .file = no_file,
     .writes = W::erases_part},
    {.number = command::EW,
     .catalogue = {"EW", "  EW Erase word range    ", erase_and_blank_check, false, true},
     .run = erase_word_range,
     .check = erase_range_step,
     .words = WordsTaken::words(2),
     .file = no_file,
     .writes = W::erases_part},
    {.number = command::EM,
     .catalogue = {"EM", "  EM Erase module        ", erase_and_blank_check, false, true},
     .run = erase_module_command,
     .check = erase_module_step,
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::erases_part},
    {.number = command::PB,
     .catalogue = {"PB", "  PB Program bytes       ", program, false, true},
     .run = program_bytes,
     .check = program_values_step,
     .words = WordsTaken::rest_of_line(),
     .file = no_file,
     .writes = W::programs_part},
    {.number = command::PW,
     .catalogue = {"PW", "  PW Program words       ", program, false, true},
     .run = program_words,
     .check = program_values_step,
     .words = WordsTaken::rest_of_line(),
     .file = no_file,
     .writes = W::programs_part},
    {.number = command::PM,
     .catalogue = {"PM", "  PM Program module      ", program, false, true},
     .run = +[] { program_module(current_module_window().cm_base, window_end()); },
     .check = program_module_step,
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::programs_part},
    // CM erases a secured part, and checks the script itself before it does.
    {.number = command::CM,
     .catalogue = {"CM", "", configuration_and_display, true, true},
     .run = PICK_SETUP_FILE,
     .check = choose_module_step,
     .words = WordsTaken::rest_of_line(),
     .file = FileNamed(FileRole::algorithm_file, algorithm_name, result::algorithm_missing),
     .writes = W::nothing},
    {.number = command::VM,
     .catalogue = {"VM", "  VM Verify module (All Bytes)", verify, false, true},
     .run = +[] { verify_module(current_module_window().cm_base, window_end()); },
     .check = verify_module_step,
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::nothing},
    {.number = command::VR,
     .catalogue = {"VR", "  VR Verify range        ", verify, false, true},
     .run = verify_range,
     .check = verify_range_step,
     .words = WordsTaken::words(2),
     .file = no_file,
     .writes = W::nothing},
    {.number = command::UM,
     .catalogue = {"UM", "  UM Upload module       ", other, false, true},
     .run = +[] { upload_module(current_module_window().cm_base, window_end()); },
     .check = upload_module_step,
     .words = WordsTaken::rest_of_line(),
     .file = FileNamed(FileRole::upload_file, upload_module_name, result::upload_not_opened),
     .writes = W::writes_file},
    {.number = command::UR,
     .catalogue = {"UR", "  UR Upload range        ", other, false, true},
     .run = upload_range,
     .check = upload_range_step,
     .words = WordsTaken::rest_of_line(),
     .file = FileNamed(FileRole::upload_file, upload_range_name, result::upload_not_opened),
     .writes = W::writes_file},
    {.number = command::SS,
     .catalogue = {"SS", "  SS Specify Object File ", configuration_and_display, true, true},
     .run = select_object_file,
     .check = object_file_step,
     .words = WordsTaken::rest_of_line(),
     .file = FileNamed(FileRole::object_file, whole_rest, result::file_not_found),
     .writes = W::nothing},
    {.number = command::SM,
     .catalogue = {"SM", "  SM Show module         ", configuration_and_display, false, true},
     .run = show_module,
     .check = show_range_step,
     .words = WordsTaken::words(2),
     .file = no_file,
     .writes = W::nothing},
    {.number = command::HE,
     .catalogue = {"HE", "  HE Help                ", other, true, true},
     .run = help_command,
     .check = refuses_nothing,
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::nothing},
    {.number = command::QU,
     .catalogue = {"QU", "  QU Quit                ", other, true, true},
     .run = quit_command,
     .check = refuses_nothing,
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::nothing},
    {.number = command::RE,
     .catalogue = {"RE", "  RE Reset chip          ", configuration_and_display, true, true},
     .run = reset_chip_command,
     .check = reset_step,
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::nothing},
    user_row<19>(),
    user_row<20>(),
    user_row<21>(),
    user_row<22>(),
    user_row<23>(),
    user_row<24>(),
    {.number = command::DE,
     .catalogue = {"DE", "  DE Delay N Msecs       ", none, true, false},
     .run = delay_command,
     .check = delay_step,
     .words = WordsTaken::words(1),
     .file = no_file,
     .writes = W::nothing},
    {.number = command::VC,
     .catalogue = {"VC", "  VC Verify CRC of Object File to Module", verify, false, false},
     .run = verify_crc,
     .check = verify_crc_step,
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::nothing},
    {.number = command::PT,
     .catalogue = {"PT", "  PT Program Trim Value  ", program, false, false},
     .run = program_trim,
     .check = program_trim_step,
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::programs_part},
    {.number = command::SA,
     .catalogue = {"SA", "  SA Show Algorithm Source  ", other, false, true},
     .run = show_algorithm_source,
     .check = refuses_nothing,
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::nothing},
    {.number = command::CS,
     .catalogue = {"CS", "  CS Choose Serial File  ", configuration_and_display, false, true},
     .run = choose_serial_file,
     .check = serial_file_step,
     .words = WordsTaken::rest_of_line(),
     .file = FileNamed(FileRole::serial_number_file, whole_rest, result::file_not_found),
     .writes = W::nothing},
    {.number = command::PS,
     .catalogue = {"PS", "  PS Program Serial Number ", program, false, true},
     .run = program_serial_number,
     .check = serial_number_step,
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::spends_number},
    {.number = command::GO,
     .catalogue = {"GO", "  GO Start Code Running  ", other, true, false},
     .run = start_target_code,
     .check = start_code_step,
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::nothing},
    {.number = command::EN,
     .catalogue = {"EN", "  EN Erase if not Blank ", erase_and_blank_check, false, true},
     .run = erase_if_not_blank_command,
     .check = erase_if_not_blank_step,
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::erases_part},
    {.number = command::PR,
     .catalogue = {"PR", "  PR Program Module Range", program, false, true},
     .run = program_module_range,
     .check = program_range_step,
     .words = WordsTaken::words(2),
     .file = no_file,
     .writes = W::programs_part},
    {.number = command::SC,
     .catalogue = {"SC", "  SC Show Module CRC", verify, false, false},
     .run = show_module_crc,
     .check = show_crc_step,
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::nothing},
    {.number = command::VV,
     .catalogue = {"VV", "  VV Verify Module CRC to Value", verify, false, false},
     .run = verify_module_crc_value,
     .check = crc_value_step,
     .words = WordsTaken::words(1),
     .file = no_file,
     .writes = W::nothing},
});

// Runs at compile time over all 35 rows. For example, declarations[0] must be number 1 (BM), and
// declarations[18], the first user row, must be number 19.
constexpr bool numbered_in_order() {
  for (std::size_t i = 0; i < declarations.size(); ++i) {
    if (declarations[i].number != i + 1) return false;
  }
  return true;
}
static_assert(numbered_in_order(), "each command's row stands at its number");
// The table may hold fewer rows than command_count; numbers past its end have no row, and
// command_declaration returns nullptr for them.
static_assert(declarations.size() <= command_count, "the catalogue holds every command");

}  // namespace

std::span<const CommandDeclaration> command_declarations() { return declarations; }

const CommandDeclaration* command_declaration(std::uint16_t number) {
  // Zero and any number past the last row give nullptr. Otherwise the row sits at number - 1:
  // number 9, for instance, is declarations[8], the CM row.
  if (number < 1 || number > declarations.size()) return nullptr;
  return &declarations[number - 1];
}

}  // namespace vx::programmer
