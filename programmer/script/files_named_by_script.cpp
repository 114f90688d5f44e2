/*
 * Walks a command file's commands in order, up to the first QU, and lists each file that a
 * command's declaration says it names, with its role and the command's code. For an object file it
 * also looks for a .MAP and an .S19 companion. Each companion found is listed after the object
 * file, with the same role and code.
 */
#include "programmer/script/files_named_by_script.h"

#include <optional>

#include "foundation/kstring.h"
#include "loaders/companion_file.h"
#include "programmer/script/command_declarations.h"
#include "programmer/script/command_table.h"
#include "programmer/script/script_look_ahead.h"

namespace vx::programmer {

std::vector<NamedFile> files_named_by_script(ScriptFile& script) {
  std::vector<NamedFile> files;
  for (ScriptCommand command : script_commands(script)) {
    // The lines after it never run.
    if (command.code == command::QU) break;
    const CommandDeclaration* declaration = command_declaration(command.code);
    if (declaration == nullptr || !declaration->file.names_a_file()) continue;
    const FileRole role = declaration->file.role();
    const ShortText name = declaration->file.name(command);
    files.push_back({role, name, command.code});
    if (role != FileRole::object_file) continue;
    for (const char* extension : {".MAP", ".S19"}) {
      if (const std::optional<ShortText> companion = loaders::find_companion_file(name, extension)) {
        files.push_back({role, *companion, command.code});
      }
    }
  }
  return files;
}

}  // namespace vx::programmer
