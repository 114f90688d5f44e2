/*
 * Tests the debug database dumps and the debug context they read. dump_debug_database writes
 * file.dat, line.dat, symbol.dat, address.dat and type.dat, and dump_object_records writes
 * datalist.dat into the fixture's directory. The cases check the text layout of each dump and the
 * cursors the context keeps after a dump. They also cover the flag getters and setters and the
 * copy of the file table. Records go in through the PUT_ macros before a dump, and the LoaderTest
 * fixture's path and read reach the output files.
 */
#include "loaders/current_debug_context.h"
#include "loaders/database_dump.h"

#include <gtest/gtest.h>

#include "loaders/debug_context.h"
#include "tests/loaders/loader_test_support.h"

namespace vx::loaders {
namespace {

using test_support::counting;

using DatabaseDumpTest = test_support::LoaderTest;

// With nothing stored, every debug dump file still exists and is empty. datalist.dat still writes
// its totals with zero counts and CRLF line ends.
TEST_F(DatabaseDumpTest, AnEmptyDatabaseGivesEmptyFiles) {
  dump_debug_database();
  dump_object_records();
  for (const char* name : {"file.dat", "line.dat", "symbol.dat", "address.dat", "type.dat"}) {
    EXPECT_TRUE(std::filesystem::exists(path(name))) << name;
    EXPECT_EQ(read(name), "") << name;
  }
  EXPECT_EQ(read("datalist.dat"), "Total Records = 0\r\nTotal Bytes = 0\r\n\r\n");
}

TEST_F(DatabaseDumpTest, EachDumpWritesItsLineLayout) {
  // 300 files make the last index 0x12C, which file.dat prints as two hex digits, 2C. The forward
  // slash comes out as a backslash.
  for (int i = 1; i <= 300; ++i) ASSERT_TRUE(PUT_DEBUG_FILE(i == 300 ? "src/last.c" : "f"));
  ASSERT_TRUE(PUT_DEBUG_LINE(static_cast<std::int32_t>(0xFFFF0000), 300, 7));
  ASSERT_TRUE(PUT_DEBUG_LINE(0x8000, 2, 123456));
  ASSERT_TRUE(PUT_DEBUG_SYMBOL(4, 0x1234, nullptr, 0x10, -1, 0x8000, "main"));
  ASSERT_TRUE(PUT_DEBUG_ADDRESS(0x8000, get_last_debug_symbol()));
  // The number 0x12345 is printed as its low four hex digits, 2345, and the address -2 as
  // FFFFFFFE.
  ASSERT_TRUE(PUT_DEBUG_SYMBOL(0xFF, 0x12345, nullptr, 0, 0, -2, "main"));
  // Type number 0x10002 prints as T0002. Its 20 more bytes, 0 to 19, print as hex at 16 per line,
  // so the second line holds the last four.
  ASSERT_TRUE(PUT_DEBUG_TYPE("word", 0x10002, 'T', counting(20)));
  dump_debug_database();

  const std::string files = read("file.dat");
  EXPECT_EQ(files.substr(0, 8), " 01  f\r\n");
  EXPECT_EQ(files.substr(files.size() - 17), " 2C  src\\last.c\r\n");
  // The line at 0x8000 is listed before the one at 0xFFFF0000, though they were stored in the
  // other order. The line number is padded to five places and the file index is printed in two hex
  // digits.
  EXPECT_EQ(read("line.dat"), "00008000 02/123456\r\nFFFF0000 2C/    7\r\n");
  // Scope lengths compare signed: 0xFFFFFFFF - 0x10 is below 0.
  EXPECT_EQ(read("symbol.dat"),
            "04-1234 00000010...FFFFFFFF 00008000 main\r\n"
            "FF-2345 00000000...00000000 FFFFFFFE main\r\n");
  // The address entry repeats the symbol's attribute and number, padded to 0004-1234, then its
  // name.
  EXPECT_EQ(read("address.dat"), "00008000 0004-1234 main\r\n");
  EXPECT_EQ(read("type.dat"),
            "T0002(0054) word\r\n"
            " 000102030405060708090A0B0C0D0E0F\r\n"
            " 10111213\r\n");
}

// The dumps leave their cursors past the last record; the type cursor past the last type.
TEST_F(DatabaseDumpTest, TheDumpsWalkTheContextsCursors) {
  ASSERT_TRUE(PUT_DEBUG_LINE(0x10, 1, 1));
  ASSERT_TRUE(PUT_DEBUG_SYMBOL(4, 1, nullptr, 0, -1, 0x10, "a"));
  ASSERT_TRUE(PUT_DEBUG_ADDRESS(0x10, get_last_debug_symbol()));
  ASSERT_TRUE(PUT_DEBUG_TYPE("t", 1, 'T', counting(2)));
  ASSERT_TRUE(PUT_DEBUG_TYPE("u", 2, 'T', counting(3)));
  const std::uint8_t bytes[] = {1, 2};
  ASSERT_TRUE(PUT_OBJECT_RECORD(0x100, 2, bytes));
  dump_debug_database();
  dump_object_records();
  // Every list cursor ends at null. The type cursor ends at 2, the count of types stored, and the
  // more cursor ends on the second type's more data.
  EXPECT_EQ(get_dump_line_cursor(), nullptr);
  EXPECT_EQ(get_dump_symbol_cursor(), nullptr);
  EXPECT_EQ(get_dump_same_name_cursor(), nullptr);
  EXPECT_EQ(get_dump_address_cursor(), nullptr);
  EXPECT_EQ(get_dump_object_cursor(), nullptr);
  EXPECT_EQ(get_dump_type_cursor(), 2u);
  EXPECT_EQ(get_dump_more_cursor(), get_debug_database().types()[1]->more.get());

  const debug_line_record* line = get_debug_database().lines().head;
  // The setters store exactly the values given, whether a list record or a type index.
  set_dump_line_cursor(line);
  EXPECT_EQ(get_dump_line_cursor(), line);
  set_dump_type_cursor(1);
  EXPECT_EQ(get_dump_type_cursor(), 1u);
}

TEST_F(DatabaseDumpTest, TheContextsFlagsAndFileTable) {
  // Under the fixture the flags start at zero, and the default parameter flag is 0, so resetting
  // flag 1 to the default gives 0.
  EXPECT_EQ(get_elf_mode_flag(), 0);
  EXPECT_EQ(get_debug_line_error_flag(), 0);
  EXPECT_EQ(get_parameter_flag_default(), 0);
  set_parameter_flag_1(1);
  set_parameter_flag_2(2);
  EXPECT_EQ(current_debug_context().parameter_flag_1, 1);
  EXPECT_EQ(current_debug_context().parameter_flag_2, 2);
  set_parameter_flag_1(get_parameter_flag_default());
  EXPECT_EQ(current_debug_context().parameter_flag_1, 0);

  ASSERT_TRUE(PUT_DEBUG_FILE("a.c"));
  ASSERT_TRUE(PUT_DEBUG_FILE("b.c"));
  // The copy always has the table's default size: the used names come first in the order stored,
  // and the rest are empty.
  const std::vector<ShortText> table = copy_debug_file_table();
  ASSERT_EQ(table.size(), DebugDatabase::default_file_table_size);
  EXPECT_EQ(table[0], "a.c");
  EXPECT_EQ(table[1], "b.c");
  EXPECT_TRUE(table[2].empty());
  EXPECT_TRUE(table.back().empty());
}

}  // namespace
}  // namespace vx::loaders
