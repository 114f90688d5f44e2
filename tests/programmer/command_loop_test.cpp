/*
 * Tests of the script command loop. Each test writes a script, opens it as
 * command_loop().command_file and drives get_next_command, run_command or usr_pickwindow_response
 * under halt_of, then checks the result, the status lines and the tables. Each line read is echoed
 * with a "REM>" or "CMD>" prefix and a \x01 byte; a line whose first word is not an enabled
 * command is a remark, at times with a warning, and the end of the file stops the script with 0
 * and a completion line. Cases in one test share the status lines, so next_script clears the
 * ending state between them and checks look only at the newest lines.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "interface/target_read_cache.h"
#include "programmer/script/command_loop.h"
#include "programmer/script/current_run.h"
#include "programmer/script/script_errors.h"
#include "programmer_fixture.h"

namespace vx::programmer {
namespace {

using test::ProgrammerTest;

class CommandLoopTest : public ProgrammerTest {
 protected:
  void open_script(const std::string& text) {
    // Every call rewrites script.cfg, so each case replaces the script of the case before.
    ASSERT_TRUE(command_loop().command_file.open(ShortText(write("script.cfg", text))));
  }
  // Each case is a script of its own: the halt of the case before ended the program, and the
  // loop looks for a cancel (handling messages) before each line.
  static void next_script() {
    run_state().program_ending = false;
    ws::reset_application();
  }
};

// Each line read is echoed after an empty line; "\r\n" loses its "\r", an empty line echoes only
// the prefix, and "cm;" warns because a sign glued to a mnemonic does not make a command.
TEST_F(CommandLoopTest, RemarksAreEchoedUntilTheEndEndsTheScriptSuccessfully) {
  open_script("first\r\n\n  ; only a comment\n:DEVICEPOWER 50\nGOX\ncm; glued\n");
  EXPECT_EQ(halt_of(get_next_command), 0);
  EXPECT_EQ(lines(), (std::vector<std::string>{"", "", "REM>\x01" "first", "", "REM>\x01", "", "REM>\x01  ; only a comment",
                                               "", "REM>\x01:DEVICEPOWER 50", "", "REM>\x01GOX", "", "REM>\x01" "cm; glued",
                                               "Warning - \"cm;\" is not a command; line taken as a remark.", "",
                                               " All programming steps completed."}));
  EXPECT_EQ(command_loop().command_code, 0);
}

TEST_F(CommandLoopTest, AMistypedOrGluedMnemonicIsWarnedAboutAndTakenAsARemark) {
  struct Case {
    const char* line;
    const char* warning;
  };
  // A warning comes for a two-letter first word that is no command (PN, vn, An) or for a mnemonic
  // with a sign, digit or byte above 0x7F glued on; other lengths, a two-letter word with a digit,
  // a non-mnemonic with a sign, and a word that only begins with a mnemonic pass in silence.
  const Case cases[] = {
      {"PN", "Warning - \"PN\" is not a command; line taken as a remark."},
      {"\tvn 1000 ; verify", "Warning - \"vn\" is not a command; line taken as a remark."},
      {"An erase comes first", "Warning - \"An\" is not a command; line taken as a remark."},
      {"P1 1000", nullptr},
      {"PMX", nullptr},
      {"P", nullptr},
      {"é 1", nullptr},
      {"PN;x", nullptr},
      {"; PN", nullptr},
      // A mnemonic with a sign or a digit glued on.
      {"PM;program", "Warning - \"PM;program\" is not a command; line taken as a remark."},
      {"VM,", "Warning - \"VM,\" is not a command; line taken as a remark."},
      {"  em. then pm", "Warning - \"em.\" is not a command; line taken as a remark."},
      {"EB1000 1FFF", "Warning - \"EB1000\" is not a command; line taken as a remark."},
      {"Re: the next board", "Warning - \"Re:\" is not a command; line taken as a remark."},
      {"QU!", "Warning - \"QU!\" is not a command; line taken as a remark."},
      // Words of a remark that begin with a mnemonic.
      {"Hello from the bench", nullptr},
      {"Reset the board first", nullptr},
      {"Program the part", nullptr},
      {"Verify", nullptr},
      // A byte above 0x7F is no letter of a word: a no-break space (UTF-8, or Latin-1 alone), an
      // ideographic space, a letter of another alphabet, a byte that is no UTF-8.
      {"PM\xC2\xA0", "Warning - \"PM\xC2\xA0\" is not a command; line taken as a remark."},
      {"em\xA0 1000", "Warning - \"em\xA0\" is not a command; line taken as a remark."},
      {"VM\xE3\x80\x80", "Warning - \"VM\xE3\x80\x80\" is not a command; line taken as a remark."},
      {"Re\xC3\xA7u", "Warning - \"Re\xC3\xA7u\" is not a command; line taken as a remark."},
      {"QU\xFF", "Warning - \"QU\xFF\" is not a command; line taken as a remark."},
  };
  for (const Case& c : cases) {
    open_script(std::string(c.line) + "\n");
    next_script();
    // Earlier cases' lines stay, so only the last lines are compared, as many as this case
    // expects.
    const std::size_t before = lines().size();
    EXPECT_EQ(halt_of(get_next_command), 0) << c.line;
    std::vector<std::string> expected{"REM>\x01" + std::string(c.line)};
    if (c.warning != nullptr) expected.emplace_back(c.warning);
    expected.insert(expected.end(), {"", " All programming steps completed."});
    const std::vector<std::string> shown = lines();
    ASSERT_GE(shown.size(), before + expected.size()) << c.line;
    EXPECT_EQ(std::vector<std::string>(shown.end() - static_cast<std::ptrdiff_t>(expected.size()), shown.end()), expected)
        << c.line;
  }
}

// A name that a cut line ends on is only the part of it that a text holds: another file.
TEST_F(CommandLoopTest, AFileNameCutWithItsLineIsRefusedAndTheFileItsFirstCharactersNameIsNotTouched) {
  // Builds the same 275-character path as the command-line test, inside a folder of 100 'd's.
  const std::filesystem::path folder = std::filesystem::path(dir.path()) / std::string(100, 'd');
  std::filesystem::create_directories(folder);
  const std::string long_name = folder.string() + "/" + std::string(275 - folder.string().size() - 1, 'n');
  const struct {
    std::string before_name;
    std::uint16_t code;
    std::int32_t result;
    std::string message;
  } cases[] = {
      {"CM ", command::CM, 41, " file does not exist."},
      {"SS ", command::SS, 16, "Object file " + folder.string()},
      {"CS ", command::CS, 16, ".SER file " + folder.string()},
      {"UM ", command::UM, 8, "Unable to open file " + folder.string()},
  };
  for (const auto& c : cases) {
    // The part of the name that fits in a 255-character line after the mnemonic: with "CM " (3
    // characters) that is the first 252 characters of the name, a file the test writes and checks
    // stays untouched.
    const std::string cut_name = (c.before_name + long_name).substr(c.before_name.size(), 255 - c.before_name.size());
    const std::string kept = "S9030000FC\n";
    std::ofstream(cut_name, std::ios::binary) << kept;
    open_script(c.before_name + long_name + "\n");
    // Each command is enabled by hand so that the name check, not the inactive-command check,
    // decides the result: 41 for CM, 16 for SS and CS, 8 for UM.
    command_table().entries[c.code].enabled = true;
    next_script();
    EXPECT_EQ(halt_of([] { run_command(current_run_context(), get_next_command()); }), c.result)
        << c.before_name;
    const std::vector<std::string> shown = lines();
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                            [&](const std::string& line) { return line.find(c.message) != std::string::npos; }))
        << c.before_name;
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                            [&](const std::string& line) {
                              return line.starts_with("File name longer than a name may be: " + folder.string());
                            }))
        << c.before_name;
    std::ifstream file(cut_name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), kept) << c.before_name;
    EXPECT_FALSE(std::filesystem::exists(long_name)) << c.before_name;
  }
}

// Whatever follows the name, a comment or blanks past the characters kept, loses nothing of it.
TEST_F(CommandLoopTest, ANameBeforeALongCommentOrLongBlanksIsWhole) {
  const std::string name = write("image.s19", "S9030000FC\n");
  // A comment of 300 characters, or 300 blanks before a comment, pushes the line past 255
  // characters, yet SS takes the name whole and runs without halting.
  for (const std::string& after : {" ; " + std::string(300, 'c'), std::string(300, ' ') + "\t ; select it"}) {
    open_script("SS " + name + after + "\n");
    command_table().entries[command::SS].enabled = true;
    programmer_run().object_file_name = "none";
    EXPECT_FALSE(halt_of([] { run_command(current_run_context(), get_next_command()); }));
    EXPECT_EQ(programmer_run().object_file_name, name);
  }
}

// A command whose parameters run past the characters kept never runs on the part that was kept.
TEST_F(CommandLoopTest, ACommandWhoseLineWasCutIsRefusedWith39) {
  std::string values;
  // 100 repeats of " AB" make 300 characters, so every line below runs past 255: the PB line, the
  // PW line with twice the values, and DE with its number after 300 blanks.
  for (int i = 0; i < 100; ++i) values += " AB";
  for (const std::string& line : {"PB C000" + values, "pw C100" + values + values, "DE" + std::string(300, ' ') + "5"}) {
    open_script(line + "\n");
    for (const std::uint16_t code : {command::PB, command::PW, command::DE}) command_table().entries[code].enabled = true;
    EXPECT_EQ(halt_of(get_next_command), 39) << line;
    const std::vector<std::string> shown = lines();
    EXPECT_NE(std::find(shown.begin(), shown.end(),
                        "Error - The command line is longer than 255 characters: its end was not read."),
              shown.end())
        << line;
  }
}

TEST_F(CommandLoopTest, AnEmptyFileEndsAtOnce) {
  open_script("");
  // An empty script gives only the two empty lines and the completion line, with result 0.
  EXPECT_EQ(halt_of(get_next_command), 0);
  EXPECT_EQ(lines(), (std::vector<std::string>{"", "", " All programming steps completed."}));
}

TEST_F(CommandLoopTest, AnEnabledCommandIsEchoedAndItsCommentCut) {
  open_script("\tgo 1200 ; start it\n");
  ScriptCommand command{};
  EXPECT_FALSE(halt_of([&command] { command = get_next_command(); }));
  EXPECT_EQ(command_loop().command_code, 31);
  EXPECT_EQ(command.code, 31);
  // The command keeps its text up to the comment, leading tab and trailing blank included, while
  // the echo shows the whole line and leaves the status line open.
  EXPECT_EQ(command.line, "\tgo 1200 ");
  EXPECT_EQ(lines().back(), "CMD>\x01\tgo 1200 ; start it");
  EXPECT_TRUE(status_output().line_open);
  // The cursor starts past the mnemonic, so the first word read is the address and the next is
  // empty.
  std::size_t cursor = command.cursor;
  EXPECT_EQ(line_word(command.line, cursor), "1200");
  EXPECT_EQ(line_word(command.line, cursor), "");
}

TEST_F(CommandLoopTest, CommandsTheAlgorithmDoesNotEnableEndTheScriptWith33) {
  // Commands not enabled stop with 33, the unused rows' "!}" included; the message is put straight
  // after the echoed line.
  for (const char* line : {"PM", "VC 1000", "!}"}) {
    open_script(std::string(line) + "\n");
    next_script();
    EXPECT_EQ(halt_of(get_next_command), 33) << line;
    const std::vector<std::string> shown = lines();
    EXPECT_NE(std::find(shown.begin(), shown.end(), "CMD>\x01" + std::string(line) + "Command is inactive for this .S8P file."),
              shown.end())
        << line;
  }
}

TEST_F(CommandLoopTest, ResettingTheTablesLeavesOnlyTheStartCommandsEnabled) {
  CommandTable& table = command_table();
  // Changes are planted in the enabled flags, a mnemonic, the algorithm flag and the module enable
  // entry, to show the reset puts each back.
  table.entries[8].enabled = true;
  table.entries[19].mnemonic = "XY";
  programmer_run().algorithm_loaded = true;
  module_state().entries[entry::module_enable] = 0x1234;
  reset_command_tables();
  std::vector<std::string> enabled;
  for (std::size_t n = 1; n <= command_count; ++n) {
    if (table.entries[n].enabled) enabled.push_back(table.entries[n].mnemonic.str());
  }
  // Only these seven commands start enabled, in table order; row 19 gets its "uc" back and row 36
  // keeps "!}".
  EXPECT_EQ(enabled, (std::vector<std::string>{"CM", "SS", "HE", "QU", "RE", "DE", "GO"}));
  EXPECT_EQ(table.entries[19].mnemonic, "uc");
  EXPECT_EQ(table.entries[36].mnemonic, "!}");
  EXPECT_FALSE(programmer_run().algorithm_loaded);
  EXPECT_EQ(module_state().entries[entry::module_enable], 0u);
  EXPECT_TRUE(table.entries[28].offered);
  EXPECT_FALSE(table.entries[27].offered);
}

TEST_F(CommandLoopTest, TheLoopRunsHelpAndEndsAtQuit) {
  open_script("HE\nqu\nREM never\n");
  // The cache is made valid first so that finding it invalid afterwards shows it is emptied after
  // a command.
  target_read_cache().valid = true;
  EXPECT_EQ(halt_of(usr_pickwindow_response), 0);
  EXPECT_FALSE(target_read_cache().valid) << "emptied after each command";
  EXPECT_TRUE(run_state().quit_requested);
  const std::vector<std::string> shown = lines();
  ASSERT_GE(shown.size(), 4u);
  EXPECT_EQ(shown[0], "CMD>\x01HE");
  EXPECT_EQ(shown[1].substr(0, 48), "Look at file cquill.doc for program information.");
  // HE runs in full; the error just before QU's echo comes because no port is open.
  EXPECT_EQ(shown[shown.size() - 2], "Error communicating to target processor - try a RESET.") << "no port is open";
  EXPECT_EQ(shown.back(), "CMD>\x01qu") << "QU ends the script before any check";
}

TEST_F(CommandLoopTest, AnOverlongLineKeepsItsFirst255Characters) {
  // A 300-character line is read as its first 255; the echo then shows 250 x's because the five
  // prefix characters, "REM>" and \x01, take the rest of the 255 a status text holds.
  open_script(std::string(300, 'x') + "\nnext\n");
  EXPECT_EQ(halt_of(get_next_command), 0);
  EXPECT_EQ(lines()[2], "REM>\x01" + std::string(250, 'x')) << "a status text holds 255 characters";
  EXPECT_EQ(lines()[4], "REM>\x01next");
}

TEST_F(CommandLoopTest, ScriptLineErrorsQuoteTheLine) {
  // A line left open on the debug output stays its own line, ahead of the error message.
  WRITE_TO_DEBUG("open line");
  // The error names its line number and quotes the line, then halts with 47 and a closing "ERROR
  // 47 during script!" line.
  EXPECT_EQ(halt_of([] { script_line_error(3, "Pre-Processing Error", ":FOO 1"); }), 47);
  EXPECT_EQ(lines(), (std::vector<std::string>{"open line", "Pre-Processing Error on line 3 of script.(':FOO 1')",
                                               "ERROR 47 during script!"}));
}

}  // namespace
}  // namespace vx::programmer
