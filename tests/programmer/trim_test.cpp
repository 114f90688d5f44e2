/*
 * Tests trim handling from four sides: which measured values count as valid, how a measured trim
 * becomes the bytes to write, that a trim keyword in an algorithm file names the same locations
 * before any measurement, and how keyword lines are either accepted or mark the algorithm file
 * invalid. The helper measured fixes the addresses and fine mask, so each test varies only the
 * type and the value. Keyword tests share a fixture that resets engine settings and module state
 * around each test, because apply_keyword_line writes into that shared state. The last two tests
 * measure on a simulated target bench and look for the recommended trim in the last status line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "foundation/kstring.h"
#include "foundation/status_output.h"
#include "interface/engine_settings.h"
#include "interface/target_connection.h"
#include "programmer/engine/algorithm_file.h"
#include "programmer/engine/module_state.h"
#include "programmer/engine/trim_locations.h"
#include "programmer/script/current_run.h"
#include "tests/interface/target_bench.h"
#include "tests/support/temp_dir.h"

namespace vx::programmer {
namespace {

using target_testing::BenchOptions;
using target_testing::Medium;
using target_testing::TargetBench;

// The byte is cast straight to TrimType, so tests pass the raw numbers 1, 9 and 99; the trim is at
// 0xFFAF, with the fine location at 0xFFAE and mask 0x01.
TrimState measured(std::uint8_t type, std::uint16_t value) {
  TrimState trim;
  trim.enabled = true;
  trim.type = static_cast<TrimType>(type);
  trim.value = value;
  trim.address = 0xFFAF;
  trim.fine_address = 0xFFAE;
  trim.fine_mask = 0x01;
  return trim;
}

TEST(TrimValue, AllZerosAndAllOnesAreRefused) {
  struct Case {
    std::uint8_t type;
    std::uint16_t value;
    bool valid;
  };
  // Type 1 rejects 0x00, 0xFF and the out-of-byte 0x100, and accepts 0x80. Types 9 and 99 reject
  // the nine-bit extremes 0x000 and 0x1FF and accept the values next to them, 0x001 and 0x1FE.
  for (const Case c : {Case{1, 0x00, false}, Case{1, 0xFF, false}, Case{1, 0x80, true}, Case{1, 0x100, false},
                       Case{9, 0x000, false}, Case{9, 0x1FF, false}, Case{9, 0x1FE, true}, Case{9, 0x001, true},
                       Case{99, 0x1FF, false}, Case{99, 0x0AB, true}}) {
    EXPECT_EQ(trim_value_valid(measured(c.type, c.value)), c.valid) << int(c.type) << " " << c.value;
  }
}

TEST(TrimLocations, EightBitTrimIsOneByte) {
  // An eight-bit trim yields a single location at 0xFFAF that holds the value unchanged.
  const std::vector<TrimLocation> locations = trim_locations(measured(1, 0x5A));
  ASSERT_EQ(locations.size(), 1u);
  EXPECT_EQ(locations[0].address, 0xFFAF);
  EXPECT_EQ(locations[0].value, 0x5A);
  EXPECT_EQ(locations[0].name, "Trim");
}

TEST(TrimLocations, NineBitTrimWritesTheFineMaskOnlyForAFineBitOfOne) {
  // For nine bits the first byte is value >> 1, so 0x0B4 gives 0x5A. Its low bit is 0, so FTrim
  // gets 0x00. With 0x0B5 the low bit is 1, and FTrim gets the whole fine mask, 0x20, rather than
  // a plain 1.
  TrimState trim = measured(9, 0x0B4);
  trim.fine_mask = 0x20;
  std::vector<TrimLocation> locations = trim_locations(trim);
  ASSERT_EQ(locations.size(), 2u);
  EXPECT_EQ(locations[0].value, 0x5A);
  EXPECT_EQ(locations[1].address, 0xFFAE);
  EXPECT_EQ(locations[1].value, 0x00);
  EXPECT_EQ(locations[1].name, "FTrim");
  trim.value = 0x0B5;
  EXPECT_EQ(trim_locations(trim)[1].value, 0x20);
}

TEST(TrimLocations, TheReferenceTypeAddsTheChannel26Reading) {
  // The test expects 0x81 in the shared FTrim/ADC26H location at 0xFFAE. It also expects a third
  // location at 0xFFAD that takes the low byte of the reading, 0xC7 of 0x02C7.
  TrimState trim = measured(99, 0x0B5);
  trim.channel26_reading = 0x02C7;
  const std::vector<TrimLocation> locations = trim_locations(trim);
  ASSERT_EQ(locations.size(), 3u);
  EXPECT_EQ(locations[1].value, 0x80 | 0x01);
  EXPECT_EQ(locations[1].name, "FTrim/ADC26H");
  EXPECT_EQ(locations[2].address, 0xFFAD);
  EXPECT_EQ(locations[2].value, 0xC7);
  EXPECT_EQ(locations[2].name, "ADC26L");
}

// What an algorithm file says of its trim locations before CM measures anything (fwrescue's check
// before an erase reads it) is every location PT writes.
TEST(TrimLocations, TheAlgorithmFileNamesEveryLocationPtWrites) {
  struct Case {
    const char* line;
    std::uint8_t type;
  };
  const test::TempDir dir;
  // Each line gives the same trim addresses in its keyword's slash-separated layout. Only
  // addresses and names are compared, so the value 0x0B5 passed to measured has no effect on the
  // outcome.
  for (const Case c : {Case{"HCS08_TRIM=004A/FFAF/007A1200/", 1}, Case{"09BIT_TRIM=004A/004B/01/FFAF/FFAE/007A1200/", 9},
                       Case{"09QD4_TRIM=004A/004B/01/FFAF/FFAE/007A1200/", 99}}) {
    SCOPED_TRACE(c.line);
    const std::string file = dir.file("trim.S8P");
    // The file holds a base-address line and the trim line, both ending in CR LF. Binary mode
    // writes the CRs exactly as given.
    std::ofstream(file, std::ios::binary) << "NO_BASE_ADDRESS=000010B0/\r\n" << c.line << "\r\n";
    const std::optional<ModulePlace> place = read_module_place(ShortText(file));
    ASSERT_TRUE(place.has_value());
    // Keeps only the ordered address and name pairs, since read_module_place has no measured
    // values to fill in.
    const auto named = [](const std::vector<TrimLocation>& locations) {
      std::vector<std::pair<std::uint16_t, std::string_view>> seen;
      for (const TrimLocation& location : locations) seen.emplace_back(location.address, location.name);
      return seen;
    };
    EXPECT_EQ(named(place->trim_locations), named(trim_locations(measured(c.type, 0x0B5))));
  }
}

class TrimKeywordTest : public testing::Test {
 protected:
  TrimKeywordTest() {
    reset_engine_settings();
    reset_module_state();
  }
  ~TrimKeywordTest() override {
    reset_engine_settings();
    reset_module_state();
  }

  // One line of the keyword pass; true when it made the algorithm file invalid.
  static bool invalid_after(const ShortText& line) {
    // Cleared first so the result reflects this line alone and not one applied earlier.
    module_state().invalid = false;
    apply_keyword_line(current_run_context(), line);
    return module_state().invalid;
  }
};

TEST_F(TrimKeywordTest, SlashesDecideBetweenFreeTextAndAnInvalidLine) {
  struct Case {
    const char* line;
    bool invalid;
  };
  // In the expected flags, a blank in place of a slash leaves the file valid for TRIM_RANGE,
  // ICS_RANGE and HCS08_TRIM. A non-hex digit (X, G, Z) marks it invalid. So does the 09BIT line,
  // whose last field follows a blank. The lower-case keyword is not marked invalid.
  for (const Case c : {Case{"TRIM_RANGE=32000000 40000000/1.000000", false},
                       Case{"TRIM_RANGE=3200000X/40000000/1.000000", true},
                       Case{"ICS_RANGE=312500.00/390625.00 10.0", false}, Case{"HCS08_TRIM=004A FFAF/00007A12/", false},
                       Case{"HCS08_TRIM=00GA/FFAF/00007A12/", true},
                       Case{"09BIT_TRIM=004A/004B/01/FFAF/FFAE 00007A12/", true},
                       Case{"09QD4_TRIM=004A/004B/01/FFAF/FFAE/00007A1Z/", true},
                       Case{"hcs08_trim=004A/FFAF/00007A12/", false}}) {
    EXPECT_EQ(invalid_after(c.line), c.invalid) << c.line;
  }
  // After all these lines the trim reference maximum reads 39062.5, and none of the trim lines has
  // left the trim enabled.
  EXPECT_EQ(engine_settings().trim.reference_max, 39'062.5L);
  EXPECT_FALSE(module_state().trim.enabled);
}

// A part whose clock at its nominal trim runs 5 % fast of 8 MHz, behind an interface that
// measures trims itself (firmware 4.08 and later).
BenchOptions fast_part(const std::string& firmware) {
  BenchOptions options;
  options.firmware = firmware;
  options.device.clock.nominal_bus_hz = 8'400'000;
  return options;
}

// Returns an empty string when nothing has been printed, so the find calls below simply fail
// instead of reading past an empty vector.
std::string open_line() { return status_output().lines.empty() ? std::string() : status_output().lines.back(); }

TEST_F(TrimKeywordTest, AnEightBitMeasurementEnablesTrimAndRecommendsTheValue) {
  TargetBench bench(Medium::windriver, fast_part("4.10"));
  // Asserting background mode first means a failed connection stops the test here, instead of
  // surfacing later as a wrong measurement.
  ASSERT_TRUE(FORCE_BACKGROUND_MODE());
  EXPECT_FALSE(invalid_after("HCS08_TRIM=004A/FFAF/007A1200/"));
  const TrimState& trim = module_state().trim;
  ASSERT_TRUE(trim.enabled);
  EXPECT_EQ(trim.type, TrimType::byte);
  EXPECT_EQ(trim.address, 0xFFAF);
  // The test expects the measured value to equal the byte the bench leaves at 0x004A, the first
  // address on the HCS08_TRIM line.
  EXPECT_EQ(trim.value, bench.mcu.peek(0x004A));
  EXPECT_NE(open_line().find("(Recommended Trim = $" + hex_byte(static_cast<std::uint8_t>(trim.value)).str() + ")"),
            std::string::npos)
      << open_line();
}

TEST_F(TrimKeywordTest, ANineBitMeasurementWithTheReferenceReadsChannel26) {
  TargetBench bench(Medium::windriver, fast_part("4.10"));
  ASSERT_TRUE(FORCE_BACKGROUND_MODE());
  // The high byte at 0x0012 and the low byte at 0x0013 come back as channel26_reading 0x02C7.
  bench.mcu.poke(0x0012, 0x02);
  bench.mcu.poke(0x0013, 0xC7);
  EXPECT_FALSE(invalid_after("09QD4_TRIM=004A/004B/01/FFAF/FFAE/007A1200/"));
  const TrimState& trim = module_state().trim;
  ASSERT_TRUE(trim.enabled);
  EXPECT_EQ(trim.type, TrimType::nine_bit_adc);
  EXPECT_EQ(trim.fine_address, 0xFFAE);
  EXPECT_EQ(trim.fine_mask, 0x01);
  EXPECT_EQ(trim.channel26_reading, 0x02C7);
  // The bench is expected to hold these bytes at 0x0016 and 0x0010 after the measurement.
  EXPECT_EQ(bench.mcu.peek(0x0016), 0xB8);
  EXPECT_EQ(bench.mcu.peek(0x0010), 0x1A);
  // The recommendation splits the nine-bit value. For example, 0x0B5 is shown as hex_word of 0x5A
  // followed by FTRIM=1.
  const std::string fine = (trim.value & 1) != 0 ? ",FTRIM=1)" : ",FTRIM=0)";
  EXPECT_NE(open_line().find("(Recommended TRIM=$" + hex_word(trim.value >> 1).str() + fine), std::string::npos)
      << open_line();
}

}  // namespace
}  // namespace vx::programmer
