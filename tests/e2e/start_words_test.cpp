#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/instance.h"
#include "programmer_run.h"

namespace vx {
namespace {

using test::ProgrammerInstall;

constexpr const char* bench_remarks = "Hello from the bench.\n";

// What a run does with words it cannot use: it ends as the table says, and says what it passed over.
struct PassedOverCase {
  const char* name;
  // "SCRIPT" stands for the command file `script`, written beside the program.
  std::vector<std::string> arguments;
  const char* script = bench_remarks;
  // The script is written as quill.cfg beside the program, and no file is named.
  bool as_quill_cfg = false;
  // Another copy of the program holds the single-instance lock.
  bool another_copy_runs = false;
  int exit_code = 0;
  // Found in stdout and stderr together.
  const char* shown = "";
  // Lines of stdout that start "Warning - ".
  std::size_t warnings = 0;
};

std::size_t warning_lines(const std::string& output) {
  std::size_t count = 0;
  for (std::size_t at = output.find("Warning - "); at != std::string::npos; at = output.find("Warning - ", at + 1)) {
    if (at == 0 || output[at - 1] == '\n') ++count;
  }
  return count;
}

const char* const usb1_used = "Warning - The port used is interface=usbquorvex port=USB1: ";
const char* const port_rule = " was ignored (without INTERFACE= a port is 1-4, COMn or a network address).\n";

std::string ignored(const char* port_word, const char* used = usb1_used) {
  return std::string(used) + port_word + port_rule;
}

std::string interface_ignored(const char* interface_word) {
  return std::string(usb1_used) + interface_word + " was ignored (an INTERFACE= word takes effect only with a PORT= word).\n";
}

TEST(PassedOverWords, EachRunEndsAsItShouldAndSaysWhatItPassedOver) {
  const std::string not_run = "CQUILLHCS08 Programmer is already running; the command file ";
  const std::string already = "CQUILLHCS08 Programmer is already running; ";
  const std::string list_not_written = already + "the port list was not written (SHOWPORTS=list.txt).\n";
  const std::string misspelt_not_taken = already + "the word prodution.cfg was not taken.\n";
  const std::string help_not_shown = already + "no help was shown (--help).\n";
  const std::string tamberly_ignored = interface_ignored("INTERFACE=TAMBERLYPRO");
  const std::string bdm_ignored = interface_ignored("INTERFACE=BDMQUORVEX");
  const std::string usb_ignored = interface_ignored("interface=usbquorvex");
  const std::string both_ignored = tamberly_ignored + bdm_ignored;
  const std::string remark_run = "REM>Hello from the bench.\n\n All programming steps completed.\n";
  const std::string help = "Look at file cquill.doc for program information.\nERROR 43 during script!\n";
  const std::string port_usb2 = ignored("PORT=USB2");
  const std::string port_usb9 = ignored("PORT=USB9");
  const std::string port_5 = ignored("PORT=5");
  const std::string port_9 = ignored("PORT=9");
  const std::string port_banana = ignored("PORT=banana");
  const std::string port_empty = ignored("PORT=");
  const std::string port_lower = ignored("port=usb2");
  const std::string port_by_usb2 = ignored("PORT=Banana", "Warning - The port used is interface=usbquorvex port=USB2: ");
  const std::string glued =
      "REM>PM;program\nWarning - \"PM;program\" is not a command; line taken as a remark.\n\n"
      "REM>VM,\nWarning - \"VM,\" is not a command; line taken as a remark.\n\n"
      "REM>  eb1000 ; erase\nWarning - \"eb1000\" is not a command; line taken as a remark.\n\n"
      "REM>PM\xC2\xA0\nWarning - \"PM\xC2\xA0\" is not a command; line taken as a remark.\n\n"
      "REM>Reset the board\n\nREM>Hello from the bench.\n\nREM>Program it\n\n All programming steps completed.\n";
  const PassedOverCase cases[] = {
      // A second copy leaves the run to the first and tells its caller that its file did not run.
      {"quill.cfg, another copy", {"NOSCAN"}, bench_remarks, true, true, 94, not_run.c_str()},
      {"quill.cfg and HIDEAPP, another copy", {"HIDEAPP", "NOSCAN"}, bench_remarks, true, true, 94, not_run.c_str()},
      {"named file, another copy", {"NOSCAN", "SCRIPT"}, bench_remarks, false, true, 94, not_run.c_str()},
      {"nothing to run, another copy", {"NOSCAN"}, nullptr, false, true, 0, ""},
      {"set-up words only, another copy", {"NOSCAN", "HIDEAPP", "PORT=USB2", "INTERFACE=TAMBERLYPRO", "LPT1", "V"},
       nullptr, false, true, 0, ""},
      // Anything more is left undone and said: no list written, no file looked for, no help shown.
      {"SHOWPORTS=, another copy", {"NOSCAN", "SHOWPORTS=list.txt"}, nullptr, false, true, 94,
       list_not_written.c_str()},
      {"misspelt command file, another copy", {"NOSCAN", "prodution.cfg"}, nullptr, false, true, 94,
       misspelt_not_taken.c_str()},
      {"--help, another copy", {"--help"}, nullptr, false, true, 94, help_not_shown.c_str()},
      {"quill.cfg alone", {"NOSCAN"}, bench_remarks, true, false, 0, remark_run.c_str()},
      {"nothing to run alone", {"NOSCAN"}, nullptr, false, false, 40,
       "Configuration file not specified and file quill.cfg does not exist.\nERROR 40 during script!\n"},
      // PORT= values that name no interface: the port of the last run, and a warning.
      {"PORT=USB2", {"NOSCAN", "SCRIPT", "PORT=USB2"}, bench_remarks, false, false, 0, port_usb2.c_str(), 1},
      {"PORT=USB9", {"NOSCAN", "SCRIPT", "PORT=USB9"}, bench_remarks, false, false, 0, port_usb9.c_str(), 1},
      {"PORT=5", {"NOSCAN", "SCRIPT", "PORT=5"}, bench_remarks, false, false, 0, port_5.c_str(), 1},
      {"PORT=9", {"NOSCAN", "SCRIPT", "PORT=9"}, bench_remarks, false, false, 0, port_9.c_str(), 1},
      {"PORT=banana", {"NOSCAN", "SCRIPT", "PORT=banana"}, bench_remarks, false, false, 0, port_banana.c_str(), 1},
      {"PORT=", {"NOSCAN", "SCRIPT", "PORT="}, bench_remarks, false, false, 0, port_empty.c_str(), 1},
      {"port=usb2", {"NOSCAN", "SCRIPT", "port=usb2"}, bench_remarks, false, false, 0, port_lower.c_str(), 1},
      {"PORT=Banana with USB2", {"NOSCAN", "SCRIPT", "PORT=Banana", "USB2"}, bench_remarks, false, false, 0,
       port_by_usb2.c_str(), 1},
      // INTERFACE= without PORT= chooses nothing: the run goes on with the saved interface, and says so,
      // also for the word that names the interface in use.
      {"INTERFACE=TAMBERLYPRO alone", {"NOSCAN", "SCRIPT", "INTERFACE=TAMBERLYPRO"}, bench_remarks, false, false, 0,
       tamberly_ignored.c_str(), 1},
      {"INTERFACE=BDMQUORVEX alone", {"NOSCAN", "SCRIPT", "INTERFACE=BDMQUORVEX"}, bench_remarks, false, false, 0,
       bdm_ignored.c_str(), 1},
      {"INTERFACE=usbquorvex alone", {"NOSCAN", "interface=usbquorvex", "SCRIPT"}, bench_remarks, false, false, 0,
       usb_ignored.c_str(), 1},
      {"two INTERFACE= words", {"NOSCAN", "INTERFACE=TAMBERLYPRO", "SCRIPT", "INTERFACE=BDMQUORVEX"}, bench_remarks,
       false, false, 0, both_ignored.c_str(), 2},
      // Values that name their port stay quiet.
      {"PORT=USB2 with its interface", {"NOSCAN", "SCRIPT", "PORT=USB2", "INTERFACE=USBQUORVEX"}, bench_remarks, false,
       false, 0, remark_run.c_str(), 0},
      {"PORT=3 (no cable there)", {"NOSCAN", "SCRIPT", "PORT=3"}, bench_remarks, false, false, 32,
       "Error - Port is not available.\nPort looked for: port=3.\n", 0},
      // A mnemonic with a sign glued on is no command: the line is a remark, with a warning.
      {"glued commands", {"NOSCAN", "SCRIPT"},
       "PM;program\nVM,\n  eb1000 ; erase\nPM\xC2\xA0\nReset the board\nHello from the bench.\nProgram it\n", false,
       false, 0, glued.c_str(), 4},
      // Help as other programs take it: the invalid word, then where the help is.
      {"--help", {"NOSCAN", "--help"}, nullptr, false, false, 43,
       "Error - Invalid command line parameter (--help).\nLook at file cquill.doc for program information.\n"},
      {"-h", {"-h", "NOSCAN"}, bench_remarks, true, false, 43, help.c_str()},
      {"/?", {"NOSCAN", "/?"}, nullptr, false, false, 43, help.c_str()},
      {"-HELP", {"NOSCAN", "-HELP"}, nullptr, false, false, 43, help.c_str()},
      {"/h", {"NOSCAN", "/h"}, nullptr, false, false, 43, help.c_str()},
      {"-?", {"NOSCAN", "-?"}, nullptr, false, false, 43, help.c_str()},
      {"X", {"NOSCAN", "X"}, nullptr, false, false, 43, "Error - Invalid command line parameter (X).\nERROR 43"},
      {"-x", {"NOSCAN", "-x"}, nullptr, false, false, 43, "Error - Invalid command line parameter (-x).\nERROR 43"},
  };
  std::vector<ProgrammerInstall> installs(std::size(cases));
  std::vector<std::unique_ptr<platform::InstanceLock>> first_copies;
  std::vector<test::ProgrammerLaunch> launches;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const PassedOverCase& c = cases[i];
    const ProgrammerInstall& install = installs[i];
    std::vector<std::string> arguments = c.arguments;
    if (c.script != nullptr) {
      const std::string script = install.write(c.as_quill_cfg ? "quill.cfg" : "script.cfg", c.script);
      for (std::string& argument : arguments) {
        if (argument == "SCRIPT") argument = script;
      }
    }
    if (c.another_copy_runs) {
      setenv("VX_RUNTIME_DIR", install.file("run").c_str(), 1);
      first_copies.push_back(std::make_unique<platform::InstanceLock>());
      EXPECT_FALSE(first_copies.back()->probe(install.program() + ".RUN")) << c.name;
      unsetenv("VX_RUNTIME_DIR");
    }
    launches.push_back({&install, arguments});
  }
  const std::vector<test::ProgrammerResult> results = test::run_programmers(launches);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const PassedOverCase& c = cases[i];
    const test::ProgrammerResult& result = results[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.output << result.errors;
    EXPECT_NE((result.output + result.errors).find(c.shown), std::string::npos) << result.output << result.errors;
    EXPECT_EQ(warning_lines(result.output), c.warnings) << result.output;
    const bool looks_at_help = std::string(c.shown).find("Look at file") != std::string::npos;
    EXPECT_EQ(result.output.find("Look at file") != std::string::npos, looks_at_help) << result.output;
    if (c.another_copy_runs) {
      EXPECT_EQ(result.output, "");
      EXPECT_FALSE(std::filesystem::exists(installs[i].file("CQUILLHCS08.DSK"))) << "nothing of the run was touched";
      EXPECT_FALSE(std::filesystem::exists(installs[i].file("list.txt"))) << "no port list written";
    }
  }
}

}  // namespace
}  // namespace vx
