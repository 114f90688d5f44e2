#include <gtest/gtest.h>

#include <string>

#include "production_run.h"
#include "support/text_contains.h"

// A word a command does not take is named before the command acts: passed over without a word, it
// read as done (`PM new_version.s19` programmed the file SS named, `EM 8000 80FF` the whole module).
namespace vx::test {
namespace {

std::string passed_over(const std::string& word, const std::string& mnemonic) {
  return "Warning - \"" + word + "\" is passed over: " + mnemonic + " does not take it.\n";
}

TEST(UntakenWords, EachIsNamedBeforeItsCommandActs) {
  ProductionRun bench;
  const ProgrammerResult result = bench.run(
      "CM @SIM60_PRODUCTION.S8P 8000\n"
      "SS @app.s19\n"
      "EM 8000 80FF\n"
      "PM new_version.s19 ; the file SS named is programmed\n"
      "VM ; a comment is no word\n"
      "DE 10 20\n"
      "UM @up load.s19\n");
  ASSERT_EQ(result.exit_code, 0) << result.output;
  const std::string& out = result.output;
  struct Named {
    const char* command;
    const char* word;
    const char* mnemonic;
  };
  const Named named[] = {
      {"CMD>CM ", "8000", "CM"}, {"CMD>EM 8000 80FF", "8000", "EM"}, {"CMD>EM 8000 80FF", "80FF", "EM"},
      {"CMD>PM new_version.s19", "new_version.s19", "PM"}, {"CMD>DE 10 20", "20", "DE"},
  };
  for (const Named& n : named) {
    SCOPED_TRACE(n.word);
    const std::size_t command = out.find(n.command);
    const std::size_t warning = out.find(passed_over(n.word, n.mnemonic));
    ASSERT_NE(command, std::string::npos) << out;
    ASSERT_NE(warning, std::string::npos) << out;
    EXPECT_LT(command, warning);
    // Before the command's own lines: only other warnings stand between its echo and this one.
    for (std::size_t line = out.find('\n', command) + 1; line < warning; line = out.find('\n', line) + 1) {
      EXPECT_EQ(out.compare(line, 10, "Warning - "), 0) << out.substr(line, out.find('\n', line) - line);
    }
  }
  EXPECT_FALSE(contains(out, passed_over("10", "DE"))) << out;
  EXPECT_FALSE(contains(out, "\"a\" is passed over")) << "a comment is no word: " << out;
  EXPECT_FALSE(contains(out, "\"load.s19\" is passed over")) << "UM takes the rest of its line: " << out;
  EXPECT_TRUE(std::filesystem::exists(bench.install.file("up load.s19")));
}

}  // namespace
}  // namespace vx::test
