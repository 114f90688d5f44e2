/*
 * Tests the serial-number record on its own: parsing, formatting back to text, advancing, display
 * text and storage bytes. The examples show the record's layout: a two-digit hex count, an
 * eight-digit hex address, then one group of limit, current and restart bytes for each counted
 * byte. An optional trailing L marks reversed storage. A successful parse followed by format
 * reproduces the text in upper case.
 */
#include "programmer/engine/serial_number_file.h"

#include <gtest/gtest.h>

namespace vx::programmer {
namespace {

// Three ASCII digits at 0xFF00 counting from 000 to 999.
constexpr const char* three_digits = "030000FF00393030393030393030";

// Records a test failure when the parser refuses the text, but returns a default value so the
// caller can go on.
SerialNumber parsed(std::string_view text) {
  const auto serial = parse_serial_number(text);
  EXPECT_TRUE(serial) << text;
  return serial.value_or(SerialNumber{});
}

// Every single step must succeed; the result is the display text after the last one.
std::string after_advancing(std::string_view text, int times) {
  SerialNumber serial = parsed(text);
  for (int i = 0; i < times; ++i) EXPECT_TRUE(advance_serial_number(serial));
  return serial_display_text(serial);
}

TEST(SerialNumberFile, TheExampleReadsAsThreeAsciiDigits) {
  const SerialNumber serial = parsed(three_digits);
  EXPECT_EQ(serial.count, 3);
  EXPECT_EQ(serial.address, 0xFF00u);
  EXPECT_EQ(serial.limit[0], 0x39);
  EXPECT_EQ(serial.current[2], 0x30);
  EXPECT_EQ(serial.restart[1], 0x30);
  EXPECT_FALSE(serial.reversed);
  EXPECT_EQ(serial_display_text(serial), "000");
  EXPECT_EQ(format_serial_number(serial), three_digits);
}

// The groups FF1200 and FF3400 hold current bytes 12 and 34; with L they are stored last byte
// first, as 34 then 12. The trailing CR LF is not written back.
TEST(SerialNumberFile, LowerCaseDigitsAndATrailingLAreTaken) {
  const SerialNumber serial = parsed("021234abcdff1200ff3400l\r\n");
  EXPECT_EQ(serial.address, 0x1234ABCDu);
  EXPECT_TRUE(serial.reversed);
  EXPECT_EQ(serial_storage_bytes(serial), (std::vector<std::uint8_t>{0x34, 0x12}));
  EXPECT_EQ(format_serial_number(serial), "021234ABCDFF1200FF3400L");
}

// L only counts directly after the last group; a line break, another character or a space before
// it leaves normal order.
TEST(SerialNumberFile, AnythingButLAfterTheLastGroupIsNormalOrder) {
  for (const char* text : {"0100001000FF1200", "0100001000FF1200\r\nL", "0100001000FF1200X", "0100001000FF1200 L"}) {
    const SerialNumber serial = parsed(text);
    EXPECT_FALSE(serial.reversed) << text;
    EXPECT_EQ(serial_storage_bytes(serial), std::vector<std::uint8_t>{0x12}) << text;
  }
}

// Refused: empty or cut-off fields, one digit too few or too many, a non-hex digit in any field, a
// zero count, a count above sixteen, and a line break between groups.
TEST(SerialNumberFile, MissingOrBadFieldsAndImpossibleCountsAreRefused) {
  for (const char* text : {"", "0", "03", "030000FF0", "030000FF00393030393030", "030000FF0039303039303039303",
                           "030000FF00393030393030393G30", "03$000FF00393030393030393030", "0X0000FF00393030",
                           "000000FF00", "110000FF00" "393030393030393030393030393030393030393030393030"
                           "393030393030393030393030393030393030393030393030393030",
                           "030000FF00\r\n393030393030393030"}) {
    EXPECT_FALSE(parse_serial_number(text)) << text;
  }
}

// The count 10 hex, with sixteen groups, is accepted and formats back unchanged.
TEST(SerialNumberFile, SixteenBytesIsTheLargestNumber) {
  std::string text = "1000001000";
  for (int i = 0; i < 16; ++i) text += "FF00FF";
  const SerialNumber serial = parsed(text);
  EXPECT_EQ(serial.count, 16);
  EXPECT_EQ(format_serial_number(serial), text);
}

// The last byte runs from 30 to 39 and then restarts at 30 with a carry into the byte before it,
// so ten steps give "010" and 999 steps reach "999".
TEST(SerialNumberFile, TheLastByteCountsFastestAndCarriesAtItsLimit) {
  EXPECT_EQ(after_advancing(three_digits, 1), "001");
  EXPECT_EQ(after_advancing(three_digits, 10), "010");
  EXPECT_EQ(after_advancing(three_digits, 999), "999");
}

// Every byte is at its limit, so the carry runs out of byte 0 and advancing reports failure.
TEST(SerialNumberFile, ACarryOutOfTheFirstByteCannotAdvance) {
  SerialNumber serial = parsed("030000FF00393930393930393930");
  EXPECT_FALSE(advance_serial_number(serial));
}

TEST(SerialNumberFile, ALimitBelowTheRestartWrapsThroughZero) {
  // Limit 0x02, restart 0xFE: FE, FF, 00, 01, 02, then back to FE with a carry.
  SerialNumber serial = parsed("020000100005000002FEFE");
  std::vector<std::uint8_t> seen;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(advance_serial_number(serial));
    seen.push_back(serial.current[1]);
  }
  EXPECT_EQ(seen, (std::vector<std::uint8_t>{0xFF, 0x00, 0x01, 0x02, 0xFE}));
  // The carry lifts the first byte from 00 to 01, which is still below its limit of 05.
  EXPECT_EQ(serial.current[0], 0x01);
}

// Byte 41 shows as A and 20 as a blank; 19 is unprintable, so it shows as the mark 82, yet the
// stored bytes keep 19.
TEST(SerialNumberFile, UnprintableBytesShowAsTheMarkButStoreTheirValue) {
  const SerialNumber serial = parsed("030000100041410019190020207F");
  EXPECT_EQ(serial_display_text(serial), "A\x82 ");
  EXPECT_EQ(serial_storage_bytes(serial), (std::vector<std::uint8_t>{0x41, 0x19, 0x20}));
}

}  // namespace
}  // namespace vx::programmer
