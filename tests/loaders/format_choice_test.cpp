/*
 * Tests how the load driver picks a format module for a file and what a load through each module
 * stores. The fixture starts object loading with the default module table. module_for reports the
 * number of the module that accepts a file: the tests expect 1 for S-records, 2 for IEEE-695, 3
 * for ELF and 4 for ImageCraft. ieee695_file writes a small absolute module whose data and
 * externals stay fixed and whose debug part each test chooses. Loads go through LOAD_OBJECT_FILE,
 * and the tests then check the stored records, the debug file count, the debug database and the
 * status lines.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "loaders/current_debug_context.h"
#include "loaders/debug_context.h"
#include "loaders/load_driver.h"
#include "tests/loaders/ieee695_writer.h"
#include "tests/loaders/imagecraft_writer.h"
#include "tests/loaders/loader_test_support.h"

// The load driver with all its modules: each format goes to its own module.
namespace vx::loaders {
namespace {

using test_support::ieee695_writer::asi;
using test_support::ieee695_writer::asn;
using test_support::ieee695_writer::asp;
using test_support::ieee695_writer::ati;
using test_support::ieee695_writer::atn;
using test_support::ieee695_writer::bb;
using test_support::ieee695_writer::be;
using test_support::ieee695_writer::ld;
using test_support::ieee695_writer::Module;
using test_support::ieee695_writer::module_end;
using test_support::ieee695_writer::ModuleBytes;
using test_support::ieee695_writer::name;
using test_support::ieee695_writer::ni;
using test_support::ieee695_writer::operator+;
using test_support::ImageCraftWriter;
using test_support::loader_fixtures;
using test_support::Record;
using test_support::stored_records;

class FormatChoiceTest : public test_support::LoaderTest {
 protected:
  void SetUp() override {
    // The base SetUp runs first. Then start_object_loading registers the modules; until it runs,
    // no module is asked to take a file.
    LoaderTest::SetUp();
    start_object_loading();
  }
  static std::uint8_t module_for(const std::string& name) {
    // TEST_LOAD_FILES finds the file by the name held in the current debug context, so that name
    // has to be set before the call.
    current_debug_context().module.load_file_name = ShortText(name);
    return TEST_LOAD_FILES();
  }
  std::string ieee695_file(const ModuleBytes& debug) const {
    Module module;
    // The data part places bytes 1, 2 and 3 at 0x8000, and the externals name "main" at 0x8000.
    // Only the debug part changes from test to test.
    module.data = asp(0x8000) + ld({1, 2, 3}) + module_end();
    module.debug = debug;
    module.externals = ni(1, "main") + ati(1, 0, 8) + asi(1, 0x8000);
    return write("app.695", module.build());
  }
};

TEST_F(FormatChoiceTest, EachFormatFindsItsModule) {
  EXPECT_EQ(module_for((loader_fixtures / "s1_run.s19").string()), 1);
  EXPECT_EQ(module_for(ieee695_file({})), 2);
  // After module_for, get_object_file_format reports the module that accepted the last file
  // tested.
  EXPECT_EQ(get_object_file_format(), 2);
  EXPECT_EQ(module_for(write("app.dbg", ImageCraftWriter().text())), 4);
  EXPECT_EQ(get_object_file_format(), 4);
  EXPECT_EQ(module_for((loader_fixtures / "../elf/s08_counter.elf").string()), 3);
  // A relocatable little-endian object is no executable any module takes.
  const std::uint8_t relocatable = module_for((loader_fixtures / "tiny.elf").string());
  EXPECT_NE(relocatable, 1);
  EXPECT_NE(relocatable, 2);
  EXPECT_NE(relocatable, 3);
  EXPECT_NE(relocatable, 4);
}

// A line shaped like an S-record inside a binary file must not make the
// S-record module take it: the ELF module reads the real code.
TEST_F(FormatChoiceTest, BinaryFilesHoldingAnSrecordLineAreNoSrecordFiles) {
  EXPECT_EQ(module_for((loader_fixtures / "../elf/s08_srecord_text.elf").string()), 3);
  // The length 19 is given so the string keeps its NUL byte: 17 characters of S-record line, then
  // the NUL and a newline.
  EXPECT_NE(module_for(write("nul.s19", std::string("S1070000010203F2\n\0\n", 19))), 1);
  // The file begins with the ELF magic bytes, although the rest of it is S-record text.
  EXPECT_NE(module_for(write("magic.s19", "\x7F" "ELF\nS1070000010203F2\n")), 1);
  // The same line with nothing around it is accepted by module 1.
  EXPECT_EQ(module_for(write("plain.s19", "S1070000010203F2\n")), 1);
}

TEST_F(FormatChoiceTest, AnIeee695FileGivesBytesAndDebugInformation) {
  const std::string name = ieee695_file(bb(5, 0, "main.c") + atn(0, 0, 7, {4, 0}) + asn(0, 0x8000) + be());
  ASSERT_TRUE(LOAD_OBJECT_FILE(ShortText(name), load_object_and_debug));
  EXPECT_EQ(stored_records(), (std::vector<Record>{{0x8000, {1, 2, 3}}}));
  EXPECT_EQ(get_debug_file_count(), 1);
  ASSERT_NE(get_debug_database().lines().root, nullptr);
  EXPECT_EQ(get_debug_database().lines().root->line, 4);
  ASSERT_NE(get_debug_database().symbols().root, nullptr);
  EXPECT_EQ(get_debug_database().symbols().root->name, "main");
}

TEST_F(FormatChoiceTest, ABrokenIeee695DebugPartFailsTheLoad) {
  // This ATN record lacks its second value. The failure in the debug part also undoes the valid
  // data part, so no records and no debug files are left.
  const std::string name = ieee695_file(bb(5, 0, "main.c") + atn(0, 0, 7, {4}) + asn(0, 0x8000) + be());
  EXPECT_FALSE(LOAD_OBJECT_FILE(ShortText(name), load_object_and_debug));
  EXPECT_EQ(status_lines().back(), "ERROR - Invalid 695 file debug block.");
  EXPECT_TRUE(stored_records().empty());
  EXPECT_EQ(get_debug_file_count(), 0);
}

TEST_F(FormatChoiceTest, AnImageCraftFileGivesDebugInformationOnly) {
  // An ImageCraft file holds no object bytes, so even load_object_and_debug stores no records.
  const std::string name =
      write("app.dbg", ImageCraftWriter().file("main.c").func("main", 0xC000).line(3, 0xC000).funcend(0xC004).text());
  ASSERT_TRUE(LOAD_OBJECT_FILE(ShortText(name), load_object_and_debug));
  EXPECT_TRUE(stored_records().empty());
  EXPECT_EQ(get_debug_file_count(), 1);
  ASSERT_NE(get_debug_database().symbols().root, nullptr);
  EXPECT_EQ(get_debug_database().symbols().root->name, "main");
}

TEST_F(FormatChoiceTest, AnUnreadableImageCraftFileFailsTheLoad) {
  // The address in the LINE record is not hex. The load ends with a warning line followed by an
  // error line.
  const std::string name = write("app.dbg", ImageCraftWriter().file("main.c").raw("LINE 3 nothex").text());
  EXPECT_FALSE(LOAD_OBJECT_FILE(ShortText(name), load_debug_information));
  EXPECT_EQ(status_lines(), (std::vector<std::string>{"WARNING - An unknown error has occurred.", "ERROR - Unknown"}));
  EXPECT_EQ(get_debug_file_count(), 0);
}

}  // namespace
}  // namespace vx::loaders
