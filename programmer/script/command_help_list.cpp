/*
 * Builds the help rows of commands and the command list made of them. command_description picks a
 * row by command number, and rebuild_command_list goes through the listed categories in order,
 * putting each heading and then the rows of that category's offered commands. It must run again
 * whenever the offered flags change.
 */
#include "programmer/script/command_help_list.h"

#include "foundation/kstring.h"
#include "programmer/engine/algorithm_file.h"
#include "programmer/script/command_table.h"
#include "programmer/engine/module_state.h"
#include "programmer/script/current_run.h"

namespace vx::programmer {
namespace {

// With the two leading blanks, a padded user name makes a row 25 wide, the same width as a blank
// row.
constexpr std::size_t user_name_width = 23;
constexpr std::size_t blank_row_width = 25;

}  // namespace

ShortText command_description(std::int32_t number) {
  if (number == command::CM) return ShortText("  CM Choose module .") + algorithm_family + "P  ";
  if (number >= command::first_user && number <= command::last_user) {
    // User command n sits at index n - first_user; for example, first_user itself reads entry 0.
    const UserCommand& user = module_state().user_commands[static_cast<std::size_t>(number - command::first_user)];
    return "  " + pad_blanks(user.name, user_name_width);
  }
  if (number < 1 || number > command_count) return ShortText(blank_row_width, ' ');
  return ShortText(command_catalogue()[static_cast<std::size_t>(number - 1)].help_row);
}

void rebuild_command_list() {
  CommandTable& table = command_table();
  std::vector<ShortText>& list = table.help_list;
  list.clear();
  for (const HelpCategory category : listed_help_categories) {
    list.emplace_back(help_category_heading(category));
    for (std::int32_t n = 1; n <= command_count; ++n) {
      const auto index = static_cast<std::size_t>(n);
      // The catalogue is 0-based and the table entries are 1-based, so both are read for command
      // n. An offered command of another category waits for its own heading.
      if (command_catalogue()[index - 1].category == category && table.entries[index].offered) {
        list.push_back(command_description(n));
      }
    }
  }
}

}  // namespace vx::programmer
