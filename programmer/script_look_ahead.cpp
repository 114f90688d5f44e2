/*
 * Lists each script line that begins with a two-letter command mnemonic, with its catalogue code,
 * line number, comment-free text and the cursor behind the mnemonic. The file is rewound before
 * and after, so the command loop then reads it from its first line.
 */
#include "programmer/script_look_ahead.h"

#include <string_view>

#include "foundation/kstring.h"
#include "programmer/command_loop.h"
#include "programmer/command_table.h"

namespace vx::programmer {
namespace {

// The code is the 1-based catalogue position, so the third entry gives 3; 0 means no mnemonic
// matched.
std::uint16_t catalogue_code(const ShortText& word) {
  const auto& every_command = command_catalogue();
  for (std::size_t i = 0; i < every_command.size(); ++i) {
    if (every_command[i].mnemonic == word.view()) return static_cast<std::uint16_t>(i + 1);
  }
  return 0;
}

}  // namespace

std::vector<ScriptCommand> script_commands(ScriptFile& file) {
  std::vector<ScriptCommand> found;
  file.rewind();
  ShortText line;
  for (std::int32_t line_number = 1; file.read_line(line); ++line_number) {
    std::size_t cursor = 1;
    const ShortText word = upper_case(line_word(line, cursor));
    // Only two-character words are looked up; any other first word leaves the line out.
    const std::uint16_t code = word.size() == 2 ? catalogue_code(word) : 0;
    if (code == 0) continue;
    const std::size_t comment = line.view().find(';');
    if (comment != std::string_view::npos) line.truncate(comment);
    found.push_back({code, line_number, line, cursor});
  }
  file.rewind();
  return found;
}

}  // namespace vx::programmer
