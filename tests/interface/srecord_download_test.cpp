/*
 * Tests reading S-record lines and writing their data through the buffered block writes.
 * SrecordLines drives read_srecord_line on text placed in the global srecord_download state;
 * download() does what the engine does per record, and SrecordDownloadTest repeats that on every
 * medium of target_bench.h. The download state is global, so tests reset it before use.
 */
#include "interface/current_srecord_download.h"
#include "interface/current_target_access.h"
#include "interface/srecord_download.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/interface/target_bench.h"

namespace vx {
namespace {

using target_testing::Bytes;
using target_testing::Medium;
using target_testing::TargetBench;

class SrecordLines : public testing::Test {
 protected:
  void SetUp() override { reset_srecord_download(); }
  void TearDown() override { reset_srecord_download(); }

  // decode false reads the count and address but leaves the data array untouched.
  bool read(const std::string& text, bool decode = true) {
    file_.str(text);
    // clear() drops the end-of-file flag left by the previous text, or the next read would see
    // nothing.
    file_.clear();
    srecord_download().file = &file_;
    return read_srecord_line(decode);
  }

  std::istringstream file_;
};

TEST_F(SrecordLines, RecordTypesCountsAndAddresses) {
  struct Case {
    const char* line;
    bool record;
    std::uint16_t data_count;
    std::uint32_t address;
    Bytes data;
  };
  // Count digits cover address, data and checksum: 07 in the S1 case is 2 address bytes + 4 data +
  // 1 checksum, giving 4; 07 in the S2 case is 3 + 3 + 1, giving 3; 08 in the S3 case is 4 + 3 +
  // 1, giving 3.
  const Case cases[] = {
      {"S1070080A5015AFF7A", true, 4, 0x0080, {0xA5, 0x01, 0x5A, 0xFF}},
      {"S2070123450102037D", true, 3, 0x012345, {1, 2, 3}},
      {"S30800ABCDEF0102037E", true, 3, 0x00ABCDEF, {1, 2, 3}},
      {"S10500GJ0P00FF", true, 2, 0x0003, {0x09, 0x00}},                    // G is 0, P is 9
      {"S1070080A5015AFF7A  ", true, 4, 0x0080, {0xA5, 0x01, 0x5A, 0xFF}},  // trailing blanks are no harm
      {"S9030000FC", false, 0, 0, {}},
      {"S0030000FC", false, 0, 0, {}},
      {"S", false, 0, 0, {}},
      {"X1030000FC", false, 0, 0, {}},
      {"s1030000FC", false, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    reset_srecord_download();
    // Only S1, S2 and S3 lines count as records; S9, S0, a lone S, another letter and a lower-case
    // s do not.
    EXPECT_EQ(read(c.line), c.record);
    if (!c.record) continue;
    EXPECT_FALSE(srecord_download().error);
    EXPECT_EQ(srecord_download().data_count, c.data_count);
    EXPECT_EQ(srecord_download().record_address, c.address);
    for (std::size_t i = 0; i < c.data.size(); ++i) EXPECT_EQ(srecord_download().data[i], c.data[i]) << i;
  }
}

TEST_F(SrecordLines, BadDigitsAndCountsSetTheErrorFlag) {
  struct Case {
    const char* line;
    bool record;
    bool error;
    std::uint16_t data_count;
  };
  const Case cases[] = {
      {"S1070080A5Z15AFF7A", true, true, 4},    // a bad data digit
      {"SZ070080A5015AFF7A", false, false, 0},  // no record type: not a record, no error
      {"S1Z70080A5015AFF7A", true, true, 0},    // a bad count
      {"S10700Z0A5015AFF7A", true, true, 4},    // a bad S1 address digit
      {"S30800000Z000102037E", true, true, 3},  // a bad S3 address digit, which no range test catches
      {"S1020080", true, true, 0},              // a count below the address and checksum
      {"S1FF0080A5015AFF7A", true, true, 0},    // a count beyond the line
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    reset_srecord_download();
    EXPECT_EQ(read(c.line), c.record);
    EXPECT_EQ(srecord_download().error, c.error);
    EXPECT_EQ(srecord_download().data_count, c.data_count);
  }
}

TEST_F(SrecordLines, TheErrorFlagStaysSetUntilCleared) {
  // A bad digit sets the error flag, and a good line read afterwards does not clear it.
  read("S1070080A5Z15AFF7A");
  ASSERT_TRUE(srecord_download().error);
  read("S1070080A5015AFF7A");
  EXPECT_TRUE(srecord_download().error);
}

TEST_F(SrecordLines, WithoutDecodingTheDataIsLeftAlone) {
  // The data slot is set first to show that a read without decoding leaves it alone.
  srecord_download().data[0] = 0x99;
  EXPECT_TRUE(read("S1070080A5015AFF7A", false));
  EXPECT_EQ(srecord_download().data_count, 4);
  EXPECT_EQ(srecord_download().data[0], 0x99);
}

TEST_F(SrecordLines, LinesAreCutAt255CharactersAndLoseTheirLineEnd) {
  // The 300 x's are cut to 255 and the rest of that line is dropped; a lone CR ends a line like
  // CRLF, the blank line reads as empty, and reading past "last" gives an empty line.
  std::istringstream text(std::string(300, 'x') + "\r\nS9030000FC\rS1040000AA51\r\n\nlast");
  srecord_download().file = &text;
  const std::pair<bool, std::string> expected[] = {
      {false, std::string(255, 'x')}, {false, "S9030000FC"}, {true, "S1040000AA51"}, {false, ""}, {false, "last"},
      {false, ""}};
  for (const auto& [record, line] : expected) {
    EXPECT_EQ(read_srecord_line(false), record) << line;
    EXPECT_EQ(srecord_download().line, ShortText(line));
  }
}

// What the engine does for each record of a routine: set the address, the count, and write.
void download(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  std::istringstream file(text);
  SrecordDownload& state = srecord_download();
  state.file = &file;
  // S0 and S9 lines are not records and are skipped.
  while (!file.eof()) {
    if (!read_srecord_line(false)) continue;
    state.current_address = state.record_address;
    state.write_count = state.data_count;
    // 9 is the 1-based position of the first data digit of an S1 line: S, 1, two count digits and
    // four address digits fill positions 1 to 8.
    write_srecord_data_bytes(9);
  }
  // Writes are buffered, so the last run only reaches the target when flushed.
  flush_target_write_buffer();
  state.file = nullptr;
}

// Builds an S1 line with a correct checksum: for address 0x0080 and data {1, 2, 3, 4} the bytes 07
// 00 80 01 02 03 04 sum to 0x91, whose complement 0x6E is the checksum.
std::string s1(std::uint16_t address, const Bytes& data) {
  static const char* digits = "0123456789ABCDEF";
  Bytes record = {static_cast<std::uint8_t>(data.size() + 3), static_cast<std::uint8_t>(address >> 8),
                  static_cast<std::uint8_t>(address)};
  record.insert(record.end(), data.begin(), data.end());
  std::uint8_t sum = 0;
  for (const std::uint8_t b : record) sum = static_cast<std::uint8_t>(sum + b);
  record.push_back(static_cast<std::uint8_t>(~sum));
  std::string line = "S1";
  for (const std::uint8_t b : record) {
    line += digits[b >> 4];
    line += digits[b & 15];
  }
  return line;
}

class SrecordDownloadTest : public testing::TestWithParam<Medium> {};

INSTANTIATE_TEST_SUITE_P(EveryMedium, SrecordDownloadTest, testing::ValuesIn(target_testing::every_medium),
                         [](const auto& param_info) { return target_testing::medium_name(param_info.param); });

TEST_P(SrecordDownloadTest, ContiguousRecordsGoOutAsOneBlockWriteAndAGapMakesTwo) {
  const Bytes first = target_testing::counting(16, 1), second = target_testing::counting(16, 100);
  struct Case {
    std::uint16_t second_address;
    std::size_t blocks;
  };
  // 0x0090 follows the first record's 16 bytes at 0x0080 directly and joins its block; 0x00A0
  // leaves a gap and starts a second block.
  for (const Case& c : {Case{0x0090, 1}, Case{0x00A0, 2}}) {
    SCOPED_TRACE(c.second_address);
    TargetBench bench(GetParam());
    download({"S00600004844521B", s1(0x0080, first), s1(c.second_address, second), "S9030000FC"});
    EXPECT_FALSE(srecord_download().error);
    EXPECT_EQ(bench.ram(0x0080, 16), first);
    EXPECT_EQ(bench.ram(c.second_address, 16), second);
    // Commands starting with 7, 4 are the block writes.
    const std::vector<Bytes> blocks = bench.sent({7, 4});
    ASSERT_EQ(blocks.size(), c.blocks);
    if (GetParam() != Medium::parallel) {
      // The block address is 0x007F, one below the first data byte at 0x0080.
      EXPECT_EQ(Bytes(blocks[0].begin(), blocks[0].begin() + 4), (Bytes{7, 4, 0x00, 0x7F}));
      // Four header bytes then the data: 32 when both records joined, 16 when the gap split them.
      EXPECT_EQ(blocks[0].size(), 4u + (c.blocks == 1 ? 32 : 16));
    }
    // The download sum is a 16-bit running sum of every data byte written.
    std::uint16_t sum = 0;
    for (const std::uint8_t b : first) sum = static_cast<std::uint16_t>(sum + b);
    for (const std::uint8_t b : second) sum = static_cast<std::uint16_t>(sum + b);
    EXPECT_EQ(srecord_download().download_sum, sum);
    EXPECT_TRUE(bench.pod().violations().empty());
  }
}

TEST(SrecordDownload, ABadDigitStopsTheRecordAndKeepsItOutOfTheSum) {
  TargetBench bench(Medium::ftdi);
  std::string bad = s1(0x0080, {1, 2, 3, 4});
  // Data digits start at index 8, so index 12 is the first digit of the third data byte.
  bad[12] = 'Z';  // the third data byte
  download({bad});
  EXPECT_TRUE(srecord_download().error);
  // Only 1 + 2 enter the sum; the bad byte and the fourth are left out.
  EXPECT_EQ(srecord_download().download_sum, 3);
  // The two good bytes and the bad one were gathered; the flush writes them.
  EXPECT_EQ(bench.ram(0x0080, 2), (Bytes{1, 2}));
}

TEST(SrecordDownload, ARunLongerThanTheBufferGoesOutInParts) {
  TargetBench bench(Medium::ftdi);
  // The interface acknowledges and the blocks are seen on the wire; no target memory holds 40,000 bytes.
  bench.pod().set_target_dead(true);
  target_access().security_recheck = false;
  target_access().secured = false;
  SrecordDownload& state = srecord_download();
  state.current_address = 0x1000;
  for (std::uint32_t i = 0; i < 40'000; ++i) buffer_target_write_byte(static_cast<std::uint8_t>(i));
  flush_target_write_buffer();
  std::size_t bytes = 0;
  std::vector<std::uint16_t> addresses;
  for (const Bytes& block : bench.sent({7, 4})) {
    bytes += block.size() - 4;
    addresses.push_back(static_cast<std::uint16_t>(block[2] << 8 | block[3]));
  }
  EXPECT_EQ(bytes, 40'000u);
  // The second part starts where the first ended: 0x1000 + 39,999, addressed one below.
  EXPECT_EQ(addresses.back(), 0x1000 + 39'999 - 1);
  // After the flush no byte is left waiting in the run.
  EXPECT_EQ(state.run_length, 0);
}

TEST(SrecordDownload, PositionZeroIsNoPair) {
  reset_srecord_download();
  srecord_download().write_count = 1;
  // Position 0 names no digit pair, so the call sets the error flag and buffers nothing.
  write_srecord_data_bytes(0);
  EXPECT_TRUE(srecord_download().error);
  EXPECT_EQ(srecord_download().run_length, 0);
}

}  // namespace
}  // namespace vx
