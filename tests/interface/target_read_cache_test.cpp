#include "interface/target_read_cache.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <utility>
#include <string>
#include <vector>

#include "interface/engine_settings.h"
#include "interface/target_writes.h"
#include "tests/interface/target_bench.h"

namespace vx {
namespace {

using target_testing::Bytes;
using target_testing::Medium;
using target_testing::TargetBench;

TEST(TargetReadCache, OutsideEveryObjectRangeIsTheFillValueWithoutTouchingTheTarget) {
  TargetBench bench(Medium::ftdi);
  ObjectRanges& objects = engine_settings().objects;
  objects.ranges = {{0x8000, 0x80FF}};
  bench.mcu.poke(0x8000, 0x11);
  bench.mcu.poke(0x80FF, 0x22);
  EXPECT_EQ(read_target_byte_cached(0x7FFF), outside_object_ranges);
  EXPECT_EQ(read_target_byte_cached(0x8100), outside_object_ranges);
  EXPECT_TRUE(bench.sent().empty());
  EXPECT_EQ(read_target_byte_cached(0x8000), 0x11);
  EXPECT_EQ(read_target_byte_cached(0x80FF), 0x22);
  EXPECT_EQ(bench.sent().size(), 2u);
}

TEST(TargetReadCache, AddressesWrapAtTheMaskBeforeTheRangeTest) {
  struct Case {
    std::uint32_t mask;
    std::uint32_t offset;
    std::uint32_t address;
    std::uint16_t result;
  };
  const Case cases[] = {
      {0xFFFFF, 0, 0x108000, 0x11},  // wraps modulo 1,048,576
      {ObjectRanges::no_address_mask, 0, 0x108000, outside_object_ranges},
      {0xFFFFF, 0x100000, 0x108000, outside_object_ranges},       // the wrapped address is below the moved range
      {ObjectRanges::no_address_mask, 0x100000, 0x108000, 0x11},  // range moved by the offset; the wire takes 16 bits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.mask << " " << c.offset << " " << c.address);
    TargetBench bench(Medium::ftdi);
    bench.mcu.poke(0x8000, 0x11);
    ObjectRanges& objects = engine_settings().objects;
    objects.address_mask = c.mask;
    objects.range_offset = c.offset;
    objects.ranges = {{0x8000, 0x80FF}};
    EXPECT_EQ(read_target_byte_cached(c.address), c.result);
  }
}

TEST(TargetReadCache, WithoutRangesEveryAddressIsRead) {
  TargetBench bench(Medium::windriver);
  bench.mcu.poke(0x0100, 0x5A);
  EXPECT_EQ(read_target_byte_cached(0x0100), 0x5A);
  EXPECT_EQ(bench.sent(), (std::vector<Bytes>{{0xE0, 0x01, 0x00}}));
}

// A paging window at 0x8000 whose page selections are recorded, each with the number of
// exchanges sent before it.
class RecordedPaging {
 public:
  explicit RecordedPaging(TargetBench& bench) {
    ObjectRanges& objects = engine_settings().objects;
    objects.paging_window = true;
    objects.window_mask = 0x3FFF;  // the complement of a paging mask 0xFFFFC000
    objects.window_base = 0x8000;
    engine_settings().select_address_page = [this, &bench](std::uint32_t address) {
      events.push_back("select " + std::to_string(address) + " after " + std::to_string(bench.sent().size()));
    };
    engine_settings().restore_address_page = [this, &bench] {
      events.push_back("restore after " + std::to_string(bench.sent().size()));
    };
  }
  RecordedPaging(const RecordedPaging&) = delete;
  RecordedPaging& operator=(const RecordedPaging&) = delete;

  std::vector<std::string> events;
};

TEST(TargetReadCache, PagingWindowMapsTheReadAndThePageIsSelectedAroundIt) {
  TargetBench bench(Medium::ftdi);
  bench.mcu.poke(0x8123, 0x66);
  RecordedPaging paging(bench);
  EXPECT_EQ(read_target_byte_cached(0x24123), 0x66);
  EXPECT_EQ(bench.sent(), (std::vector<Bytes>{{0xE0, 0x81, 0x23}}));
  EXPECT_EQ(paging.events, (std::vector<std::string>{"select " + std::to_string(0x24123) + " after 0", "restore after 1"}));
}

// The cache's fills on every medium: 528-byte block reads on USB, the current 96 elsewhere.
struct MediumBlocks {
  Medium medium;
  std::size_t block_reads;
};
const MediumBlocks media[] = {
    {Medium::ftdi, 2}, {Medium::windriver, 2}, {Medium::parallel, 11}, {Medium::programmer, 11},
    {Medium::serial_programmer, 11}};

TEST(TargetReadCache, SwitchedOnAKilobyteComesInOneFillOnEveryMedium) {
  for (const MediumBlocks& m : media) {
    SCOPED_TRACE(target_testing::medium_name(m.medium));
    TargetBench bench(m.medium);
    bench.at_rest([&] {
      for (std::uint16_t a = 0xE000; a < 0xE400; ++a) bench.mcu.poke(a, static_cast<std::uint8_t>(a * 13 + 5));
    });
    const ReadCacheSwitch cache(true);
    Bytes read;
    for (std::uint32_t a = 0xE000; a < 0xE400; ++a) read.push_back(static_cast<std::uint8_t>(read_target_byte_cached(a)));
    EXPECT_EQ(read, bench.ram(0xE000, 0x400));
    EXPECT_EQ(bench.sent({7, 5}).size(), m.block_reads);
    EXPECT_TRUE(bench.sent({0xE0, 0xE0}).empty()) << "no byte reads";
  }
}

TEST(TargetReadCache, SixteenBlocksAreKeptAndReplacedInRotation) {
  TargetBench bench(Medium::windriver);
  const ReadCacheSwitch cache(true);
  for (std::uint32_t k = 0; k < 16; ++k) read_target_byte_cached(0x1000 + k * 0x400);
  EXPECT_EQ(bench.sent({7, 5}).size(), 32u);
  for (std::uint32_t k = 0; k < 16; ++k) read_target_byte_cached(0x13FF + k * 0x400);
  EXPECT_EQ(bench.sent({7, 5}).size(), 32u) << "every block still held";
  read_target_byte_cached(0x5000);  // replaces the first block filled
  read_target_byte_cached(0x1400);
  EXPECT_EQ(bench.sent({7, 5}).size(), 34u);
  read_target_byte_cached(0x1000);
  EXPECT_EQ(bench.sent({7, 5}).size(), 36u);
}

TEST(TargetReadCache, MarkedEmptyItReadsTheTargetAfresh) {
  TargetBench bench(Medium::ftdi);
  bench.mcu.poke(0x8000, 0x11);
  const ReadCacheSwitch cache(true);
  EXPECT_EQ(read_target_byte_cached(0x8000), 0x11);
  bench.mcu.poke(0x8000, 0x22);
  EXPECT_EQ(read_target_byte_cached(0x8000), 0x11) << "held";
  target_read_cache().valid = false;
  EXPECT_EQ(read_target_byte_cached(0x8000), 0x22);
}

TEST(TargetReadCache, TheSwitchPutsTheEnabledFlagBackOnEveryWayOut) {
  TargetBench bench(Medium::ftdi);
  for (const bool before : {false, true}) {
    target_read_cache().enabled = before;
    target_read_cache().valid = true;
    try {
      const ReadCacheSwitch cache(true);
      EXPECT_TRUE(target_read_cache().enabled);
      EXPECT_FALSE(target_read_cache().valid);
      throw std::runtime_error("a halt");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(target_read_cache().enabled, before);
  }
  target_read_cache().valid = true;
  { const ReadCacheSwitch cache(false); }
  EXPECT_TRUE(target_read_cache().valid) << "not emptied when not asked";
}

// A read that fails is read again in smaller parts: only a byte whose read alone failed is
// unreadable, and the link goes on after it.
TEST(TargetReadCache, AByteIsUnreadableOnlyWhenItsOwnReadFailsOnEveryMedium) {
  using Range = std::pair<std::uint16_t, std::uint16_t>;
  struct Case {
    std::optional<std::uint16_t> failing_block_read;
    std::optional<Range> unreadable;
  };
  // Each failed exchange waits out its reply: the other cases on one medium only.
  const Case every_medium{0xE300, Range{0xE3FF, 0xE3FF}};  // the fill's second exchange on USB; the odd last byte
  const Case cases[] = {
      {0xE123, std::nullopt},  // block reads over it fail, its own read does not
      {std::nullopt, Range{0xE211, 0xE213}},
      {0xE000, Range{0xE001, 0xE001}},
  };
  std::vector<std::pair<Medium, Case>> runs;
  for (const MediumBlocks& m : media) runs.emplace_back(m.medium, every_medium);
  for (const Case& c : cases) runs.emplace_back(Medium::windriver, c);
  for (const auto& [medium, c] : runs) {
    SCOPED_TRACE(testing::Message() << target_testing::medium_name(medium) << std::hex << " failing "
                                    << c.failing_block_read.value_or(0) << " unreadable "
                                    << (c.unreadable ? c.unreadable->first : 0));
    target_testing::BenchOptions options;
    options.failing_block_read = c.failing_block_read;
    options.unreadable = c.unreadable;
    TargetBench bench(medium, options);
    bench.at_rest([&] {
      for (std::uint16_t a = 0xDC00; a < 0xE400; ++a) bench.mcu.poke(a, static_cast<std::uint8_t>(a * 7 + 1));
    });
    {
      const ReadCacheSwitch cache(true);
      for (std::uint32_t a = 0xDFFF; a < 0xE400; ++a) {
        const bool unreadable = c.unreadable && a >= c.unreadable->first && a <= c.unreadable->second;
        ASSERT_EQ(read_target_byte_cached(a),
                  unreadable ? unreadable_target_byte : bench.mcu.peek(static_cast<std::uint16_t>(a)))
            << std::hex << a;
        EXPECT_EQ(target_read_cache().last_unreadable, unreadable);
      }
    }
    EXPECT_EQ(read_target_byte_cached(0xDFFF), bench.mcu.peek(0xDFFF)) << "the link goes on";
  }
}

TEST(TargetReadCache, EachFillIsBracketedByThePageSelectionAndGoesThroughThePagingWindow) {
  TargetBench bench(Medium::ftdi);
  bench.mcu.poke(0x8123, 0x66);
  RecordedPaging paging(bench);
  const ReadCacheSwitch cache(true);
  EXPECT_EQ(read_target_byte_cached(0x24123), 0x66);
  EXPECT_EQ(read_target_byte_cached(0x24124), bench.mcu.peek(0x8124));
  const std::vector<Bytes> blocks = bench.sent({7, 5});
  ASSERT_EQ(blocks.size(), 2u);
  // The window's page 0x24000 at 0x8000: the first block starts one below it.
  EXPECT_EQ(blocks[0], (Bytes{7, 5, 0x7F, 0xFF, 0x02, 0x10}));
  const std::size_t sent = bench.sent().size();
  EXPECT_EQ(paging.events, (std::vector<std::string>{"select " + std::to_string(0x24000) + " after 0",
                                              "restore after " + std::to_string(sent)}));
}

// Paging windows of every shape over the 128 KB part, whose flash pages all hold different bytes.
// Paged: the engine's page selection puts one of the banked pages 4-7 into the part's window,
// chosen by the address bits outside the paging window (without one, by the 64 KB bank), as a
// page routine would.
struct WindowShape {
  bool window;
  std::uint32_t mask;
  std::uint32_t base;
};
const WindowShape window_shapes[] = {
    {false, 0, 0},
    {true, 0xFFFFFFFF, 0},     // every address maps to itself
    {true, 0x3FFF, 0x8000},    // the part's own window
    {true, 0x7FF, 0x8000},     // larger than a block
    {true, 0x3FF, 0x7F00},     // a block's size, across the start of the part's window
    {true, 0xFF, 0x8000},      // four to a block
    {true, 0xFF, 0x8080},      // not aligned with its size
    {true, 0x1FF, 0xBF00},     // across the end of the part's window
    {true, 0x3F, 0xA000},      // sixteen to a block
    {true, 0x1, 0x9000},       // two bytes
    {true, 0, 0x9000},         // one byte for every address
    {true, 0xFF00, 0x8000},    // no run of low bits: read byte by byte
    {true, 0x0F0F, 0x8000},    // a run of low bits with a gap above it
    {true, 0xFFFF03FF, 0x8000},
};

std::uint8_t pattern_byte(std::uint32_t flash_address) {
  return static_cast<std::uint8_t>((flash_address * 2654435761u) >> 24);
}

TEST(TargetReadCache, CachedReadsGiveWhatByteReadsGiveForEveryPagingWindowShape) {
  target_testing::BenchOptions options;
  options.device = sim::paged_device();
  for (const bool paged : {false, true}) {
    for (const WindowShape& shape : window_shapes) {
      SCOPED_TRACE(testing::Message() << (paged ? "paged " : "unpaged ") << shape.window << std::hex << " mask "
                                      << shape.mask << " base " << shape.base);
      TargetBench bench(Medium::ftdi, options);
      for (std::uint32_t a = 0x2080; a < 0xFFB0; ++a) {
        if (a < 0x8000 || a >= 0xC000) bench.mcu.poke(static_cast<std::uint16_t>(a), pattern_byte(a));
      }
      for (const std::uint32_t page : {2u, 4u, 5u, 6u, 7u}) {
        for (std::uint32_t a = 0x8000; a < 0xC000; ++a) bench.mcu.poke_banked(page << 16 | a, pattern_byte(page << 16 | a));
      }
      ObjectRanges& objects = engine_settings().objects;
      objects.paging_window = shape.window;
      objects.window_mask = shape.mask;
      objects.window_base = shape.base;
      if (paged) {
        engine_settings().select_address_page = [&shape](std::uint32_t address) {
          const std::uint32_t page_bits = shape.window ? address & ~shape.mask : address >> 16;
          WRITE_DATA_BYTE(0x78, static_cast<std::uint8_t>(4 + ((page_bits * 2654435761u) >> 30)));
        };
        engine_settings().restore_address_page = [] { WRITE_DATA_BYTE(0x78, 0x02); };
      }
      std::vector<std::uint32_t> addresses;
      for (std::uint32_t a = 0x1A000; a < 0x1A800; ++a) addresses.push_back(a);
      for (std::uint32_t a = 0x07E00; a < 0x08200; ++a) addresses.push_back(a);
      std::vector<std::uint16_t> byte_by_byte;
      for (const std::uint32_t a : addresses) byte_by_byte.push_back(read_target_byte_cached(a));
      const ReadCacheSwitch cache(true);
      for (std::size_t i = 0; i < addresses.size(); ++i) {
        ASSERT_EQ(read_target_byte_cached(addresses[i]), byte_by_byte[i]) << std::hex << addresses[i];
      }
    }
  }
}

TEST(TargetReadCache, AWindowSmallerThanABlockFillsItPieceByPieceEachWithItsPageSelected) {
  TargetBench bench(Medium::windriver);
  RecordedPaging paging(bench);
  engine_settings().objects.window_mask = 0xFF;
  const ReadCacheSwitch cache(true);
  for (std::uint32_t a = 0x24000; a < 0x24400; ++a) read_target_byte_cached(a);
  EXPECT_EQ(bench.sent({7, 5}).size(), 4u) << "one block read of 256 bytes for each piece";
  EXPECT_TRUE(bench.sent({0xE0, 0x80}).empty()) << "no byte reads in the window";
  std::vector<std::string> selections;
  for (const std::string& event : paging.events) {
    if (event.starts_with("select")) selections.push_back(event.substr(0, event.find(" after")));
  }
  EXPECT_EQ(selections, (std::vector<std::string>{"select " + std::to_string(0x24000), "select " + std::to_string(0x24100),
                                                  "select " + std::to_string(0x24200), "select " + std::to_string(0x24300)}));
}

}  // namespace
}  // namespace vx
