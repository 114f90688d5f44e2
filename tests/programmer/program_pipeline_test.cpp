/*
 * Tests ProgramPipeline, which turns a stream of object bytes into program blocks that obey a
 * module window and blocking rules. Each test builds a pipeline through feed, feeding bytes with
 * set_current_address followed by add_program_byte, and reads back the blocks together with the
 * unreadable and oversized flags. Padding bytes come from FakeDevice, whose list of reads shows
 * which device addresses the pipeline asked for. Results are compared as (start, size) pairs made
 * by shape, and single bytes are checked by their index within a block.
 */
#include "programmer/engine/program_pipeline.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "interface/target_read_cache.h"

namespace vx::programmer {
namespace {

// A device whose flash reads as the low byte of the address unless a test says otherwise.
struct FakeDevice {
  // Values that replace the default read for single addresses. A value can be one of the 16-bit
  // markers outside_object_ranges or unreadable_target_byte, which no real byte can equal.
  std::map<std::uint32_t, std::uint16_t> overrides;
  // Every address asked for, in order, so a test can check which device address padding read first
  // and how many reads there were.
  std::vector<std::uint32_t> reads;
  std::uint16_t read(std::uint32_t address) {
    reads.push_back(address);
    const auto found = overrides.find(address);
    // The default is the address's low byte, so padding is predictable: device address $8004 reads
    // $04 and $803F reads $3F.
    return found != overrides.end() ? found->second : static_cast<std::uint16_t>(address & 0xFF);
  }
};

// Object addresses $8000 to $FFFF map one to one onto device addresses $8000 to $FFFF.
ModuleWindow module_at_8000() {
  ModuleWindow window;
  window.cm_base = 0x8000;
  window.module_start = 0x8000;
  window.module_size = 0x8000;
  return window;
}

// Only a byte routine and a buffer are set. Blocking and boundary rules stay off unless a test
// turns them on.
BlockingRules byte_rules(std::uint16_t buffer = 1024) {
  BlockingRules rules;
  rules.has_byte_routine = true;
  rules.ram_buffer_size = buffer;
  return rules;
}

struct PipelineRun {
  std::vector<ProgramBlock> blocks;
  bool unreadable = false;
  bool oversized = false;
};

// The calls come in this order: reset at the first address, or at 0 for an empty stream; set the
// range to the whole window from cm_base to window_end; set the preserved-range choice; and then
// each byte after its address.
PipelineRun feed(const ModuleWindow& window, const BlockingRules& rules, FakeDevice& device,
         const std::vector<std::pair<std::int32_t, std::uint8_t>>& bytes, bool allow_preserved = false) {
  ProgramPipeline pipeline(window, rules, [&device](std::uint32_t a) { return device.read(a); });
  pipeline.reset(bytes.empty() ? 0 : bytes.front().first);
  pipeline.set_range(window.cm_base, static_cast<std::int32_t>(window.window_end()));
  pipeline.set_allow_preserved(allow_preserved);
  for (const auto& [address, byte] : bytes) {
    pipeline.set_current_address(address);
    pipeline.add_program_byte(byte);
  }
  PipelineRun run;
  // Blocks are taken only after the last byte, and that call also hands back the block that was
  // still open.
  run.blocks = pipeline.take_blocks();
  run.unreadable = pipeline.unreadable();
  run.oversized = pipeline.oversized();
  return run;
}

// The loop counts in 64 bits so that first plus count can pass the largest int32. In
// TheHighestAddressDoesNotOverflow, $7FFFFFFE plus 2 would overflow 32 bits.
std::vector<std::pair<std::int32_t, std::uint8_t>> run_of(std::int32_t first, std::int32_t count, std::uint8_t value = 0xA5) {
  std::vector<std::pair<std::int32_t, std::uint8_t>> bytes;
  for (std::int64_t a = first; a < std::int64_t{first} + count; ++a) bytes.emplace_back(static_cast<std::int32_t>(a), value);
  return bytes;
}

std::vector<std::pair<std::int32_t, std::size_t>> shape(const PipelineRun& run) {
  std::vector<std::pair<std::int32_t, std::size_t>> result;
  for (const ProgramBlock& block : run.blocks) result.emplace_back(block.start, block.bytes.size());
  return result;
}

// Five bytes at $8005 to $8009 under a 64-byte mask fall in the unit $8000 to $803F. Indexes 0 to
// 4 and 10 to 63 are padded from the device; for example, index 10 reads $0A.
TEST(ProgramPipeline, BlockingMaskPadsToTheWholeUnitWithDeviceBytes) {
  BlockingRules rules = byte_rules();
  rules.blocking = true;
  rules.blocking_mask = 0x3F;
  FakeDevice device;
  const PipelineRun run = feed(module_at_8000(), rules, device, run_of(0x8005, 5));
  ASSERT_EQ(shape(run), (std::vector<std::pair<std::int32_t, std::size_t>>{{0x8000, 64}}));
  const std::vector<std::uint8_t>& bytes = run.blocks[0].bytes;
  EXPECT_EQ(bytes[0], 0x00);
  EXPECT_EQ(bytes[4], 0x04);
  for (int i = 5; i <= 9; ++i) EXPECT_EQ(bytes[static_cast<std::size_t>(i)], 0xA5);
  EXPECT_EQ(bytes[10], 0x0A);
  EXPECT_EQ(bytes[63], 0x3F);
}

// The boundaries are the device's pages: a CM base other than the module's start moves the object
// addresses, not the pages (module start 10B0 under base 8000: the page at device 1100 begins at
// object address 8050).
TEST(ProgramPipeline, BoundaryMaskSplitsAtTheDevicesBoundaryWhateverTheBase) {
  BlockingRules rules = byte_rules();
  rules.boundary = true;
  rules.boundary_mask = 0xFFFFFF00;
  ModuleWindow moved = module_at_8000();
  moved.module_start = 0x10B0;
  const struct {
    ModuleWindow window;
    std::int32_t first;
    std::vector<std::pair<std::int32_t, std::size_t>> blocks;
  } cases[] = {
      {module_at_8000(), 0x80F0, {{0x80F0, 16}, {0x8100, 16}}},
      {moved, 0x8040, {{0x8040, 16}, {0x8050, 16}}},
  };
  for (const auto& c : cases) {
    FakeDevice device;
    // A fresh device for each case, so the reads of one case do not mix with those of another.
    EXPECT_EQ(shape(feed(c.window, rules, device, run_of(c.first, 0x20))), c.blocks) << std::hex << c.first;
  }
}

TEST(ProgramPipeline, RamBufferSplitsAContiguousRun) {
  FakeDevice device;
  // 1000 bytes with a buffer of 256: three full blocks of 256 bytes, and 1000 - 768 = 232 bytes
  // left for the fourth.
  const PipelineRun run = feed(module_at_8000(), byte_rules(256), device, run_of(0x9000, 1000));
  EXPECT_EQ(shape(run), (std::vector<std::pair<std::int32_t, std::size_t>>{
                            {0x9000, 256}, {0x9100, 256}, {0x9200, 256}, {0x9300, 232}}));
}

TEST(ProgramPipeline, HardCapHoldsEvenWithALargerBuffer) {
  FakeDevice device;
  const PipelineRun run = feed(module_at_8000(), byte_rules(4096), device, run_of(0x9000, 1600));
  // A buffer of 4096 does not lift the cap: the first block stops at 1536 ($600) bytes, at $9600,
  // and the remaining 64 bytes form a second block.
  EXPECT_EQ(shape(run), (std::vector<std::pair<std::int32_t, std::size_t>>{{0x9000, 1536}, {0x9600, 64}}));
}

TEST(ProgramPipeline, GapInsideAUnitIsFilledAndAGapIntoTheNextUnitCloses) {
  BlockingRules rules = byte_rules();
  rules.blocking = true;
  rules.blocking_mask = 0x3F;
  FakeDevice device;
  // Bytes at $8000 to $8003, then $8007 and $8008. The gap $8004 to $8006 lies inside the same
  // 64-byte unit, so it is padded from the device and the run stays one block.
  auto bytes = run_of(0x8000, 4);
  const auto after_gap = run_of(0x8007, 2);
  bytes.insert(bytes.end(), after_gap.begin(), after_gap.end());
  PipelineRun run = feed(module_at_8000(), rules, device, bytes);
  ASSERT_EQ(shape(run), (std::vector<std::pair<std::int32_t, std::size_t>>{{0x8000, 64}}));
  EXPECT_EQ(run.blocks[0].bytes[4], 0x04);
  EXPECT_EQ(run.blocks[0].bytes[7], 0xA5);

  // $8030 to $8033, then $8045. The jump leaves the unit that ends at $803F, so the first block is
  // closed after padding to $803F, and a second block covers $8040 to $807F.
  auto split = run_of(0x8030, 4);
  const auto next_unit = run_of(0x8045, 2);
  split.insert(split.end(), next_unit.begin(), next_unit.end());
  run = feed(module_at_8000(), rules, device, split);
  EXPECT_EQ(shape(run), (std::vector<std::pair<std::int32_t, std::size_t>>{{0x8000, 64}, {0x8040, 64}}));
}

TEST(ProgramPipeline, WordRoutineWithoutByteRoutineKeepsBlocksOnEvenAddresses) {
  BlockingRules rules;
  rules.has_word_routine = true;
  rules.blocking = true;
  rules.blocking_mask = 1;
  rules.ram_buffer_size = 256;
  FakeDevice device;
  // With a word routine only and a mask of 1, the bytes $8003 to $8006 become a block from the
  // even address $8002 through the odd address $8007, which is 6 bytes.
  const PipelineRun run = feed(module_at_8000(), rules, device, run_of(0x8003, 4));
  EXPECT_EQ(shape(run), (std::vector<std::pair<std::int32_t, std::size_t>>{{0x8002, 6}}));
}

// An unsorted file that steps back to an address a block holds: the later byte goes into that
// block, whose other bytes stay as they were, and no second block pads the device's old bytes
// over the earlier ones.
TEST(ProgramPipeline, AByteThatStepsBackGoesIntoTheBlockThatHoldsItsAddress) {
  using PlacedBytes = std::vector<std::pair<std::int32_t, std::uint8_t>>;
  using Shape = std::vector<std::pair<std::int32_t, std::size_t>>;
  // eight uses 8-byte units with a byte routine. word uses pairs with only a word routine, as in
  // the previous test.
  BlockingRules eight = byte_rules();
  eight.blocking = true;
  eight.blocking_mask = 7;
  BlockingRules word;
  word.has_word_routine = true;
  word.blocking = true;
  word.blocking_mask = 1;
  word.ram_buffer_size = 256;
  struct Case {
    const char* name;
    BlockingRules rules;
    PlacedBytes bytes;
    Shape shape;
    // Block number, index, byte.
    std::vector<std::tuple<std::size_t, std::size_t, std::uint8_t>> held;
  };
  // For example, in back over the open unit's end, $9002 and $9003 open the unit $9000 to $9007.
  // The later $9001 to $9004 overwrite indexes 1 to 4 in the same block, and index 5 stays the
  // device's $05.
  const Case cases[] = {
      {"back inside the open unit", eight, {{0x9004, 5}, {0x9005, 6}, {0x9000, 1}, {0x9001, 2}}, {{0x9000, 8}},
       {{0, 0, 1}, {0, 1, 2}, {0, 2, 0x02}, {0, 3, 0x03}, {0, 4, 5}, {0, 5, 6}, {0, 6, 0x06}, {0, 7, 0x07}}},
      {"back inside one word", word, {{0x9000, 1}, {0x9001, 2}, {0x9002, 3}, {0x9002, 3}, {0x9003, 4}}, {{0x9000, 4}},
       {{0, 0, 1}, {0, 1, 2}, {0, 2, 3}, {0, 3, 4}}},
      {"back over the open unit's end and on", eight,
       {{0x9002, 1}, {0x9003, 2}, {0x9001, 9}, {0x9002, 8}, {0x9003, 7}, {0x9004, 6}}, {{0x9000, 8}},
       {{0, 1, 9}, {0, 2, 8}, {0, 3, 7}, {0, 4, 6}, {0, 5, 0x05}}},
      {"back into a closed unit", eight, {{0x9000, 1}, {0x9001, 2}, {0x9010, 3}, {0x9002, 4}, {0x9003, 5}},
       {{0x9000, 8}, {0x9010, 8}}, {{0, 0, 1}, {0, 1, 2}, {0, 2, 4}, {0, 3, 5}, {1, 0, 3}}},
      {"back without blocking", byte_rules(), {{0x9000, 1}, {0x9001, 2}, {0x9002, 3}, {0x9001, 7}},
       {{0x9000, 3}}, {{0, 0, 1}, {0, 1, 7}, {0, 2, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDevice device;
    const PipelineRun run = feed(module_at_8000(), c.rules, device, c.bytes);
    // No case may be reported as oversized, since every block fits the buffer.
    EXPECT_FALSE(run.oversized);
    ASSERT_EQ(shape(run), c.shape);
    for (const auto& [block, index, byte] : c.held) EXPECT_EQ(run.blocks[block].bytes.at(index), byte) << index;
  }
}

TEST(ProgramPipeline, DropsBytesOutsideTheRangeTheModuleAndPreservedRanges) {
  ModuleWindow window = module_at_8000();
  // Module ranges are counted here from $8000, where base and start are the same. $80F8 to $8227
  // therefore keeps $80F8 to $80FF (8 bytes) and drops $8100 to $81FF. It keeps $8200 to $820F (16
  // bytes), drops the preserved $8210 to $821F, and keeps $8220 to $8227 (8 bytes).
  window.module_ranges = {{0x0000, 0x00FF}, {0x0200, 0x02FF}};
  window.preserve_ranges = {{0x0210, 0x021F}};
  FakeDevice device;
  const PipelineRun run = feed(window, byte_rules(), device, run_of(0x80F8, 0x130));
  EXPECT_EQ(shape(run), (std::vector<std::pair<std::int32_t, std::size_t>>{{0x80F8, 8}, {0x8200, 16}, {0x8220, 8}}));

  // With preserved ranges allowed, $8208 to $8227 passes through the preserved range as one block
  // of $20 bytes.
  const PipelineRun kept = feed(window, byte_rules(), device, run_of(0x8208, 0x20), true);
  EXPECT_EQ(shape(kept), (std::vector<std::pair<std::int32_t, std::size_t>>{{0x8208, 0x20}}));
}

// With base 0 and module start $C000, object address 3 is device $C003. The 8-byte unit pads from
// object 0, so the first device read is $C000.
TEST(ProgramPipeline, ObjectAddressesMapToTheModuleStartForPadding) {
  ModuleWindow window;
  window.cm_base = 0x0000;
  window.module_start = 0xC000;
  window.module_size = 0x4000;
  BlockingRules rules = byte_rules();
  rules.blocking = true;
  rules.blocking_mask = 0x7;
  FakeDevice device;
  const PipelineRun run = feed(window, rules, device, run_of(0x0003, 1));
  ASSERT_EQ(shape(run), (std::vector<std::pair<std::int32_t, std::size_t>>{{0x0000, 8}}));
  EXPECT_EQ(device.reads.front(), 0xC000u);
}

TEST(ProgramPipeline, UnreadablePaddingStopsAndOutsideObjectRangesPadsAsErased) {
  BlockingRules rules = byte_rules();
  rules.blocking = true;
  rules.blocking_mask = 0x3;
  FakeDevice device;
  // Device $8001 answers outside_object_ranges and is padded as $FF, as an erased byte. Device
  // $8000 and $8003 read their low bytes.
  device.overrides[0x8001] = outside_object_ranges;
  PipelineRun run = feed(module_at_8000(), rules, device, run_of(0x8002, 1));
  ASSERT_EQ(run.blocks.size(), 1u);
  EXPECT_EQ(run.blocks[0].bytes, (std::vector<std::uint8_t>{0x00, 0xFF, 0xA5, 0x03}));

  // One byte the unit needs cannot be read. The pipeline then reports unreadable and hands back no
  // block at all, not a partial one.
  device.overrides[0x8003] = unreadable_target_byte;
  run = feed(module_at_8000(), rules, device, run_of(0x8002, 1));
  EXPECT_TRUE(run.unreadable);
  EXPECT_TRUE(run.blocks.empty());
}

TEST(ProgramPipeline, PaddingStopsWhereABlockWouldOutgrowTheBuffer) {
  // The buffer is 100 bytes, with 64-byte units.
  BlockingRules rules = byte_rules(100);
  rules.blocking = true;
  rules.blocking_mask = 0x3F;
  FakeDevice device;
  // 100 bytes fill the buffer; the unit would need 28 more.
  PipelineRun run = feed(module_at_8000(), rules, device, run_of(0x8000, 100));
  EXPECT_TRUE(run.oversized);

  // A unit of the whole address space would pad from address 0 and fill a gap of any width.
  rules.blocking_mask = 0xFFFFFFFF;
  device.reads.clear();
  run = feed(module_at_8000(), rules, device, run_of(0x9000, 1));
  EXPECT_TRUE(run.oversized);
  // Padding stops at the buffer's size. It would otherwise read $9000 bytes from address 0 up to
  // the single byte, and instead it reads no more than 100.
  EXPECT_LE(device.reads.size(), 100u);
}

TEST(ProgramPipeline, TheHighestAddressDoesNotOverflow) {
  ModuleWindow window;
  // The window ends at the highest int32 address. Bytes at $7FFFFFFE and $7FFFFFFF make one block
  // of 2, even though the address after them, $80000000, does not fit 32 bits.
  window.cm_base = 0x7FFFFF00;
  window.module_start = 0x8000;
  window.module_size = 0x100;
  FakeDevice device;
  const PipelineRun run = feed(window, byte_rules(), device, run_of(0x7FFFFFFE, 2));
  EXPECT_EQ(shape(run), (std::vector<std::pair<std::int32_t, std::size_t>>{{0x7FFFFFFE, 2}}));
}

}  // namespace
}  // namespace vx::programmer
