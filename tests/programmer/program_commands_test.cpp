#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "production_bench.h"
#include "platform/ws/application.h"
#include "programmer/script/current_run.h"
#include "programmer/startup/command_line.h"
#include "programmer/engine/object_file_check.h"
#include "programmer/engine/programmer_run.h"

namespace vx::programmer {
namespace {

using test::ProductionTest;

// Blocks of 64 bytes from $9000 on, and the byte routine's own blocks below it: a block begun at
// $8F10 fills the 512-byte RAM buffer at $910F and would be padded on to $913F.
class OversizedBlockTest : public ProductionTest {
 protected:
  std::string choose(const std::string& blocking) {
    std::string text = contents(algorithm("SIM60_BYTE.S8P"));
    text.insert(text.find("ADDR_RANGE="), blocking + "\r\n");
    return "CM " + write("BLOCKING.S8P", text) + " 10B0\n";
  }
  std::string across_9000() const {
    std::map<std::uint16_t, std::uint8_t> bytes;
    for (std::uint32_t at = 0x8F10; at < 0x9200; ++at) bytes[static_cast<std::uint16_t>(at)] = static_cast<std::uint8_t>(at);
    return object_file("across.s19", bytes);
  }
  bool programming_began() const {
    const std::vector<std::string> shown = lines();
    return std::any_of(shown.begin(), shown.end(), [](const std::string& line) { return line.starts_with("Programming."); });
  }
};

TEST_F(OversizedBlockTest, PMRefusesABlockTheRamBufferCannotTakeBeforeItProgramsAnything) {
  const std::string cm = choose("BLOCKING_MASK=0000003F/00009000/0000FFFF/");
  const std::string file = across_9000();
  for (const bool sorted : {true, false}) {
    SCOPED_TRACE(sorted ? "sorted" : "in file order");
    programmer_run().options.sort_flag = sorted;
    EXPECT_EQ(run_script(cm + "SS " + file + "\nPM\n"), 18) << dump();
    EXPECT_TRUE(has_line("Program block does not fit the algorithm's RAM buffer.")) << dump();
    EXPECT_TRUE(has_line("Error during programming.")) << dump();
    EXPECT_FALSE(programming_began()) << dump();
    EXPECT_EQ(bench.mcu.peek(0x9000), 0xFF);
  }
  programmer_run().options.sort_flag = true;
}

// PM's check, which the look-ahead before an erase asks too: the blocks' shape follows from the
// file and the module alone.
TEST_F(OversizedBlockTest, TheObjectFileCheckRefusesOnlyABlockThatOutgrowsTheBuffer) {
  struct Case {
    const char* blocking;
    bool refused;
  };
  const Case cases[] = {
      {"BLOCKING_MASK=0000003F/00009000/0000FFFF/", true},
      // Every block starts on its 64-byte unit: the buffer takes eight of them.
      {"BLOCKING_MASK=0000003F/", false},
  };
  const std::string file = across_9000();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.blocking);
    ASSERT_EQ(run_script(choose(c.blocking)), 0) << dump();
    // The script's end ended the window system's run, which a check's look at the cancel would take.
    ws::reset_application();
    const StepCheck refusal = object_file_check(current_run_context(), ShortText(file), true, 0x10B0, 0xFFFF);
    ASSERT_EQ(refusal.has_value(), c.refused);
    if (refusal) {
      EXPECT_EQ(refusal->result.code, 18);
      EXPECT_EQ(refusal->why, "Program block does not fit the algorithm's RAM buffer.");
      continue;
    }
    EXPECT_EQ(run_script(choose(c.blocking) + "SS " + file + "\nPM\nVM\n"), 0) << dump();
  }
}

}  // namespace
}  // namespace vx::programmer
