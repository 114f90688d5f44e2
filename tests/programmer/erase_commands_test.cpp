/*
 * Checks that the erase commands refuse a preserve range the chosen module cannot hold, before
 * touching the part. One test runs EM and EN on the bench with a too-wide range added to the
 * algorithm file. It expects result 64 and the range message, with no blank check or erase and a
 * marker byte left as it was. The other calls preserved_ranges_check directly on a ModuleWindow
 * and traces how each relative range lands on the module's base.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "production_bench.h"
#include "programmer/engine/erase_commands.h"

namespace vx::programmer {
namespace {

using test::ProductionTest;

// A preserved range the module cannot hold: EM and EN end 64 with its line before they read or
// erase anything, EN before its blank check, whatever that would find.
class PreservedRangeRefusalTest : public ProductionTest {
 protected:
  // Matches by prefix, so lines that go on after these words still count.
  bool has_line_starting(const std::string& start) const {
    for (const std::string& line : lines()) {
      if (line.starts_with(start)) return true;
    }
    return false;
  }
};

TEST_F(PreservedRangeRefusalTest, EMAndENEndWith64BeforeTheyTouchThePart) {
  std::string text = contents(algorithm("SIM60_BYTE.S8P"));
  // The range goes in before ADDR_RANGE. Relative to base 10B0 it spans $10B0 to $10B0+$FFFF =
  // $110AF, more than the module holds.
  text.insert(text.find("ADDR_RANGE="), "PRESERVE_RANGE=00000000/0000FFFF/\r\n");
  const std::string choose = "CM " + write("PRESERVE_WIDE.S8P", text) + " 10B0\n";
  // A byte an erase would change, checked after each command to show the part was left alone.
  bench.mcu.poke(0x8000, 0x12);
  for (const char* command : {"EM", "EN"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(run_script(choose + command + "\n"), 64) << dump();
    EXPECT_TRUE(has_line("Preserved data range $000010B0-$000110AF does not lie in the module.")) << dump();
    EXPECT_FALSE(has_line_starting("Blank Checking")) << dump();
    EXPECT_FALSE(has_line_starting("Erasing.")) << dump();
    EXPECT_EQ(bench.mcu.peek(0x8000), 0x12) << "the part keeps what it held";
  }
}

// The check alone, which the look-ahead before an erase asks too: the window's preserve ranges
// against its module size, reading nothing else.
TEST(PreservedRangesCheck, RefusesARangeThatEndsBeforeItStartsOrHoldsMoreThanTheModule) {
  struct Case {
    const char* what;
    std::vector<RelativeRange> ranges;
    std::string line;
  };
  const std::string beyond = "does not lie in the module.\x07";
  // Ranges are offsets from $10B0, so an end of -1 becomes $10B0-1 = $10AF, below its start $FFB0.
  // In the last case the good range passes and the report names the bad one that follows.
  const Case cases[] = {
      {"no range", {}, ""},
      {"a range inside the module", {{0xEF00, 0xEF0F}}, ""},
      {"a range as large as the module", {{0x0000, 0xEF4F}}, ""},
      {"one byte more than the module", {{0x0000, 0xEF50}}, "Preserved data range $000010B0-$00010000 " + beyond},
      {"a 64 KB range", {{0x0000, 0xFFFF}}, "Preserved data range $000010B0-$000110AF " + beyond},
      {"a range to the top of the address space", {{0xEF00, -1}}, "Preserved data range $0000FFB0-$000010AF " + beyond},
      {"a range that ends before it starts", {{0x0010, 0x0000}}, "Preserved data range $000010C0-$000010B0 " + beyond},
      {"a good range before a bad one", {{0xEF00, 0xEF0F}, {0x0000, 0xFFFF}},
       "Preserved data range $000010B0-$000110AF " + beyond},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModuleWindow window;
    window.cm_base = 0x10B0;
    window.module_start = 0x10B0;
    // $EF50 bytes from $10B0 end at $FFFF. A relative end of $EF4F is therefore the last byte that
    // fits, and $EF50 gives $10000.
    window.module_size = 0xEF50;
    window.preserve_ranges = c.ranges;
    const StepCheck refusal = preserved_ranges_check(window);
    ASSERT_EQ(refusal.has_value(), !c.line.empty());
    if (!refusal) continue;
    EXPECT_EQ(refusal->result.code, 64);
    // A refusal is an empty line then the range line, which ends with the bell character carried
    // in beyond.
    EXPECT_EQ(refusal->lines, (std::vector<ShortText>{"", ShortText(c.line)}));
  }
}

}  // namespace
}  // namespace vx::programmer
