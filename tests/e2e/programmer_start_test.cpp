/*
 * End-to-end tests that start the programmer in a throwaway install of its own and check its exit
 * code, its stdout and stderr lines, its log files and the desktop settings file it leaves behind.
 * Most tests build a ProgrammerInstall, write a script into it, run it with run_programmer or a
 * ChildProcess, and then read CQUILLHCS08.DSK back through IniDocument with desktop_value. Tests
 * about a second copy either hold the instance lock in the test process or keep a first run open
 * at a pseudo-terminal. They then check what the refused copy prints and what the first run adds
 * to its own stderr.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/ini_document.h"
#include "platform/file_lock.h"
#include "platform/instance.h"
#include "programmer_run.h"
#include "support/pty_pair.h"
#include "support/test_wait_key.h"
#include "support/test_writer_key.h"

namespace vx {
namespace {

using test::ProgrammerInstall;
using test::run_programmer;

constexpr const char* remarks_script = "first remark\n\n   ; a comment\n:DEVICEPOWER 30\nlast remark\n";

// Reads one key from the desktop the run wrote, ignoring the load status. A key the loaded
// document lacks gives "<missing>", which lets tests tell a run that has not yet saved its
// settings from one that has.
std::string desktop_value(const ProgrammerInstall& install, const char* section, const char* key) {
  IniDocument::LoadStatus status{};
  const IniDocument desktop = IniDocument::load(install.file("CQUILLHCS08.DSK"), status);
  return desktop.value(section, key).value_or("<missing>");
}

// Only text followed by `end` becomes a line, and anything after the last separator is dropped.
// For example, "a\r\nb\r\n" with "\r\n" gives {"a", "b"}: the first match is at 1 and start moves
// to 3, the next match is at 4 and start moves to 6, and then the search fails.
std::vector<std::string> split_lines(const std::string& text, const std::string& end) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The first search starts at 0 and each later one starts just past the previous separator, so
  // separators never overlap.
  for (std::size_t found = text.find(end); found != std::string::npos; found = text.find(end, start)) {
    lines.push_back(text.substr(start, found - start));
    start = found + end.size();
  }
  return lines;
}

// One failing start: its arguments, the exit code it must end with, and a line that must appear on
// stdout followed by a newline.
struct StartFailureCase {
  std::vector<std::string> arguments;
  int exit_code;
  const char* line;
};

// Each case gets a fresh install, so no case reads a desktop or log left by another. Every failure
// must also close with "ERROR n during script!" on both stdout and stderr, n being the expected
// code.
TEST(ProgrammerStart, CommandLineFailuresEndWithTheirResult) {
  const StartFailureCase cases[] = {
      {{"NOSCAN", "X"}, 43, "Error - Invalid command line parameter (X)."},
      {{"NOSCAN", "9"}, 43, "Error - Invalid command line parameter (9)."},
      // Nobody can press "Quit" in a headless run: "!" and "?" do not keep it open.
      {{"!", "NOSCAN", "X"}, 43, "Error - Invalid command line parameter (X)."},
      {{"?", "HIDEAPP", "NOSCAN", "X"}, 43, "Error - Invalid command line parameter (X)."},
      {{"NOSCAN"}, 40, "Configuration file not specified and file quill.cfg does not exist."},
      {{"NOSCAN", "FREQ", "abc"}, 42, "Error in frequency on command line."},
      {{"NOSCAN", "IO_DELAY_CNT", "70000"}, 42, "Error in io_delay_cnt number on command line."},
      {{"NOSCAN", "PORT=USB0", "INTERFACE=USBQUORVEX", "SCRIPT"}, 54, "Error in Port/Interface settings on commandline."},
      {{"NOSCAN", "/LOGFILE", "/no/such/dir/log"}, 43, "Error in logfile name on command line.(/no/such/dir/log)"},
  };
  for (const StartFailureCase& c : cases) {
    ProgrammerInstall install;
    // A copy, because the "SCRIPT" placeholder can only become a real path once this case's
    // install exists.
    std::vector<std::string> arguments = c.arguments;
    for (std::string& argument : arguments) {
      if (argument == "SCRIPT") argument = install.write("remarks.cfg", remarks_script);
    }
    const test::ProgrammerResult result = run_programmer(install, arguments);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.line;
    EXPECT_NE(result.output.find(std::string(c.line) + "\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("ERROR " + std::to_string(c.exit_code) + " during script!\n"), std::string::npos);
    EXPECT_NE(result.errors.find("ERROR " + std::to_string(c.exit_code) + " during script!"), std::string::npos);
  }
}

// The stderr comparison is exact, so the run may print nothing else there. The stored voltage is
// compared as the desktop's text, "128", after the script's :DEVICEPOWER 30 line.
TEST(ProgrammerStart, ARemarksOnlyScriptRunsToItsEnd) {
  ProgrammerInstall install;
  const std::string script = install.write("remarks.cfg", remarks_script);
  const test::ProgrammerResult result = run_programmer(install, {"NOSCAN", script});
  EXPECT_EQ(result.exit_code, 0) << result.output << result.errors;
  EXPECT_NE(result.output.find("Pre-processed line 4 Ok ::DEVICEPOWER 30\n"), std::string::npos);
  // Each remark line, the blank one included, is echoed as REM> with its leading spaces kept and
  // an empty line around it.
  EXPECT_NE(result.output.find("\n\nREM>first remark\n\nREM>\n\nREM>   ; a comment\n"), std::string::npos);
  EXPECT_NE(result.output.find("REM>last remark\n\n All programming steps completed.\n"), std::string::npos)
      << result.output;
  EXPECT_EQ(result.errors, "SUCCESS - All programming steps completed.\n");
  EXPECT_EQ(desktop_value(install, "STARTUP", "TamberlyPro_currentvoltage"), "128");
}

// Two separate installs, so the second run does not start from a desktop the first one saved. The
// outputs are compared whole: HIDEAPP may change no byte of stdout or stderr.
TEST(ProgrammerStart, AHiddenMainWindowChangesNothingOfTheRun) {
  ProgrammerInstall shown_install;
  ProgrammerInstall hidden_install;
  const test::ProgrammerResult shown =
      run_programmer(shown_install, {"NOSCAN", shown_install.write("remarks.cfg", remarks_script)});
  const test::ProgrammerResult hidden =
      run_programmer(hidden_install, {"HIDEAPP", "NOSCAN", hidden_install.write("remarks.cfg", remarks_script)});
  EXPECT_EQ(hidden.exit_code, shown.exit_code);
  EXPECT_EQ(hidden.output, shown.output);
  EXPECT_EQ(hidden.errors, shown.errors);
}

// QU ends the script, so the third script line is never echoed. PM sent before any algorithm file
// is loaded is refused with 33, and its refusal follows the echoed command with no line break.
TEST(ProgrammerStart, CommandsBeforeAnAlgorithmAreRefusedButHelpAndQuitRun) {
  ProgrammerInstall install;
  const test::ProgrammerResult help =
      run_programmer(install, {"NOSCAN", install.write("help.cfg", "he ; help\nQU\nnever read\n")});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.output.find("CMD>he ; help\nLook at file cquill.doc for program information."), std::string::npos)
      << help.output;
  // The bench's target answers the check after the command.
  EXPECT_NE(help.output.find("information.\nCMD>QU\n"), std::string::npos) << help.output;
  // No communication error, so the check that follows "he" succeeded.
  EXPECT_EQ(help.output.find("Error communicating"), std::string::npos);
  EXPECT_EQ(help.output.find("never read"), std::string::npos);

  const test::ProgrammerResult refused = run_programmer(install, {"NOSCAN", install.write("pm.cfg", "PM\n")});
  EXPECT_EQ(refused.exit_code, 33);
  EXPECT_NE(refused.output.find("CMD>PMCommand is inactive for this .S8P file.\n"), std::string::npos)
      << refused.output;
}

// Halting for the missing index happens before any desktop is created, so CQUILLHCS08.DSK must not
// exist afterwards.
TEST(ProgrammerStart, WithoutTheDefaultDesktopIndexEveryStartEndsWith99) {
  ProgrammerInstall install;
  std::filesystem::remove(install.file("CQLLVIDM.DEF"));
  const test::ProgrammerResult result =
      run_programmer(install, {"NOSCAN", install.write("remarks.cfg", remarks_script)});
  EXPECT_EQ(result.exit_code, 99);
  EXPECT_NE(result.errors.find("CQUILLHCS08 Programmer Error - Can't find default desktop files. Halting.\n"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(install.file("CQUILLHCS08.DSK")));
}

// Same start as above, but with the index present and the desktop it names removed. This must end
// 98 rather than 99.
TEST(ProgrammerStart, WithoutTheDesktopTheIndexNamesTheStartEndsWith98) {
  ProgrammerInstall install;
  std::filesystem::remove(install.file("CQLLSTD.DSK"));
  const test::ProgrammerResult result =
      run_programmer(install, {"NOSCAN", install.write("remarks.cfg", remarks_script)});
  EXPECT_EQ(result.exit_code, 98);
  EXPECT_NE(result.errors.find("Can't find default desktop files. Halting.\n"), std::string::npos);
}

// A desktop file that is no regular file is an input/output error of the start, never a wait for
// a writer that does not come. `timeout` ends a start that hangs, so that failure shows as 124.
TEST(ProgrammerStart, DesktopFilesThatAreNoRegularFilesEndTheStartWith97) {
  // Each of the three desktop files is tried separately in its own install, and SCOPED_TRACE names
  // the one being tested.
  for (const char* name : {"CQUILLHCS08.DSK", "CQLLVIDM.DEF", "CQLLSTD.DSK"}) {
    SCOPED_TRACE(name);
    ProgrammerInstall install;
    std::filesystem::remove(install.file(name));
    // A named pipe in place of the file: it exists, but it is not a regular file.
    ASSERT_EQ(mkfifo(install.file(name).c_str(), 0600), 0);
    const std::vector<std::string> arguments{"-s", "KILL", "5", install.program(), "NOSCAN",
                                             install.write("remarks.cfg", remarks_script)};
    // timeout runs the programmer as its child and passes on the programmer's own exit code when
    // the run ends in time.
    test::ChildProcess child("/usr/bin/timeout", arguments, install.environment());
    EXPECT_EQ(child.wait_for_exit(), 97);
    EXPECT_NE(child.errors().find("Error in desktop files. Halting.\n"), std::string::npos) << child.errors();
  }
}

// The first run creates the desktop. The test then edits three keys, and the second run must read
// the file, replace PORT and IO_DELAY_CNT with what it set up itself, keep the unknown key and
// record the program's directory.
TEST(ProgrammerStart, TheDesktopIsWrittenAtTheFirstStartAndReadAtTheNext) {
  ProgrammerInstall install;
  const std::string script = install.write("remarks.cfg", remarks_script);
  ASSERT_EQ(run_programmer(install, {"NOSCAN", script}).exit_code, 0);
  EXPECT_EQ(desktop_value(install, "SCREENTYPE", "FILENAME"), "CQLLSTD.DSK");
  EXPECT_EQ(desktop_value(install, "STARTUP", "PORT"), "21");
  // Opening the port measures the target and chooses the speed divider.
  const std::string bench_divider = desktop_value(install, "STARTUP", "IO_DELAY_CNT");

  // The load status is not checked here, but the save must succeed, or the second run would simply
  // start from the first run's file.
  IniDocument::LoadStatus status{};
  IniDocument desktop = IniDocument::load(install.file("CQUILLHCS08.DSK"), status);
  desktop.set_value("STARTUP", "PORT", "20");
  desktop.set_value("STARTUP", "IO_DELAY_CNT", "9999");
  desktop.set_value("STARTUP", "USER_KEY", "kept");
  ASSERT_TRUE(desktop.save(install.file("CQUILLHCS08.DSK")));

  ASSERT_EQ(run_programmer(install, {"NOSCAN", script}).exit_code, 0);
  EXPECT_EQ(desktop_value(install, "STARTUP", "PORT"), "21");
  EXPECT_EQ(desktop_value(install, "STARTUP", "IO_DELAY_CNT"), bench_divider) << "the stored 9999 gave way to the sync";
  EXPECT_EQ(desktop_value(install, "STARTUP", "USER_KEY"), "kept");
  EXPECT_EQ(desktop_value(install, "SAVESETTINGS", "PRGFILEPATH"), install.dir.path().string());
}

// The run ends as it would have; one line names the file whose settings were not saved, on the
// terminal and in the log that the run records.
TEST(ProgrammerStart, ADesktopThatCannotBeWrittenIsNamedOnce) {
  // The first run only creates the desktop, so there is a file that can be made read-only. Leaving
  // just owner_read takes away write permission for the second run.
  ProgrammerInstall install;
  const std::string script = install.write("remarks.cfg", remarks_script);
  ASSERT_EQ(run_programmer(install, {"NOSCAN", script}).exit_code, 0);
  const std::string desktop = install.file("CQUILLHCS08.DSK");
  const std::string before = test::read_file(desktop);
  std::filesystem::permissions(desktop, std::filesystem::perms::owner_read);

  const std::string log = install.file("run.log");
  const test::ProgrammerResult result = run_programmer(install, {"NOSCAN", script, "/LOGFILE", log});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  // The line must appear exactly once in stdout and stderr taken together (find and rfind agree).
  // In the log it must appear once with a "\r\n" ending, and the desktop's bytes must stay as they
  // were.
  const std::string line = "Settings not saved (the file cannot be written): " + desktop + "\n";
  const std::string said = result.output + result.errors;
  EXPECT_NE(said.find(line), std::string::npos) << said;
  EXPECT_EQ(said.find(line), said.rfind(line)) << said;
  EXPECT_EQ(test::read_file(desktop), before);
  const std::string logged = test::read_file(log);
  const std::string log_line = "Settings not saved (the file cannot be written): " + desktop + "\r\n";
  EXPECT_NE(logged.find(log_line), std::string::npos) << logged;
  EXPECT_EQ(logged.find(log_line), logged.rfind(log_line)) << logged;
}

TEST(ProgrammerStart, ConfigurationLineErrorsEndWith47QuotingTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"  :FOO 1", "Pre-Processing Error on line 2 of script.('  :FOO 1')"},
      {":POWERUPDELAY", "Pre-Processing Error on line 2 of script.(':POWERUPDELAY')"},
      {":POWERDOWNDELAY 129O", "Pre-Processing Error on line 2 of script.(':POWERDOWNDELAY 129O')"},
  };
  for (const auto& [line, report] : cases) {
    ProgrammerInstall install;
    const std::string script = install.write("bad.cfg", std::string(":DEVICEPOWER 50\n") + line + "\n");
    const test::ProgrammerResult result = run_programmer(install, {"NOSCAN", script});
    EXPECT_EQ(result.exit_code, 47) << line;
    EXPECT_NE(result.output.find("Pre-processed line 1 Ok ::DEVICEPOWER 50\n"), std::string::npos);
    EXPECT_NE(result.output.find(std::string(report) + "\nERROR 47 during script!\n"), std::string::npos)
        << result.output;
  }
}

// Each form maps to the decimal the desktop stores. For example, "1FH" is 1×16+15 = 31, "17O" is
// 1×8+7 = 15, "%101" is 4+1 = 5, and "-$10" is -16.
TEST(ProgrammerStart, ConfigurationNumbersTakeEveryRadixForm) {
  const std::pair<const char*, const char*> cases[] = {
      {"101Q", "5"}, {"17O", "15"}, {"@17", "15"}, {"%101", "5"},  {"-$10", "-16"},
      {"10T", "10"}, {"0X1F", "31"}, {"$32", "50"}, {"1FH", "31"}, {"250", "250"},
  };
  // All installs are built before any launch is taken, and the vector is never resized afterwards,
  // so the pointers kept in `launches` stay valid.
  std::vector<ProgrammerInstall> installs(std::size(cases));
  std::vector<test::ProgrammerLaunch> launches;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const std::string script = installs[i].write("numbers.cfg", std::string(":POWERUPDELAY ") + cases[i].first + "\n");
    launches.push_back({&installs[i], {"NOSCAN", script}});
  }
  // The runs go a few at a time in parallel, and their results come back in launch order, so
  // results[i] belongs to cases[i].
  const std::vector<test::ProgrammerResult> results = test::run_programmers(launches);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& [number, stored] = cases[i];
    ASSERT_EQ(results[i].exit_code, 0) << number;
    EXPECT_EQ(desktop_value(installs[i], "STARTUP", "TamberlyPro_PowerUpDelay"), stored) << number;
  }
}

// The switches come in mixed order and the log's name contains a space. The log uses "\r\n" line
// ends while stdout uses "\n", so each is split on its own separator before the two are compared.
TEST(ProgrammerStart, TheLogHoldsTheStatusLinesWithTheWindowsLineEnds) {
  ProgrammerInstall install;
  const std::string script = install.write("remarks.cfg", remarks_script);
  const std::string log = install.file("run log.txt");
  const test::ProgrammerResult result =
      run_programmer(install, {"!", script, "PORT=USB1", "INTERFACE=USBQUORVEX", "/logfile", log, "NOSCAN"});
  ASSERT_EQ(result.exit_code, 0) << result.output;
  const std::vector<std::string> logged = split_lines(test::read_file(log), "\r\n");
  const std::vector<std::string> shown = split_lines(result.output, "\n");
  ASSERT_FALSE(logged.empty());
  // The log starts with the first line written after it was opened.
  ASSERT_GE(shown.size(), logged.size());
  EXPECT_EQ(std::vector<std::string>(shown.end() - static_cast<std::ptrdiff_t>(logged.size()), shown.end()), logged);
  EXPECT_EQ(logged.back(), " All programming steps completed.");
  // PORT=USB1 is stored as 21 and INTERFACE=USBQUORVEX as interface selection 1.
  EXPECT_EQ(desktop_value(install, "STARTUP", "PORT"), "21");
  EXPECT_EQ(desktop_value(install, "STARTUP", "interface_selection"), "1");
}

// Here /LOGFILE comes before the command file, so the log begins with the pre-processing line and
// the interface detection line, and only then the first remark.
TEST(ProgrammerStart, ALogOpenedBeforeTheCommandFileHoldsItsConfigurationLines) {
  ProgrammerInstall install;
  const std::string log = install.file("first.log");
  const test::ProgrammerResult result =
      run_programmer(install, {"NOSCAN", "/LOGFILE", log, install.write("remarks.cfg", remarks_script)});
  ASSERT_EQ(result.exit_code, 0);
  const std::string logged = test::read_file(log);
  EXPECT_EQ(logged.find('\x01'), std::string::npos) << "colour markers stay in the window";
  // rfind with position 0 can only match at the very start, so this is a starts-with check on the
  // log.
  EXPECT_EQ(logged.rfind("\r\nPre-processed line 4 Ok ::DEVICEPOWER 30\r\nUSB HCS08/HCS12 QUORVEX detected - Flash "
                         "Version 5.12\r\n\r\n\r\nREM>first remark\r\n",
                         0),
            0u)
      << logged;
}

// The word after /LOGFILE is the log's name and nothing else: not a port word, not HIDEAPP.
TEST(ProgrammerStart, TheLogFilesNameIsNoOtherWord) {
  // One run: the bench scenario, the words after NOSCAN and the script, the log name expected, the
  // exit code, and the PORT value the desktop must hold.
  struct Case {
    const char* bench;
    std::vector<std::string> arguments;
    const char* log;
    int exit_code;
    const char* port;
  };
  const Case cases[] = {
      {"usb-interfaces.ini", {"PORT=USB1", "INTERFACE=USBQUORVEX", "/logfile", "usbrun.log"}, "usbrun.log", 0, "21"},
      // The bench's cable is on LPT1: the run stops at LPT2, as with any other log name.
      {"parallel-cable.ini", {"LPT2", "/logfile", "pci1.log"}, "pci1.log", 32, "2"},
      {"parallel-cable.ini", {"LPT2", "/logfile", "run2.log"}, "run2.log", 32, "2"},
      {"usb-interfaces.ini", {"PORT=USB2", "INTERFACE=USBQUORVEX", "/LOGFILE", "HIDEAPP"}, "HIDEAPP", 0, "22"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    ProgrammerInstall install;
    // Overwriting is needed because the install already holds the default bench.ini.
    std::filesystem::copy_file(std::string(VX_EXAMPLES) + "/" + c.bench, install.file("bench.ini"),
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(std::string(VX_EXAMPLES) + "/remarks.cfg", install.file("remarks.cfg"));
    std::vector<std::string> arguments{"NOSCAN", "remarks.cfg"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    // Relative names, as a user types them in the program's directory.
    test::ChildProcess child(install.program(), arguments, install.environment(), "/dev/null", install.dir.path());
    EXPECT_EQ(child.wait_for_exit(), c.exit_code) << child.output();
    EXPECT_EQ(desktop_value(install, "STARTUP", "PORT"), c.port);
    const std::string logged = test::read_file(install.file(c.log));
    // A run that ends 0 must have logged the example script's remark. A run that ends 32 must have
    // logged the port error.
    const char* line = c.exit_code == 0 ? "REM>Hello from the simulated bench.\r\n" : "Error - Port is not available.";
    EXPECT_NE(logged.find(line), std::string::npos) << logged;
  }
}

// The desktop ends up holding 23, following the pattern of USB1 → 21 and USB2 → 22 seen in other
// tests. PORT=USB5 given without an INTERFACE= word leaves no trace.
TEST(ProgrammerStart, PortUsbWithoutAnInterfaceKeepsTheSavedPort) {
  ProgrammerInstall install;
  const std::string script = install.write("remarks.cfg", remarks_script);
  const test::ProgrammerResult result = run_programmer(install, {"NOSCAN", script, "USB3", "PORT=USB5"});
  // The bench has two USB interfaces: the third is not there.
  EXPECT_EQ(result.exit_code, 32);
  EXPECT_NE(result.output.find("Error - Port is not available.\nPort looked for: interface=usbquorvex port=USB3.\n"),
            std::string::npos)
      << result.output;
  EXPECT_EQ(desktop_value(install, "STARTUP", "PORT"), "23");
}

// The test process plays the first copy: it holds the instance lock under the same runtime
// directory its children get. A bare start then ends 0 without a word, while a start with a script
// ends 94 and writes no desktop.
TEST(ProgrammerStart, ASecondCopyLeavesTheRunToTheFirst) {
  ProgrammerInstall install;
  const std::string script = install.write("remarks.cfg", remarks_script);
  setenv("VX_RUNTIME_DIR", install.file("run").c_str(), 1);
  platform::InstanceLock first_copy;
  ASSERT_FALSE(first_copy.probe(install.program() + ".RUN"));

  const test::ProgrammerResult plain = run_programmer(install, {"NOSCAN"});
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_EQ(plain.output, "");

  const test::ProgrammerResult with_script = run_programmer(install, {"NOSCAN", script});
  EXPECT_EQ(with_script.exit_code, 94);
  EXPECT_EQ(with_script.errors, "CQUILLHCS08 Programmer is already running; the command file " + script + " was not run.\n");
  EXPECT_FALSE(std::filesystem::exists(install.file("CQUILLHCS08.DSK")));
  unsetenv("VX_RUNTIME_DIR");
}

// While the first copy is open (here kept open by "?" after its script), a copy that only sets
// up a run brings it to the front and ends 0 without a word; a copy asked for anything more ends
// 94 with one line naming what it left undone, having opened and written no file.
TEST(ProgrammerStart, ASecondCopyWhileTheFirstIsOpenEndsNinetyFourForWhatItLeavesUndone) {
  // The first run sits at a pseudo-terminal with "?", so it stays open after its script. Each case
  // then starts a second copy against the same install.
  ProgrammerInstall install;
  const std::string script = install.write("remarks.cfg", remarks_script);
  test::PtyPair terminal;
  ASSERT_TRUE(terminal.ok());
  test::ChildProcess first(install.program(), {"?", "NOSCAN", script}, install.environment(), terminal.slave_path());
  // The run's last lines: its output's closing line, then its result on stderr.
  ASSERT_TRUE(first.wait_for_output("REM>last remark\n\n All programming steps completed.\n")) << first.output();
  ASSERT_TRUE(first.wait_for_errors("SUCCESS - All programming steps completed.\n")) << first.errors();
  const std::string list = install.write("list.txt", "an older list\n");
  const std::string log = install.file("second.log");
  const std::string already = "CQUILLHCS08 Programmer is already running; ";
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
    std::string errors;
  } cases[] = {
      {{"NOSCAN"}, 0, ""},
      {{"NOSCAN", "HIDEAPP", "?", "PORT=USB1", "INTERFACE=USBQUORVEX", "USB2"}, 0, ""},
      {{"NOSCAN", script}, 94, already + "the command file " + script + " was not run.\n"},
      {{"NOSCAN", "SHOWPORTS=list.txt"}, 94, already + "the port list was not written (SHOWPORTS=list.txt).\n"},
      {{"NOSCAN", "prodution.cfg"}, 94, already + "the word prodution.cfg was not taken.\n"},
      {{"--help"}, 94, already + "no help was shown (--help).\n"},
      {{"NOSCAN", "/?"}, 94, already + "no help was shown (/?).\n"},
      {{"/LOGFILE", log, "NOSCAN", script}, 94,
       already + "no log was written (/LOGFILE " + log + "); the command file " + script + " was not run.\n"},
  };
  // The snapshot is taken after both waits. Any stdout the first run writes later, for example
  // because of a refused copy, would show up as a difference.
  const std::string earlier_lines = first.output();
  // The first copy says what each refused copy left undone, apart from its own lines.
  std::string notes;
  // The first run's stderr must end with one note per refused copy, in order. For "--help", the
  // copy's line after the "already running" prefix is "no help was shown (--help).\n", and the
  // insert puts " The lines below are those of the run already started." before that trailing
  // newline.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const test::ProgrammerResult second = run_programmer(install, c.arguments);
    EXPECT_EQ(second.exit_code, c.exit_code) << second.errors;
    EXPECT_EQ(second.errors, c.errors);
    EXPECT_EQ(second.output, "");
    if (c.exit_code != 0) {
      notes += "New run not started, the programmer was already running: " + c.errors.substr(already.size());
      notes.insert(notes.size() - 1, " The lines below are those of the run already started.");
    }
  }
  // The test polls the first run's stderr, because its notes arrive after each second copy has
  // already ended.
  EXPECT_TRUE(first.wait_for([&] { return first.errors().ends_with(notes); })) << first.errors();
  EXPECT_EQ(first.output(), earlier_lines);
  EXPECT_EQ(test::read_file(list), "an older list\n");
  EXPECT_FALSE(std::filesystem::exists(log));
  EXPECT_FALSE(std::filesystem::exists(install.file("ports.txt")));
  // Closing the window ends the first run with its script's result, 0.
  first.signal(SIGTERM);
  EXPECT_EQ(first.wait_for_exit(), 0);
}

// While the first copy's script is still going (CS waits for the serial-number file that another
// station holds), a refused copy's note must not call that run an earlier one: it is still under
// way, and goes on to its end once the file is free.
TEST(ProgrammerStart, ASecondCopyRefusedWhileTheFirstRunIsStillGoingSaysSo) {
  // The test process holds the serial file's lock as the other station, so the first run's CS step
  // stays waiting. A second copy is refused while the first run is still in the middle of its
  // script.
  ProgrammerInstall install;
  std::filesystem::copy_file(std::string(VX_ALGORITHMS) + "/SIM60_PRODUCTION.S8P", install.file("SIM60_PRODUCTION.S8P"));
  const std::string serial = install.write("board.ser", "030000FF80393030393030393930");
  platform::FileLock other_station = platform::test_file_lock();
  ASSERT_TRUE(other_station.acquire(platform::TestWaitKey::key(), serial, 1000, [] {}));
  const std::string script =
      install.write("board.cfg", "CM " + install.file("SIM60_PRODUCTION.S8P") + "\nCS " + serial + "\n");
  test::ChildProcess first(install.program(), {"NOSCAN", script, "USB1"}, install.environment(), "/dev/null");
  ASSERT_TRUE(first.wait_for_output("Waiting for serial file", 60'000)) << first.output();

  const test::ProgrammerResult second = run_programmer(install, {"NOSCAN", script});
  EXPECT_EQ(second.exit_code, 94) << second.errors;
  const std::string note = "New run not started, the programmer was already running: the command file " + script +
                           " was not run. The lines below are those of the run already started.\n";
  // Each round sleeps 5000 µs and adds 5, so the loop gives up after 2000 rounds, about ten
  // seconds.
  for (int waited = 0; waited < 10'000 && !first.errors().ends_with(note); waited += 5) {
    platform::clock().sleep_microseconds(5000);
  }
  EXPECT_TRUE(first.errors().ends_with(note)) << first.errors();
  // A zero wait returns nullopt only while the first run is still going. Releasing the lock
  // afterwards lets that run finish with 0.
  EXPECT_EQ(first.wait_for_exit_within(0), std::nullopt) << "the first run is still going";
  other_station.release();
  EXPECT_EQ(first.wait_for_exit(), 0) << first.output();
}

// One start at a terminal: its arguments, whether it stays open after its script, the exit code
// once it is closed, and the result line expected on stderr.
struct StayOpenCase {
  std::vector<std::string> arguments;
  bool stays_open;
  int exit_code;
  const char* panel;
};

// At a terminal someone can press "Quit": "?" keeps every run open, "!" a failed one; closing
// the main window (SIGTERM headless) then ends the program with the script's result.
TEST(ProgrammerStart, AtATerminalTheSwitchesKeepTheProgramOpenUntilItIsClosed) {
  // Only "!" after a script that succeeds closes by itself, and so does a failing start with no
  // switch. Both "?" cases and "!" after a failure stay open.
  const StayOpenCase cases[] = {
      {{"?", "NOSCAN", "X"}, true, 43, "ERROR 43 during script!"},
      {{"!", "NOSCAN", "X"}, true, 43, "ERROR 43 during script!"},
      {{"?", "NOSCAN", "SCRIPT"}, true, 0, "SUCCESS - All programming steps completed."},
      {{"!", "NOSCAN", "SCRIPT"}, false, 0, "SUCCESS - All programming steps completed."},
      {{"NOSCAN", "X"}, false, 43, "ERROR 43 during script!"},
  };
  for (const StayOpenCase& c : cases) {
    ProgrammerInstall install;
    test::PtyPair terminal;
    ASSERT_TRUE(terminal.ok());
    std::vector<std::string> arguments = c.arguments;
    for (std::string& argument : arguments) {
      if (argument == "SCRIPT") argument = install.write("remarks.cfg", remarks_script);
    }
    test::ChildProcess child(install.program(), arguments, install.environment(), terminal.slave_path());
    if (c.stays_open) {
      // The result line appears before the run waits. answers_a_later_copy then proves that the
      // run is in its loop, not merely slow to end.
      ASSERT_TRUE(child.wait_for_errors(c.panel)) << c.arguments.front() << child.errors();
      ASSERT_TRUE(test::answers_a_later_copy(install, child)) << c.arguments.front() << " closed by itself\n"
                                                              << child.errors();
      EXPECT_EQ(desktop_value(install, "SAVESETTINGS", "PRGFILEPATH"), "<missing>") << "no shutdown yet";
      child.signal(SIGTERM);
    }
    EXPECT_EQ(child.wait_for_exit(), c.exit_code) << c.arguments.front() << " " << c.arguments.back();
    // Every case, whether closed by SIGTERM or by itself, records the program directory at
    // shutdown.
    EXPECT_EQ(desktop_value(install, "SAVESETTINGS", "PRGFILEPATH"), install.dir.path().string());
  }
}

}  // namespace
}  // namespace vx
