/*
 * Checks how preprocess_command_file reads the configuration lines of a command file, the lines
 * led by a colon. It covers how each keyword sets the power, delay and trim settings, how every
 * line read is reported with its number, and which lines only warn and which halt the pass with
 * 47. Each case writes its own file, runs the pass, and compares the settings and the status lines
 * written.
 */
#include <gtest/gtest.h>

#include "programmer_fixture.h"

namespace vx::programmer {
namespace {

using test::ProgrammerTest;

// One configuration line with the supply selection, power-off-on-exit flag and relay flag expected
// after it is read.
struct PowerCase {
  const char* line;
  std::uint8_t voltage;
  bool power_off_on_exit;
  bool relays;
};

TEST_F(ProgrammerTest, ConfigurationLinesSetThePowerOptions) {
  // A keyword in lower case is taken, and $32 reads as hex for 50. Voltage 33 is unknown, so the
  // 77 set before the pass stays. :POWEROFFONEXIT 0 sets power_off_on_exit and 1 clears it.
  // :USEPRORELAY with no word, or with a word that is not a number, keeps the relays in use, while
  // 0 turns them off.
  const PowerCase cases[] = {
      {":DEVICEPOWER 50", 255, false, true},
      {"    :DEVICEPOWER $32", 255, false, true},
      {":DEVICEPOWER 20 ; 2.0 V", 0, false, true},
      {":devicepower 3", 128, false, true},
      {":DEVICEPOWER 33", 77, false, true},
      {":POWEROFFONEXIT 0", 77, true, true},
      {":POWEROFFONEXIT 1", 77, false, true},
      {":USEPRORELAY", 77, false, true},
      {":USEPRORELAY x", 77, false, true},
      {":USEPRORELAY 0", 77, false, false},
  };
  for (const PowerCase& c : cases) {
    vx::reset_connection_settings();
    // 77 is not a value any listed line yields, so a case that leaves the voltage alone shows it
    // unchanged.
    vx::connection_settings().supply_selection = 77;
    const std::string file = write("power.cfg", std::string("CM x\n") + c.line + "\n");
    EXPECT_FALSE(halt_of([&] { preprocess_command_file(ShortText(file)); })) << c.line;
    EXPECT_EQ(vx::connection_settings().supply_selection, c.voltage) << c.line;
    EXPECT_EQ(vx::connection_settings().power_off_on_exit, c.power_off_on_exit) << c.line;
    EXPECT_EQ(vx::connection_settings().power_relays_in_use, c.relays) << c.line;
    // The report gives the line number, then \x01, then the line exactly as written, leading
    // blanks included.
    EXPECT_EQ(lines().back(), "Pre-processed line 2 Ok :\x01" + std::string(c.line)) << c.line;
  }
  // The passes leave the default radix for command numbers at 16.
  EXPECT_EQ(command_tokens().default_radix, 16);
}

TEST_F(ProgrammerTest, AnUnknownVoltageIsReportedAndThePassGoesOn) {
  const std::string file = write("power.cfg", ":DEVICEPOWER 33\n:POWERUPDELAY 7\n");
  preprocess_command_file(ShortText(file));
  // The error is written before that line's report, and the next line is still read and applied.
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         "Error specify voltage. Allowed values are 20 (for 2.0v), 30 (for 3.0v), or 50 (for 5.0v).",
                         "Pre-processed line 1 Ok :\x01:DEVICEPOWER 33", "Pre-processed line 2 Ok :\x01:POWERUPDELAY 7"}));
  EXPECT_EQ(vx::connection_settings().supply_selection, 255);
  EXPECT_EQ(vx::connection_settings().power_up_delay_ms, 7);
}

// A word the line's command does not read is named, as a command's extra words are.
TEST_F(ProgrammerTest, WordsAConfigurationLineDoesNotTakeAreNamed) {
  const std::string file = write("extra.cfg", ":DEVICEPOWER 30 50\n:CUSTOMTRIMREF 32768 40000 ; a remark\n:POWERUPDELAY 7\n");
  preprocess_command_file(ShortText(file));
  // Each extra word is warned about just before its line's report, and the words that were read
  // are still applied, so 30 sets the supply to 128.
  EXPECT_EQ(lines(), (std::vector<std::string>{"Warning - \"50\" is passed over: :DEVICEPOWER does not take it.",
                                              "Pre-processed line 1 Ok :\x01:DEVICEPOWER 30 50",
                                              "Warning - \"40000\" is passed over: :CUSTOMTRIMREF does not take it.",
                                              "Pre-processed line 2 Ok :\x01:CUSTOMTRIMREF 32768 40000 ; a remark",
                                              "Pre-processed line 3 Ok :\x01:POWERUPDELAY 7"}));
  EXPECT_EQ(vx::connection_settings().supply_selection, 128);
}

TEST_F(ProgrammerTest, DelaysAreDecimalWhilePreprocessing) {
  const std::string file = write("delays.cfg", ":POWERUPDELAY 10\n:POWERDOWNDELAY 20H\n");
  preprocess_command_file(ShortText(file));
  EXPECT_EQ(vx::connection_settings().power_up_delay_ms, 10);
  // 20H has the H suffix and reads as hex 0x20, which is 32 ms, while 10 with no suffix stays
  // decimal.
  EXPECT_EQ(vx::connection_settings().power_down_delay_ms, 32);
}

TEST_F(ProgrammerTest, TheCustomTrimReferenceNeedsANumber) {
  const std::string file = write("trim.cfg", ":CUSTOMTRIMREF 32768.5\n");
  preprocess_command_file(ShortText(file));
  EXPECT_EQ(engine_settings().trim.custom_reference, 32768.5L);
  EXPECT_TRUE(engine_settings().trim.custom_override);

  // A word that is not a number, or no word at all, clears the override but keeps the reference
  // set before.
  for (const char* line : {":CUSTOMTRIMREF abc", ":CUSTOMTRIMREF"}) {
    preprocess_command_file(ShortText(write("trim.cfg", std::string(line) + "\n")));
    EXPECT_FALSE(engine_settings().trim.custom_override) << line;
    EXPECT_EQ(engine_settings().trim.custom_reference, 32768.5L) << line;
  }
}

TEST_F(ProgrammerTest, BadConfigurationLinesEndTheScriptWith47) {
  const std::pair<const char*, const char*> cases[] = {
      {":POWERUPDELAY", "Pre-Processing Error on line 2 of script.(':POWERUPDELAY')"},
      {"  :FOO 1", "Pre-Processing Error on line 2 of script.('  :FOO 1')"},
      {":POWEROFFONEXIT %12", "Pre-Processing Error on line 2 of script.(':POWEROFFONEXIT %12')"},
  };
  for (const auto& [line, report] : cases) {
    const std::string file = write("bad.cfg", std::string("rem\n") + line + "\n:DEVICEPOWER 20\n");
    vx::connection_settings().supply_selection = 255;
    // The halt before ends the program, and a program on its way out writes no status lines.
    run_state().program_ending = false;
    // Each case halts, so the ending flag and the application state are reset before the next run.
    ws::reset_application();
    EXPECT_EQ(halt_of([&] { preprocess_command_file(ShortText(file)); }), 47) << line;
    const std::vector<std::string> shown = lines();
    EXPECT_NE(std::find(shown.begin(), shown.end(), std::string(report)), shown.end()) << line;
    EXPECT_EQ(vx::connection_settings().supply_selection, 255) << "the pass stops at the bad line";
    EXPECT_EQ(command_tokens().default_radix, 16);
  }
}

TEST_F(ProgrammerTest, AMissingOrWildcardFileOrAFolderIsPassedOver) {
  // The empty name is the folder itself, and none of the three yields a halt or a status line.
  for (const std::string& name : {dir.file("none.cfg"), dir.file("*.cfg"), dir.file("")}) {
    EXPECT_FALSE(halt_of([&] { preprocess_command_file(ShortText(name)); }));
  }
  EXPECT_TRUE(lines().empty());
}

// Past the characters kept, blanks lose nothing; anything else could be the end of the number.
TEST_F(ProgrammerTest, AnOverlongLineIsTakenOnlyWhenWhatIsCutIsBlank) {
  preprocess_command_file(ShortText(write("long.cfg", ":POWERUPDELAY 9" + std::string(300, ' ') + "\n:POWERDOWNDELAY 4\n")));
  EXPECT_EQ(vx::connection_settings().power_up_delay_ms, 9);
  EXPECT_EQ(vx::connection_settings().power_down_delay_ms, 4);
  EXPECT_EQ(lines().back(), "Pre-processed line 2 Ok :\x01:POWERDOWNDELAY 4");

  vx::connection_settings().power_up_delay_ms = 0;
  // The 14 characters of the keyword and blank, plus 239 blanks, put the first two digits at
  // characters 254 and 255. The cut falls inside the number, so the line is refused rather than
  // read as 12.
  const std::string cut = ":POWERUPDELAY " + std::string(239, ' ') + "12345";
  run_state().program_ending = false;
  ws::reset_application();
  EXPECT_EQ(halt_of([&] { preprocess_command_file(ShortText(write("long.cfg", cut + "\n"))); }), 47);
  EXPECT_EQ(vx::connection_settings().power_up_delay_ms, 0) << "never the 12 that was kept";
}

TEST_F(ProgrammerTest, LinesEndAtCarriageReturnsAloneOrMixedWithLineFeeds) {
  preprocess_command_file(ShortText(write("ends.cfg", ":POWERUPDELAY 10\r:POWERDOWNDELAY 20\r\n\r:DEVICEPOWER 50")));
  EXPECT_EQ(vx::connection_settings().power_up_delay_ms, 10);
  EXPECT_EQ(vx::connection_settings().power_down_delay_ms, 20);
  EXPECT_EQ(vx::connection_settings().supply_selection, 255);
  EXPECT_EQ(lines().back(), "Pre-processed line 4 Ok :\x01:DEVICEPOWER 50");
}

}  // namespace
}  // namespace vx::programmer
