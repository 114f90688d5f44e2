/*
 * Runs each flash algorithm routine that AlgorithmTarget loads on the simulated part, and checks
 * its entry table, its results and the flash it leaves behind. Every call writes parameter words
 * +0, +2 and +4, then A and H:X, then starts the routine, and reads H:X or word +4 once the
 * routine stops at a BGND. Program, module enable and the user command report in H:X, while blank
 * check, erase range and erase module report in word +4. Blank check also points H:X past the
 * first byte it found not erased. Most tests run the byte and the word routines through the shared
 * Variant table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "algorithm_target.h"

namespace vx::sim::test {
namespace {

// 0x10B0 + 0xEF50 = 0x10000, so the module runs from 0x10B0 to 0xFFFF, with the registers from
// 0x1800 inside it; flash resumes at 0x1960 in these tests.
constexpr std::uint16_t kModuleStart = 0x10B0, kModuleSize = 0xEF50;
// NVOPT lies inside the module, so an erase of the module reaches it and a blank check of the
// module reads it.
constexpr std::uint16_t kFcdiv = 0x1820, kFprot = 0x1824, kNvopt = 0xFFBF;
constexpr std::uint8_t kLastTwoPagesProtected = 0xFC;  // FPROT: 0xFE00-0xFFFF
// Results: FSTAT's error bits, or the routines' own code for an argument they cannot serve.
constexpr std::uint16_t kArgumentError = 0x01, kAccessError = 0x10, kProtectionError = 0x20;
// Blank check leaves this in word +4 for a range that is not erased. It shares its value with
// kArgumentError, but the two are compared against different result fields.
constexpr std::uint16_t kNotBlank = 0x01;

// Holds the entry numbers of one file's program, blank check and erase range routines, so a test
// body runs unchanged for the byte and the word routines.
struct Variant {
  const char* file;
  int program, blank_check, erase_range;
};
const Variant kByteRoutines{"SIM60_BYTE.S8P", entry::kProgramBytes, entry::kBlankBytes, entry::kEraseBytes};
const Variant kWordRoutines{"SIM60_WORD.S8P", entry::kProgramWords, entry::kBlankWords, entry::kEraseWords};
const Variant kVariants[] = {kByteRoutines, kWordRoutines};

// Reads each file's entry table: parameters at 0x00B0, the buffer after the code and inside RAM,
// and the module bounds. For each routine number it expects either an entry inside the code or 0.
TEST(AlgorithmRoutines, EntryTablesOfTheVariants) {
  struct Case {
    const char* file;
    std::uint32_t buffer_size, module_size;
    std::set<int> routines;
  };
  // These are the six routines each byte file offers. The word file swaps the three byte routines
  // for their word ones.
  const std::set<int> byte_routines = {entry::kBlankBytes,    entry::kEraseBytes,    entry::kEraseModule,
                                       entry::kProgramBytes,  entry::kModuleEnable, entry::kUser};
  std::set<int> with_pages = byte_routines;
  with_pages.insert({entry::kPageSelect, entry::kPageRestore});
  // SIM60_PAGED's module reaches past 64 KB: 0x10B0 + 0x1AF50 = 0x1C000.
  const Case cases[] = {
      {"SIM60_BYTE.S8P", 512, kModuleSize, byte_routines},
      {"SIM60_WORD.S8P", 512, kModuleSize,
       {entry::kBlankWords, entry::kEraseWords, entry::kEraseModule, entry::kProgramWords, entry::kModuleEnable,
        entry::kUser}},
      {"SIM60_BUFFER256.S8P", 256, kModuleSize, byte_routines},
      {"SIM60_BUFFER32.S8P", 32, kModuleSize, byte_routines},
      {"SIM60_ENABLE_FAILS.S8P", 512, kModuleSize, byte_routines},
      {"SIM60_PAGED.S8P", 512, 0x1AF50, byte_routines},  // on to 0x1BFFF
      {"SIM60_PAGE_ROUTINES.S8P", 512, kModuleSize, with_pages},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    AlgorithmTarget a(c.file);
    const Hcs08Image::Chunk& last_record = a.routine().chunks.back();
    // This is one past the last byte of the last routine record. The buffer must start at or after
    // it, so filling the buffer cannot overwrite code.
    const std::uint32_t routine_end = last_record.address + last_record.bytes.size();
    EXPECT_EQ(a.entry(entry::kParams), 0x00B0u);
    EXPECT_GE(a.entry(entry::kBuffer), routine_end);
    EXPECT_EQ(a.entry(entry::kBufferSize), c.buffer_size);
    // 0x10B0 is the module start, so the buffer ends before flash; a 512-byte buffer must start at
    // 0x0EB0 or lower.
    EXPECT_LE(a.entry(entry::kBuffer) + c.buffer_size, 0x10B0u);  // in RAM
    EXPECT_EQ(a.entry(entry::kModuleStart), kModuleStart);
    EXPECT_EQ(a.entry(entry::kModuleSize), c.module_size);
    // Entries 5 to 18 include numbers that no case lists (12, 13 and 15), so those must read 0 in
    // every file.
    for (int n = entry::kBlankBytes; n <= entry::kUser; ++n) {
      if (c.routines.contains(n)) {
        // The entry must be strictly above the base, because the entry table itself starts there.
        EXPECT_GT(a.entry(n), a.base()) << n;
        EXPECT_LT(a.entry(n), routine_end) << n;
      } else {
        EXPECT_EQ(a.entry(n), 0u) << n;
      }
    }
  }
}

TEST(AlgorithmRoutines, ModuleEnableSetsTheDividerOnce) {
  AlgorithmTarget a("SIM60_BYTE.S8P");
  // enable passes Target::kDivider in A. H:X 0 means FCDIV took it, and FCDIV then reads with
  // DIVLD (0x80) set.
  AlgorithmTarget::Result r = a.enable();
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.hx, 0);
  EXPECT_EQ(a.t.read(kFcdiv), 0x80 | Target::kDivider);  // DIVLD and the divider

  // FCDIV is write-once until reset, and asking again for the same divider still counts as
  // success.
  r = a.call(entry::kModuleEnable, 0, 0, 0, Target::kDivider);
  EXPECT_EQ(r.hx, 0);  // the same divider again
  r = a.call(entry::kModuleEnable, 0, 0, 0, 0x2C);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.hx, 0x80 | Target::kDivider);  // locked at the first value, which the routine reports
}

TEST(AlgorithmRoutines, FailingModuleEnableLeavesTheDividerUnset) {
  // This file's module enable reports a nonzero H:X and leaves FCDIV at 0. DIVLD therefore stays
  // clear, and flash commands would get an access error.
  AlgorithmTarget a("SIM60_ENABLE_FAILS.S8P");
  const AlgorithmTarget::Result r = a.enable();
  EXPECT_TRUE(r.stopped);
  EXPECT_NE(r.hx, 0);
  EXPECT_EQ(a.t.read(kFcdiv), 0);
}

TEST(AlgorithmRoutines, ProgramWritesTheRamBufferIntoFlash) {
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.file);
    AlgorithmTarget a(v.file);
    ASSERT_EQ(a.enable().hx, 0);
    std::vector<std::uint8_t> data(64);
    // The data is i*37+1 modulo 256 (1, 38, 75, ...), so neighbouring bytes differ. 64 is even, so
    // the word routine accepts the same length.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 37 + 1);
    a.fill_buffer(data);
    const auto buffer = static_cast<std::uint16_t>(a.entry(entry::kBuffer));
    // p0 is the RAM source, p2 the flash address and p4 the length in bytes; H:X 0 means done.
    const AlgorithmTarget::Result r = a.call(v.program, buffer, 0xE000, 64);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.hx, 0);
    for (std::size_t i = 0; i < data.size(); ++i) EXPECT_EQ(a.t.mcu.peek(static_cast<std::uint16_t>(0xE000 + i)), data[i]);
    // The bytes just before and just after the 64 written stay erased.
    EXPECT_EQ(a.t.mcu.peek(0xDFFF), 0xFF);
    EXPECT_EQ(a.t.mcu.peek(0xE040), 0xFF);

    // The last bytes below the high-page registers.
    a.fill_buffer({0x11, 0x22});
    // Both the byte and the word routine can write up to 0x17FF, the byte before the registers at
    // 0x1800.
    EXPECT_EQ(a.call(v.program, buffer, 0x17FE, 2).hx, 0);
    EXPECT_EQ(a.t.mcu.peek(0x17FE), 0x11);
    EXPECT_EQ(a.t.mcu.peek(0x17FF), 0x22);

    // Length 0 succeeds and writes nothing.
    EXPECT_EQ(a.call(v.program, buffer, 0xE100, 0).hx, 0);
    EXPECT_EQ(a.t.mcu.peek(0xE100), 0xFF);
  }
}

// Each case asks program for a write it must refuse, then checks the code in H:X and that the
// target bytes stay erased. H:X carries the address bits above 16, so 0x0001 on this unpaged part
// names 0x1E000. A start of 0xFFFE plus 4 bytes runs past 0xFFFF, and the word routine wants an
// even address and length. Without the divider the routine returns the controller's access error;
// on a protected page it returns the protection violation.
TEST(AlgorithmRoutines, ProgramReportsWhatItCannotWrite) {
  struct Case {
    const char* name;
    const Variant* variant;
    bool enabled;
    bool protect;
    std::uint16_t address, length, high;
    std::uint16_t result;
  };
  const Case cases[] = {
      {"no divider", &kByteRoutines, false, false, 0xE000, 4, 0, kAccessError},
      {"no divider, words", &kWordRoutines, false, false, 0xE000, 4, 0, kAccessError},
      {"protected page", &kByteRoutines, true, true, 0xFE00, 4, 0, kProtectionError},
      {"above 64 KB", &kByteRoutines, true, false, 0xE000, 4, 0x0001, kArgumentError},
      {"past 0xFFFF", &kByteRoutines, true, false, 0xFFFE, 4, 0, kArgumentError},
      {"odd address", &kWordRoutines, true, false, 0xE001, 2, 0, kArgumentError},
      {"odd length", &kWordRoutines, true, false, 0xE000, 3, 0, kArgumentError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlgorithmTarget a(c.variant->file);
    if (c.enabled) {
      ASSERT_EQ(a.enable().hx, 0);
    }
    // FPROT is written over the debug link, where it takes the value (see
    // FprotIsWrittenOnlyOverTheDebugLink).
    if (c.protect) a.t.write(kFprot, kLastTwoPagesProtected);
    // The buffer holds zeros, so any byte the routine wrote anyway would read other than 0xFF.
    a.fill_buffer({0x00, 0x00, 0x00, 0x00});
    const AlgorithmTarget::Result r =
        a.call(c.variant->program, static_cast<std::uint16_t>(a.entry(entry::kBuffer)), c.address, c.length, 0, c.high);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.hx, c.result);
    // The check covers address to address+3, cut at 0xFFFF so the 16-bit last address cannot wrap;
    // for 0xFFFE it checks only 0xFFFE and 0xFFFF.
    EXPECT_TRUE(a.flash_bytes_are(c.address, static_cast<std::uint16_t>(std::min(0xFFFF, c.address + 3)), 0xFF));
  }
}

// The routine writes the two flash bytes 0x17FE and 0x17FF, which read 0x00 afterwards. It then
// stops at 0x1800, where the registers begin, and reports an argument error.
TEST(AlgorithmRoutines, ProgramStopsAtTheHighPageRegisters) {
  AlgorithmTarget a("SIM60_BYTE.S8P");
  ASSERT_EQ(a.enable().hx, 0);
  a.fill_buffer({0x00, 0x00, 0x03, 0x03});
  const AlgorithmTarget::Result r = a.call(entry::kProgramBytes, static_cast<std::uint16_t>(a.entry(entry::kBuffer)),
                                           0x17FE, 4);
  EXPECT_EQ(r.hx, kArgumentError);
  EXPECT_EQ(a.t.mcu.peek(0x17FE), 0x00);
  EXPECT_EQ(a.t.mcu.peek(0x17FF), 0x00);
}

// PPAGE is 2 before the call, and program with H:X 1 writes at 0x18000 through page 1 in the
// window. The loop samples PPAGE every 10 µs of simulated time while the routine runs, at most 100
// times (1 ms). If the routine is still running after that, wait takes over.
TEST(AlgorithmRoutines, PagedProgramShowsThePageInTheWindowWhileItWrites) {
  AlgorithmTarget a("SIM60_PAGED.S8P");
  ASSERT_EQ(a.enable().hx, 0);
  a.t.write(AlgorithmTarget::kPpage, 0x02);
  a.fill_buffer({0x12, 0x34, 0x56, 0x78});
  const auto buffer = static_cast<std::uint16_t>(a.entry(entry::kBuffer));
  a.start(entry::kProgramBytes, buffer, 0x8000, 4, 0, 0x0001);  // 0x18000: page 1 at 0x8000
  std::set<std::uint8_t> pages;
  for (int i = 0; i < 100 && a.t.mcu.state() == RunState::Running; ++i) {
    pages.insert(a.t.read(AlgorithmTarget::kPpage));
    a.t.mcu.run_for_ns(10'000);
  }
  const AlgorithmTarget::Result r = a.wait();
  EXPECT_EQ(r.hx, 0);
  EXPECT_TRUE(pages.contains(0x01));
  EXPECT_EQ(a.t.read(AlgorithmTarget::kPpage), 0x02);  // put back
  EXPECT_EQ(a.t.mcu.peek(0x8000), 0x12);  // the simulated part has no pages behind the window
  EXPECT_EQ(a.t.mcu.peek(0x8003), 0x78);

  // Only the window has pages; no address has more than 24 bits.
  EXPECT_EQ(a.call(entry::kProgramBytes, buffer, 0xC000, 4, 0, 0x0001).hx, kArgumentError);
  EXPECT_EQ(a.call(entry::kProgramBytes, buffer, 0x8000, 4, 0, 0x0100).hx, kArgumentError);
  // Both refused calls leave PPAGE at 2 and the bytes at 0xC000 erased.
  EXPECT_EQ(a.t.read(AlgorithmTarget::kPpage), 0x02);
  EXPECT_TRUE(a.flash_bytes_are(0xC000, 0xC003, 0xFF));
}

// The 128 KB part: the program routine writes the page of H:X's low byte; erase and blank check
// work on the page the host shows; page select and restore keep and put back the page shown.
TEST(AlgorithmRoutines, ThePagedPartsRoutinesReachTheirPages) {
  AlgorithmTarget a("SIM128_PAGED.S8P", paged_device());
  ASSERT_EQ(a.enable().hx, 0);
  a.fill_buffer({0x12, 0x34});
  const auto buffer = static_cast<std::uint16_t>(a.entry(entry::kBuffer));
  // The banked address puts the page from H:X's low byte above the 16-bit window address. Page 4
  // at 0xBFFE is 0x4BFFE, and page 5 at 0x8000 is 0x58000, so its second byte 0x34 reads at
  // 0x58001.
  EXPECT_EQ(a.call(entry::kProgramBytes, buffer, 0xBFFE, 2, 0, 0x0004).hx, 0);
  EXPECT_EQ(a.call(entry::kProgramBytes, buffer, 0x8000, 2, 0, 0x0005).hx, 0);
  // 0xC000 lies outside the window, so a page number there is refused.
  EXPECT_EQ(a.call(entry::kProgramBytes, buffer, 0xC000, 2, 0, 0x0005).hx, kArgumentError) << "no page outside";
  EXPECT_EQ(a.t.read(AlgorithmTarget::kPpage), 0x02) << "put back";
  EXPECT_EQ(a.t.mcu.peek_banked(0x4BFFE), 0x12);
  EXPECT_EQ(a.t.mcu.peek_banked(0x58001), 0x34);

  a.t.write(AlgorithmTarget::kPpage, 0x05);
  // With page 5 shown, the 512 bytes at 0x8000 hold the two bytes just written, so blank check
  // reports kNotBlank. Erase range clears them and a second blank check passes, while page 4 keeps
  // its 0x12.
  EXPECT_EQ(a.call(entry::kBlankBytes, 0, 0x8000, 0x200).word4, kNotBlank);
  EXPECT_EQ(a.call(entry::kEraseBytes, 0, 0x8000, 0x200).word4, 0);
  EXPECT_EQ(a.call(entry::kBlankBytes, 0, 0x8000, 0x200).word4, 0);
  EXPECT_EQ(a.t.mcu.peek_banked(0x4BFFE), 0x12) << "another page";

  a.t.write(AlgorithmTarget::kPpage, 0x04);
  // Page select keeps the page shown (4) for page restore. The test then shows page 6 itself,
  // where 0xBF00-0xBFFF has never been written.
  a.call(entry::kPageSelect, 0, 0xBFFE, 0);
  a.t.write(AlgorithmTarget::kPpage, 0x06);  // as the host shows the page
  const AlgorithmTarget::Result found = a.call(entry::kBlankBytes, 0, 0xBF00, 0x100);
  EXPECT_EQ(found.word4, 0) << "page 6 is erased";
  a.call(entry::kPageRestore, 0, 0, 0);
  EXPECT_EQ(a.t.read(AlgorithmTarget::kPpage), 0x04);
  // After restore page 4 is shown again. Blank check stops at its 0x12 at 0xBFFE, leaving H:X one
  // past it at 0xBFFF.
  EXPECT_EQ(a.call(entry::kBlankBytes, 0, 0xBF00, 0x100).hx, 0xBFFF) << "after the first byte not erased";
}

// Each range must pass on both variants: a slice in the middle, the whole module, one that crosses
// the registers, and an empty one.
TEST(AlgorithmRoutines, BlankCheckOfErasedRangesPasses) {
  struct Range {
    std::uint16_t start, size;
  };
  const Range ranges[] = {
      {0xE000, 0x100},
      {kModuleStart, kModuleSize},
      {0x17F0, 0x180},  // over the high-page registers, which are skipped
      {0xE000, 0},
  };
  for (const Variant& v : kVariants) {
    AlgorithmTarget a(v.file);
    a.t.mcu.poke(kNvopt, 0xFF);  // erased; the part took its unsecured value at reset
    for (const Range& range : ranges) {
      SCOPED_TRACE(std::string(v.file) + " " + std::to_string(range.start) + "+" + std::to_string(range.size));
      // Blank check takes the start in word +2 and the size in word +4. It leaves 0 in word +4
      // when every byte read 0xFF.
      const AlgorithmTarget::Result r = a.call(v.blank_check, 0, range.start, range.size);
      EXPECT_TRUE(r.stopped);
      EXPECT_EQ(r.word4, 0);
    }
  }
}

TEST(AlgorithmRoutines, BlankCheckPointsPastTheFirstByteOrWordNotErased) {
  struct Case {
    const Variant* variant;
    std::uint16_t programmed, start, size;
    bool blank;
    std::uint16_t hx;  // first not erased + 1 (bytes) or + 2 (words)
  };
  // The expected H:X is one past the first byte not erased, or past the first aligned word not
  // erased. A byte at 0xE005 gives 0xE006 on both variants, because the word routine reads the
  // word at 0xE004. 0xE100 and 0xDFFF lie outside 0xE000-0xE0FF, so the range stays blank. 0x1960
  // is the first flash byte after the registers.
  const Case cases[] = {
      {&kByteRoutines, 0xE005, 0xE000, 0x100, false, 0xE006},
      {&kWordRoutines, 0xE005, 0xE000, 0x100, false, 0xE006},
      {&kWordRoutines, 0xE004, 0xE000, 0x100, false, 0xE006},
      {&kByteRoutines, 0xE000, 0xE000, 0x100, false, 0xE001},
      {&kByteRoutines, 0xE0FF, 0xE000, 0x100, false, 0xE100},
      {&kWordRoutines, 0xE0FF, 0xE000, 0x100, false, 0xE100},
      {&kByteRoutines, 0xE100, 0xE000, 0x100, true, 0},
      {&kByteRoutines, 0xDFFF, 0xE000, 0x100, true, 0},
      {&kByteRoutines, 0x1960, 0x17F0, 0x180, false, 0x1961},
      {&kByteRoutines, 0x10B0, kModuleStart, kModuleSize, false, 0x10B1},
      {&kByteRoutines, 0xFFFF, kModuleStart, kModuleSize, false, 0x0000},  // H:X wraps past the last byte
      {&kWordRoutines, 0xFFFF, kModuleStart, kModuleSize, false, 0x0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variant->file) + " " + std::to_string(c.programmed));
    AlgorithmTarget a(c.variant->file);
    a.t.mcu.poke(kNvopt, 0xFF);
    // 0x7F clears the top bit, so the cell no longer reads erased; poke sets it without a flash
    // command.
    a.t.mcu.poke(c.programmed, 0x7F);
    const AlgorithmTarget::Result r = a.call(c.variant->blank_check, 0, c.start, c.size);
    EXPECT_TRUE(r.stopped);
    if (c.blank) {
      EXPECT_EQ(r.word4, 0);
    } else {
      EXPECT_EQ(r.word4, kNotBlank);
      EXPECT_EQ(r.hx, c.hx);
    }
  }
}

// 0xFFF0 + 0x20 = 0x10010, which is 16 bytes past the end. The test asks only for a nonzero word
// +4, and it never enables the module.
TEST(AlgorithmRoutines, BlankCheckRefusesARangePastTheEndOfMemory) {
  for (const Variant& v : kVariants) {
    AlgorithmTarget a(v.file);
    EXPECT_NE(a.call(v.blank_check, 0, 0xFFF0, 0x20).word4, 0) << v.file;
  }
}

// Erase range erases each 512-byte page the range touches, whole, and no other. 0x8100+0x200
// covers 0x8100-0x82FF, so pages 0x8000 and 0x8200 go, up to 0x83FF. The register case erases
// 0x1600-0x17FF and the flash from 0x1960 to 0x19FF, and size 0 erases nothing.
TEST(AlgorithmRoutines, EraseRangeClearsExactlyTheTouchedPages) {
  struct Case {
    std::uint16_t start, size;
    std::vector<std::uint16_t> erased, kept;
  };
  const Case cases[] = {
      {0x8100, 0x200, {0x8000, 0x81FF, 0x8200, 0x83FF}, {0x7FFF, 0x8400}},
      {0x8000, 0x2, {0x8000, 0x81FF}, {0x7FFF, 0x8200}},
      {0x17F0, 0x180, {0x1600, 0x17FF, 0x1960, 0x19FF}, {0x15FF, 0x1A00}},  // over the high-page registers
      {0xFE00, 0x200, {0xFE00, 0xFFFF}, {0xFDFF}},
      {0x8000, 0, {}, {0x8000}},
  };
  for (const Variant& v : kVariants) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(v.file) + " " + std::to_string(c.start) + "+" + std::to_string(c.size));
      AlgorithmTarget a(v.file);
      ASSERT_EQ(a.enable().hx, 0);
      // Every probe starts at 0x00, so an erased one turns 0xFF and a kept one must stay 0x00.
      for (const std::uint16_t address : c.erased) a.t.mcu.poke(address, 0x00);
      for (const std::uint16_t address : c.kept) a.t.mcu.poke(address, 0x00);
      const AlgorithmTarget::Result r = a.call(v.erase_range, 0, c.start, c.size);
      EXPECT_TRUE(r.stopped);
      EXPECT_EQ(r.word4, 0);
      for (const std::uint16_t address : c.erased) EXPECT_EQ(a.t.mcu.peek(address), 0xFF) << address;
      for (const std::uint16_t address : c.kept) EXPECT_EQ(a.t.mcu.peek(address), 0x00) << address;
    }
  }
}

// These cases mirror the program cases, but erase range returns its code in word +4. The first
// byte of the range is set to 0x00 and must survive each refusal.
TEST(AlgorithmRoutines, EraseRangeReportsWhatItCannotErase) {
  struct Case {
    const char* name;
    const Variant* variant;
    bool enabled;
    bool protect;
    std::uint16_t start, size;
    std::uint16_t result;
  };
  const Case cases[] = {
      {"no divider", &kByteRoutines, false, false, 0xE000, 2, kAccessError},
      {"protected page", &kByteRoutines, true, true, 0xFE00, 2, kProtectionError},
      {"protected page, words", &kWordRoutines, true, true, 0xFE00, 2, kProtectionError},
      {"past 0xFFFF", &kByteRoutines, true, false, 0xFFFE, 4, kArgumentError},
      {"odd start", &kWordRoutines, true, false, 0xE001, 2, kArgumentError},
      {"odd size", &kWordRoutines, true, false, 0xE000, 3, kArgumentError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlgorithmTarget a(c.variant->file);
    if (c.enabled) {
      ASSERT_EQ(a.enable().hx, 0);
    }
    if (c.protect) a.t.write(kFprot, kLastTwoPagesProtected);
    a.t.mcu.poke(c.start, 0x00);
    const AlgorithmTarget::Result r = a.call(c.variant->erase_range, 0, c.start, c.size);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.word4, c.result);
    EXPECT_EQ(a.t.mcu.peek(c.start), 0x00);
  }
}

TEST(AlgorithmRoutines, EraseModuleClearsAllFlash) {
  AlgorithmTarget a("SIM60_BYTE.S8P");
  ASSERT_EQ(a.enable().hx, 0);
  // The probes sit at both ends of each flash span and at NVOPT (0xFFBF).
  for (const std::uint16_t address : {0x10B0, 0x17FF, 0x1960, 0x8000, 0xFFBF, 0xFFFF}) a.t.mcu.poke(address, 0x00);
  const AlgorithmTarget::Result r = a.call(entry::kEraseModule, 0, kModuleStart, kModuleSize);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.word4, 0);
  // The registers from 0x1800 to 0x195F are not flash and are left out of the check.
  EXPECT_TRUE(a.flash_bytes_are(0x10B0, 0x17FF, 0xFF));
  EXPECT_TRUE(a.flash_bytes_are(0x1960, 0xFFFF, 0xFF));
}

// Erase module refuses without the divider, with any protected page, or when word +2 is not the
// module start (0x1800 is a register). The byte at 0x8000 shows that nothing was erased.
TEST(AlgorithmRoutines, EraseModuleReportsWhatStopsIt) {
  struct Case {
    const char* name;
    bool enabled;
    bool protect;
    std::uint16_t start;
    std::uint16_t result;
  };
  const Case cases[] = {
      {"no divider", false, false, kModuleStart, kAccessError},
      {"a protected page", true, true, kModuleStart, kProtectionError},
      {"no flash at the start", true, false, 0x1800, kArgumentError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlgorithmTarget a("SIM60_WORD.S8P");
    if (c.enabled) {
      ASSERT_EQ(a.enable().hx, 0);
    }
    if (c.protect) a.t.write(kFprot, kLastTwoPagesProtected);
    a.t.mcu.poke(0x8000, 0x00);
    const AlgorithmTarget::Result r = a.call(entry::kEraseModule, 0, c.start, kModuleSize);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.word4, c.result);
    EXPECT_EQ(a.t.mcu.peek(0x8000), 0x00);
  }
}

// The 24-bit parameter goes in A (bits 16-23) and H:X (bits 0-15), and the routine erases the page
// holding module start plus the parameter. Offset 0 gives 0x10B0, in page 0x1000-0x11FF, so 0x1200
// survives. Offset 0x200 gives 0x12B0, erasing up to 0x13FF. Offset 0x750 gives 0x1800, a
// register, and 0xF000 gives 0x100B0, past the end. 0xEF00 gives 0xFFB0, in the protected page.
TEST(AlgorithmRoutines, UserCommandErasesThePageAtTheOffsetFromTheModuleStart) {
  struct Case {
    const char* name;
    bool protect;
    std::uint32_t parameter;
    std::uint16_t result;
    std::uint16_t erased, kept;  // 0: none
  };
  const Case cases[] = {
      {"first page", false, 0x000000, 0, 0x10B0, 0x1200},
      {"offset", false, 0x000200, 0, 0x13FF, 0x1400},
      {"high-page registers", false, 0x000750, kArgumentError, 0, 0x1960},
      {"past 0xFFFF", false, 0x00F000, kArgumentError, 0, 0},
      {"above 16 bits", false, 0x010200, kArgumentError, 0, 0x12B0},
      {"protected page", true, 0x00EF00, kProtectionError, 0, 0xFFB0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AlgorithmTarget a("SIM60_USER_PARAM.S8P");
    ASSERT_EQ(a.enable().hx, 0);
    if (c.protect) a.t.write(kFprot, kLastTwoPagesProtected);
    if (c.erased != 0) a.t.mcu.poke(c.erased, 0x00);
    if (c.kept != 0) a.t.mcu.poke(c.kept, 0x00);
    const AlgorithmTarget::Result r =
        a.call(entry::kUser, static_cast<std::uint16_t>(a.entry(entry::kBuffer)), kModuleStart, 0,
               static_cast<std::uint8_t>(c.parameter >> 16), static_cast<std::uint16_t>(c.parameter));
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.hx, c.result);
    if (c.erased != 0) {
      EXPECT_EQ(a.t.mcu.peek(c.erased), 0xFF);
    }
    if (c.kept != 0) {
      EXPECT_EQ(a.t.mcu.peek(c.kept), 0x00);
    }
  }
}

// For 0x8000 and 0xBFFF the case expects page 2 in PPAGE. For 0x7FFF and 0xC000, outside the
// window, it expects the 5 written before the call. Restore must bring back 5 in each case.
TEST(AlgorithmRoutines, PageSelectShowsTheLinearPageInTheWindowAndRestoreTakesItBack) {
  struct Case {
    std::uint16_t address;
    std::uint8_t selected;
  };
  const Case cases[] = {{0x8000, 0x02}, {0xBFFF, 0x02}, {0x7FFF, 0x05}, {0xC000, 0x05}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    AlgorithmTarget a("SIM60_PAGE_ROUTINES.S8P");
    a.t.write(AlgorithmTarget::kPpage, 0x05);
    AlgorithmTarget::Result r = a.call(entry::kPageSelect, 0, c.address, 0);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(a.t.read(AlgorithmTarget::kPpage), c.selected);
    r = a.call(entry::kPageRestore, 0, 0, 0);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(a.t.read(AlgorithmTarget::kPpage), 0x05);
  }
}

}  // namespace
}  // namespace vx::sim::test
