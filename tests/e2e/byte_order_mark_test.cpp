#include <gtest/gtest.h>

#include <string>

#include "production_run.h"
#include "support/text_contains.h"

// Some editors begin a text with the UTF-8 byte-order mark: the command file runs as without it.
namespace vx::test {
namespace {

constexpr const char* byte_order_mark = "\xEF\xBB\xBF";

TEST(ByteOrderMark, ACommandFileThatBeginsWithOneRuns) {
  struct Case {
    const char* what;
    std::string script;
    const char* shown;
  };
  const Case cases[] = {
      {"a command first", std::string(byte_order_mark) + "CM @SIM60_PRODUCTION.S8P\nSS @app.s19\nEN\nPM\nVM\n", "CMD>CM "},
      {"a configuration line first", std::string(byte_order_mark) + ":POWERDOWNDELAY 5\nCM @SIM60_PRODUCTION.S8P\nEN\n",
       "Pre-processed line 1 Ok :"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProductionRun bench;
    const ProgrammerResult result = bench.run(c.script);
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_TRUE(contains(result.output, c.shown)) << result.output;
    EXPECT_FALSE(contains(result.output, byte_order_mark)) << result.output;
  }
}

}  // namespace
}  // namespace vx::test
