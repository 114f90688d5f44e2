/*
 * Declares every script command exactly once, as one row per command number in a compile-time
 * table. A row binds its catalogue entry (mnemonic, help text, category, two flags) to its steps:
 * a line check that turns the words into typed parameters, a script-check step that advances the
 * check state, and a handler that runs with the same parameters. The row also gives the words it
 * takes, the file it names, what it writes, what enables it and how later lines see the module.
 * Small adapters here bend handlers that need the module window or a user number into the plain
 * handler shapes CommandSteps accepts, and two static_asserts keep each row at the index its
 * number gives.
 */
#include "programmer/script/command_declarations.h"

#include <array>

#include "foundation/kstring.h"
#include "foundation/status_output.h"
#include "programmer/engine/choose_module.h"
#include "programmer/engine/chosen_module.h"
#include "programmer/script/command_lines.h"
#include "programmer/script/command_loop.h"
#include "programmer/engine/crc_commands.h"
#include "programmer/engine/erase_commands.h"
#include "programmer/engine/module_commands.h"
#include "programmer/engine/module_offers.h"
#include "programmer/engine/program_commands.h"
#include "programmer/engine/serial_commands.h"
#include "programmer/engine/trim_commands.h"
#include "programmer/engine/upload_commands.h"
#include "programmer/engine/utility_commands.h"
#include "programmer/engine/verify_commands.h"

namespace vx::programmer {
namespace {

// The end of the chosen module's window, narrowed to the int32 range the programming, verify and
// upload handlers take.
std::int32_t window_end(const EngineRun& run) {
  return static_cast<std::int32_t>(current_module_window(run.module).window_end());
}

// PM takes no words, so this adapter supplies the whole module window, cm_base through window_end,
// as its range; VM and UM use the same window below.
void program_whole_module(EngineRun& run) { program_module(run, current_module_window(run.module).cm_base, window_end(run)); }

void verify_whole_module(EngineRun& run) { verify_module(run, current_module_window(run.module).cm_base, window_end(run)); }

void upload_whole_module(EngineRun& run, const UploadTarget& target) {
  upload_module(run, current_module_window(run.module).cm_base, window_end(run), target);
}

// Only writes to the debug output: a blank line, then the pointer to the documentation file.
void help_command(EngineRun&) {
  WRITELN_TO_DEBUG("");
  WRITE_TO_DEBUG("Look at file cquill.doc for program information.");
}

// A handler is a function pointer template argument and cannot capture anything, so each user
// command gets its own instantiation with its number fixed at compile time.
template <std::uint16_t number>
void user_command(EngineRun& run, const UserParameter& parameter) {
  run_user_function(run, number, parameter);
}

// The trimmed rest of the line is the file name for SS and CS.
ShortText whole_rest(const ScriptCommand& line) { return trim(line.parameters()); }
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
using S = CommandSteps;
using E = ModuleEnable;
using M = ModuleAfter;
// No name function: names_a_file() is false, and its refusal result is success, so it is never
// used.
constexpr FileNamed no_file = FileNamed::none();

// The user command rows differ only in their number. Each row's mnemonic "uc" and empty help text
// stand until take_user_command fills its slot. A user command is enabled by its USER= line rather
// than by a module, so set_enables leaves it alone. It counts as erasing the part, so the whole
// script is checked before it runs.
template <std::uint16_t number>
constexpr CommandDeclaration user_row() {
  return {.number = number,
          .catalogue = {{"uc", "", algorithm_specific, false, false}},
          .steps = S::checked<UserParameter, user_parameter_line, user_command_step, user_command<number>>(),
          .words = WordsTaken::user_parameter(),
          .file = no_file,
          .writes = W::erases_part,
          .enabled = E::not_by_module(),
          .module = M::as_before};
}

// Rows stand in number order from BM (1) to VV (35), with the user rows at 19 to 24. std::to_array
// sizes the array from the rows. Every member must be written out: the Required parts,
// CommandSteps, WordsTaken and ModuleEnable have no usable default constructor, and FileNamed's
// default is private, so a row that leaves one out does not compile. Only CM, RE and GO set module
// to anew, so the lines after them are read with the module and enables they leave.
constexpr auto declarations = std::to_array<CommandDeclaration>({
    {.number = command::BM,
     .catalogue = {{"BM", "  BM Blank check module  ", erase_and_blank_check, false, true}},
     .steps = S::without_words<blank_check_module_step, blank_check_module_command>(),
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::nothing,
     .enabled = E::when(offers_blank_check),
     .module = M::as_before},
    {.number = command::BR,
     .catalogue = {{"BR", "  BR Blank check range   ", erase_and_blank_check, false, true}},
     .steps = S::checked<ParameterRange, blank_check_range_line, leaves_nothing, blank_check_range>(),
     .words = WordsTaken::words(2),
     .file = no_file,
     .writes = W::nothing,
     .enabled = E::when(offers_range_blank_check),
     .module = M::as_before},
    {.number = command::EB,
     .catalogue = {{"EB", "  EB Erase byte range    ", erase_and_blank_check, false, true}},
     .steps = S::checked<ParameterRange, erase_byte_range_line, erase_byte_range_step, erase_byte_range>(),
     .words = WordsTaken::words(2),
     .file = no_file,
     .writes = W::erases_part,
     .enabled = E::when(offers_byte_range_erase),
     .module = M::as_before},
    {.number = command::EW,
     .catalogue = {{"EW", "  EW Erase word range    ", erase_and_blank_check, false, true}},
     .steps = S::checked<ParameterRange, erase_word_range_line, erase_word_range_step, erase_word_range>(),
     .words = WordsTaken::words(2),
     .file = no_file,
     .writes = W::erases_part,
     .enabled = E::when(offers_word_range_erase),
     .module = M::as_before},
    {.number = command::EM,
     .catalogue = {{"EM", "  EM Erase module        ", erase_and_blank_check, false, true}},
     .steps = S::without_words<erase_module_step, erase_module_command>(),
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::erases_part,
     .enabled = E::when(offers_module_erase),
     .module = M::as_before},
    {.number = command::PB,
     .catalogue = {{"PB", "  PB Program bytes       ", program, false, true}},
     .steps = S::checked<ValueLine, program_bytes_line, program_bytes_step, program_bytes>(),
     .words = WordsTaken::rest_of_line(),
     .file = no_file,
     .writes = W::programs_part,
     .enabled = E::when(offers_byte_programming),
     .module = M::as_before},
    {.number = command::PW,
     .catalogue = {{"PW", "  PW Program words       ", program, false, true}},
     .steps = S::checked<ValueLine, program_words_line, program_words_step, program_words>(),
     .words = WordsTaken::rest_of_line(),
     .file = no_file,
     .writes = W::programs_part,
     .enabled = E::when(offers_word_programming),
     .module = M::as_before},
    {.number = command::PM,
     .catalogue = {{"PM", "  PM Program module      ", program, false, true}},
     .steps = S::without_words<program_module_step, program_whole_module>(),
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::programs_part,
     .enabled = E::when(offers_programming),
     .module = M::as_before},
    // CM erases a secured part, and checks the script itself before it does.
    {.number = command::CM,
     .catalogue = {{"CM", "", configuration_and_display, true, true}},
     .steps = S::checked<CmParameters, choose_module_line, choose_module_step, choose_module_command>(),
     .words = WordsTaken::rest_of_line(),
     .file = FileNamed(FileRole::algorithm_file, algorithm_name, result::algorithm_missing),
     .writes = W::nothing,
     .enabled = E::not_by_module(),
     .module = M::anew},
    {.number = command::VM,
     .catalogue = {{"VM", "  VM Verify module (All Bytes)", verify, false, true}},
     .steps = S::without_words<verify_module_step, verify_whole_module>(),
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::nothing,
     .enabled = E::every_module(),
     .module = M::as_before},
    {.number = command::VR,
     .catalogue = {{"VR", "  VR Verify range        ", verify, false, true}},
     .steps = S::checked<ParameterRange, verify_range_line, verify_range_step, verify_range>(),
     .words = WordsTaken::words(2),
     .file = no_file,
     .writes = W::nothing,
     .enabled = E::every_module(),
     .module = M::as_before},
    {.number = command::UM,
     .catalogue = {{"UM", "  UM Upload module       ", other, false, true}},
     .steps = S::checked<UploadTarget, upload_module_line, upload_module_step, upload_whole_module>(),
     .words = WordsTaken::rest_of_line(),
     .file = FileNamed(FileRole::upload_file, upload_module_name, result::upload_not_opened),
     .writes = W::writes_file,
     .enabled = E::every_module(),
     .module = M::as_before},
    {.number = command::UR,
     .catalogue = {{"UR", "  UR Upload range        ", other, false, true}},
     .steps = S::checked<UploadRangeLine, upload_range_line, upload_range_step, upload_range>(),
     .words = WordsTaken::rest_of_line(),
     .file = FileNamed(FileRole::upload_file, upload_range_name, result::upload_not_opened),
     .writes = W::writes_file,
     .enabled = E::every_module(),
     .module = M::as_before},
    {.number = command::SS,
     .catalogue = {{"SS", "  SS Specify Object File ", configuration_and_display, true, true}},
     .steps = S::checked<NamedFileLine, object_file_line, object_file_step, select_object_file>(),
     .words = WordsTaken::rest_of_line(),
     .file = FileNamed(FileRole::object_file, whole_rest, result::file_not_found),
     .writes = W::nothing,
     .enabled = E::not_by_module(),
     .module = M::as_before},
    {.number = command::SM,
     .catalogue = {{"SM", "  SM Show module         ", configuration_and_display, false, true}},
     .steps = S::checked<ParameterRange, show_range_line, leaves_nothing, show_module>(),
     .words = WordsTaken::words(2),
     .file = no_file,
     .writes = W::nothing,
     .enabled = E::every_module(),
     .module = M::as_before},
    {.number = command::HE,
     .catalogue = {{"HE", "  HE Help                ", other, true, true}},
     .steps = S::refusing_nothing<help_command>(),
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::nothing,
     .enabled = E::not_by_module(),
     .module = M::as_before},
    {.number = command::QU,
     .catalogue = {{"QU", "  QU Quit                ", other, true, true}},
     .steps = S::refusing_nothing<quit_command>(),
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::nothing,
     .enabled = E::not_by_module(),
     .module = M::as_before},
    {.number = command::RE,
     .catalogue = {{"RE", "  RE Reset chip          ", configuration_and_display, true, true}},
     .steps = S::without_words<reset_step, reset_chip_command>(),
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::nothing,
     .enabled = E::not_by_module(),
     .module = M::anew},
    user_row<19>(),
    user_row<20>(),
    user_row<21>(),
    user_row<22>(),
    user_row<23>(),
    user_row<24>(),
    {.number = command::DE,
     .catalogue = {{"DE", "  DE Delay N Msecs       ", none, true, false}},
     .steps = S::checked<DelayLine, delay_line, leaves_nothing, delay_command>(),
     .words = WordsTaken::words(1),
     .file = no_file,
     .writes = W::nothing,
     .enabled = E::not_by_module(),
     .module = M::as_before},
    {.number = command::VC,
     .catalogue = {{"VC", "  VC Verify CRC of Object File to Module", verify, false, false}},
     .steps = S::without_words<verify_crc_step, verify_crc>(),
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::nothing,
     .enabled = E::when(offers_crc),
     .module = M::as_before},
    {.number = command::PT,
     .catalogue = {{"PT", "  PT Program Trim Value  ", program, false, false}},
     .steps = S::without_words<program_trim_step, program_trim>(),
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::programs_part,
     .enabled = E::when(offers_trim),
     .module = M::as_before},
    {.number = command::SA,
     .catalogue = {{"SA", "  SA Show Algorithm Source  ", other, false, true}},
     .steps = S::refusing_nothing<show_algorithm_source>(),
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::nothing,
     .enabled = E::every_module(),
     .module = M::as_before},
    {.number = command::CS,
     .catalogue = {{"CS", "  CS Choose Serial File  ", configuration_and_display, false, true}},
     .steps = S::checked<NamedFileLine, serial_file_line, serial_file_step, choose_serial_file>(),
     .words = WordsTaken::rest_of_line(),
     .file = FileNamed(FileRole::serial_number_file, whole_rest, result::file_not_found),
     .writes = W::nothing,
     .enabled = E::when(offers_serial_numbers),
     .module = M::as_before},
    {.number = command::PS,
     .catalogue = {{"PS", "  PS Program Serial Number ", program, false, true}},
     .steps = S::without_words<serial_number_step, program_serial_number>(),
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::spends_number,
     .enabled = E::when(offers_serial_numbers),
     .module = M::as_before},
    {.number = command::GO,
     .catalogue = {{"GO", "  GO Start Code Running  ", other, true, false}},
     .steps = S::without_words<start_code_step, start_target_code>(),
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::nothing,
     .enabled = E::every_module(),
     .module = M::anew},
    {.number = command::EN,
     .catalogue = {{"EN", "  EN Erase if not Blank ", erase_and_blank_check, false, true}},
     .steps = S::without_words<erase_if_not_blank_step, erase_if_not_blank_command>(),
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::erases_part,
     .enabled = E::when(offers_module_erase),
     .module = M::as_before},
    {.number = command::PR,
     .catalogue = {{"PR", "  PR Program Module Range", program, false, true}},
     .steps = S::checked<ParameterRange, program_range_line, program_range_step, program_module_range>(),
     .words = WordsTaken::words(2),
     .file = no_file,
     .writes = W::programs_part,
     .enabled = E::every_module(),
     .module = M::as_before},
    {.number = command::SC,
     .catalogue = {{"SC", "  SC Show Module CRC", verify, false, false}},
     .steps = S::without_words<show_crc_step, show_module_crc>(),
     .words = WordsTaken::words(0),
     .file = no_file,
     .writes = W::nothing,
     .enabled = E::when(offers_crc),
     .module = M::as_before},
    {.number = command::VV,
     .catalogue = {{"VV", "  VV Verify Module CRC to Value", verify, false, false}},
     .steps = S::checked<CrcValueLine, crc_value_line, crc_value_step, verify_module_crc_value>(),
     .words = WordsTaken::words(1),
     .file = no_file,
     .writes = W::nothing,
     .enabled = E::when(offers_crc),
     .module = M::as_before},
});

// Row i must carry number i + 1, so that command_declaration can index directly. For example, row
// 0 must hold command::BM == 1, and user_row<19>() sits at index 18. The number is Required, so it
// is read through operator*.
constexpr bool numbered_in_order() {
  for (std::size_t i = 0; i < declarations.size(); ++i) {
    if (*declarations[i].number != i + 1) return false;
  }
  return true;
}
// Evaluated at compile time, so a row inserted out of order or with a wrong number fails the
// build.
static_assert(numbered_in_order(), "each command's row stands at its number");
// The table may be shorter than the catalogue; numbers past the last row have no declaration.
static_assert(declarations.size() <= command_count, "the catalogue holds every command");

}  // namespace

// The span views the static constexpr array, so it stays valid for the whole run.
std::span<const CommandDeclaration> command_declarations() { return declarations; }

// A command number maps to the row at number - 1; for example, 35 gives declarations[34], the VV
// row.
const CommandDeclaration* command_declaration(std::uint16_t number) {
  // Number 0 and any number past the last row, 36 and up with 35 rows, give nullptr rather than an
  // out-of-range index.
  if (number < 1 || number > declarations.size()) return nullptr;
  return &declarations[number - 1];
}

}  // namespace vx::programmer
