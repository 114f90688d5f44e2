#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "production_run.h"
#include "support/text_contains.h"

// Commands that must not let a board pass on a word they ignored or a name they cut: each ends
// the run with its own result and a line that says why, and leaves the files as they were.
namespace vx::test {
namespace {

namespace fs = std::filesystem;

using namespace std::string_literals;

struct RefusalCase {
  const char* what;
  std::string script;
  int exit_code;
  std::string line;
  // A line of its own that says why, beside the command's own line.
  std::string why = "";
  // Words of the command line before the others; "@" stands for the program directory, and a
  // command file (".cfg") there is made.
  std::vector<std::string> first_words = {};
};

const std::string cm_production = "CM @SIM60_PRODUCTION.S8P\n";

TEST(ScriptRefusals, EachEndsWithItsResultAndALineAndChangesNoFile) {
  const std::string control = "File name holds a control character ($";
  const std::string no_serial_file = "Error - No serial number file chosen: PS needs a CS before it.\n";
  // A NUL in a name never reaches the command: the file is no text.
  const std::string not_text = "Error - The command file holds a NUL byte, which no text holds";
  const RefusalCase cases[] = {
      {"PS without CS", cm_production + "PS\nQU\n", 16, no_serial_file},
      {"PS after SS, without CS", cm_production + "SS @app.s19\nPS\n", 16, no_serial_file},
      {"UM to a name with a NUL", cm_production + "UM @board.ser\0.upload\n"s, 66, not_text},
      {"UR to a name with a NUL", cm_production + "UR FF80 FF8F @board.ser\0.upload\n"s, 66, not_text},
      {"UM to a name ending in a NUL", cm_production + "UM @board.ser\0\n"s, 66, not_text},
      {"UM to a name with an escape", cm_production + "UM @up\x1bload.s19\n", 8, "Unable to open file",
       control + "1B).\n"},
      {"UM to a name with a tab", cm_production + "UM @up\tload.s19\n", 8, "Unable to open file", control + "09).\n"},
      {"SS of a name with a NUL", cm_production + "SS @app.s19\0.old\nPM\n"s, 66, not_text},
      {"CS of a name with a NUL", cm_production + "CS @board.ser\0.old\nPS\n"s, 66, not_text},
      {"CS of a name with a NUL at its end", cm_production + "CS @board.ser\0\nPS\n"s, 66, not_text},
      {"CM of a name with a NUL", "CM @SIM60_PRODUCTION.S8P\0.old\nPS\n"s, 66, not_text},
      {"CM of a name with a NUL before its base", "CM @SIM60_PRODUCTION.S8P\0 10B0\nPS\n"s, 66,
       not_text},
      {"a log file name with a control character", cm_production, 43, "Error in logfile name on command line.(@log",
       control + "01).\n", {"/LOGFILE", "@log\x01.txt"}},
      {"a command file name with a control character", cm_production, 43,
       "Error - Invalid command line parameter (@run", control + "0A).\n", {"@run\n.cfg"}},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    ProductionRun bench;
    const std::string serial = bench.text("board.ser");
    std::vector<std::string> arguments = bench.arguments(c.script);
    for (auto word = c.first_words.rbegin(); word != c.first_words.rend(); ++word) {
      std::string text = *word;
      if (text.ends_with(".cfg")) bench.install.write(text.substr(1), cm_production);
      if (text.front() == '@') text = bench.install.file(text.substr(1));
      arguments.insert(arguments.begin(), text);
    }
    const std::vector<fs::path> before{fs::directory_iterator(bench.install.dir.path()), {}};
    const ProgrammerResult result = run_programmer(bench.install, arguments);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.output;
    std::string line = c.line;
    for (std::size_t at = line.find('@'); at != std::string::npos; at = line.find('@'))
      line.replace(at, 1, bench.install.dir.path().string() + "/");
    EXPECT_TRUE(contains(result.output, line)) << result.output;
    EXPECT_TRUE(contains(result.output, c.why)) << result.output;
    EXPECT_EQ(bench.text("board.ser"), serial);
    for (const auto& entry : fs::directory_iterator(bench.install.dir.path())) {
      const std::string name = entry.path().filename().string();
      const bool made_by_any_run = name == "production.state" || name == "CQUILLHCS08.DSK" || name == "registry.ini";
      EXPECT_TRUE(made_by_any_run || std::find(before.begin(), before.end(), entry.path()) != before.end())
          << name << " was made";
    }
  }
}

// A name with blanks or tabs around it is a name: they are not part of it.
TEST(ScriptRefusals, BlanksAndTabsAroundANameStillReachTheFile) {
  ProductionRun bench;
  const ProgrammerResult result =
      bench.run(cm_production + "CS \t@board.ser\t \nPS\nUR FF80 FF82 @serial.s19\t\n");
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(bench.text("board.ser"), "030000FF80393030393030393130");
  EXPECT_TRUE(contains(bench.text("serial.s19"), "FF80303030")) << bench.text("serial.s19");
}

}  // namespace
}  // namespace vx::test
