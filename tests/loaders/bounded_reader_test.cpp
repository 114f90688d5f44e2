/*
 * Tests BoundedReader and read_file_bytes. The reader tests cover fixed-width integers in both
 * byte orders, out-of-range reads, zero-ended strings with a length cap, and LEB128 numbers cut to
 * 32 bits. Out-of-range reads must give zero bytes, set the overrun flag and leave the position
 * clamped at the size. Each case builds a new reader over its own bytes, so position and overrun
 * never carry from one case to the next. The file test checks that only regular files yield bytes.
 */
#include "loaders/bounded_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tests/loaders/leb128_case.h"

namespace vx::loaders {
namespace {

using test_support::LebCase;

// Bytes 4 to 7 are 12 34 56 78, so reading them little-endian gives 0x78563412.
TEST(BoundedReader, ReadsBothByteOrders) {
  const std::vector<std::uint8_t> bytes{0x12, 0x34, 0x56, 0x78, 0x12, 0x34, 0x56, 0x78, 0xAB};
  BoundedReader in(bytes);
  EXPECT_EQ(in.read_u32_be(), 0x12345678u);
  EXPECT_EQ(in.read_u32_le(), 0x78563412u);
  EXPECT_EQ(in.read_u8(), 0xAB);
  EXPECT_TRUE(in.at_end());
  EXPECT_FALSE(in.overrun());
  // Rewinding to 1: bytes 34 56 read big-endian give 0x3456, then bytes 78 12 read little-endian
  // give 0x1278.
  in.seek(1);
  EXPECT_EQ(in.read_u16_be(), 0x3456);
  EXPECT_EQ(in.read_u16_le(), 0x1278);
}

TEST(BoundedReader, ReadsPastTheEndGiveZeroAndMarkAnOverrun) {
  const std::vector<std::uint8_t> bytes{0x01, 0x02, 0x03};
  BoundedReader in(bytes);
  in.skip(2);
  // Only 0x03 is left; the three missing bytes read as zero, giving 0x03000000, and the position
  // stops at the size, 3.
  EXPECT_EQ(in.read_u32_be(), 0x03000000u);
  EXPECT_TRUE(in.overrun());
  EXPECT_EQ(in.position(), 3u);

  BoundedReader sought(bytes);
  sought.seek(4);
  EXPECT_TRUE(sought.overrun());
  EXPECT_EQ(sought.position(), 3u);

  BoundedReader skipped(bytes);
  // A skip by the largest size_t must still land at the end with overrun set.
  skipped.skip(static_cast<std::size_t>(-1));
  EXPECT_TRUE(skipped.overrun());
  EXPECT_TRUE(skipped.at_end());

  // The buffer is preset to 9 so the check proves the two missing bytes are written as zero, not
  // left as they were.
  std::uint8_t out[5] = {9, 9, 9, 9, 9};
  BoundedReader copied(bytes);
  copied.read_bytes(out);
  EXPECT_TRUE(copied.overrun());
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 5), (std::vector<std::uint8_t>{1, 2, 3, 0, 0}));

  BoundedReader empty;
  EXPECT_EQ(empty.read_u8(), 0);
  EXPECT_TRUE(empty.overrun());
}

TEST(BoundedReader, ZeroEndedStringsAreCapped) {
  std::vector<std::uint8_t> bytes{'a', 'b', 0, 'c', 'd', 'e', 0};
  BoundedReader in(bytes);
  EXPECT_EQ(in.read_zstring(), "ab");
  // The cap keeps "cd", but reading still goes on through 'e' and its terminator, so the reader
  // ends exactly at the end without an overrun.
  EXPECT_EQ(in.read_zstring(2), "cd");
  EXPECT_TRUE(in.at_end());
  EXPECT_FALSE(in.overrun());

  // 300 characters against the default cap keep 255. The rest, through the terminator, is still
  // consumed, so the next byte read is 'y'.
  std::vector<std::uint8_t> long_name(300, 'x');
  long_name.push_back(0);
  long_name.push_back('y');
  BoundedReader capped(long_name);
  EXPECT_EQ(capped.read_zstring().size(), 255u);
  EXPECT_EQ(capped.read_u8(), 'y');

  const std::vector<std::uint8_t> unended{'a', 'b'};
  BoundedReader cut(unended);
  // A string with no terminator returns the bytes that were there and marks an overrun.
  EXPECT_EQ(cut.read_zstring(), "ab");
  EXPECT_TRUE(cut.overrun());
}

// Each case is bytes, unsigned value, signed value, bytes consumed. For 0x7F, bit 6 of the only
// group is set, so the signed read gives -1. For E5 8E 26: 0x65 + (0x0E << 7) + (0x26 << 14) = 101
// + 1792 + 622592 = 624485.
TEST(BoundedReader, Leb128NumbersKeepTheirLow32Bits) {
  const LebCase cases[] = {
      {{0x00}, 0, 0, 1},
      {{0x02}, 2, 2, 1},
      {{0x7F}, 127, -1, 1},
      {{0x80, 0x01}, 128, 128, 2},
      {{0xE5, 0x8E, 0x26}, 624485, 624485, 3},
      {{0xC0, 0xBB, 0x78}, 0x1E1DC0, -123456, 3},
      // Four bytes fill 28 bits: bit 6 of the last one still extends the sign.
      {{0xFF, 0xFF, 0xFF, 0x7F}, 0x0FFFFFFF, -1, 4},
      // Five bytes fill 35 bits: no extension; bits above 31 are dropped.
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 0xFFFFFFFF, -1, 5},
      {{0x80, 0x80, 0x80, 0x80, 0x40}, 0, 0, 5},
      // Groups beyond bit 31 are read and dropped.
      {{0x81, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, 1, 1, 7},
      // The end of the input ends the number.
      {{0x81, 0x81}, 0x81, 0x81, 2},
      {{}, 0, 0, 0},
  };
  for (const LebCase& c : cases) {
    // Preset to 99 so the empty input must really report 0 consumed.
    std::uint32_t consumed = 99;
    BoundedReader unsigned_in(c.bytes);
    EXPECT_EQ(unsigned_in.read_uleb128(&consumed), c.unsigned_value) << c.bytes.size();
    EXPECT_EQ(consumed, c.consumed);
    BoundedReader signed_in(c.bytes);
    EXPECT_EQ(signed_in.read_sleb128(&consumed), c.signed_value) << c.bytes.size();
    EXPECT_EQ(consumed, c.consumed);
  }
}

TEST(ReadFileBytes, ReadsRegularFilesOnly) {
  test::TempDir dir;
  const std::string name = dir.file("data.bin");
  // The string is built with an explicit length of 3 so the zero byte in the middle is written to
  // the file.
  std::ofstream(name, std::ios::binary) << std::string("\x01\x00\x02", 3);
  const auto bytes = read_file_bytes(ShortText(name));
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{1, 0, 2}));
  // A missing file, a directory and a device file all give no value; only the regular file's bytes
  // come back.
  EXPECT_FALSE(read_file_bytes(ShortText(dir.file("missing"))).has_value());
  EXPECT_FALSE(read_file_bytes(ShortText(dir.path().string())).has_value());
  EXPECT_FALSE(read_file_bytes("/dev/zero").has_value());
}

}  // namespace
}  // namespace vx::loaders
