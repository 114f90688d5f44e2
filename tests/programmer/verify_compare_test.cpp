/*
 * Tests compare_record, which checks a record's bytes against device bytes read through a callback
 * and reports the first difference by its object address, along with the two message lines built
 * from it. The fixture's window maps object address 0x8000 (cm_base) to device address 0xC000
 * (module_start). It stores 0x11 at 0xC000 through 0xC01F, and every other address reads 0xFF.
 */
#include "programmer/engine/verify_compare.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "interface/target_read_cache.h"

namespace vx::programmer {
namespace {

class VerifyCompare : public ::testing::Test {
 protected:
  VerifyCompare() {
    window.cm_base = 0x8000;
    window.module_start = 0xC000;
    window.module_size = 0x4000;
    for (std::uint32_t a = 0xC000; a < 0xC020; ++a) device[a] = 0x11;
  }

  std::optional<VerifyMismatch> compare(std::int32_t start, std::int32_t end, std::int32_t address,
                                        const std::vector<std::uint8_t>& bytes) {
    // The callback returns 16 bits, so it can carry the markers unreadable_target_byte and
    // outside_object_ranges alongside ordinary byte values.
    return compare_record(window, start, end, address, bytes, [this](std::uint32_t a) -> std::uint16_t {
      const auto found = device.find(a);
      return found == device.end() ? 0xFF : found->second;
    });
  }

  ModuleWindow window;
  std::map<std::uint32_t, std::uint16_t> device;
};

TEST_F(VerifyCompare, MatchingRecordAndTheFirstDifferenceAtItsObjectAddress) {
  EXPECT_FALSE(compare(0x8000, 0xBFFF, 0x8000, std::vector<std::uint8_t>(16, 0x11)));
  device[0xC005] = 0x12;
  const auto mismatch = compare(0x8000, 0xBFFF, 0x8000, std::vector<std::uint8_t>(16, 0x11));
  ASSERT_TRUE(mismatch);
  // Device 0xC005 maps back to object address 0xC005 - 0xC000 + 0x8000 = 0x8005.
  EXPECT_EQ(mismatch->address, 0x8005);
  EXPECT_EQ(verify_error_line(*mismatch), "Verify error at address $08005.");
  EXPECT_EQ(verify_bytes_line(*mismatch), "Byte in module is $12 and should be $11.\x07");
}

TEST_F(VerifyCompare, BytesOutsideTheRangeTheModuleOrPreservedAreNotCompared) {
  device[0xC005] = 0x12;
  // The differing byte is at offset 5 from the module start. Start 0x8006 and end 0x8004 each
  // leave it outside the range. The preserve range 0x0004-0x0007 covers it. The module ranges 0-3
  // and 0x10-0x1F both miss it.
  EXPECT_FALSE(compare(0x8006, 0xBFFF, 0x8000, std::vector<std::uint8_t>(16, 0x11)));
  EXPECT_FALSE(compare(0x8000, 0x8004, 0x8000, std::vector<std::uint8_t>(16, 0x11)));
  window.preserve_ranges = {{0x0004, 0x0007}};
  EXPECT_FALSE(compare(0x8000, 0xBFFF, 0x8000, std::vector<std::uint8_t>(16, 0x11)));
  window.preserve_ranges.clear();
  window.module_ranges = {{0x0000, 0x0003}, {0x0010, 0x001F}};
  EXPECT_FALSE(compare(0x8000, 0xBFFF, 0x8000, std::vector<std::uint8_t>(16, 0x11)));
}

TEST_F(VerifyCompare, AnUnreadableByteIsADifferenceEvenAgainstZero) {
  // An unreadable marker counts as a difference even when the expected byte is 0x00.
  device[0xC002] = unreadable_target_byte;
  const auto mismatch = compare(0x8000, 0xBFFF, 0x8000, {0x11, 0x11, 0x00});
  ASSERT_TRUE(mismatch);
  EXPECT_EQ(mismatch->address, 0x8002);
  EXPECT_EQ(verify_bytes_line(*mismatch), "Byte in module is unreadable and should be $00.\x07");
}

TEST_F(VerifyCompare, OutsideTheObjectRangesReadsAsErased) {
  // The outside-ranges marker matches 0xFF but differs from 0x01.
  device[0xC000] = outside_object_ranges;
  EXPECT_FALSE(compare(0x8000, 0xBFFF, 0x8000, {0xFF}));
  EXPECT_TRUE(compare(0x8000, 0xBFFF, 0x8000, {0x01}));
}

}  // namespace
}  // namespace vx::programmer
