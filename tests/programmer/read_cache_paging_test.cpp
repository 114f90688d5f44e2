/*
 * Checks that reading a banked part through the read cache gives the same bytes as reading it one
 * byte at a time, for each window, fixed page register and address paging setting in the table.
 * Each shape gets a fresh engine and bench, filled so that every address holds a byte derived from
 * its own full address. The shape's paging is then installed, and the bench is read uncached and
 * then cached over six 2 KB stretches. After the reads, the page register at 0x0078, which every
 * shape names, must hold 0x02.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "interface/engine_settings.h"
#include "interface/target_operations.h"
#include "interface/target_read_cache.h"
#include "programmer/engine/algorithm_routines.h"
#include "programmer/engine/module_state.h"
#include "programmer/script/current_run.h"
#include "tests/programmer/module_bench.h"

namespace vx::programmer {
namespace {

// The flash paging lines and ADDRESS_PAGING= windows an algorithm file may name, with edges on no
// particular boundary, over the 128 KB part whose pages all hold different bytes.
struct PagingShape {
  // Printed by SCOPED_TRACE, so a failing read names its shape.
  const char* name;
  PagingWindow window;
  FixedPageRegister fixed;
  bool address_paging;
  std::uint32_t address_mask;  // the complement of the file's paging mask
  std::uint32_t address_offset;
};
// Value-initialised; a shape uses one of these for the kind of paging it does not use.
constexpr PagingWindow no_window{};
constexpr FixedPageRegister no_fixed{};
const PagingShape paging_shapes[] = {
    {"window 8000-BFFF", {true, 0x8000, 0xBFFF, 0x0078, 0, false}, no_fixed, false, 0, 0},
    {"window 8000-BEFF", {true, 0x8000, 0xBEFF, 0x0078, 0, false}, no_fixed, false, 0, 0},
    {"window 8010-BFFF", {true, 0x8010, 0xBFFF, 0x0078, 0, false}, no_fixed, false, 0, 0},
    {"window 8001-BFFE", {true, 0x8001, 0xBFFE, 0x0078, 0, false}, no_fixed, false, 0, 0},
    {"window 8200-A1FF", {true, 0x8200, 0xA1FF, 0x0078, 0, false}, no_fixed, false, 0, 0},
    {"window 9F00-9F00", {true, 0x9F00, 0x9F00, 0x0078, 0, false}, no_fixed, false, 0, 0},
    {"window 8123-8123", {true, 0x8123, 0x8123, 0x0078, 0, false}, no_fixed, false, 0, 0},
    {"fixed page register", no_window, {true, 0x0078, 0x04, 0, false}, false, 0, 0},
    {"window 8000-BEFF, address paging 3FFF+8000", {true, 0x8000, 0xBEFF, 0x0078, 0, false}, no_fixed, true, 0x3FFF, 0x8000},
    {"window 8010-BFFF, address paging FF+8080", {true, 0x8010, 0xBFFF, 0x0078, 0, false}, no_fixed, true, 0xFF, 0x8080},
    {"window 8001-BEFE, address paging 1FF+BF00", {true, 0x8001, 0xBEFE, 0x0078, 0, false}, no_fixed, true, 0x1FF, 0xBF00},
    {"window 8000-BEFF, address paging FFFFFFFF+0", {true, 0x8000, 0xBEFF, 0x0078, 0, false}, no_fixed, true, 0xFFFFFFFF, 0},
    {"fixed page register, address paging FF+9F80", no_window, {true, 0x0078, 0x04, 0, false}, true, 0xFF, 0x9F80},
};

// Multiplies the address by a fixed constant and keeps the top byte, so the same offset in
// different pages gives different bytes.
std::uint8_t paged_pattern(std::uint32_t flash_address) {
  return static_cast<std::uint8_t>((flash_address * 2654435761u) >> 24);
}

TEST(ReadCachePaging, CachedReadsGiveWhatByteReadsGiveForEveryPagingShape) {
  target_testing::BenchOptions options;
  options.device = sim::paged_device();
  for (const PagingShape& shape : paging_shapes) {
    SCOPED_TRACE(shape.name);
    test::FreshEngine engine;
    target_testing::TargetBench bench(target_testing::Medium::ftdi, options);
    for (std::uint32_t a = 0x2080; a < 0xFFB0; ++a) {
      if (a < 0x8000 || a >= 0xC000) bench.mcu.poke(static_cast<std::uint16_t>(a), paged_pattern(a));
    }
    // Fills the window 0x8000 to 0xBFFF of each listed page at its full address, so page 4's first
    // byte is at 0x48000.
    for (const std::uint32_t page : {2u, 4u, 5u, 6u, 7u}) {
      for (std::uint32_t a = 0x8000; a < 0xC000; ++a) bench.mcu.poke_banked(page << 16 | a, paged_pattern(page << 16 | a));
    }
    ModuleState& module = module_state();
    module.window = shape.window;
    module.fixed_page = shape.fixed;
    // Called once this shape's window and fixed register are in the module state.
    install_page_selection(current_run_context());
    ObjectRanges& objects = engine_settings().objects;
    objects.paging_window = shape.address_paging;
    objects.window_mask = shape.address_mask;
    objects.window_base = shape.address_offset;

    // Across both ends of the window, in the banked pages and the map's, and a stretch of the map.
    std::vector<std::uint32_t> addresses;
    // Each stretch is 0x800 bytes. 0x4BC00 runs to 0x4C3FF, crossing page 4's edge between 0xBFFF
    // and 0xC000, and 0x57C00 crosses page 5's 0x8000 edge.
    for (const std::uint32_t first : {0x4BC00u, 0x57C00u, 0x69C00u, 0x0BC00u, 0x17C00u, 0x3A000u}) {
      for (std::uint32_t a = first; a < first + 0x800; ++a) addresses.push_back(a);
    }
    std::vector<std::uint16_t> byte_by_byte;
    for (const std::uint32_t a : addresses) byte_by_byte.push_back(read_target_byte_cached(a));
    const ReadCacheSwitch cache(true);
    for (std::size_t i = 0; i < addresses.size(); ++i) {
      // An ASSERT inside the loop ends the whole test at the first differing address.
      ASSERT_EQ(read_target_byte_cached(addresses[i]), byte_by_byte[i]) << std::hex << addresses[i];
    }
    EXPECT_EQ(bench.mcu.peek(0x0078), 0x02) << "every selection restored";
  }
}

}  // namespace
}  // namespace vx::programmer
