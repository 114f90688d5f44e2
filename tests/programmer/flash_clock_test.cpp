#include <gtest/gtest.h>

#include "production_bench.h"
#include "programmer/script/current_run.h"

namespace vx::programmer {
namespace {

using test::ProductionTest;
using Image = std::map<std::uint16_t, std::uint8_t>;

constexpr std::uint16_t kFcdiv = 0x1820;

// Bytes on both sides of the high-page registers, and NVOPT keeping the part unsecured.
Image test_image() {
  Image image;
  for (std::uint16_t a = 0x17C0; a < 0x1800; ++a) image[a] = static_cast<std::uint8_t>(a * 7 + 1);
  for (std::uint16_t a = 0x9000; a < 0x9100; ++a) image[a] = static_cast<std::uint8_t>(a * 13 + 5);
  image[0xFFBF] = 0xFE;
  return image;
}

target_testing::BenchOptions bench_at(std::uint32_t nominal_bus_hz) {
  target_testing::BenchOptions options;
  options.device.clock.nominal_bus_hz = nominal_bus_hz;
  return options;
}

struct ClockCase {
  const char* name;
  std::uint32_t nominal_bus_hz;
  const char* choose;  // what follows CM
};

// The divider the programmer derives from the measured bus clock puts the flash clock in its
// range on every bus the part runs: each routine variant programs what the file holds.
class FlashClockTest : public ProductionTest, public testing::WithParamInterface<ClockCase> {
 protected:
  FlashClockTest() : ProductionTest(bench_at(GetParam().nominal_bus_hz)) {}
};

TEST_P(FlashClockTest, EveryRoutineVariantProgramsAndVerifies) {
  const Image image = test_image();
  const std::string script = "CM " + algorithm(GetParam().choose) + "\nSS " + object_file("app.s19", image) +
                             "\nEM\nPM\nVM\nQU\n";
  ASSERT_EQ(run_script(script), 0) << dump();
  const std::uint8_t fcdiv = bench.mcu.peek(kFcdiv);
  const std::uint64_t divider = ((fcdiv & 0x3Fu) + 1) * ((fcdiv & 0x40) != 0 ? 8 : 1);
  const std::uint64_t flash_clock_hz = bench.mcu.bus_clock_hz() / divider;
  EXPECT_GE(flash_clock_hz, 150'000u) << int(fcdiv);
  EXPECT_LE(flash_clock_hz, 200'000u) << int(fcdiv);
  for (const auto& [address, value] : image) ASSERT_EQ(bench.mcu.peek(address), value) << std::hex << address;
}

INSTANTIATE_TEST_SUITE_P(
    Buses, FlashClockTest,
    testing::Values(ClockCase{"Byte4MHz", 4'000'000, "SIM60_BYTE.S8P 10B0"},
                    ClockCase{"Byte8MHz", 8'000'000, "SIM60_BYTE.S8P 10B0"},
                    ClockCase{"Byte20MHz", 20'000'000, "SIM60_BYTE.S8P 10B0"},
                    ClockCase{"Word4MHz", 4'000'000, "SIM60_WORD.S8P 10B0"},
                    ClockCase{"Word20MHz", 20'000'000, "SIM60_WORD.S8P 10B0"},
                    ClockCase{"Paged4MHz", 4'000'000, "SIM60_PAGED.S8P 10B0"},
                    ClockCase{"Paged20MHz", 20'000'000, "SIM60_PAGED.S8P 10B0"},
                    ClockCase{"Burst4MHz", 4'000'000, "SIM60_PRODUCTION.S8P"},
                    ClockCase{"Burst8MHz", 8'000'000, "SIM60_PRODUCTION.S8P"},
                    ClockCase{"Burst20MHz", 20'000'000, "SIM60_PRODUCTION.S8P"}),
    [](const testing::TestParamInfo<ClockCase>& param_info) { return std::string(param_info.param.name); });

// A bus clock given as 557 kHz on an 8 MHz part: FCDIV $82 runs the flash clock at 2.7 MHz. The
// routines see no error, so PM ends well, and VM finds the block wrong.
TEST_F(ProductionTest, AFlashClockOutOfRangeLeavesTheBlockWrongAndVerifyFails) {
  programmer_run().options.fixed_bus_frequency = 557'000;
  programmer_run().options.fixed_bus_frequency_set = true;
  const Image image = test_image();
  const std::string script =
      "CM " + algorithm("SIM60_BYTE.S8P") + " 10B0\nSS " + object_file("app.s19", image) + "\nEM\nPM\nVM\nQU\n";
  EXPECT_EQ(run_script(script), 3) << dump();
  EXPECT_TRUE(has_line("Loading programming algorithm ... Done.(FCDIV=$82)")) << dump();
  EXPECT_EQ(bench.mcu.peek(kFcdiv), 0x82);
  std::size_t wrong = 0;
  for (const auto& [address, value] : image) wrong += bench.mcu.peek(address) != value ? 1 : 0;
  EXPECT_GT(wrong, image.size() / 2);
}

}  // namespace
}  // namespace vx::programmer
