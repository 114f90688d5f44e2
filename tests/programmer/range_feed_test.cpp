/*
 * Loads an S-record image of six nine-byte records into the object image. For each of nine address
 * ranges it builds two identical module pipelines, feeds one the whole file and the other only the
 * range, and checks that both give equal blocks and the same oversized flag. Loading is started on
 * a reset image before all the feeds, then finished and the image reset again after them.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "loaders/load_driver.h"
#include "loaders/object_image.h"
#include "programmer/engine/object_image_load.h"
#include "programmer/engine/program_commands.h"
#include "programmer/engine/programmer_run.h"
#include "programmer/script/current_run.h"
#include "tests/e2e/srecord_lines.h"
#include "tests/programmer/module_bench.h"

namespace vx::test {
namespace {

using Blocks = std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>>;

// Drains the pipeline's blocks into start and byte pairs, so two pipelines can be compared with
// one equality.
Blocks blocks_of(programmer::ProgramPipeline& pipeline) {
  Blocks blocks;
  for (programmer::ProgramBlock& block : pipeline.take_blocks()) blocks.emplace_back(block.start, std::move(block.bytes));
  return blocks;
}

// The check feeds only the loaded bytes about its range: the blocks, padded to 8-byte units,
// are the ones the whole file makes, whichever unit, gap and module range the range cuts.
TEST_F(ModuleBench, TheChecksFeedOfARangeMakesTheBlocksTheWholeFileMakes) {
  ASSERT_EQ(choose(algorithm("SIM60_BLOCKING.S8P") + " 8000"), std::nullopt);
  loaders::reset_object_image();
  loaders::start_object_loading();
  std::string text;
  // Each record holds nine bytes, so the first covers 0x8003 to 0x800B and crosses the 8-byte
  // boundary at 0x8008.
  for (const std::uint32_t address : {0x8003u, 0x8010u, 0x8021u, 0x8740u, 0x88B0u, 0x9000u}) {
    text += test::srecord_line(address, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99});
  }
  programmer::programmer_run().object_file_name = ShortText(write("image.s19", text + "S9030000FC\r\n"));
  programmer::forget_command_object_image(programmer::programmer_run());
  const auto erased = [](std::uint32_t) -> std::uint16_t { return 0xFF; };
  // The ranges include ones that cut inside a record, such as 0x8004 to 0x8005, one that holds no
  // loaded byte, 0x8000 to 0x8002, and one that starts past the last record's end at 0x9008.
  for (const auto& [low, high] : std::vector<std::pair<std::int32_t, std::int32_t>>{
           {0x8000, 0xFFFF}, {0x8004, 0x8005}, {0x8005, 0x8013}, {0x8012, 0x8024}, {0x8748, 0x88B4},
           {0x8000, 0x8002}, {0x900A, 0xFFFF}, {0x8016, 0x8027}, {0x9004, 0x9004}}) {
    programmer::ProgramPipeline whole = programmer::module_pipeline(programmer::module_state(), low, high, erased);
    ASSERT_TRUE(programmer::feed_object_file(programmer::current_run_context(), whole, [] {}));
    programmer::ProgramPipeline part = programmer::module_pipeline(programmer::module_state(), low, high, erased);
    ASSERT_TRUE(programmer::feed_object_range(programmer::current_run_context(), part, low, high, [] {}));
    EXPECT_EQ(blocks_of(part), blocks_of(whole)) << std::hex << low << ".." << high;
    EXPECT_EQ(part.oversized(), whole.oversized());
  }
  loaders::finish_object_loading();
  loaders::reset_object_image();
}

}  // namespace
}  // namespace vx::test
