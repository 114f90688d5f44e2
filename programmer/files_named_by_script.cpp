#include "programmer/files_named_by_script.h"

#include <array>
#include <optional>
#include <string_view>

#include "foundation/kstring.h"
#include "programmer/choose_module.h"
#include "programmer/command_loop.h"
#include "programmer/command_table.h"
#include "programmer/script_file.h"

namespace vx::programmer {
namespace {

struct NamingCommand {
  std::uint16_t code;
  FileRole role;
};

constexpr std::array<NamingCommand, 5> naming_commands{{
    {command::CM, FileRole::algorithm_file},
    {command::SS, FileRole::object_file},
    {command::CS, FileRole::serial_number_file},
    {command::UM, FileRole::upload_file},
    {command::UR, FileRole::upload_file},
}};

std::optional<NamingCommand> naming_command(const ShortText& word) {
  for (const NamingCommand& naming : naming_commands) {
    if (command_catalogue()[naming.code - 1].mnemonic == word.view()) return naming;
  }
  return std::nullopt;
}

}  // namespace

std::vector<NamedFile> files_named_by_script(const ShortText& command_file) {
  std::vector<NamedFile> files;
  ScriptFile script;
  if (!script.open(command_file)) return files;
  ShortText line;
  while (script.read_line(line)) {
    std::size_t cursor = 1;
    const std::optional<NamingCommand> naming = naming_command(upper_case(line_word(line, cursor)));
    if (!naming) continue;
    const std::size_t comment = line.view().find(';');
    if (comment != std::string_view::npos) line.truncate(comment);
    // UR's range comes before its name.
    if (naming->code == command::UR) {
      line_word(line, cursor);
      line_word(line, cursor);
    }
    const ShortText rest = cursor <= line.size() ? trim(line.substr(cursor - 1)) : ShortText();
    files.push_back({naming->role, naming->code == command::CM ? cm_parameters(rest).name : rest});
  }
  return files;
}

}  // namespace vx::programmer
