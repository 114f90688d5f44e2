#include "programmer/engine/object_file_data.h"
#include "programmer/engine/object_image_load.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <utility>
#include <vector>

namespace vx::programmer {
namespace {

using Records = std::vector<std::pair<std::int32_t, std::vector<std::uint8_t>>>;

Records read_all(const std::string& text, bool intel_hex, bool* bad = nullptr) {
  std::istringstream file(text);
  ObjectLineReader reader(file, intel_hex);
  Records records;
  ObjectDataRecord record;
  while (reader.next(record)) records.emplace_back(record.address, record.bytes);
  if (bad != nullptr) *bad = reader.bad();
  return records;
}

TEST(ObjectFileData, SrecordLinesOfEachWidthAndOtherLinesSkipped) {
  const Records records = read_all(
      "S00600004844521B\r\nS1058000123434\r\nremark\r\nS2060123451234FF\r\nS30700010000778800\r\nS9030000FC\r\n", false);
  EXPECT_EQ(records, (Records{{0x8000, {0x12, 0x34}}, {0x12345, {0x12, 0x34}}, {0x10000, {0x77, 0x88}}}));
}

// As the S-record module reads them: letters in either case, the digit letters G-P too, and a
// line of 7 characters or fewer is no record.
TEST(ObjectFileData, LinesInAnyCaseAreReadAsTheSrecordModuleReadsThem) {
  const Records records = read_all("s1058000123434\r\nS2060123451234ff\r\ns3070001000077aBf8\r\ns1058002gHab00\r\ns103800\r\n", false);
  EXPECT_EQ(records, (Records{{0x8000, {0x12, 0x34}}, {0x12345, {0x12, 0x34}}, {0x10000, {0x77, 0xAB}}, {0x8002, {0x01, 0xAB}}}));
}

TEST(ObjectFileData, BadDigitsOrShortLinesStopTheReading) {
  const std::vector<std::string> bad_lines{"S1058000XX3434", "S10580Z0123434", "S105800012", "S1028000", "S10580001234",
                                          "s10580001234"};
  for (const std::string& line : bad_lines) {
    bool bad = false;
    const Records records = read_all("S1048000AAD1\r\n" + line + "\r\nS1048001BBC0\r\n", false, &bad);
    EXPECT_TRUE(bad) << line;
    EXPECT_EQ(records.size(), 1u) << line;
  }
}

// Lines of the longest records are read whole; a record without data has no range to check.
TEST(ObjectFileData, LongRecordsAreReadWholeAndEmptyRecordsPassedOver) {
  std::string line = "S3FF00009000";
  for (int i = 0; i < 250; ++i) line += "5A";
  line += "00";
  const Records records = read_all("S1030000FC\n" + line + "\n", false);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].first, 0x9000);
  EXPECT_EQ(records[0].second, std::vector<std::uint8_t>(250, 0x5A));
}

TEST(ObjectFileData, ConflictingRecordsAreFoundAtTheirLowestAddress) {
  using RecordBytes = std::vector<std::uint8_t>;
  const struct {
    const char* name;
    std::vector<ObjectDataRecord> records;
    std::optional<std::int32_t> conflict;
  } cases[] = {
      {"apart", {{0x100, RecordBytes{1, 2}}, {0x102, RecordBytes{3}}}, std::nullopt},
      {"identical duplicates", {{0x100, RecordBytes{1, 2, 3}}, {0x101, RecordBytes{2, 3}}, {0x100, RecordBytes{1}}}, std::nullopt},
      {"one byte differs", {{0x100, RecordBytes{1, 2, 3}}, {0x102, RecordBytes{9, 4}}}, 0x102},
      {"out of order", {{0x200, RecordBytes{7, 7}}, {0x100, RecordBytes{1}}, {0x1FF, RecordBytes{0, 7, 8}}}, 0x201},
      // The earliest difference may come from a record that starts after an overlap found first.
      {"lowest wins", {{0x100, RecordBytes(16, 0)}, {0x108, RecordBytes{0, 0, 5}}, {0x101, RecordBytes{6}}}, 0x101},
      {"inside a merged run", {{0x100, RecordBytes{1, 2}}, {0x102, RecordBytes{3, 4}}, {0x101, RecordBytes{2, 3, 5}}}, 0x103},
  };
  for (const auto& c : cases) EXPECT_EQ(first_conflicting_address(c.records), c.conflict) << c.name;
}

// Records are taken as read; the first line whose checksum or count does not match is named.
// Intel hex lines are records only where they are read (in file order, NOSORT).
TEST(ObjectFileData, TheFirstRecordWithAWrongChecksumOrCountIsFound) {
  using Kind = SrecordMismatch::Kind;
  struct Found {
    Kind kind;
    std::size_t line;
    bool intel_hex = false;
  };
  const std::string good = "S00600004844521B\nS1058000123434\n";
  const std::string intel = ":020000040001F9\n:02C01000050623\n";
  const struct {
    const char* name;
    std::string text;
    bool in_file_order;
    std::optional<Found> mismatch;
  } cases[] = {
      {"all match", good + "S20601234512344A\nS307000100007788F8\nS9030000FC\n", false, std::nullopt},
      {"trailing blanks are no characters", good + "S1058000123434  \t\r\n", false, std::nullopt},
      {"a data digit changed", good + "S1058000F23434\nS1058000F23434\n", false, Found{Kind::checksum, 3}},
      {"a count smaller than the line", good + "S1048000123434\n", false, Found{Kind::checksum, 3}},
      {"characters after the checksum", good + "S1058000123434FF\n", false, Found{Kind::count, 3}},
      // Lines no reader takes are no records: the reading refuses them on its own.
      {"a bad digit", good + "S113ZZ00\n", false, std::nullopt},
      {"a changed record after blanks", good + "  S1058000F23434\n", false, Found{Kind::checksum, 3}},
      {"a changed record after a tab", good + "\tS1058000F23434\n", false, Found{Kind::checksum, 3}},
      {"no checksum", good + "S10580001234\n", false, std::nullopt},
      {"in file order, S-records too", good + "S1058000F23434\n", true, Found{Kind::checksum, 3}},
      {"Intel hex, all match", intel + ":00000001FF\n", true, std::nullopt},
      {"Intel hex, trailing blanks", intel + ":02C01200050621 \t\r\n", true, std::nullopt},
      {"Intel hex, a data digit changed", intel + ":02C01200F50621\n:02C01200F50621\n", true, Found{Kind::checksum, 3, true}},
      {"Intel hex, a base address changed", ":020000040002F9\n", true, Found{Kind::checksum, 1, true}},
      {"Intel hex, a count smaller than the line", intel + ":01C01200050621\n", true, Found{Kind::checksum, 3, true}},
      {"Intel hex, characters after the checksum", intel + ":02C0120005062100\n", true, Found{Kind::count, 3, true}},
      // The reader reads no checksum: such a line is programmed, and named.
      {"Intel hex, no checksum", intel + ":02C012000506\n", true, Found{Kind::checksum, 3, true}},
      {"Intel hex, a changed record after blanks", intel + "  :02C01200F50621\n", true, Found{Kind::checksum, 3, true}},
      {"Intel hex, a bad digit", intel + ":02C0ZZ00050621\n", true, std::nullopt},
      // An S-record line is read as one before it could be taken for anything else.
      {"an S-record line first", "S1058000F23434\n:02C01200F50621\n", true, Found{Kind::checksum, 1}},
      // Sorted, a colon line is no record.
      {"Intel hex, sorted", intel + ":02C01200F50621\n", false, std::nullopt},
  };
  for (const auto& c : cases) {
    std::istringstream file(c.text);
    const std::optional<SrecordMismatch> found = first_srecord_mismatch(file, c.in_file_order);
    ASSERT_EQ(found.has_value(), c.mismatch.has_value()) << c.name;
    if (!found) continue;
    EXPECT_EQ(found->kind, c.mismatch->kind) << c.name;
    EXPECT_EQ(found->line, c.mismatch->line) << c.name;
    EXPECT_EQ(found->intel_hex, c.mismatch->intel_hex) << c.name;
  }
}

TEST(ObjectFileData, IntelHexLinesWithExtendedBasesOnlyWhenAsked) {
  const std::string text =
      ":020000021000EC\r\n:0200100001020B\r\n:02000004000AF0\r\n:01000000AA55\r\n:00000001FF\r\n";
  EXPECT_EQ(read_all(text, true), (Records{{0x10010, {0x01, 0x02}}, {0xA0000, {0xAA}}}));
  EXPECT_TRUE(read_all(text, false).empty());
}

// Blanks and tabs before a record are passed over as those after it are, in either format.
TEST(ObjectFileData, RecordsAfterBlanksAndTabsAreRead) {
  const std::string text = "  S00600004844521B\r\n  S1058000123434\r\n\ts2060123451234ff\r\n \t:020000040001F9\r\n"
                           "\t:02C01000050623 \r\n  :00000001FF\r\n";
  EXPECT_EQ(read_all(text, true), (Records{{0x8000, {0x12, 0x34}}, {0x12345, {0x12, 0x34}}, {0x1C010, {0x05, 0x06}}}));
  EXPECT_EQ(read_all(text, false), (Records{{0x8000, {0x12, 0x34}}, {0x12345, {0x12, 0x34}}}));
  // A line that holds no record after its blanks is passed over; one that does not read stops the reading.
  bool bad = false;
  EXPECT_EQ(read_all("  remark\r\n\t\r\n  S1058000123434\r\n", true, &bad), (Records{{0x8000, {0x12, 0x34}}}));
  EXPECT_FALSE(bad);
  EXPECT_TRUE(read_all("  S10580Z0123434\r\n", true, &bad).empty());
  EXPECT_TRUE(bad);
}

TEST(ObjectFileData, RangeTestWithAndWithoutModuleRanges) {
  ModuleWindow window;
  window.cm_base = 0x8000;
  window.module_size = 0x8000;
  EXPECT_TRUE(record_within_ranges(window, 0x8000, 0xFFFF, 0xFFF0, 16));
  EXPECT_FALSE(record_within_ranges(window, 0x8000, 0xFFFF, 0xFFF1, 16));
  EXPECT_FALSE(record_within_ranges(window, 0x8000, 0xFFFF, 0x7FFF, 2));
  window.module_ranges = {{0x0000, 0x00FF}, {0x0200, 0x02FF}};
  EXPECT_TRUE(record_within_ranges(window, 0, 0, 0x8200, 0x100));
  EXPECT_FALSE(record_within_ranges(window, 0, 0, 0x80F8, 0x10));
  EXPECT_EQ(invalid_addresses_line(0x80F8, 0x10), "Invalid addresses in srecord block from $000080F8 to $00008107.");
}

}  // namespace
}  // namespace vx::programmer
