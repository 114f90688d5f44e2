/*
 * Tests the object image, which loads S-record text into the object record store and then hands
 * the image out byte by byte or record by record, moving addresses through an installed remap
 * table. ObjectImageTest starts object loading after the shared resets, and writes each test's
 * image to a single file in the test's own directory. The tests cover the first matching remap
 * triple, overlapping records, the values given once the image ends, rewinds, failed and missing
 * loads, the S-record reader filling the same image, and clearing.
 */
#include "loaders/current_debug_context.h"
#include "loaders/object_image.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "tests/loaders/loader_test_support.h"

namespace vx::loaders {
namespace {

using test_support::counting;
using test_support::image_bytes;
using test_support::srecord_line;

class ObjectImageTest : public test_support::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    // Runs after the base SetUp, so object loading starts only once every loader has been reset.
    start_object_loading();
  }
  // Every call writes the same image.s19, so a later image in one test replaces the earlier file.
  ShortText image_file(std::string_view text) { return ShortText(write("image.s19", text)); }
};

// Both triples cover 0x8000 to 0xBFFF, but only the first match applies: 0x8010 becomes 0x18000 +
// 0x10 = 0x18010. 0xC000 lies past the first range and takes the second: 0x28000 + 0x4000 =
// 0x2C000.
TEST(RemapImageAddress, FirstMatchingTripleMovesTheAddress) {
  reset_object_image();
  AddressRemapTable table;
  table.count = 2;
  table.triples[0] = {0x8000, 0xBFFF, 0x18000};
  table.triples[1] = {0x8000, 0xFFFF, 0x28000};
  install_address_remap_table(&table);
  const std::pair<std::int32_t, std::pair<std::int32_t, bool>> cases[] = {
      {0x8010, {0x18010, true}}, {0x8000, {0x18000, true}}, {0xBFFF, {0x1BFFF, true}},
      {0xC000, {0x2C000, true}}, {0x7FFF, {0x7FFF, false}}, {0x10000, {0x10000, false}},
      {-1, {-1, false}},
  };
  for (auto [address, expected] : cases) {
    std::int32_t moved = address;
    EXPECT_EQ(remap_image_address(moved), expected.second) << address;
    EXPECT_EQ(moved, expected.first) << address;
  }
  // With the count at one, only the first triple is read, and 0xC000 is outside its range.
  table.count = 1;
  std::int32_t unmoved = 0xC000;
  EXPECT_FALSE(remap_image_address(unmoved));
  EXPECT_EQ(unmoved, 0xC000);
  // A count beyond the table reads only the table.
  table.count = 1000;
  std::int32_t moved = 0x8010;
  EXPECT_TRUE(remap_image_address(moved));
  // The reset drops the installed table, so the address that moved before no longer moves.
  reset_object_image();
  moved = 0x8010;
  EXPECT_FALSE(remap_image_address(moved));
}

// Records that overlap hand out each address once, with the bytes of the one that starts first;
// a rewind walks them all again.
TEST_F(ObjectImageTest, OverlappingRecordsHandOutEachAddressOnce) {
  ASSERT_TRUE(load_object_image(image_file(srecord_line('1', 0xC002, {3, 4, 5, 6}) + srecord_line('1', 0xC000, {1, 2, 3, 4}) +
                                           srecord_line('1', 0xC001, {2, 3}) + srecord_line('1', 0xC008, {8}))));
  // 0xC000 to 0xC003 come from the record at 0xC000. The record at 0xC001 adds nothing new. The
  // one at 0xC002 adds 0xC004 and 0xC005. 0xC006 and 0xC007 are a gap.
  const std::vector<std::pair<std::int32_t, std::uint8_t>> expected{
      {0xC000, 1}, {0xC001, 2}, {0xC002, 3}, {0xC003, 4}, {0xC004, 5}, {0xC005, 6}, {0xC008, 8}};
  for (int walk = 0; walk < 2; ++walk) {
    std::vector<std::pair<std::int32_t, std::uint8_t>> walked;
    std::int32_t address = 0;
    std::uint8_t byte = 0;
    while (next_image_byte(address, byte)) walked.emplace_back(address, byte);
    EXPECT_EQ(walked, expected) << "walk " << walk;
    rewind_object_image();
  }
}

TEST_F(ObjectImageTest, BytesComeInAddressOrderRemappedAndEndWithMinusOne) {
  AddressRemapTable table;
  table.count = 1;
  table.triples[0] = {0x8000, 0xBFFF, 0x18000};
  install_address_remap_table(&table);
  // The remap is applied as bytes are handed out, and records keep the order of their stored
  // addresses. So 0x800F, moved to 0x1800F, still comes before 0xC000, as next_image_record shows
  // below.
  ASSERT_TRUE(load_object_image(image_file(srecord_line('1', 0xC000, {3}) + srecord_line('1', 0x800F, {1, 2}))));
  const std::map<std::int64_t, std::uint8_t> expected{{0x1800F, 1}, {0x18010, 2}, {0xC000, 3}};
  EXPECT_EQ(image_bytes(), expected);
  for (int i = 0; i < 3; ++i) {
    std::int32_t address = 0;
    std::uint8_t byte = 9;
    // Once the image is exhausted, each further call fails and sets the address to -1 and the byte
    // to 0.
    EXPECT_FALSE(next_image_byte(address, byte));
    EXPECT_EQ(address, -1);
    EXPECT_EQ(byte, 0);
  }
  rewind_object_image();
  EXPECT_EQ(image_bytes(), expected);

  ASSERT_TRUE(first_image_block());
  std::array<std::uint8_t, 256> bytes{};
  std::int32_t address = 0;
  std::uint16_t length = 0;
  // The walk is rewound before next_image_record, so the records are read from the first one.
  rewind_object_image();
  ASSERT_TRUE(next_image_record(address, length, bytes));
  EXPECT_EQ(address, 0x1800F);
  EXPECT_EQ(length, 2);
  ASSERT_TRUE(next_image_record(address, length, bytes));
  EXPECT_EQ(address, 0xC000);
  EXPECT_FALSE(next_image_record(address, length, bytes));
}

TEST_F(ObjectImageTest, AFailedLoadLeavesTheImageUnreadableUntilTheNextGoodOne) {
  ASSERT_TRUE(load_object_image(image_file(srecord_line('1', 0x100, {1}))));
  const std::string bad = srecord_line('1', 0x200, {2}) + "S1Q58000AABB00\n";
  // A good line at 0x200 comes before a line with a Q in its count, so the load fails partway.
  EXPECT_FALSE(load_object_image(image_file(bad)));
  // What the driver stored before the error stays in the store, but is not handed out.
  EXPECT_EQ(test_support::stored_records().size(), 1u);
  rewind_object_image();
  EXPECT_TRUE(image_bytes().empty());
  EXPECT_FALSE(first_image_block());
  std::array<std::uint8_t, 256> bytes{};
  std::int32_t address = 0;
  std::uint16_t length = 0;
  EXPECT_FALSE(next_image_record(address, length, bytes));

  ASSERT_TRUE(load_object_image(image_file(srecord_line('1', 0x300, {3}))));
  EXPECT_EQ(image_bytes(), (std::map<std::int64_t, std::uint8_t>{{0x300, 3}}));
}

TEST_F(ObjectImageTest, MissingFilesAndWildcardsLoadNothing) {
  ASSERT_TRUE(load_object_image(image_file(srecord_line('1', 0x100, {1}))));
  // A missing file fails and also leaves nothing of the earlier good load.
  EXPECT_FALSE(load_object_image(ShortText(path("none.s19"))));
  EXPECT_TRUE(test_support::stored_records().empty());
  EXPECT_TRUE(image_bytes().empty());
  EXPECT_FALSE(load_object_image(ShortText(path("imag*.s19"))));
}

TEST_F(ObjectImageTest, AnEmptyFileLoadsWithNothingToHandOut) {
  // A header line and an S1 line without data bytes load successfully and store nothing.
  EXPECT_TRUE(load_object_image(image_file("S0030000FC\nS1030000FC\n")));
  EXPECT_FALSE(first_image_block());
  EXPECT_TRUE(image_bytes().empty());
}

TEST_F(ObjectImageTest, TheSrecordReaderFillsTheImageToo) {
  // The second line starts at 0x100 + 150 = 0x196, right after the first, so the two lines give
  // 300 bytes.
  ASSERT_TRUE(read_srecord_image(image_file(srecord_line('1', 0x100, counting(150)) +
                                            srecord_line('1', 0x196, counting(150)))));
  EXPECT_EQ(image_bytes().size(), 300u);
  // After a failed read there is nothing to hand out, even after a rewind.
  EXPECT_FALSE(read_srecord_image(image_file("S1Q5\n")));
  rewind_object_image();
  EXPECT_TRUE(image_bytes().empty());
}

TEST_F(ObjectImageTest, ClearingTheImageZeroesTheCounts) {
  ASSERT_TRUE(load_object_image(image_file(srecord_line('1', 0x100, {1, 2}))));
  EXPECT_EQ(current_debug_context().module.object_byte_count, 2);
  clear_object_image();
  EXPECT_EQ(current_debug_context().module.object_byte_count, 0);
  EXPECT_EQ(current_debug_context().module.object_record_count, 0);
  EXPECT_TRUE(test_support::stored_records().empty());
  EXPECT_TRUE(image_bytes().empty());
}

}  // namespace
}  // namespace vx::loaders
