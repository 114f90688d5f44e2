#include "programmer/engine/object_record_lines.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tests/e2e/srecord_lines.h"

namespace vx::programmer {
namespace {

struct WrittenRecord {
  std::uint32_t address;
  std::size_t count;
};

class RecordLinesTest : public ::testing::Test {
 protected:
  void write(const std::vector<WrittenRecord>& records, const std::string& after = "") const {
    std::string text = "S00600004844521B\r\n";
    for (const WrittenRecord& record : records) text += test::srecord_line(record.address, std::vector<std::uint8_t>(record.count, 0x5A));
    std::ofstream(name, std::ios::binary | std::ios::trunc) << text << after << "S9030000FC\r\n";
  }

  test::TempDir dir;
  const std::string name = dir.file("image.s19");
};

// The first record in file order that the range test refuses, found by a walk over the records.
const ObjectDataRecord* walked_first_outside(const RecordLines& lines, const ModuleWindow& window, std::int32_t low,
                                             std::int32_t high) {
  for (const ObjectDataRecord& record : lines.records()) {
    if (!record_within_ranges(window, low, high, record.address, record.bytes.size())) return &record;
  }
  return nullptr;
}

// Records out of address order, overlapping, of one byte and of many: every range, with and
// without module ranges, finds the record a walk in file order finds first.
TEST_F(RecordLinesTest, ARangesFirstRecordOutsideIsTheOneTheFileGivesFirst) {
  write({{0x9000, 16}, {0x8000, 1}, {0x9008, 32}, {0xA000, 4}, {0x8FF0, 16}, {0xFFF0, 16}, {0x8000, 64}});
  const RecordLines lines{ShortText(name), false};
  ASSERT_EQ(lines.records().size(), 7u);
  ModuleWindow window;
  window.cm_base = 0x8000;
  window.module_size = 0x8000;
  const std::vector<std::pair<std::int32_t, std::int32_t>> ranges{
      {0x8000, 0xFFFF}, {0x8001, 0xFFFF}, {0x8000, 0xFFFE}, {0x9000, 0x900F}, {0x8FF0, 0x9027},
      {0x0000, 0x7FFF}, {0xA000, 0xA003}, {0x8040, 0xFFFF}, {0x8000, 0x803F}, {0x10000, 0x1FFFF}};
  for (const auto& [low, high] : ranges) {
    EXPECT_EQ(lines.first_outside(window, low, high), walked_first_outside(lines, window, low, high)) << low << ".." << high;
  }
  for (const std::vector<RelativeRange>& module_ranges :
       std::vector<std::vector<RelativeRange>>{{{0x0000, 0x7FFF}}, {{0x0000, 0x0FFF}, {0x1000, 0x2FFF}}, {{0x1000, 0x1FFF}}}) {
    window.module_ranges = module_ranges;
    for (int twice = 0; twice < 2; ++twice) {
      EXPECT_EQ(lines.first_outside(window, 0, 0), walked_first_outside(lines, window, 0, 0)) << module_ranges.size();
    }
  }
}

TEST_F(RecordLinesTest, ABadLineEndsTheRecordsAsTheReaderDoes) {
  write({{0x9000, 16}}, "S10580Z0123434\r\n" + test::srecord_line(0xA000, {1}));
  const RecordLines lines{ShortText(name), false};
  EXPECT_EQ(lines.records().size(), 1u);
  EXPECT_TRUE(lines.bad());
  EXPECT_TRUE(lines.opened());
  EXPECT_TRUE(lines.srecord_lines_seen());
  const RecordLines missing{ShortText(dir.file("none.s19")), false};
  EXPECT_FALSE(missing.opened());
  EXPECT_TRUE(missing.records().empty());
}

// While the script check runs, a file is read once, however many ranges ask; a file that changed
// under its name, or a check after the script check, reads it again.
TEST_F(RecordLinesTest, TheFileANameLeadsToIsReadOnceWhileTheCheckLasts) {
  write({{0x9000, 16}});
  RememberedRecordFiles files;
  {
    const RememberedRecordLines remembered(files);
    const std::shared_ptr<const RecordLines> first = record_lines(files, ShortText(name), false);
    EXPECT_EQ(record_lines(files, ShortText(name), false), first);
    EXPECT_NE(record_lines(files, ShortText(name), true), first) << "Intel hex lines are read as another reader reads them";
    write({{0x9000, 16}, {0xA000, 8}});
    const std::shared_ptr<const RecordLines> changed = record_lines(files, ShortText(name), false);
    EXPECT_NE(changed, first);
    EXPECT_EQ(changed->records().size(), 2u);
  }
  EXPECT_FALSE(files.active);
  EXPECT_TRUE(files.files.empty()) << "the check's lines are the run's until the check ends";
  const std::shared_ptr<const RecordLines> after = record_lines(files, ShortText(name), false);
  EXPECT_NE(record_lines(files, ShortText(name), false), after);
}

}  // namespace
}  // namespace vx::programmer
