/*
 * Scans a command file's commands and lists the file each naming command gives, with its role.
 * Each name is taken as that command would take it: after UR's two range words, and from CM's
 * parsed parameters. An object file also brings its .MAP and .S19 companions when
 * find_companion_file finds them.
 */
#include "programmer/files_named_by_script.h"

#include <array>
#include <optional>

#include "foundation/kstring.h"
#include "loaders/companion_file.h"
#include "programmer/choose_module.h"
#include "programmer/command_loop.h"
#include "programmer/command_table.h"
#include "programmer/script_look_ahead.h"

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

std::optional<FileRole> role_named_by(std::uint16_t code) {
  for (const NamingCommand& naming : naming_commands) {
    if (naming.code == code) return naming.role;
  }
  return std::nullopt;
}

}  // namespace

std::vector<NamedFile> files_named_by_script(ScriptFile& script) {
  std::vector<NamedFile> files;
  for (ScriptCommand command : script_commands(script)) {
    const std::optional<FileRole> role = role_named_by(command.code);
    if (!role) continue;
    // UR's range comes before its name.
    if (command.code == command::UR) {
      // Skipping the start and end words moves the cursor to the name.
      line_word(command.line, command.cursor);
      line_word(command.line, command.cursor);
    }
    const ShortText rest = trim(command.parameters());
    // CM's line holds more than the name, so only its parsed name is kept.
    const ShortText name = command.code == command::CM ? cm_parameters(rest).name : rest;
    files.push_back({*role, name, command.code});
    if (*role != FileRole::object_file) continue;
    // Companion files take the object file's role and command.
    for (const char* extension : {".MAP", ".S19"}) {
      if (const std::optional<ShortText> companion = loaders::find_companion_file(name, extension)) {
        files.push_back({*role, *companion, command.code});
      }
    }
  }
  return files;
}

}  // namespace vx::programmer
