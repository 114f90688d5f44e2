/*
 * Tests the engine routines that drive the flash controller and the loaded algorithm on the
 * simulated part of ModuleBench. They cover the clock divider, the order in which blank check and
 * mass erase use the two register sets, unsecuring, loading and reloading algorithm sections from
 * S-records, and selecting address pages by window, by fixed register or by routines. The
 * static_asserts hold that erase, program, user-routine and flash-command calls only compile with
 * a StepPermit, which the tests obtain from may_step_start(). written() gives the value last
 * written to an address, if there was one.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "foundation/kstring.h"
#include "foundation/run_waits.h"
#include "foundation/status_output.h"
#include "interface/current_srecord_download.h"
#include "interface/srecord_download.h"
#include "programmer/engine/algorithm_routines.h"
#include "programmer/engine/flash_controller.h"
#include "module_bench.h"
#include "programmer/script/current_run.h"

namespace vx::programmer {
namespace {

using target_testing::Bytes;
using test::ModuleBench;

// Held at compile time: no erase, write or routine call is reached without the question's permit.
static_assert(!std::is_invocable_v<decltype(&call_erase_routine), EngineRun&, std::size_t, std::uint32_t, std::uint32_t>);
// The program-routine call does not compile without the permit either.
static_assert(!std::is_invocable_v<decltype(&call_program_routine), EngineRun&, std::uint32_t, std::uint16_t>);
static_assert(!std::is_invocable_v<decltype(&call_user_routine), EngineRun&, std::size_t, std::uint32_t>);
static_assert(!std::is_invocable_v<decltype(&launch_flash_command), TargetAccess&, int, std::uint32_t, std::uint8_t,
                                   std::int32_t, std::uint8_t>);
static_assert(!std::is_invocable_v<decltype(&flash_mass_erase), EngineRun&> &&
              !std::is_invocable_v<decltype(&flash_unsecure), EngineRun&>);
// The same mass erase compiles once a StepPermit is passed, so the asserts above are not failing
// just because of a wrong signature.
static_assert(std::is_invocable_v<decltype(&flash_mass_erase), EngineRun&, const StepPermit&>);

TEST(FlashClockDivider, FollowsTheBusFrequency) {
  // 11,200,000 and 11,199,999 sit on either side of a step in the divider: 0x47 against 0x3E. 175
  // kHz still gives 0, and anything lower gives -1.
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {8'000'000, 0x2C}, {20'000'000, 0x4E}, {11'200'000, 0x47}, {11'199'999, 0x3E}, {175'000, 0x00}, {174'999, -1},
  };
  for (const auto& [frequency, divider] : cases) EXPECT_EQ(flash_clock_divider(frequency), divider) << frequency;
}

// At 8 MHz the divider 0x2C goes to FCDIV. Before that, 0x1825 is written with both 0x30 bits set.
// With no second register set, 0x182D is left alone, and the part's FCDIV keeps 0x2C in its low
// six bits.
TEST_F(ModuleBench, TheDividerGoesToFcdivAfterTheErrorFlagsAreCleared) {
  set_flash_clock_divider(module_state(), 8'000'000);
  EXPECT_EQ(written(flash::FCDIV), 0x2C);
  ASSERT_TRUE(written(0x1825));
  EXPECT_EQ(*written(0x1825) & 0x30, 0x30);
  EXPECT_FALSE(written(0x182D)) << "no second register set";
  EXPECT_EQ(bench.mcu.peek(flash::FCDIV) & 0x3F, 0x2C);
}

// The register addresses of the flash-controller writes, in order.
std::vector<std::uint16_t> register_writes(const std::vector<Bytes>& commands) {
  // Bytes 1 and 2 of a write command hold the target address, high byte first. Only 0x1824..0x182E
  // is kept, the span that covers both register sets.
  std::vector<std::uint16_t> addresses;
  for (const Bytes& command : commands) {
    const auto address = static_cast<std::uint16_t>(command.at(1) << 8 | command.at(2));
    if (address >= 0x1824 && address <= 0x182E) addresses.push_back(address);
  }
  return addresses;
}

// Each set gets the same four writes: 0x1824, 0x1825, 0x1826 and then 0x1825 again, or
// 0x182C..0x182E for the second set. Blank check does the second set first, and mass erase does it
// last.
TEST_F(ModuleBench, TheSecondRegisterSetIsServedFirstByBlankCheckAndLastByMassErase) {
  flash_blank_check(current_run_context());
  EXPECT_EQ(register_writes(bench.sent({bdc::WRITE_BYTE})), (std::vector<std::uint16_t>{0x1824, 0x1825, 0x1826, 0x1825}))
      << "set 0 only without DEVICE_HAS_EEPROM";

  module_state().second_register_set = true;
  bench.forget_sent();
  flash_blank_check(current_run_context());
  EXPECT_EQ(register_writes(bench.sent({bdc::WRITE_BYTE})),
            (std::vector<std::uint16_t>{0x182C, 0x182D, 0x182E, 0x182D, 0x1824, 0x1825, 0x1826, 0x1825}));
  bench.forget_sent();
  flash_mass_erase(current_run_context(), may_step_start());
  EXPECT_EQ(register_writes(bench.sent({bdc::WRITE_BYTE})),
            (std::vector<std::uint16_t>{0x1824, 0x1825, 0x1826, 0x1825, 0x182C, 0x182D, 0x182E, 0x182D}));
}

// A mass erase runs on the part whatever the host does: the host's wait for it is never cut, and
// the watchdog waits for its end.
TEST_F(ModuleBench, AMassEraseKeepsTheWatchdogWaitingUntilItEnds) {
  set_flash_clock_divider(module_state(), 8'000'000);
  bool awaited = false;
  // The listener runs on every BDC command, so awaited is true if any command of the erase saw the
  // interface waiting for an answer.
  bench.mcu.set_bdc_command_listener([&awaited] { awaited |= interface_answer_awaited(); });
  flash_mass_erase(current_run_context(), may_step_start());
  bench.mcu.set_bdc_command_listener({});
  EXPECT_TRUE(awaited);
  // Once the erase returns, nothing is left waiting.
  EXPECT_FALSE(interface_answer_awaited());
}

// The option byte gets the unsecured value, the byte-program command goes to 0x1826, and 0x80 to
// 0x1825 starts it.
TEST_F(ModuleBench, UnsecuringProgramsTheOptionByte) {
  flash_unsecure(current_run_context(), may_step_start());
  EXPECT_EQ(written(flash::NVOPT), flash::unsecured_option);
  EXPECT_EQ(written(0x1826), flash::byte_program);
  EXPECT_EQ(written(0x1825), 0x80) << "launched";
}

// An S2 line with its count; the checksum is not read.
std::string s2(std::uint32_t address, const Bytes& data) {
  // The count covers the three address bytes, the data and the checksum, which is why it is data
  // size plus 4. The address is written as its high byte followed by the low word.
  std::string line = "S2" + hex_byte(static_cast<std::uint8_t>(data.size() + 4)).str() +
                     hex_byte(static_cast<std::uint8_t>(address >> 16)).str() +
                     hex_word(static_cast<std::uint16_t>(address)).str();
  for (const std::uint8_t byte : data) line += hex_byte(byte).str();
  return line + "00\r\n";
}

class SectionBench : public ModuleBench {
 protected:
  // Two records lie in section 0x020000 and one in 0x010000. The 0xFFFF mask keeps the low 16 bits
  // as the RAM address, and first_record makes the initial load take only the first record's
  // section.
  SectionBench() {
    file = write("sections.S8P", s2(0x010100, {0xA1, 0xA2, 0xA3, 0xA4}) + s2(0x020100, {0xB1, 0xB2, 0xB3, 0xB4}) +
                                     s2(0x021000, {0xC1, 0xC2}));
    ModuleState& module = module_state();
    module.section_masked = true;
    module.section_mask = 0x0000FFFF;
    module.first_record = true;
    load_algorithm_records(current_run_context(), ShortText(file));
  }
  std::string file;
};

TEST_F(SectionBench, OnlyTheFirstRecordsSectionIsLoadedAtItsLowAddresses) {
  EXPECT_FALSE(srecord_download().error);
  // 0x010100 with its low 16 bits masked off gives section 0x00010000. Its data lands at 0x0100,
  // and 0x1000 stays free of the other section's bytes.
  EXPECT_EQ(module_state().current_section, 0x00010000u);
  EXPECT_EQ(bench.ram(0x0100, 4), (Bytes{0xA1, 0xA2, 0xA3, 0xA4}));
  EXPECT_NE(bench.ram(0x1000, 2), (Bytes{0xC1, 0xC2}));
}

TEST_F(SectionBench, ARoutineInAnotherSectionReloadsItOnce) {
  srecord_download().current_address = 0x4321;
  // 0x00021000 lies in section 0x00020000, so both of that section's records are loaded and the
  // routine's low address 0x1000 is returned.
  EXPECT_EQ(reload_algorithm_page(current_run_context(), 0x00021000, true), 0x1000u);
  EXPECT_EQ(module_state().current_section, 0x00020000u);
  EXPECT_EQ(bench.ram(0x0100, 4), (Bytes{0xB1, 0xB2, 0xB3, 0xB4}));
  EXPECT_EQ(bench.ram(0x1000, 2), (Bytes{0xC1, 0xC2}));
  EXPECT_EQ(srecord_download().current_address, 0x4321u) << "the pipeline's writer state is put back";
  EXPECT_NE(status_output().lines.back().find("Loading programming algorithm routine...Done."), std::string::npos);

  bench.forget_sent();
  // 0x00020100 is in the section that is loaded now, so only 0x0100 comes back and nothing is
  // sent. An address of 0 gives 0.
  EXPECT_EQ(reload_algorithm_page(current_run_context(), 0x00020100, true), 0x0100u);
  EXPECT_TRUE(bench.sent().empty()) << "the section is in RAM already";
  EXPECT_EQ(reload_algorithm_page(current_run_context(), 0, true), 0u);
}

TEST_F(ModuleBench, WithoutASectionMaskTheAddressIsTheRoutine) {
  // Without a section mask the address comes back unchanged and nothing is loaded.
  EXPECT_EQ(reload_algorithm_page(current_run_context(), 0x00021000, true), 0x00021000u);
  EXPECT_TRUE(bench.sent().empty());
}

TEST_F(ModuleBench, ThePagedVariantSelectsItsWindowPageAroundAnAccess) {
  ASSERT_EQ(choose(algorithm("SIM60_PAGED.S8P") + " 8000"), std::nullopt);
  const PagingWindow& window = module_state().window;
  ASSERT_TRUE(window.in_use);
  EXPECT_EQ(window.low, 0x8000);
  EXPECT_EQ(window.high, 0xBFFF);
  EXPECT_EQ(window.page_register, 0x0078);
  const std::uint8_t before = bench.mcu.peek(0x0078);

  bench.forget_sent();
  // The low 16 bits of 0x12345 are 0x2345, which is outside the 0x8000..0xBFFF window, so neither
  // call writes anything.
  select_address_page(current_run_context(), 0x12345);
  restore_address_page(current_run_context());
  EXPECT_TRUE(bench.sent({bdc::WRITE_BYTE}).empty()) << "outside the window";

  // 0xA345 is inside the window, and the bits above 16 give page 0x01 for register 0x78.
  select_address_page(current_run_context(), 0x1A345);
  EXPECT_EQ(written(0x0078), 0x01);
  EXPECT_EQ(bench.mcu.peek(0x0078), 0x01);
  // While a page is applied, selecting another one writes nothing.
  select_address_page(current_run_context(), 0x2A345);
  EXPECT_EQ(bench.sent({bdc::WRITE_BYTE}).size(), 1u) << "selected once until restored";
  restore_address_page(current_run_context());
  EXPECT_EQ(bench.mcu.peek(0x0078), before);
  EXPECT_FALSE(window.applied);
}

// The page register 0x00C0 holds 0x03. Below 0x10000 nothing is written. The first address above
// it ORs in 0x40 to make 0x43, once only, and restoring puts 0x03 back.
TEST_F(ModuleBench, AFixedPageRegisterIsSetOnceAboveSixtyFourKilobytes) {
  module_state().fixed_page = FixedPageRegister{true, 0x00C0, 0x40, 0, false};
  bench.mcu.poke(0x00C0, 0x03);
  select_address_page(current_run_context(), 0x1000);
  EXPECT_TRUE(bench.sent({bdc::WRITE_BYTE}).empty());
  select_address_page(current_run_context(), 0x10000);
  select_address_page(current_run_context(), 0x10001);
  EXPECT_EQ(bench.sent({bdc::WRITE_BYTE}).size(), 1u);
  EXPECT_EQ(bench.mcu.peek(0x00C0), 0x43);
  restore_address_page(current_run_context());
  EXPECT_EQ(bench.mcu.peek(0x00C0), 0x03);
}

TEST_F(ModuleBench, PageRoutinesRunAroundTheAccess) {
  ASSERT_EQ(choose(algorithm("SIM60_PAGE_ROUTINES.S8P") + " 8000"), std::nullopt);
  const ModuleState& module = module_state();
  ASSERT_NE(module.entries[entry::page_select], 0u);
  ASSERT_NE(module.entries[entry::page_restore], 0u);
  bench.forget_sent();
  select_address_page(current_run_context(), 0x1A345);
  // The low word 0xA345 goes to the parameter block at offset 2, and the PC is set to the
  // page-select routine. Restoring sets the PC to the page-restore routine.
  EXPECT_EQ(written_word(static_cast<std::uint16_t>(module.entries[entry::parameter_block] + 2)), 0xA345);
  EXPECT_EQ(last_register_write(bdc::WRITE_PC),
            (Bytes{bdc::WRITE_PC, hi(static_cast<std::uint16_t>(module.entries[entry::page_select])),
                   lo(static_cast<std::uint16_t>(module.entries[entry::page_select]))}));
  restore_address_page(current_run_context());
  EXPECT_EQ(last_register_write(bdc::WRITE_PC),
            (Bytes{bdc::WRITE_PC, hi(static_cast<std::uint16_t>(module.entries[entry::page_restore])),
                   lo(static_cast<std::uint16_t>(module.entries[entry::page_restore]))}));
}

}  // namespace
}  // namespace vx::programmer

namespace vx::programmer {
namespace {

TEST(SameAddressPage, OneSelectionReachesBothAddressesOrNot) {
  struct Case {
    const char* paging;  // "" none, "window", "fixed", "routines"
    std::uint32_t a, b;
    bool same;
  };
  // Without paging any two addresses are on the same page. With the window, page 4 inside the
  // window counts as one page, but crossing a window edge, changing page, or going from below the
  // window to above it does not. Fixed paging splits at 0x10000. Routines split at 0x0FF00 against
  // 0x10000.
  const Case cases[] = {
      {"", 0x02080, 0x7BFFF, true},        {"window", 0x4BF00, 0x4BFFF, true},
      {"window", 0x4BFFF, 0x58000, false}, {"window", 0x07F00, 0x080FF, false},
      {"window", 0x0BFFF, 0x0C000, false}, {"window", 0x02080, 0x07FFF, true},
      {"window", 0x02080, 0x0FFFF, false}, {"fixed", 0x0FFFF, 0x10000, false},
      {"fixed", 0x10000, 0x1FFFF, true},   {"routines", 0x1A000, 0x1A0FF, true},
      {"routines", 0x0FF00, 0x10000, false},
  };
  for (const Case& c : cases) {
    test::FreshEngine engine;
    ModuleState& module = module_state();
    const std::string paging = c.paging;
    if (paging == "window") module.window = PagingWindow{true, 0x8000, 0xBFFF, 0x0078, 0, false};
    if (paging == "fixed") module.fixed_page = FixedPageRegister{true, 0x00C0, 0x40, 0, false};
    if (paging == "routines") module.entries[entry::page_select] = 0x0200;
    // Each case is checked both ways round, so the answer does not depend on the order of a and b.
    EXPECT_EQ(same_address_page(module_state(), c.a, c.b), c.same) << paging << std::hex << " " << c.a << " " << c.b;
    EXPECT_EQ(same_address_page(module_state(), c.b, c.a), c.same) << paging << std::hex << " " << c.b << " " << c.a;
  }
}

}  // namespace
}  // namespace vx::programmer
