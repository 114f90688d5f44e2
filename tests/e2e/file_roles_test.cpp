#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "production_run.h"
#include "support/child_process.h"
#include "support/text_contains.h"

// One file keeps one role in a run: a run that read its own log back as commands, or wrote log
// lines over its serial-number counter, never ended or lost the counter. Every file is given its
// role from the whole command line and the whole script before any is written: each refusal names
// both roles, ends with the result of the word or command that comes later (the command line's
// words first, then the script's commands), and leaves the file byte for byte as it was.
namespace vx::test {
namespace {

namespace fs = std::filesystem;

const std::string choose_module = "CM SIM60_PRODUCTION.S8P\n";

const std::string user_registry = "[Software\\Velmorix\\Serial Ports]\nCOM3 = sz:/dev/ttyUSB0\n";

// Runs in the program directory, so names are as a user types them. A run that never ends by
// itself (its log read back as its commands) is stopped by its processor time.
ProgrammerResult run_in_place(const ProductionRun& bench, const std::vector<std::string>& arguments, const std::string& registry = "") {
  constexpr rlim_t runaway_seconds = 10;
  if (registry.empty()) return run_programmer(bench.install, arguments, bench.install.dir.path().string(), runaway_seconds);
  std::vector<std::string> environment = bench.install.environment();
  // The later setting is the one the program sees.
  environment.push_back("VX_REGISTRY_FILE=" + bench.install.file(registry));
  ChildProcess child(bench.install.program(), arguments, environment, "/dev/null", bench.install.dir.path().string(), runaway_seconds);
  ProgrammerResult result;
  result.exit_code = child.wait_for_exit();
  result.output = child.output();
  result.errors = child.errors();
  return result;
}

// The files the program reads beside itself, and names that reach them.
void make_program_files(const ProductionRun& bench) {
  bench.install.write("quorvexens.410", "S00600004844521B\nS9030000FC\n");
  bench.install.write("prokernelen2.001", "S00600004844521B\nS9030000FC\n");
  fs::create_symlink("CQLLVIDM.DEF", bench.install.file("def.lnk"));
  fs::create_directory(bench.install.file("elsewhere"));
  fs::create_symlink("../CQUILLHCS08", bench.install.file("elsewhere/program"));
  fs::create_hard_link(bench.install.file("CQUILLHCS08"), bench.install.file("prog.hard"));
  fs::create_symlink("prokernelen2.001", bench.install.file("kernel.lnk"));
}

struct RoleCase {
  const char* what;
  // The command file run.cfg; "self.cfg" and "quill.cfg" are made with choose_module.
  std::string script;
  std::vector<std::string> arguments;
  // The file that must stay as it was; "@" in it and in the line stands for the program directory.
  std::string kept;
  int exit_code;
  std::string line;
  // When given, what the kept file must not hold instead: the settings are written at every end.
  std::string absent = "";
  // When given, the registry store (VX_REGISTRY_FILE), a name in the program directory.
  std::string registry = "";
  // The program started again after the run: it runs a script as ever.
  bool then_starts = false;
};

std::string in_place(const ProductionRun& bench, std::string text) {
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@'))
    text.replace(at, 1, bench.install.dir.path().string() + "/");
  return text;
}

void run_cases(const std::vector<RoleCase>& cases) {
  for (const RoleCase& c : cases) {
    SCOPED_TRACE(c.what);
    ProductionRun bench;
    bench.install.write("run.cfg", c.script);
    bench.install.write("self.cfg", choose_module);
    bench.install.write("quill.cfg", choose_module);
    bench.install.write("up.s19", "S9030000FC\n");
    bench.install.write("10", choose_module);
    bench.install.write("app.map", "a map the loader reads beside app.s19\n");
    bench.install.write("registry.ini", user_registry);
    fs::copy_file(bench.install.file("board.ser"), bench.install.file("ls.ser"));
    fs::create_symlink("ls.ser", bench.install.file("link.ser"));
    fs::create_hard_link(bench.install.file("ls.ser"), bench.install.file("hard.ser"));
    fs::create_symlink("self.cfg", bench.install.file("link.cfg"));
    fs::create_symlink("run.cfg", bench.install.file("run.lnk"));
    make_program_files(bench);
    const std::string kept = in_place(bench, c.kept);
    const bool existed = fs::exists(kept);
    const std::string before = bench.text(kept);
    const ProgrammerResult result = run_in_place(bench, c.arguments, c.registry);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
    EXPECT_TRUE(contains(result.output, in_place(bench, c.line))) << result.output;
    if (c.absent.empty()) {
      const std::string after = bench.text(kept);
      EXPECT_TRUE(after == before) << kept << " changed: " << before.size() << " bytes before, " << after.size() << " after";
    } else {
      EXPECT_FALSE(contains(bench.text(kept), c.absent)) << bench.text(kept);
    }
    EXPECT_EQ(fs::exists(kept), existed);
    if (c.then_starts) {
      const ProgrammerResult next = run_in_place(bench, {"NOSCAN", "self.cfg", "USB1"});
      EXPECT_EQ(next.exit_code, 0) << next.output;
    }
  }
}

std::string refusal(const std::string& taken, const std::string& wanted, const std::string& name) {
  return "Error - The " + taken + " of this run cannot also be its " + wanted + ": " + name + "\n";
}

// The log is made before the script runs, so the files the script names are known before it
// empties one of them; the script's command is the later of the two.
TEST(FileRoles, ALogThatIsAFileOfTheRunIsRefusedBeforeItIsTouched) {
  const std::string serial_script = choose_module + "CS ls.ser\nPS\n";
  run_cases({
      {"the command file named before it", "", {"NOSCAN", "self.cfg", "/LOGFILE", "self.cfg", "USB1"}, "self.cfg", 43,
       refusal("command file", "log file", "self.cfg")},
      {"the command file named after it", "", {"NOSCAN", "/LOGFILE", "self.cfg", "self.cfg", "USB1"}, "self.cfg", 43,
       refusal("log file", "command file", "self.cfg")},
      {"the command file through a symbolic link", "", {"NOSCAN", "/LOGFILE", "link.cfg", "self.cfg", "USB1"},
       "self.cfg", 43, refusal("log file", "command file", "self.cfg")},
      {"quill.cfg beside the program", "", {"NOSCAN", "/LOGFILE", "quill.cfg", "USB1"}, "quill.cfg", 43,
       refusal("log file", "command file", "@quill.cfg")},
      {"the serial-number file", serial_script, {"NOSCAN", "/LOGFILE", "ls.ser", "run.cfg", "USB1"}, "ls.ser", 16,
       refusal("log file", "serial-number file", "ls.ser")},
      {"the serial-number file through a symbolic link", serial_script,
       {"NOSCAN", "/LOGFILE", "link.ser", "run.cfg", "USB1"}, "ls.ser", 16,
       refusal("log file", "serial-number file", "ls.ser")},
      {"the serial-number file through a hard link", serial_script,
       {"NOSCAN", "/LOGFILE", "hard.ser", "run.cfg", "USB1"}, "ls.ser", 16,
       refusal("log file", "serial-number file", "ls.ser")},
      {"a serial-number file the script names through a link", choose_module + "CS link.ser\nPS\n",
       {"NOSCAN", "/LOGFILE", "ls.ser", "run.cfg", "USB1"}, "ls.ser", 16,
       refusal("log file", "serial-number file", "link.ser")},
      {"an upload target", choose_module + "UM up.s19\n", {"NOSCAN", "/LOGFILE", "up.s19", "run.cfg", "USB1"},
       "up.s19", 8, refusal("log file", "upload file", "up.s19")},
      {"UR's target behind its range", choose_module + "UR FF80 FF8F up.s19 ; the top\n",
       {"NOSCAN", "/LOGFILE", "up.s19", "run.cfg", "USB1"}, "up.s19", 8, refusal("log file", "upload file", "up.s19")},
      {"the algorithm file", choose_module, {"NOSCAN", "/LOGFILE", "SIM60_PRODUCTION.S8P", "run.cfg", "USB1"},
       "SIM60_PRODUCTION.S8P", 41, refusal("log file", "algorithm file", "SIM60_PRODUCTION.S8P")},
      {"the object file", choose_module + "SS app.s19\nPM\n", {"NOSCAN", "/LOGFILE", "app.s19", "run.cfg", "USB1"},
       "app.s19", 16, refusal("log file", "object file", "app.s19")},
      {"the map the loader reads beside the object file", choose_module + "SS app.s19\nPM\n",
       {"NOSCAN", "/LOGFILE", "app.map", "run.cfg", "USB1"}, "app.map", 16, refusal("log file", "object file", "app.map")},
      {"the registry store", choose_module, {"NOSCAN", "/LOGFILE", "registry.ini", "run.cfg", "USB1"}, "registry.ini", 43,
       refusal("registry store", "log file", "registry.ini"), "CQUILLHCS08 Programmer Version"},
      {"the script a byte-order mark opens", "\xEF\xBB\xBF" + serial_script,
       {"NOSCAN", "/LOGFILE", "ls.ser", "run.cfg", "USB1"}, "ls.ser", 16, refusal("log file", "serial-number file", "ls.ser")},
  });
}

// The look-ahead reads the file that runs, whatever word chose it.
TEST(FileRoles, TheLookAheadReadsTheScriptThatRuns) {
  const std::string serial_script = choose_module + "CS ls.ser\nPS\n";
  run_cases({
      {"an option's value that names a file", serial_script, {"NOSCAN", "/LOGFILE", "ls.ser", "run.cfg", "RESET_DELAY", "10", "USB1"},
       "ls.ser", 16, refusal("log file", "serial-number file", "ls.ser")},
      {"a file word after the one that runs is skipped", serial_script, {"NOSCAN", "/LOGFILE", "ls.ser", "run.cfg", "USB1", "self.cfg"},
       "ls.ser", 43, "Error - USB1 skips the word after it, which is not taken: self.cfg\n"},
      {"two file words end the run", serial_script, {"NOSCAN", "/LOGFILE", "ls.ser", "self.cfg", "run.cfg", "USB1"},
       "ls.ser", 43, "Error - Two files are named to run, self.cfg and run.cfg: only one command file can run.\n"},
  });
}

// Whatever comes first on the command line or in the script, nothing is written before the later
// of two roles of one file is refused.
TEST(FileRoles, ThePairIsRefusedWhicheverWritesFirst) {
  run_cases({
      {"a port list over the command file named after it", "", {"NOSCAN", "SHOWPORTS=./self.cfg", "self.cfg", "USB1"},
       "self.cfg", 43, refusal("port list", "command file", "self.cfg")},
      {"a port list over the script's serial-number file", choose_module + "CS ls.ser\nPS\n",
       {"NOSCAN", "run.cfg", "SHOWPORTS=./ls.ser", "USB1"}, "ls.ser", 16, refusal("port list", "serial-number file", "ls.ser")},
      {"a port list over the log named after it", "", {"NOSCAN", "SHOWPORTS=./up.s19", "/LOGFILE", "up.s19"}, "up.s19", 43,
       refusal("port list", "log file", "up.s19")},
      {"UR onto the serial-number file CS names later", choose_module + "UR FF80 FF8F ls.ser\nCS ls.ser\nPS\n",
       {"NOSCAN", "run.cfg", "USB1"}, "ls.ser", 16, refusal("upload file", "serial-number file", "ls.ser")},
      {"UM onto a file CM reads later", choose_module + "UM self.cfg\nCM self.cfg\n", {"NOSCAN", "run.cfg", "USB1"},
       "self.cfg", 41, refusal("upload file", "algorithm file", "self.cfg")},
  });
}

TEST(FileRoles, AnUploadOntoAFileOfTheRunIsRefusedAndWritesNothing) {
  run_cases({
      {"UM onto the command file", choose_module + "UM run.cfg\n", {"NOSCAN", "run.cfg", "USB1"}, "run.cfg", 8,
       refusal("command file", "upload file", "run.cfg")},
      {"UR onto the command file through a link", choose_module + "UR FF80 FF8F run.lnk\n",
       {"NOSCAN", "run.cfg", "USB1"}, "run.cfg", 8, refusal("command file", "upload file", "run.lnk")},
      {"UM onto the serial-number file", choose_module + "CS ls.ser\nUM ls.ser\n", {"NOSCAN", "run.cfg", "USB1"},
       "ls.ser", 8, refusal("serial-number file", "upload file", "ls.ser")},
      {"UR onto the serial-number file through a symbolic link", choose_module + "CS ls.ser\nUR FF80 FF8F link.ser\n",
       {"NOSCAN", "run.cfg", "USB1"}, "ls.ser", 8, refusal("serial-number file", "upload file", "link.ser")},
      {"UM onto the serial-number file through a hard link", choose_module + "CS ls.ser\nUM hard.ser\n",
       {"NOSCAN", "run.cfg", "USB1"}, "ls.ser", 8, refusal("serial-number file", "upload file", "hard.ser")},
      {"UM onto the algorithm file", choose_module + "UM SIM60_PRODUCTION.S8P\n", {"NOSCAN", "run.cfg", "USB1"},
       "SIM60_PRODUCTION.S8P", 8, refusal("algorithm file", "upload file", "SIM60_PRODUCTION.S8P")},
      {"CS of the command file", choose_module + "CS run.cfg\n", {"NOSCAN", "run.cfg", "USB1"}, "run.cfg", 16,
       refusal("command file", "serial-number file", "run.cfg")},
      {"SS of the serial-number file", choose_module + "CS ls.ser\nSS link.ser\n", {"NOSCAN", "run.cfg", "USB1"},
       "ls.ser", 16, refusal("serial-number file", "object file", "link.ser")},
      {"CM of the command file", "CM run.lnk\n", {"NOSCAN", "run.cfg", "USB1"}, "run.cfg", 41,
       refusal("command file", "algorithm file", "run.lnk")},
  });
}

// The port list (named beside the program) and the settings file are files of the run too.
TEST(FileRoles, APortListOrTheSettingsFileIsNoOtherFileOfTheRun) {
  const std::string notice = "CQUILLHCS08 Programmer Version";
  run_cases({
      {"a port list over the log", "", {"NOSCAN", "/LOGFILE", "ports.log", "SHOWPORTS=ports.log"}, "ports.log", 76,
       refusal("log file", "port list", "@ports.log"), "interface="},
      {"a port list over the command file", "", {"NOSCAN", "self.cfg", "SHOWPORTS=self.cfg"}, "self.cfg", 76,
       refusal("command file", "port list", "@self.cfg")},
      {"a port list over the settings file", "", {"NOSCAN", "SHOWPORTS=CQUILLHCS08.DSK"}, "CQUILLHCS08.DSK", 76,
       refusal("settings file", "port list", "@CQUILLHCS08.DSK"), "interface="},
      {"the log over the settings file", choose_module, {"NOSCAN", "/LOGFILE", "CQUILLHCS08.DSK", "run.cfg", "USB1"},
       "CQUILLHCS08.DSK", 43, refusal("settings file", "log file", "CQUILLHCS08.DSK"), notice},
      {"an upload over the settings file", choose_module + "UM CQUILLHCS08.DSK\n", {"NOSCAN", "run.cfg", "USB1"},
       "CQUILLHCS08.DSK", 8, refusal("settings file", "upload file", "CQUILLHCS08.DSK"), "S9"},
  });
}

std::string own_file_refusal(const std::string& wanted, const std::string& name) {
  return "Error - A file the programmer reads beside itself cannot also be this run's " + wanted + ": " + name + "\n";
}

// The program, its desktop files and the firmware and kernel files an update reads: written over,
// the next start halts, runs S-records as its program, or an update loads what a run wrote.
TEST(FileRoles, TheProgramsOwnFilesAreNoFileARunWrites) {
  const std::string serial = choose_module + "CS ";
  run_cases({
      {"UM onto the default-desktop index", choose_module + "UM CQLLVIDM.DEF\n", {"NOSCAN", "run.cfg", "USB1"}, "CQLLVIDM.DEF", 8,
       own_file_refusal("upload file", "CQLLVIDM.DEF"), "", "", true},
      {"UM onto the program", choose_module + "UM CQUILLHCS08\n", {"NOSCAN", "run.cfg", "USB1"}, "CQUILLHCS08", 8,
       own_file_refusal("upload file", "CQUILLHCS08"), "", "", true},
      {"UR onto the index through a link", choose_module + "UR FF80 FF8F def.lnk\n", {"NOSCAN", "run.cfg", "USB1"}, "CQLLVIDM.DEF",
       8, own_file_refusal("upload file", "def.lnk"), "", "", true},
      {"UR onto the program through a hard link", choose_module + "UR FF80 FF8F prog.hard\n", {"NOSCAN", "run.cfg", "USB1"},
       "CQUILLHCS08", 8, own_file_refusal("upload file", "prog.hard"), "", "", true},
      {"UM onto a firmware file an update would read, not made yet", choose_module + "UM quorvexens.999\n",
       {"NOSCAN", "run.cfg", "USB1"}, "quorvexens.999", 8, own_file_refusal("upload file", "quorvexens.999")},
      {"the log over the default desktop", choose_module, {"NOSCAN", "/LOGFILE", "CQLLSTD.DSK", "run.cfg", "USB1"}, "CQLLSTD.DSK", 43,
       own_file_refusal("log file", "CQLLSTD.DSK"), "", "", true},
      {"the log over the program through a link in another folder", choose_module,
       {"NOSCAN", "/LOGFILE", "elsewhere/program", "run.cfg", "USB1"}, "CQUILLHCS08", 43,
       own_file_refusal("log file", "elsewhere/program"), "", "", true},
      {"a port list over the index", "", {"NOSCAN", "SHOWPORTS=CQLLVIDM.DEF"}, "CQLLVIDM.DEF", 76,
       own_file_refusal("port list", "@CQLLVIDM.DEF"), "", "", true},
      {"a port list over the index through a link", "", {"NOSCAN", "SHOWPORTS=./def.lnk"}, "CQLLVIDM.DEF", 76,
       own_file_refusal("port list", "./def.lnk"), "", "", true},
      {"CS of a firmware file", serial + "quorvexens.410\nPS\n", {"NOSCAN", "run.cfg", "USB1"}, "quorvexens.410", 16,
       own_file_refusal("serial-number file", "quorvexens.410")},
      {"CS of a kernel file through a link", serial + "kernel.lnk\nPS\n", {"NOSCAN", "run.cfg", "USB1"}, "prokernelen2.001", 16,
       own_file_refusal("serial-number file", "kernel.lnk")},
      {"CS of the program", serial + "CQUILLHCS08\nPS\n", {"NOSCAN", "run.cfg", "USB1"}, "CQUILLHCS08", 16,
       own_file_refusal("serial-number file", "CQUILLHCS08"), "", "", true},
  });
}

// The registry store is written from the program's first steps on: one that leads to another file
// of the run is never written, and the run ends with the later name's result.
TEST(FileRoles, ARegistryStoreThatIsAFileOfTheRunIsNeverWritten) {
  run_cases({
      {"the serial-number file", choose_module + "CS board.ser\nPS\n", {"NOSCAN", "run.cfg", "USB1"}, "board.ser", 16,
       refusal("registry store", "serial-number file", "board.ser"), "", "board.ser"},
      {"the command file", choose_module, {"NOSCAN", "run.cfg", "USB1"}, "run.cfg", 43,
       refusal("registry store", "command file", "run.cfg"), "", "run.cfg"},
      {"the object file", choose_module + "SS app.s19\nPM\n", {"NOSCAN", "run.cfg", "USB1"}, "app.s19", 16,
       refusal("registry store", "object file", "app.s19"), "", "app.s19"},
      {"the settings file", choose_module, {"NOSCAN", "run.cfg", "USB1"}, "CQUILLHCS08.DSK", 43,
       refusal("settings file", "registry store", "@CQUILLHCS08.DSK"), "", "CQUILLHCS08.DSK"},
      {"the default-desktop index", choose_module, {"NOSCAN", "run.cfg", "USB1"}, "CQLLVIDM.DEF", 43,
       own_file_refusal("registry store", "@CQLLVIDM.DEF"), "", "CQLLVIDM.DEF", true},
      {"the default-desktop index through a link", choose_module, {"NOSCAN", "run.cfg", "USB1"}, "CQLLVIDM.DEF", 43,
       own_file_refusal("registry store", "@def.lnk"), "", "def.lnk", true},
      {"the program", choose_module, {"NOSCAN", "run.cfg", "USB1"}, "CQUILLHCS08", 43,
       own_file_refusal("registry store", "@CQUILLHCS08"), "", "CQUILLHCS08", true},
  });
}

// The desktop file is written from the first window on, long before a command names a file: one
// that leads to another file of the run is never written.
TEST(FileRoles, ADesktopFileThatIsTheSerialNumberFileIsNeverWritten) {
  ProductionRun bench;
  bench.install.write("run.cfg", choose_module + "CS board.ser\nPS\n");
  fs::create_symlink("board.ser", bench.install.file("CQUILLHCS08.DSK"));
  const std::string before = bench.text("board.ser");
  const ProgrammerResult result = run_in_place(bench, {"NOSCAN", "run.cfg", "USB1"});
  EXPECT_EQ(result.exit_code, 16) << result.output;
  EXPECT_TRUE(contains(result.output, refusal("settings file", "serial-number file", "board.ser"))) << result.output;
  EXPECT_EQ(bench.text("board.ser"), before);
}

// Devices serve any number of roles, and an upload may be read back as the object file.
TEST(FileRoles, DevicesAndAnUploadReadBackStillWork) {
  struct WorkingCase {
    const char* what;
    std::string script;
    std::vector<std::string> arguments;
    int exit_code;
  };
  const std::string run = choose_module + "SS app.s19\nEN\nPM\n";
  const WorkingCase cases[] = {
      {"/dev/null as the log and the upload target", choose_module + "UM /dev/null\nUR FF80 FF8F /dev/null\n",
       {"NOSCAN", "/LOGFILE", "/dev/null", "run.cfg", "USB1"}, 0},
      {"/dev/full as the upload target, which cannot take the upload", choose_module + "UM /dev/full\n",
       {"NOSCAN", "/LOGFILE", "/dev/null", "run.cfg", "USB1"}, 62},
      {"an upload read back by SS and VM", run + "UM up.s19\nSS up.s19\nVM\n", {"NOSCAN", "run.cfg", "USB1"}, 0},
      {"an object file uploaded over and verified", run + "UM app.s19\nVM\n", {"NOSCAN", "run.cfg", "USB1"}, 0},
      {"the log beside an upload of another name", run + "UM up.s19\n", {"NOSCAN", "/LOGFILE", "run.log", "run.cfg", "USB1"}, 0},
      {"one upload file named twice", run + "UM up.s19\nUR FF80 FF8F up.s19\n", {"NOSCAN", "run.cfg", "USB1"}, 0},
      // The registry store is replaced by its saves: an upload made later may take its old inode.
      {"an upload made after the registry store was saved, read back", choose_module + "UM copy.s19\nSS copy.s19\nQU\n",
       {"NOSCAN", "run.cfg", "USB1"}, 0},
  };
  for (const WorkingCase& c : cases) {
    SCOPED_TRACE(c.what);
    ProductionRun bench;
    bench.install.write("run.cfg", c.script);
    const ProgrammerResult result = run_in_place(bench, c.arguments);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
    EXPECT_FALSE(contains(result.output, " of this run cannot also be its ")) << result.output;
  }
}

}  // namespace
}  // namespace vx::test
