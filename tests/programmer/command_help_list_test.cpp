#include "programmer/script/command_help_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "programmer/script/command_table.h"
#include "programmer/engine/module_state.h"
#include "programmer/script/current_run.h"

namespace vx::programmer {
namespace {

class CommandHelpList : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_command_table_state();
    reset_module_state();
  }
  static std::vector<std::string> list() {
    std::vector<std::string> lines;
    for (const ShortText& line : command_table().help_list) lines.push_back(line.str());
    return lines;
  }
};

// Every row byte for byte: the fixed rows, the CM row, a user command's row and the unused numbers.
TEST_F(CommandHelpList, EveryRowAsItStands) {
  module_state().user_commands[1].name = "XP Erase page";
  const struct {
    std::int32_t number;
    const char* row;
  } cases[] = {
      {1, "  BM Blank check module  "},
      {2, "  BR Blank check range   "},
      {3, "  EB Erase byte range    "},
      {4, "  EW Erase word range    "},
      {5, "  EM Erase module        "},
      {6, "  PB Program bytes       "},
      {7, "  PW Program words       "},
      {8, "  PM Program module      "},
      {9, "  CM Choose module .S8P  "},
      {10, "  VM Verify module (All Bytes)"},
      {11, "  VR Verify range        "},
      {12, "  UM Upload module       "},
      {13, "  UR Upload range        "},
      {14, "  SS Specify Object File "},
      {15, "  SM Show module         "},
      {16, "  HE Help                "},
      {17, "  QU Quit                "},
      {18, "  RE Reset chip          "},
      {19, "                         "},
      {20, "  XP Erase page          "},
      {25, "  DE Delay N Msecs       "},
      {26, "  VC Verify CRC of Object File to Module"},
      {27, "  PT Program Trim Value  "},
      {28, "  SA Show Algorithm Source  "},
      {29, "  CS Choose Serial File  "},
      {30, "  PS Program Serial Number "},
      {31, "  GO Start Code Running  "},
      {32, "  EN Erase if not Blank "},
      {33, "  PR Program Module Range"},
      {34, "  SC Show Module CRC"},
      {35, "  VV Verify Module CRC to Value"},
      {36, "                         "},
      {70, "                         "},
      {0, "                         "},
      {71, "                         "},
  };
  for (const auto& c : cases) EXPECT_EQ(command_description(c.number).str(), c.row) << c.number;
}

// Each row of every number the catalogue holds names its own command (the catalogue's mnemonic is
// the row's first word); a number no command took yet has a blank row. A new command's row is
// checked as soon as it takes its number.
TEST_F(CommandHelpList, EachFixedRowNamesItsCommand) {
  const std::string blank_row(25, ' ');
  const auto& catalogue = command_catalogue();
  for (std::int32_t n = 1; n <= static_cast<std::int32_t>(catalogue.size()); ++n) {
    if (n >= command::first_user && n <= command::last_user) continue;
    const std::string row = command_description(n).str();
    const std::string_view mnemonic = catalogue[static_cast<std::size_t>(n - 1)].mnemonic;
    if (mnemonic == "!}") {
      EXPECT_EQ(row, blank_row) << n;
    } else {
      EXPECT_EQ(row.substr(2, 2), mnemonic) << n;
    }
  }
}

// The list holds the offered commands only, under their categories; CRC commands come with CM.
TEST_F(CommandHelpList, TheListFollowsTheOfferedFlags) {
  rebuild_command_list();
  const std::vector<std::string> at_start = list();
  ASSERT_EQ(at_start.size(), 6u + 23u);
  EXPECT_EQ(at_start[0], "Configuration and Display Commands");
  EXPECT_EQ(at_start[1], "  CM Choose module .S8P  ");
  const std::vector<std::string> verify{"Verify Commands", "  VM Verify module (All Bytes)", "  VR Verify range        "};
  EXPECT_NE(std::search(at_start.begin(), at_start.end(), verify.begin(), verify.end()), at_start.end());

  command_table().entries[command::VC].offered = true;
  rebuild_command_list();
  const std::vector<std::string> with_crc = list();
  ASSERT_EQ(with_crc.size(), at_start.size() + 1);
  const auto heading = std::find(with_crc.begin(), with_crc.end(), "Verify Commands");
  ASSERT_NE(heading, with_crc.end());
  EXPECT_EQ(*(heading + 3), "  VC Verify CRC of Object File to Module");
}

}  // namespace
}  // namespace vx::programmer
