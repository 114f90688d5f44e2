#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "production_run.h"
#include "support/text_contains.h"

// Some editors begin a text with the UTF-8 byte-order mark, and files joined by cat carry one at
// each join: the command file runs as without them. A file with a NUL in it is no text.
namespace vx::test {
namespace {

constexpr const char* byte_order_mark = "\xEF\xBB\xBF";

std::string marked(const std::string& line) { return byte_order_mark + line; }

TEST(ByteOrderMark, EveryLineMarksOpenRunsAsWithoutThem) {
  struct Case {
    const char* what;
    std::string script;
    const char* shown;
  };
  const std::string choose = "CM @SIM60_PRODUCTION.S8P\n";
  const std::string program = "SS @app.s19\nEN\nPM\n";
  const Case cases[] = {
      {"a command first", marked(choose + program + "VM\n"), "CMD>CM "},
      {"a configuration line first", marked(":POWERDOWNDELAY 5\n" + choose + "EN\n"), "Pre-processed line 1 Ok :"},
      {"two marks first", marked(marked(choose + program + "VM\n")), "CMD>CM "},
      {"a file joined after another", choose + program + marked("VM\n"), "CMD>VM"},
      {"three files joined, with CR LF", marked(choose) + marked("SS @app.s19\r\nEN\r\nPM\r\n") + marked("VM\r\n"), "CMD>VM"},
      {"a configuration line after a join", choose + marked(":POWERDOWNDELAY 5\n") + "EN\n", "Pre-processed line 2 Ok :"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProductionRun bench;
    const ProgrammerResult result = bench.run(c.script);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_TRUE(contains(result.output, c.shown)) << result.output;
    EXPECT_FALSE(contains(result.output, byte_order_mark)) << result.output;
    EXPECT_FALSE(contains(result.output, "REM>\xEF")) << result.output;
  }
}

// The script check reads the line after a join as the loop does: it is refused before the erase.
TEST(ByteOrderMark, TheScriptCheckReadsTheLineAfterAJoin) {
  ProductionRun bench;
  const ProgrammerResult result = bench.run("CM @SIM60_PRODUCTION.S8P\nEM\n" + marked("UM @no-such-folder/up.s19\n"));
  EXPECT_EQ(result.exit_code, 8) << result.output;
  EXPECT_TRUE(contains(result.output, "Error - Nothing is erased: line 3 ")) << result.output;
  EXPECT_FALSE(contains(result.output, "Erasing.")) << result.output;
}

// A file whose last line had no line end, joined to one that starts with a mark: the mark lies
// inside a line, which would be passed over as a remark. Refused before anything, with its line.
TEST(ByteOrderMark, AMarkInsideALineRefusesTheCommandFileBeforeTheRun) {
  struct Case {
    const char* what;
    std::string script;
    int line;
  };
  const std::string choose = "CM @SIM60_PRODUCTION.S8P\n";
  const Case cases[] = {
      {"after PM", choose + "SS @app.s19\nEN\nPM" + marked("VM\n"), 4},
      {"after a remark, with CR LF", marked(choose) + "SS @app.s19\r\n; the board" + marked("EN\r\nPM\r\n"), 3},
      {"after the first line", "EM" + marked(choose), 1},
      {"a file of one line joined twice", choose + "EN" + marked("PM") + marked("VM\n"), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProductionRun bench;
    const ProgrammerResult result = bench.run(c.script);
    EXPECT_EQ(result.exit_code, 66) << result.output;
    EXPECT_TRUE(contains(result.output, "Error - Line " + std::to_string(c.line) +
                                            " of the command file holds a byte-order mark after its start, where two "
                                            "files were joined without a line end: "))
        << result.output;
    EXPECT_FALSE(contains(result.output, "CMD>")) << result.output;
    EXPECT_FALSE(contains(result.output, "Erasing.")) << result.output;
  }
}

std::string utf16(const std::string& text, bool little_endian) {
  std::string wide;
  for (const char c : text) wide += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
  return wide;
}

// Every line would be a remark, and the run would end in success having done nothing.
TEST(ByteOrderMark, ACommandFileWithANulIsRefusedBeforeAnything) {
  const std::string script = "CM @SIM60_PRODUCTION.S8P\nSS @app.s19\nEN\nPM\nCS @board.ser\nPS\n";
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"UTF-16LE with its mark", "\xFF\xFE" + utf16(script, true)},
      {"UTF-16BE with its mark", "\xFE\xFF" + utf16(script, false)},
      {"UTF-16LE without a mark", utf16(script, true)},
      {"one NUL at the end of a good script", script + std::string(1, '\0')},
      {"one NUL inside a remark", "; the board" + std::string(1, '\0') + "\n" + script},
      // It never reaches the command as the end of its value.
      {"one NUL inside a value", "CM @SIM60_PRODUCTION.S8P\nPB 8000 01 0" + std::string(1, '\0') + " 03\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProductionRun bench;
    const std::string serial = bench.text("board.ser");
    std::vector<std::string> arguments = bench.arguments("");
    arguments.insert(arguments.begin() + 1, {"/LOGFILE", bench.install.file("run.log")});
    bench.install.write("run.cfg", c.text);
    const ProgrammerResult result = run_programmer(bench.install, arguments);
    EXPECT_EQ(result.exit_code, 66) << result.output;
    EXPECT_TRUE(contains(result.output, "Error - The command file holds a NUL byte, which no text holds (saved as UTF-16, or not a "
                                        "command file): " + bench.install.file("run.cfg") + "\n"))
        << result.output;
    EXPECT_FALSE(contains(result.output, "CMD>")) << result.output;
    EXPECT_FALSE(contains(result.output, "REM>")) << result.output;
    EXPECT_FALSE(std::filesystem::exists(bench.install.file("run.log")));
    EXPECT_EQ(bench.text("board.ser"), serial);
    for (const char* began : {"Erasing.", "Programming", "Device is secured"}) EXPECT_FALSE(contains(result.output, began)) << began;
  }
}

}  // namespace
}  // namespace vx::test
