#include "utilities/rescue_firmware_check.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "foundation/kstring.h"
#include "fwupdate/firmware_records.h"
#include "loaders/load_driver.h"
#include "loaders/object_image.h"
#include "programmer/engine/algorithm_file.h"
#include "programmer/engine/chosen_module.h"
#include "programmer/script/command_declarations.h"
#include "programmer/script/command_table.h"
#include "programmer/engine/module_state.h"
#include "programmer/engine/object_file_data.h"
#include "programmer/engine/program_commands.h"
#include "programmer/script/current_run.h"
#include "programmer/script/script_check.h"
#include "programmer/script/script_file.h"
#include "programmer/script/script_look_ahead.h"
#include "programmer/engine/step_check.h"

namespace vx::utilities {
namespace {

// The programmer's loaders as its start-up leaves them, while the checks run in this program.
class ObjectLoading {
 public:
  ObjectLoading() { loaders::start_object_loading(); }
  ~ObjectLoading() {
    loaders::finish_object_loading();
    loaders::clear_object_image();
  }
  ObjectLoading(const ObjectLoading&) = delete;
  ObjectLoading& operator=(const ObjectLoading&) = delete;
};

// A file that does not load its entry table whole leaves a module only the board's RAM tells; its
// keyword lines give an approximation: no preserve ranges, the module reaching the end of its last
// flash range.
void approximate_module(const ShortText& algorithm_file) {
  const std::optional<programmer::ModulePlace> place = programmer::read_module_place(algorithm_file);
  programmer::reset_module_state();
  if (!place) return;
  programmer::ModuleState& module = programmer::module_state();
  module.no_base_address = true;
  module.cm_base_address = place->base;
  module.entries[programmer::entry::module_start] = place->base;
  module.module_ranges = place->module_ranges;
  for (const programmer::AddressRange& range : place->module_ranges) {
    module.entries[programmer::entry::module_size] =
        std::max<std::uint32_t>(module.entries[programmer::entry::module_size], range.end + 1);
  }
}

// The command's last line says why, naming the place in the file.
ShortText refusal_line(const programmer::StepRefusal& refusal, std::string_view command, std::string_view when) {
  ShortText why = trim(refusal.why);
  for (auto line = refusal.lines.rbegin(); why.empty() && line != refusal.lines.rend(); ++line) why = trim(*line);
  while (!why.empty() && (why[why.size() - 1] == '.' || why[why.size() - 1] == '\x07')) why.truncate(why.size() - 1);
  if (why.empty()) why = "the programmer refuses the file";
  return "File error - " + why + " (" + ShortText(command) + " would refuse it" + ShortText(when) + ")";
}

// SS's refusal of the name as the programmer reads it from the line of the command file: a name
// the line cannot carry (a ";" opens a comment, blanks around it are dropped, a line end splits
// the line) would have SS take another file, or none.
std::optional<ShortText> selection_refusal(const ShortText& firmware_file, const std::string& command_file) {
  programmer::ScriptFile script;
  script.open_text(command_file);
  for (const programmer::ScriptCommand& line : programmer::script_commands(script)) {
    if (line.code != programmer::command::SS) continue;
    const ShortText parameters = line.parameters();
    const ShortText taken = trim(parameters);
    if (!line.cut && taken != firmware_file) {
      return "File error - the command file cannot name " + firmware_file + ": SS would read the name as \"" + taken + "\"";
    }
    if (const programmer::StepCheck refusal = programmer::object_file_selection_check(parameters, line.cut, programmer::file_roles())) {
      return refusal_line(*refusal, "SS", "");
    }
  }
  return std::nullopt;
}

// A line before the refused one erases the board.
bool after_an_erase(const std::string& command_file, std::int32_t refused_line) {
  programmer::ScriptFile script;
  script.open_text(command_file);
  for (const programmer::ScriptCommand& line : programmer::script_commands(script)) {
    if (line.line_number >= refused_line) break;
    const programmer::CommandDeclaration* declaration = programmer::command_declaration(line.code);
    if (declaration != nullptr && *declaration->writes == programmer::Writes::erases_part) return true;
  }
  return false;
}

// The programmer's own check of the script, over the command file fwrescue writes.
std::optional<ShortText> script_refusal(const std::string& command_file) {
  const ObjectLoading loading;
  const std::optional<programmer::RefusedLine> refused = programmer::script_text_refusal(command_file, approximate_module);
  if (!refused) return std::nullopt;
  const std::string_view mnemonic = programmer::command_catalogue()[refused->line.code - 1].mnemonic;
  return refusal_line(refused->refusal, mnemonic, after_an_erase(command_file, refused->line.line_number) ? " after the erase" : "");
}

}  // namespace

std::optional<ShortText> rescue_file_refusal(const ShortText& firmware_file, const ShortText& algorithm_file,
                                             const std::string& command_file) {
  const fwupdate::FirmwareFile checked = fwupdate::read_firmware_file(firmware_file, fwupdate::FirmwareFileForm::plain);
  loaders::clear_object_image();
  if (checked.fault) return checked.fault_line;
  // CM refuses an algorithm file it cannot read, or one without a base of its own (the command
  // file gives none), before anything is erased.
  const std::optional<programmer::ModulePlace> place = programmer::read_module_place(algorithm_file);
  if (!place || !place->no_base_address) return std::nullopt;
  const ShortText algorithm_name = file_name_part(algorithm_file);
  if (place->module_ranges.count == 0) {
    return "File error - " + algorithm_name + " names no flash ranges to check " + firmware_file + " against";
  }
  programmer::ModuleWindow window;
  window.cm_base = static_cast<std::int32_t>(place->base);
  window.module_ranges = programmer::relative_ranges(place->module_ranges);
  const auto in_module = [&window](std::uint32_t address, std::uint32_t length) {
    return programmer::record_within_ranges(window, 0, 0, static_cast<std::int32_t>(address), length);
  };
  if (std::optional<ShortText> outside =
          fwupdate::first_line_not_fitting(checked, in_module, ("outside the flash of " + algorithm_name).view())) {
    return outside;
  }
  if (std::optional<ShortText> refusal = selection_refusal(firmware_file, command_file)) return refusal;
  return script_refusal(command_file);
}

}  // namespace vx::utilities
