/*
 * Tests of command-line parsing. Each test hands a word list to parse, which swaps in the
 * fixture's script path, resets the command line and the run's ending state, and runs
 * parse_command_line under halt_of to catch the script result it stops with. Outcomes are then
 * read from command_line(), startup_settings(), connection_settings(), programmer_run(), the
 * command table and the status lines, which shown searches by substring. The fixture writes
 * run.cfg, empties the port table and starts the serial transport for each test, and undoes all
 * three afterwards. A word list the parser accepts in full stops with reached_port, so most cases
 * expect that value.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "foundation/status_output.h"
#include "interface/port_table.h"
#include "interface/serial_transport.h"
#include "programmer/script/command_loop.h"
#include "programmer/script/current_run.h"
#include "programmer/startup/port_startup.h"
#include "programmer/startup/second_copy.h"
#include "programmer_fixture.h"
#include "support/pty_pair.h"
#include "sim/simulated_world.h"
#include "support/scoped_platform.h"

namespace vx::programmer {
namespace {

using test::ProgrammerTest;

// The bench has no debug interface: a command line that is read to its end stops at the
// port, which has no base address.
constexpr std::int32_t reached_port = 32;

class CommandLineTest : public ProgrammerTest {
 protected:
  // The port table is emptied here and again in the destructor so that a port stored by one test,
  // such as the address LPTADDR saves into entry 1, is never seen by the next.
  CommandLineTest() {
    script = write("run.cfg", "rem\n");
    reset_port_table();
    start_serial_transport();
  }
  ~CommandLineTest() override {
    // Ports are closed before the transport is finished, so no open port is left on a stopped
    // transport.
    close_all_ports();
    finish_serial_transport();
    reset_port_table();
  }

  // Parses the words, "SCRIPT" standing for an existing command file; the script result when it ended.
  std::optional<std::int32_t> parse(std::vector<std::string> words) {
    // Only a word spelled exactly SCRIPT is replaced, in any position; the case tests depend on
    // this, e.g. {"INTERFACE=usbquorvex", "port=usb3", "SCRIPT"} puts the file last.
    for (std::string& word : words) {
      if (word == "SCRIPT") word = script;
    }
    reset_command_line(words);
    // An earlier parse in the same test ended the program by halting, so the ending flag and the
    // application state are cleared to let this call run as a fresh start.
    run_state().program_ending = false;
    ws::reset_application();
    // A parse that returns without ending the script gives an empty optional, which compares
    // unequal to every expected result.
    return halt_of(parse_command_line);
  }

  // Matches a fragment anywhere in any status line, so a case can name just the start of a long
  // message or one that carries a quoted word after it.
  bool shown(const std::string& text) const {
    for (const std::string& line : lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::string script;
  // LPTADDR stores the address in the registry.
  test::ScopedSerialMapping registry;
  sim::SimulatedWorld bench{sim::Scenario{}};
};

// One refused command line: its words, the script result it must stop with, and a text that must
// appear among the status lines.
struct ErrorCase {
  std::vector<std::string> words;
  std::int32_t result;
  const char* message;
};

// Results seen here: 43 for a word not taken or a command file that cannot be used, 40 for no
// words when quill.cfg is absent, 42 for a bad number or address after an option, 54 for a port
// and interface that do not go together. An option given without its value, such as FREQ or
// LPTADDR last, is refused like a bad value; LPTADDR then quotes empty parentheses.
TEST_F(CommandLineTest, ErrorsEndTheScriptWithTheirResult) {
  const ErrorCase cases[] = {
      {{"X"}, 43, "Error - Invalid command line parameter (X)."},
      {{"SCRIPT", "0"}, 43, "Error - Invalid command line parameter (0)."},
      {{"SCRIPT", "9"}, 43, "Error - Invalid command line parameter (9)."},
      {{"SCRIPT", "nofile.cfg"}, 43, "Error - Invalid command line parameter (nofile.cfg)."},
      {{}, 40, "Configuration file not specified and file quill.cfg does not exist."},
      {{"SCRIPT", "FREQ", "abc"}, 42, "Error in frequency on command line."},
      {{"SCRIPT", "FREQ"}, 42, "Error in frequency on command line."},
      {{"SCRIPT", "BDM_SPEED", "x"}, 42, "Error in pci_delay number on command line."},
      {{"SCRIPT", "PCI_DELAY"}, 42, "Error in pci_delay number on command line."},
      {{"SCRIPT", "IO_DELAY_CNT", "65536"}, 42, "Error in io_delay_cnt number on command line."},
      {{"SCRIPT", "RESET_DELAY", "-1"}, 42, "Error in reset_delay number on command line."},
      {{"SCRIPT", "LPTADDR", "37G"}, 42, "Error in lptport address on command line.(37G)"},
      {{"SCRIPT", "LPTADDR"}, 42, "Error in lptport address on command line.()"},
      {{"SCRIPT", "/LOGFILE"}, 43, "Error in logfile name on command line.()"},
      {{"SCRIPT", "USBX"}, 54, "Error in Port/Interface settings on commandline."},
      {{"SCRIPT", "PORT=5", "INTERFACE=BDMQUORVEX"}, 54, "Error in Port/Interface settings on commandline."},
      {{"SCRIPT", "PORT=COM", "INTERFACE=TAMBERLY"}, 54, "Error in Port/Interface settings on commandline."},
      {{"SCRIPT", "PORT=USB0", "INTERFACE=USBQUORVEX"}, 54, "Error in Port/Interface settings on commandline."},
      {{"SCRIPT", "PORT=LPT1", "INTERFACE=USBQUORVEX"}, 54, "Error in Port/Interface settings on commandline."},
      {{"SCRIPT", "PORT=XYZ", "INTERFACE=TAMBERLYPRO"}, 54, "Error in Port/Interface settings on commandline."},
      {{"SCRIPT", "USB65521"}, 54, "Error in Port/Interface settings on commandline."},
      {{"SCRIPT", "PORT=COM65500"}, 54, "Error in Port/Interface settings on commandline."},
  };
  for (const ErrorCase& c : cases) {
    // Cleared before each case so that shown can only find the message this case produced.
    status_output().lines.clear();
    EXPECT_EQ(parse(c.words), c.result) << c.message;
    EXPECT_TRUE(shown(c.message)) << c.message;
  }
}

// A name longer than a text holds is refused whole: the file its first 255 characters name stays
// as it was, and the name itself is never made.
TEST_F(CommandLineTest, ANameLongerThanATextHoldsIsRefusedAndNoOtherFileIsTouched) {
  // Builds a path of exactly 275 characters: a folder named by 100 'd's under the test directory,
  // then a name of 'n's that fills up the rest. If the folder path is F characters long, the name
  // has 275 - F - 1 characters, and the slash makes up the one left.
  const std::filesystem::path folder = std::filesystem::path(dir.path()) / std::string(100, 'd');
  std::filesystem::create_directories(folder);
  const std::string long_name = folder.string() + "/" + std::string(275 - folder.string().size() - 1, 'n');
  ASSERT_EQ(long_name.size(), 275u);
  // The first 255 characters, the most a text holds, name another file inside the same folder with
  // fewer 'n's; the test writes that file and checks it is left alone.
  const std::string cut_name = long_name.substr(0, 255);
  const struct {
    std::vector<std::string> words;
    std::int32_t result;
    std::string message;
  } cases[] = {
      {{"SCRIPT", "/LOGFILE", long_name}, 43, "Error in logfile name on command line.(" + cut_name.substr(0, 216)},
      {{"SCRIPT", "SHOWPORTS=" + long_name}, 76, "Error in port list file name on command line.(SHOWPORTS="},
      {{long_name}, 43, "Error - Invalid command line parameter (" + cut_name.substr(0, 200)},
  };
  for (const auto& c : cases) {
    const std::string kept = "rem kept as it was\n";
    // Written before every case, so a case that did write to the cut name would be caught even
    // after an earlier case.
    std::ofstream(cut_name, std::ios::binary) << kept;
    status_output().lines.clear();
    // Both results are zeroed so the maximum below can only come from this case.
    run_state().exit_code = 0;
    run_state().last_script_result = 0;
    ASSERT_TRUE(parse(c.words)) << c.message;
    // SHOWPORTS ends the program without a script result.
    EXPECT_EQ(std::max(run_state().exit_code, run_state().last_script_result), c.result) << c.message;
    EXPECT_TRUE(shown(c.message)) << c.message;
    std::ifstream file(cut_name, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), kept) << c.message;
    EXPECT_FALSE(std::filesystem::exists(long_name)) << c.message;
    // Closes any log a case opened, so the next case starts with none.
    status_output().log_file.close();
  }
}

// One accepted port choice: the words, the port number expected, the interface selection expected
// and the result, which is reached_port unless a case names another.
struct PortCase {
  std::vector<std::string> words;
  std::uint16_t port;
  std::int32_t interface_type;
  std::int32_t result = reached_port;
};

// Before every case the startup file saves port 21 with interface 1, so {"SCRIPT"} alone shows
// those saved values. The cases show how words map to numbers: LPTn and a bare n give n, PCIn
// gives 10 + n, USBn gives 20 + n, COMn gives 40 + n with selection 2, an IP address gives 61 with
// selection 3, and TAMBERLYMAX on USBn gives 100 + n with selection 4.
TEST_F(CommandLineTest, PortWordsChooseThePortAndInterface) {
  const PortCase cases[] = {
      {{"SCRIPT"}, 21, 1},
      {{"SCRIPT", "3"}, 3, 0},
      {{"SCRIPT", "lpt2"}, 2, 0},
      {{"SCRIPT", "PCI4"}, 14, 0},
      {{"SCRIPT", "PORT=PCI2"}, 12, 0},
      {{"SCRIPT", "USB2"}, 22, 1},
      {{"SCRIPT", "PORT=USB1"}, 21, 1},
      {{"SCRIPT", "PORT=USB2", "INTERFACE=USBQUORVEX"}, 22, 1},
      {{"INTERFACE=usbquorvex", "port=usb3", "SCRIPT"}, 23, 1},
      {{"SCRIPT", "PORT=4"}, 4, 0},
      {{"SCRIPT", "PORT=2", "INTERFACE=TETHER16/32"}, 2, 0},
      {{"SCRIPT", "PORT=COM3"}, 43, 2},
      {{"SCRIPT", "PORT=COM3", "INTERFACE=TAMBERLYPRO"}, 43, 2},
      {{"SCRIPT", "PORT=USB2", "INTERFACE=TAMBERLYMAX"}, 102, 4},
      {{"SCRIPT", "PORT=192.168.0.7"}, 61, 3},
      // The address makes port 1 present; no cable answers on it.
      {{"SCRIPT", "LPTADDR", "378"}, 1, 0, 45},
  };
  for (const PortCase& c : cases) {
    // Rewritten and reloaded each time, since every accepted case saves its port back into the
    // startup settings, as the saved_port check shows.
    write("CQUILLHCS08.DSK", "[STARTUP]\nPORT=21\ninterface_selection=1\n");
    reset_startup_settings();
    ASSERT_EQ(parse(c.words), c.result) << c.words.back() << ": " << lines().back();
    EXPECT_EQ(command_line().selected_port, c.port) << c.words.back();
    EXPECT_EQ(startup_settings().saved_port, c.port) << c.words.back();
    EXPECT_EQ(startup_settings().interface_selection, c.interface_type) << c.words.back();
  }
}

// A port word passes over the word after it at once, as an option with a value does: the tests
// after it in the same pass see that word.
TEST_F(CommandLineTest, WordsAfterAPortWordAreSeenInTheSamePass) {
  // The FREQ value is read in each case only if the word after the port word is still looked at by
  // the option tests, which fixed_bus_frequency equal to 8000000 proves.
  const PortCase cases[] = {
      {{"SCRIPT", "USB1", "FREQ", "8000000"}, 21, 1},
      {{"SCRIPT", "PCI3", "FREQ", "8000000"}, 13, 0},
      {{"SCRIPT", "PORT=PCI2", "FREQ", "8000000"}, 12, 0},
  };
  for (const PortCase& c : cases) {
    write("CQUILLHCS08.DSK", "[STARTUP]\nPORT=21\ninterface_selection=1\n");
    reset_startup_settings();
    const std::string label = c.words[1] + " " + c.words[2];
    ASSERT_EQ(parse(c.words), c.result) << label << ": " << lines().back();
    EXPECT_EQ(command_line().selected_port, c.port) << label;
    EXPECT_EQ(programmer_run().options.fixed_bus_frequency, 8000000) << label;
    // No port list must be written, since nothing here asks for one.
    EXPECT_FALSE(std::filesystem::exists(dir.file("ports.txt"))) << label << ": no port list";
  }
  // SHOWPORTS is tested before USBn, so it never sees the word USBn passes over: a skipped
  // SHOWPORTS ends the run before anything is written.
  EXPECT_EQ(parse({"SCRIPT", "USB1", "SHOWPORTS", "FREQ", "8000000"}), 43);
  EXPECT_TRUE(shown("Error - USB1 skips the word after it, which is not taken: SHOWPORTS"));
  EXPECT_FALSE(std::filesystem::exists(dir.file("ports.txt"))) << "no port list";
}

// Each line of the port list, fed back to the command line, chooses its port again.
TEST_F(CommandLineTest, PortListLinesChooseTheirPortAgain) {
  // A port type, a port number and the left part of the port-list line that must name them.
  const struct {
    std::int32_t type;
    std::uint16_t port;
    const char* left_part;
  } cases[] = {
      {0, 2, "port=2"},
      {1, 23, "interface=usbquorvex port=USB3"},
      {2, 43, "interface=tamberly port=COM3"},
      {4, 101, "interface=tamberly port=USB1"},
  };
  for (const auto& c : cases) {
    // The line port_list_left_part builds is split at blanks into words, put after the script and
    // parsed; the port and interface it chose must come back, e.g. type 4 with port 101 gives
    // "interface=tamberly port=USB1".
    EXPECT_EQ(port_list_left_part(c.type, c.port), ShortText(c.left_part));
    std::vector<std::string> words{"SCRIPT"};
    std::istringstream parts(c.left_part);
    for (std::string word; parts >> word;) words.push_back(word);
    write("CQUILLHCS08.DSK", "[STARTUP]\nPORT=21\ninterface_selection=1\n");
    reset_startup_settings();
    ASSERT_EQ(parse(words), reached_port) << c.left_part << ": " << lines().back();
    EXPECT_EQ(command_line().selected_port, c.port) << c.left_part;
    EXPECT_EQ(startup_settings().interface_selection, c.type) << c.left_part;
  }
}

TEST_F(CommandLineTest, TheRecoveryUtilitysCommandLine) {
  const std::string log = dir.file("rescue log.txt");
  // The leading "!" sets exit_only_on_success without never_exit; the log name holds a blank and
  // is still taken as one word, and the file is made.
  ASSERT_EQ(reached_port, parse({"!", "SCRIPT", "PORT=USB1", "INTERFACE=USBQUORVEX", "/logfile", log}));
  EXPECT_TRUE(run_state().exit_only_on_success);
  EXPECT_FALSE(run_state().never_exit);
  EXPECT_EQ(command_line().selected_port, 21);
  EXPECT_EQ(startup_settings().interface_selection, 1);
  EXPECT_TRUE(run_state().gui_status->log_recording());
  EXPECT_TRUE(std::filesystem::exists(log));
  EXPECT_TRUE(command_loop().command_file_given);
}

TEST_F(CommandLineTest, SwitchesAndTuningValues) {
  // One line with most switches: "$100" is hexadecimal, 0x100 = 256; "0x20" as RESET_DELAY gives
  // 32 ms; nOsCaN shows NOSCAN is matched in any case; ACTIVATECOMMAND=27 makes command 27 offered
  // by default but leaves it disabled.
  ASSERT_EQ(reached_port, parse({"SCRIPT", "?", "v", "/NCL08", "NOSORT", "nOsCaN", "FREQ", "$100", "BDM_SPEED", "5",
                      "IO_DELAY_CNT", "9999", "RESET_DELAY", "0x20", "HIDEAPP", "ACTIVATECOMMAND=27"}));
  const CommandLine& line = command_line();
  const RunOptions& options = programmer_run().options;
  EXPECT_TRUE(run_state().never_exit);
  EXPECT_TRUE(options.skip_srecord_range_check);
  EXPECT_TRUE(vx::connection_settings().ncl08_mode);
  EXPECT_FALSE(options.sort_flag);
  EXPECT_FALSE(line.scan_ethernet_discovery);
  EXPECT_TRUE(options.fixed_bus_frequency_set);
  EXPECT_EQ(options.fixed_bus_frequency, 256);
  EXPECT_EQ(startup_settings().bdm_speed, 5);
  EXPECT_EQ(vx::connection_settings().io_delay_cnt, 9999) << "the command line is not capped";
  EXPECT_TRUE(startup_settings().io_delay_set);
  EXPECT_EQ(vx::connection_settings().reset_delay_ms, 32);
  EXPECT_TRUE(line.hide_main_window);
  EXPECT_TRUE(command_table().entries[27].default_offered);
  EXPECT_FALSE(command_table().entries[27].enabled);
}

TEST_F(CommandLineTest, AParallelPortAddressIsHexadecimalWithOrWithoutDollar) {
  // Both spellings are hexadecimal: 378 and $378 each give 0x378. The result is 45 because no
  // cable answers at the address; the address is stored both in the command line and in port table
  // entry 1.
  for (const char* address : {"378", "$378"}) {
    ASSERT_EQ(parse({"SCRIPT", "LPTADDR", address}), 45) << "no cable answers at the address: " << address;
    EXPECT_TRUE(command_line().user_lpt_address_set);
    EXPECT_EQ(port_table().values[1], 0x378u) << "the rescan stores the address";
    EXPECT_EQ(command_line().user_lpt_address, 0x378u) << address;
  }
}

TEST_F(CommandLineTest, AnEthernetPortOrNoscanKeepsTheScanOffTheNetwork) {
  // Discovery is on with nothing said; NOSCAN or an IP port, here given before the script, turns
  // it off.
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"SCRIPT"}, true}, {{"SCRIPT", "NOSCAN"}, false}, {{"port=10.0.0.5", "SCRIPT"}, false}};
  for (const auto& [words, discovery] : cases) {
    reset_command_line();
    ASSERT_EQ(reached_port, parse(words));
    EXPECT_EQ(command_line().scan_ethernet_discovery, discovery) << words.front();
  }
}

TEST_F(CommandLineTest, ActivateCommandTakesOnlyCommandNumbers) {
  // 0 and 71 lie outside the command numbers and x is no number, so each is refused with 43.
  for (const char* word : {"ACTIVATECOMMAND=0", "ACTIVATECOMMAND=71", "ACTIVATECOMMAND=x"}) {
    EXPECT_EQ(parse({"SCRIPT", word}), 43) << word;
  }
  // "$46" is hexadecimal, 0x46 = 70, the highest number taken; it sets entry 70 offered by
  // default.
  EXPECT_EQ(reached_port, parse({"SCRIPT", "ACTIVATECOMMAND=$46"}));
  EXPECT_TRUE(command_table().entries[70].default_offered);
}

TEST_F(CommandLineTest, TheSyncLengthIsDecimalAndABadOneIsShownInABox) {
  ASSERT_EQ(reached_port, parse({"SCRIPT", "/NCL08SYNC", "200"}));
  EXPECT_TRUE(vx::connection_settings().ncl08_mode);
  EXPECT_EQ(vx::connection_settings().ncl08_sync_value, 200);
  // The length is read in decimal without changing default_radix, which stays 16 for other values.
  EXPECT_EQ(command_tokens().default_radix, 16);

  ASSERT_EQ(reached_port, parse({"SCRIPT", "/NCL08SYNC", "0"}));
  EXPECT_EQ(vx::connection_settings().ncl08_sync_value, 200) << "0 keeps the length";

  // The responder answers every box with result_ok and records what was shown, so a bad length
  // yields one box with the error text, and the result 93.
  test::RecordingResponder responder(platform::result_ok);
  EXPECT_EQ(parse({"SCRIPT", "/NCL08SYNC", "abc"}), 93);
  ASSERT_EQ(responder.shown.size(), 1u);
  EXPECT_EQ(responder.shown[0].text, "Error in command-line /NCL08SYNC options.");
}

// The log file's name is read as nothing else, by the parameter loop, the pre-scan and the window switches.
TEST_F(CommandLineTest, TheWordAfterLogfileIsOnlyTheLogFilesName) {
  struct Case {
    std::vector<std::string> words;
    std::uint16_t port;
    bool discovery;
  };
  // Every name after /LOGFILE looks like another word the parser knows, yet none of them changes
  // the port, the discovery flag or the window.
  const Case cases[] = {
      {{"SCRIPT", "/LOGFILE", "HIDEAPP"}, 1, true},
      {{"SCRIPT", "/LOGFILE", "pci1.log"}, 1, true},
      {{"SCRIPT", "/logfile", "usbrun.log"}, 1, true},
      {{"SCRIPT", "/LOGFILE", "NOSCAN"}, 1, true},
      {{"SCRIPT", "/LOGFILE", "port=10.0.0.5"}, 1, true},
      {{"SCRIPT", "/LOGFILE", "LPT2"}, 1, true},
  };
  const std::filesystem::path previous = std::filesystem::current_path();
  // Relative log names are made in the current directory, so it is moved to the test directory to
  // find them there, and moved back after the loop.
  std::filesystem::current_path(dir.path());
  for (const Case& c : cases) {
    const std::string& name = c.words[2];
    reset_command_line();
    EXPECT_EQ(reached_port, parse(c.words)) << name << ": " << lines().back();
    EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << name;
    EXPECT_EQ(command_line().selected_port, c.port) << name;
    EXPECT_EQ(command_line().scan_ethernet_discovery, c.discovery) << name;
    EXPECT_FALSE(command_line().hide_main_window) << name;
    status_output().log_file.close();
  }
  std::filesystem::current_path(previous);
}

// A command file USBn skips would not run: the run ends before anything is written, with quill.cfg
// beside the program or without.
TEST_F(CommandLineTest, TheWordAfterUsbnIsSkipped) {
  // USB2 skips the script's path, so the file is never run and the result is 43 whether quill.cfg
  // exists or not.
  EXPECT_EQ(parse({"USB2", "SCRIPT"}), 43);
  write("quill.cfg", "rem\n");
  EXPECT_EQ(parse({"USB2", "SCRIPT"}), 43);
  EXPECT_TRUE(shown("Error - USB2 skips the word after it, which is not taken: " + script));
  // NOSORT is the skipped word here, so sort_flag keeps its true value while USB2 still picks port
  // 22.
  EXPECT_EQ(reached_port, parse({"USB2", "NOSORT"}));
  EXPECT_EQ(command_line().selected_port, 22);
  EXPECT_TRUE(programmer_run().options.sort_flag) << "the skipped word is not taken";
}

// Of two command files only the last would run, the other passed over in silence (a log named
// without /LOGFILE, say): the run ends 43 before any file is touched, naming both. One file named
// twice runs.
TEST_F(CommandLineTest, TwoCommandFilesEndTheRunAndOneNamedTwiceRuns) {
  const std::string first = write("first.cfg", ":POWERUPDELAY 11\nfirst\n");
  const std::string second = write("second.cfg", ":POWERDOWNDELAY 22\nsecond\n");
  // Two different files give 43 and a message naming both in the order given.
  EXPECT_EQ(parse({first, second}), 43);
  const std::vector<std::string> said = lines();
  EXPECT_NE(std::find(said.begin(), said.end(),
                      "Error - Two files are named to run, " + first + " and " + second + ": only one command file can run."),
            said.end());
  // The 11 from first.cfg's :POWERUPDELAY must not have been applied.
  EXPECT_NE(vx::connection_settings().power_up_delay_ms, 11) << "neither file is pre-processed";
  // A symbolic link to second.cfg names the same file, so two names for it are taken as one file
  // and it runs.
  std::filesystem::create_symlink(second, dir.file("link.cfg"));
  ASSERT_EQ(reached_port, parse({second, dir.file("link.cfg")}));
  // second.cfg was pre-processed, and the file handed to the command loop reads from its start
  // again, first giving the :POWERDOWNDELAY line.
  EXPECT_EQ(vx::connection_settings().power_down_delay_ms, 22);
  ShortText line;
  ASSERT_TRUE(command_loop().command_file.read_line(line));
  EXPECT_EQ(line, ":POWERDOWNDELAY 22");
}

TEST_F(CommandLineTest, QuillCfgBesideTheProgramIsTheDefaultCommandFile) {
  // No words at all: quill.cfg beside the program is given as the command file and pre-processed,
  // setting 33.
  write("quill.cfg", ":POWERUPDELAY 33\n");
  ASSERT_EQ(reached_port, parse({}));
  EXPECT_TRUE(command_loop().command_file_given);
  EXPECT_EQ(vx::connection_settings().power_up_delay_ms, 33);
}

// The reference shipped beside the program is what the status window's Help opens.
TEST_F(CommandLineTest, TheReferenceBesideTheProgramIsItsHelpFile) {
  // Cleared first so that the empty help file seen after the first parse comes from the parse
  // finding no cquill.doc.
  ws::set_help_file("");
  ASSERT_EQ(reached_port, parse({"SCRIPT"}));
  EXPECT_EQ(ws::help_file(), "") << "no reference, no help";
  write("cquill.doc", "CQUILLHCS08\n");
  ASSERT_EQ(reached_port, parse({"SCRIPT"}));
  EXPECT_EQ(ws::help_file(), dir.file("cquill.doc"));
}

TEST_F(CommandLineTest, AnUnreadableCommandFileIsRefused) {
  // A directory with a .cfg name exists but cannot be read as a command file, giving 43.
  std::filesystem::create_directory(dir.file("folder.cfg"));
  EXPECT_EQ(parse({dir.file("folder.cfg")}), 43);
}

TEST_F(CommandLineTest, PerRunValuesStartAfresh) {
  // Values from a former run are planted; the parse must put back "none", false and 0.
  programmer_run().object_file_name = "old.s19";
  programmer_run().object_file_specified = true;
  programmer_run().current_address = 5;
  ASSERT_EQ(reached_port, parse({"SCRIPT"}));
  EXPECT_EQ(programmer_run().object_file_name, "none");
  EXPECT_FALSE(programmer_run().object_file_specified);
  EXPECT_EQ(programmer_run().current_address, 0);
  // Entry 9 (CM) is enabled by the table reset that the parse makes.
  EXPECT_TRUE(command_table().entries[9].enabled) << "the command tables are reset";
}

TEST_F(CommandLineTest, HideappIsOverruledByAQuestionMarkAnywhere) {
  // Only read_window_switches runs here. "?" anywhere overrules HIDEAPP, and HIDEAPPX is not
  // HIDEAPP; a word right after /LOGFILE is the log's name, so HIDEAPP there hides nothing and "?"
  // there overrules nothing; after "/LOGFILE /LOGFILE" the second is the name and HIDEAPP counts.
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"HIDEAPP"}, true},           {{"hideapp", "?"}, false},           {{"?", "HIDEAPP"}, false},
      {{"HIDEAPPX"}, false},         {{"/LOGFILE", "HIDEAPP"}, false},    {{"/logfile", "?", "HIDEAPP"}, true},
      {{"/LOGFILE", "/LOGFILE", "HIDEAPP"}, true}};
  for (const auto& [words, hidden] : cases) {
    reset_command_line(words);
    read_window_switches();
    EXPECT_EQ(command_line().hide_main_window, hidden) << words.front();
  }
}

// A second copy runs nothing: only a command line that sets up a run and names nothing to do
// loses nothing by that; everything else is said.
TEST_F(CommandLineTest, ASecondCopyNamesEverythingItLeavesUndone) {
  // left_undone_by_second_copy lists one text for each thing the words asked for that a second
  // copy does not do; an empty list means nothing was lost.
  const std::string run_script = "the command file " + script + " was not run";
  const std::pair<std::vector<std::string>, std::vector<std::string>> cases[] = {
      {{}, {}},
      {{"NOSCAN", "HIDEAPP", "?", "!", "v", "/ncl08", "3", "LPT2", "PCI4", "USB2", "port=usb1",
        "INTERFACE=USBQUORVEX", "interface=tamberlypro", "PORT=PCI1", "PORT=127.0.0.2"},
       {}},
      {{"NOSCAN", script}, {run_script}},
      {{"/LOGFILE", script, "NOSCAN"}, {"no log was written (/LOGFILE " + script + ")"}},
      // A /LOGFILE that names the log takes no word of its own.
      {{"/LOGFILE", "/LOGFILE", script}, {"no log was written (/LOGFILE /LOGFILE)", run_script}},
      {{"/logfile"}, {"no log was written (/LOGFILE)"}},
      {{"SHOWPORTS=list.txt"}, {"the port list was not written (SHOWPORTS=list.txt)"}},
      {{"showports"}, {"the port list was not written (showports)"}},
      {{"--help"}, {"no help was shown (--help)"}},
      {{"/?", "NOSCAN"}, {"no help was shown (/?)"}},
      {{"prodution.cfg"}, {"the word prodution.cfg was not taken"}},
      {{"NOSORT", "FREQ", "8000000", "X", "USB0", "LPTADDR"},
       {"the word NOSORT was not taken", "the word FREQ was not taken", "the word 8000000 was not taken",
        "the word X was not taken", "the word USB0 was not taken", "the word LPTADDR was not taken"}},
      {{"INTERFACE=NONE"}, {"the word INTERFACE=NONE was not taken"}},
  };
  for (const auto& [words, undone] : cases) {
    reset_command_line(words);
    EXPECT_EQ(left_undone_by_second_copy(), undone) << (words.empty() ? "" : words.front());
  }
  // With quill.cfg beside the program, a line naming no file still loses the default file's run.
  const std::string quill = write("quill.cfg", "rem\n");
  reset_command_line({"NOSCAN"});
  EXPECT_EQ(left_undone_by_second_copy(), std::vector<std::string>{"the command file " + quill + " was not run"});
  // A file named on the line is the one reported, not quill.cfg.
  reset_command_line({script});
  EXPECT_EQ(left_undone_by_second_copy(), std::vector<std::string>{run_script}) << "the named file is the one to run";
}

}  // namespace
}  // namespace vx::programmer
