/*
 * Drives the simulated flash controller through its registers as the debug link does: set FCDIV,
 * write the array, write FCMD, launch through FSTAT, then wait for FCCF. The tests pin down each
 * command's effect, its timing on the flash clock, the protocol errors in FACCERR, and the
 * write-once divider. They also cover FPROT protection and how a secured part opens after mass
 * erase and blank check. The last test runs the same command sequence from a CPU program in RAM.
 */
#include <gtest/gtest.h>

#include <vector>

#include "hcs08_target.h"

namespace vx::sim::test {
namespace {

using flash::kBlankCheck;
using flash::kBurstProgram;
using flash::kByteProgram;
using flash::kByteProgramCycles;
using flash::kDivld;
using flash::kFaccerr;
using flash::kFblank;
using flash::kFcbef;
using flash::kFccf;
using flash::kFpviol;
using flash::kMassErase;
using flash::kMassEraseCycles;
using flash::kPageErase;
using flash::kPageEraseCycles;

// kPage is a 512-byte aligned page.
constexpr std::uint16_t kPage = 0xC000;

TEST(FlashController, MassEraseLeavesEveryFlashByteErased) {
  Target t;
  for (std::uint16_t a : {0x10B0, 0x17FF, 0x1960, 0x8000, 0xFFFE}) t.mcu.poke(a, 0x12);
  t.write(Target::kFcdiv, Target::kDivider);
  t.flash_command(0x8000, 0x00, kMassErase);
  ASSERT_TRUE(t.wait_for_completion());
  EXPECT_EQ(t.read(Target::kFstat) & (kFaccerr | kFpviol), 0);
  // Reads every byte of each flash range in the part's config.
  for (const AddressRange& range : t.mcu.config().flash) {
    for (std::uint32_t a = range.first; a <= range.last; ++a) ASSERT_EQ(t.read(static_cast<std::uint16_t>(a)), 0xFF);
  }
}

TEST(FlashController, ByteProgramAndsIntoTheCell) {
  Target t;
  t.write(Target::kFcdiv, Target::kDivider);
  // Programming can only clear bits: 0xF0 then 0x3C leaves 0xF0 & 0x3C = 0x30.
  t.flash_command(0x9000, 0xF0, kByteProgram);
  ASSERT_TRUE(t.wait_for_completion());
  t.flash_command(0x9000, 0x3C, kByteProgram);
  ASSERT_TRUE(t.wait_for_completion());
  EXPECT_EQ(t.read(0x9000), 0x30);
}

TEST(FlashController, CommandsTakeTheirTimeOnTheFlashClock) {
  struct Case {
    std::uint8_t code;
    std::uint64_t flash_cycles;
  };
  for (const Case c : {Case{kByteProgram, kByteProgramCycles}, Case{kPageErase, kPageEraseCycles},
                       Case{kMassErase, kMassEraseCycles}}) {
    Target t;
    t.write(Target::kFcdiv, Target::kDivider);
    t.flash_command(kPage, 0x00, c.code);
    const std::uint64_t started = t.mcu.cycles();
    // The flash clock runs at the bus clock divided by Target::kPrescaler, so a command lasts its
    // flash cycles times that many bus cycles.
    const std::uint64_t needed = c.flash_cycles * Target::kPrescaler;
    while (t.mcu.cycles() - started < needed - 1) {
      ASSERT_EQ(t.read(Target::kFstat) & kFccf, 0) << int(c.code);
      // Each step runs 100 ns per bus cycle still missing. A bus cycle at the 8194 kHz reset clock
      // lasts about 122 ns, so each step falls short and the loop closes in on needed - 1 without
      // passing it. The max keeps every step at least 1 ns.
      t.mcu.run_for_ns(std::max<std::uint64_t>(1, (needed - 1 - (t.mcu.cycles() - started)) * 100));
    }
    EXPECT_EQ(t.read(Target::kFstat) & kFccf, 0);
    t.mcu.run_for_ns(1'000);
    // One more microsecond passes the last bus cycle, and FCCF is set.
    EXPECT_NE(t.read(Target::kFstat) & kFccf, 0);
  }
}

TEST(FlashController, PageEraseClearsOneAlignedPage) {
  Target t;
  for (std::uint16_t a : {0xBFFF, 0xC000, 0xC1FF, 0xC200}) t.mcu.poke(a, 0x00);
  t.write(Target::kFcdiv, Target::kDivider);
  // 0xC123 lies in page 0xC000-0xC1FF; the bytes just outside it keep their 0x00.
  t.flash_command(0xC123, 0x00, kPageErase);
  ASSERT_TRUE(t.wait_for_completion());
  EXPECT_EQ(t.read(0xBFFF), 0x00);
  EXPECT_EQ(t.read(0xC000), 0xFF);
  EXPECT_EQ(t.read(0xC1FF), 0xFF);
  EXPECT_EQ(t.read(0xC200), 0x00);
}

TEST(FlashController, BurstCommandsQueueBehindTheRunningOne) {
  Target t;
  t.write(Target::kFcdiv, Target::kDivider);
  t.flash_command(0xA000, 0x11, kBurstProgram);
  // The first burst command goes from the buffer straight into the array, so FCBEF reads set
  // again. The second then waits in the buffer, with FCBEF and FCCF both clear while it is
  // pending.
  EXPECT_NE(t.read(Target::kFstat) & kFcbef, 0);  // the buffer took the command into the array
  t.flash_command(0xA001, 0x22, kBurstProgram);
  EXPECT_EQ(t.read(Target::kFstat) & (kFcbef | kFccf), 0);
  ASSERT_TRUE(t.wait_for_completion());
  EXPECT_EQ(t.read(0xA000), 0x11);
  EXPECT_EQ(t.read(0xA001), 0x22);
}

// Each sequence breaks the command protocol and must leave FACCERR set and the array untouched.
TEST(FlashController, ProtocolViolationsSetTheAccessError) {
  struct Case {
    const char* what;
    void (*run)(Target&);
  };
  const Case cases[] = {
      {"launch without the divider", [](Target& t) { t.flash_command(0x9000, 0x00, kByteProgram); }},
      {"unknown command",
       [](Target& t) {
         t.write(Target::kFcdiv, Target::kDivider);
         // 0x21 is not one of the command codes.
         t.flash_command(0x9000, 0x00, 0x21);
       }},
      {"second array write",
       [](Target& t) {
         t.write(Target::kFcdiv, Target::kDivider);
         t.write(0x9000, 0x00);
         t.write(0x9001, 0x00);
       }},
      {"second FCMD write",
       [](Target& t) {
         t.write(Target::kFcdiv, Target::kDivider);
         t.write(0x9000, 0x00);
         t.write(Target::kFcmd, kByteProgram);
         t.write(Target::kFcmd, kByteProgram);
       }},
      {"other register inside the sequence",
       [](Target& t) {
         t.write(Target::kFcdiv, Target::kDivider);
         t.write(0x9000, 0x00);
         t.write(Target::kFcnfg, 0x00);
       }},
      {"FCMD without an array write",
       [](Target& t) {
         t.write(Target::kFcdiv, Target::kDivider);
         t.write(Target::kFcmd, kByteProgram);
       }},
      {"launch before FCMD",
       [](Target& t) {
         t.write(Target::kFcdiv, Target::kDivider);
         t.write(0x9000, 0x00);
         t.write(Target::kFstat, kFcbef);
       }},
      {"0 to FCBEF cancels",
       [](Target& t) {
         t.write(Target::kFcdiv, Target::kDivider);
         t.write(0x9000, 0x00);
         t.write(Target::kFcmd, kByteProgram);
         t.write(Target::kFstat, 0x00);
       }},
      {"array write while busy",
       [](Target& t) {
         t.write(Target::kFcdiv, Target::kDivider);
         t.flash_command(0x9100, 0x00, kByteProgram);
         t.flash_command(0x9101, 0x00, kByteProgram);  // takes the buffer
         // With one command running and one buffered, a further array write is an access error.
         t.write(0x9000, 0x00);
       }},
  };
  // Each sequence runs on a fresh Target for 5 ms of simulated time. After that FACCERR must be
  // set and 0x9000 still erased.
  for (const Case& c : cases) {
    Target t;
    c.run(t);
    t.mcu.run_for_ns(5'000'000);
    EXPECT_NE(t.read(Target::kFstat) & kFaccerr, 0) << c.what;
    EXPECT_EQ(t.read(0x9000), 0xFF) << c.what;
  }
}

// FACCERR is cleared by writing 1 to it. Until then the launch with the divider set does nothing,
// and 0x9000 stays 0xFF.
TEST(FlashController, AccessErrorBlocksCommandsUntilCleared) {
  Target t;
  t.flash_command(0x9000, 0x00, kByteProgram);  // no divider yet
  t.write(Target::kFcdiv, Target::kDivider);
  t.flash_command(0x9000, 0x00, kByteProgram);
  t.mcu.run_for_ns(1'000'000);
  EXPECT_EQ(t.read(0x9000), 0xFF);
  t.write(Target::kFstat, kFaccerr);
  EXPECT_EQ(t.read(Target::kFstat) & kFaccerr, 0);
  t.flash_command(0x9000, 0x00, kByteProgram);
  ASSERT_TRUE(t.wait_for_completion());
  EXPECT_EQ(t.read(0x9000), 0x00);
}

TEST(FlashController, EveryCommandBeforeTheDividerIsWrittenIsAnAccessError) {
  for (const std::uint8_t code : {kBlankCheck, kByteProgram, kBurstProgram, kPageErase, kMassErase}) {
    Target t;
    t.mcu.poke(0x9000, 0x00);
    t.flash_command(0x9100, 0x00, code);
    // After 200 ms, 0x9000 (poked to 0x00) would read 0xFF had an erase run, and 0x9100 would read
    // 0x00 had a program run.
    t.mcu.run_for_ns(200'000'000);
    EXPECT_NE(t.read(Target::kFstat) & kFaccerr, 0) << int(code);
    EXPECT_EQ(t.read(0x9000), 0x00) << int(code);
    EXPECT_EQ(t.read(0x9100), 0xFF) << int(code);
  }
}

// Pulses timed on a flash clock outside 150-200 kHz do not take, and FSTAT shows nothing: only
// reading the cells back finds it. The part runs its reset bus clock, 8194 kHz.
TEST(FlashController, ProgramAndEraseTakeOnlyWithTheFlashClockInRange) {
  struct Case {
    std::uint8_t divider;
    bool in_range;
  };
  const Case cases[] = {
      {0x28, true},   // /41: 199.9 kHz
      {0x35, true},   // /54: 151.7 kHz
      {0x45, true},   // PRDIV8 and /6: 170.7 kHz
      {0x27, false},  // /40: 204.9 kHz
      {0x36, false},  // /55: 149.0 kHz
      {0x02, false},  // /3: 2.7 MHz
  };
  const std::vector<std::uint8_t> block = {0x5A, 0xF0, 0x00, 0x3C};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.divider));
    Target t;
    ASSERT_EQ(t.mcu.bus_clock_hz(), 8'194'053u);
    // The whole page at 0xC000 starts programmed, so 0xC1FF shows whether the page erase took.
    for (std::uint16_t a = 0xC000; a < 0xC200; ++a) t.mcu.poke(a, 0x00);
    t.write(Target::kFcdiv, c.divider);
    for (std::size_t i = 0; i < block.size(); ++i) {
      t.flash_command(static_cast<std::uint16_t>(0x9000 + i), block[i], kByteProgram);
      ASSERT_TRUE(t.wait_for_completion());
    }
    t.flash_command(0xC000, 0x00, kPageErase);
    ASSERT_TRUE(t.wait_for_completion());
    EXPECT_EQ(t.read(Target::kFstat) & (kFaccerr | kFpviol), 0);
    std::vector<std::uint8_t> programmed;
    for (std::size_t i = 0; i < block.size(); ++i) programmed.push_back(t.read(static_cast<std::uint16_t>(0x9000 + i)));
    if (c.in_range) {
      EXPECT_EQ(programmed, block);
      EXPECT_EQ(t.read(0xC1FF), 0xFF);
    } else {
      // Partly programmed, or still erased.
      EXPECT_EQ(programmed, (std::vector<std::uint8_t>{0x5F, 0xFF, 0x0F, 0x3F}));
      EXPECT_EQ(t.read(0xC1FF), 0x00);
    }
  }
  // Mass erase with the too-fast /3 clock also completes without taking: 0xE000 keeps 0x12.
  Target t;
  t.mcu.poke(0xE000, 0x12);
  t.write(Target::kFcdiv, 0x02);
  t.flash_command(0x8000, 0x00, kMassErase);
  ASSERT_TRUE(t.wait_for_completion());
  EXPECT_EQ(t.read(0xE000), 0x12);
}

TEST(FlashController, DividerIsWriteOnceUntilReset) {
  Target t;
  // The second write is ignored, so FCDIV keeps 0x05 with DIVLD set until a reset clears both.
  t.write(Target::kFcdiv, 0x05);
  t.write(Target::kFcdiv, 0x4A);
  EXPECT_EQ(t.read(Target::kFcdiv), kDivld | 0x05);
  t.mcu.reset(true);
  EXPECT_EQ(t.read(Target::kFcdiv), 0x00);
}

TEST(FlashController, ProtectedAddressSetsTheViolationAndIsNotProgrammed) {
  Target t;
  t.mcu.poke(t.mcu.config().nvprot, 0xF8);  // FPS 0x7C: 0xF9FF is the last unprotected address
  // The reset copies NVPROT into FPROT.
  t.mcu.reset(true);
  EXPECT_EQ(t.read(Target::kFprot), 0xF8);
  t.write(Target::kFcdiv, Target::kDivider);
  t.flash_command(0xFA00, 0x00, kByteProgram);
  t.mcu.run_for_ns(1'000'000);
  EXPECT_NE(t.read(Target::kFstat) & kFpviol, 0);
  EXPECT_EQ(t.read(0xFA00), 0xFF);
  // Writing 1 to FPVIOL clears it before the next command.
  t.write(Target::kFstat, kFpviol);
  t.flash_command(0xF9FF, 0x00, kByteProgram);
  ASSERT_TRUE(t.wait_for_completion());
  EXPECT_EQ(t.read(Target::kFstat) & kFpviol, 0);
  EXPECT_EQ(t.read(0xF9FF), 0x00);
  t.flash_command(0x8000, 0x00, kMassErase);  // refused while any block is protected
  t.mcu.run_for_ns(200'000'000);
  EXPECT_NE(t.read(Target::kFstat) & kFpviol, 0);
  EXPECT_EQ(t.read(0xF9FF), 0x00);
}

TEST(FlashController, FprotIsWrittenOnlyOverTheDebugLink) {
  Target t;
  // A write from the debug link sets FPROT.
  t.write(Target::kFprot, 0xF0);
  EXPECT_EQ(t.read(Target::kFprot), 0xF0);
  // A program in RAM writing FPROT changes nothing.
  t.write_block(0x0100, {0xA6, 0x00, 0xC7, 0x18, 0x24, 0x82});  // lda #0; sta FPROT; bgnd
  t.start_at(0x0100);
  t.mcu.run_for_ns(10'000);
  // The program reaches BGND, so the CPU did run the store.
  EXPECT_EQ(t.mcu.state(), RunState::Background);
  EXPECT_EQ(t.read(Target::kFprot), 0xF0);
}

TEST(FlashController, SecuredPartReadsZerosUntilABlankCheckOfTheErasedArray) {
  // Target(true) starts the part secured.
  Target t(true);
  ASSERT_TRUE(t.mcu.secured());
  t.mcu.poke(0x0200, 0x5A);
  t.mcu.poke(0x9000, 0x33);
  // While the part is secured, reads over the debug link return 0 for RAM and flash, and writes
  // are dropped, as peek shows.
  EXPECT_EQ(t.read(0x0200), 0x00);
  EXPECT_EQ(t.read(0x9000), 0x00);
  t.write(0x0200, 0x11);
  EXPECT_EQ(t.mcu.peek(0x0200), 0x5A);
  EXPECT_EQ(t.read(Target::kFopt) & 0x03, 0x03);  // registers stay reachable

  // Program and page erase are refused over the debug link; mass erase and blank check are not.
  t.write(Target::kFcdiv, Target::kDivider);
  t.flash_command(0x9000, 0x00, kByteProgram);
  EXPECT_NE(t.read(Target::kFstat) & kFaccerr, 0);
  t.write(Target::kFstat, kFaccerr);
  t.flash_command(0x9000, 0x00, kMassErase);
  // Mass erase works but leaves the part secured. Only a blank check that finds the array erased,
  // with FBLANK set, unsecures it and lets RAM read again.
  ASSERT_TRUE(t.wait_for_completion());
  EXPECT_EQ(t.mcu.peek(0x9000), 0xFF);
  EXPECT_TRUE(t.mcu.secured());
  t.flash_command(0x9000, 0x00, kBlankCheck);
  ASSERT_TRUE(t.wait_for_completion());
  EXPECT_NE(t.read(Target::kFstat) & kFblank, 0);
  EXPECT_FALSE(t.mcu.secured());
  EXPECT_EQ(t.read(0x0200), 0x5A);
  t.mcu.reset(true);
  EXPECT_TRUE(t.mcu.secured());  // the erased NVOPT secures the part again
}

TEST(FlashController, BlankCheckOfAProgrammedArrayLeavesThePartSecured) {
  Target t(true);
  t.mcu.poke(0xE000, 0x7F);
  t.write(Target::kFcdiv, Target::kDivider);
  t.flash_command(0x9000, 0x00, kBlankCheck);
  ASSERT_TRUE(t.wait_for_completion());
  // One programmed byte leaves FBLANK clear, and the part stays secured.
  EXPECT_EQ(t.read(Target::kFstat) & kFblank, 0);
  EXPECT_TRUE(t.mcu.secured());
}

TEST(FlashController, CpuProgramsFlashFromARoutineInRam) {
  Target t;
  // lda #$45; sta FCDIV; lda #$A5; sta $9000; lda #$20; sta FCMD; lda #$80; sta FSTAT;
  // wait: lda FSTAT; and #$40; beq wait; bgnd
  t.write_block(0x0100, {0xA6, 0x45, 0xC7, 0x18, 0x20, 0xA6, 0xA5, 0xC7, 0x90, 0x00, 0xA6, 0x20, 0xC7, 0x18,
                         0x26, 0xA6, 0x80, 0xC7, 0x18, 0x25, 0xC6, 0x18, 0x25, 0xA4, 0x40, 0x27, 0xF9, 0x82});
  t.start_at(0x0100);
  // 0x45 is one of the dividers the clock test finds in range (170.7 kHz), so the pulse takes. One
  // millisecond lets the routine poll FCCF to completion and reach BGND.
  t.mcu.run_for_ns(1'000'000);
  EXPECT_EQ(t.mcu.state(), RunState::Background);
  EXPECT_EQ(t.read(0x9000), 0xA5);
}

}  // namespace
}  // namespace vx::sim::test
