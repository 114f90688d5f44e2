/*
 * Checks the paged part's memory map using only background debug commands. The page register at
 * 0x0078 keeps three bits and resets to page 2, and the window at 0x8000-0xBFFF shows the page it
 * picks. Pages 0, 1 and 3 show the map bytes at page times 0x4000 plus the window offset. Other
 * pages are reached directly only through peek_banked and poke_banked, at page << 16 | window
 * address. Flash commands aimed into the window act on the page shown, and mass erase and blank
 * check span every page.
 */
#include <gtest/gtest.h>

#include "hcs08_target.h"

namespace vx::sim::test {
namespace {

using flash::kBlankCheck;
using flash::kByteProgram;
using flash::kFaccerr;
using flash::kFblank;
using flash::kFpviol;
using flash::kMassErase;
using flash::kPageErase;

constexpr std::uint16_t kPpage = 0x0078;

struct PagedTarget : Target {
  PagedTarget() : Target(false, paged_device()) {}
};

TEST(PagedPart, ThePageRegisterStartsAtPageTwoAndKeepsThreeBits) {
  PagedTarget t;
  EXPECT_EQ(t.read(kPpage), 0x02);
  t.write(kPpage, 0xFD);
  // 0xFD keeps only its low three bits, binary 101, so page 5 reads back.
  EXPECT_EQ(t.read(kPpage), 0x05);
  t.mcu.reset(true);
  EXPECT_EQ(t.read(kPpage), 0x02) << "reset";
}

TEST(PagedPart, TheWindowShowsThePageThatThePageRegisterPicks) {
  struct Case {
    std::uint8_t page;
    std::uint16_t window_address;
    std::uint32_t seen_at;  // a map address below 0x10000, else a banked page's
  };
  const Case cases[] = {
      {0, 0x9234, 0x1234}, {1, 0x8000, 0x4000}, {3, 0xBFFF, 0xFFFF},
      {2, 0x8000, 0x28000}, {4, 0xA5A5, 0x4A5A5}, {7, 0xBFFF, 0x7BFFF},
  };
  for (const Case& c : cases) {
    PagedTarget t;
    // Worked case {4, 0xA5A5, 0x4A5A5}: page 4 at window offset 0x25A5 is banked byte 0x4A5A5.
    // Flipping bit 2 of the page then shows page 0, where 0xA5A5 is map address 0x25A5, which was
    // never poked.
    if (c.seen_at > 0xFFFF) {
      t.mcu.poke_banked(c.seen_at, 0x5A);
    } else {
      t.mcu.poke(static_cast<std::uint16_t>(c.seen_at), 0x5A);
    }
    t.write(kPpage, c.page);
    EXPECT_EQ(t.read(c.window_address), 0x5A) << int(c.page);
    t.write(kPpage, static_cast<std::uint8_t>(c.page ^ 0x04));
    EXPECT_NE(t.read(c.window_address), 0x5A) << "another page: " << int(c.page);
  }
}

TEST(PagedPart, FlashCommandsInTheWindowReachTheShownPageOnly) {
  PagedTarget t;
  // Page 5's byte is programmed beforehand so that the later page erase visibly brings it back to
  // 0xFF.
  t.mcu.poke_banked(0x58123, 0x00);
  t.write(Target::kFcdiv, Target::kDivider);
  t.write(kPpage, 4);
  t.flash_command(0x8123, 0x3C, kByteProgram);
  ASSERT_TRUE(t.wait_for_completion());
  t.write(kPpage, 1);
  t.flash_command(0x8124, 0x0F, kByteProgram);  // page 1 is also at 0x4000
  ASSERT_TRUE(t.wait_for_completion());
  EXPECT_EQ(t.mcu.peek_banked(0x48123), 0x3C);
  EXPECT_EQ(t.mcu.peek(0x4124), 0x0F);
  EXPECT_EQ(t.mcu.peek_banked(0x28123), 0xFF) << "the page shown at reset";

  t.write(kPpage, 5);
  t.flash_command(0x8000, 0xFF, kPageErase);
  ASSERT_TRUE(t.wait_for_completion());
  EXPECT_EQ(t.mcu.peek_banked(0x58123), 0xFF);
  EXPECT_EQ(t.mcu.peek_banked(0x48123), 0x3C);
  EXPECT_EQ(t.read(Target::kFstat) & (kFaccerr | kFpviol), 0);
}

TEST(PagedPart, MassEraseAndBlankCheckTakeEveryPage) {
  PagedTarget t;
  t.mcu.poke_banked(0x7BFFF, 0x00);
  t.write(Target::kFcdiv, Target::kDivider);
  t.flash_command(0xC000, 0xFF, kBlankCheck);
  ASSERT_TRUE(t.wait_for_completion());
  EXPECT_EQ(t.read(Target::kFstat) & kFblank, 0) << "a banked byte is programmed";
  t.flash_command(0xC000, 0xFF, kMassErase);
  ASSERT_TRUE(t.wait_for_completion());
  EXPECT_EQ(t.mcu.peek_banked(0x7BFFF), 0xFF);
  t.flash_command(0xC000, 0xFF, kBlankCheck);
  ASSERT_TRUE(t.wait_for_completion());
  EXPECT_NE(t.read(Target::kFstat) & kFblank, 0);
}

TEST(PagedPart, TheDefaultPartHasNoPageRegister) {
  Target t;
  t.write(kPpage, 0x05);
  EXPECT_EQ(t.read(kPpage), 0x05) << "a register without behaviour";
  t.mcu.poke(0x9000, 0x12);
  EXPECT_EQ(t.read(0x9000), 0x12);
}

}  // namespace
}  // namespace vx::sim::test
