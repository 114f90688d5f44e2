/*
 * Tests the load driver's work: the joined file filter, the choice of module, error messages, what
 * each load mode stores, the trace files, and the updater's module table. LoadDriverTest starts
 * object loading with the default four modules, and UpdaterLoadDriverTest starts it with
 * LoaderBuild::updater's five. Files are written into the fixture's directory with write and
 * loaded by name through LOAD_OBJECT_FILE. The results are checked through stored_records, debug
 * file counts, the debug database and status_lines. The last test runs the same S-record text
 * through every reader of text object files.
 */
#include "loaders/current_debug_context.h"
#include "loaders/current_load_driver.h"
#include "loaders/load_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>

#include "loaders/debug_context.h"
#include "loaders/firmware_scrambling.h"
#include "loaders/format_modules.h"
#include "loaders/srecord_image.h"
#include "tests/loaders/elf_image_builder.h"
#include "tests/loaders/loader_test_support.h"

namespace vx::loaders {
namespace {

using test_support::counting;
using test_support::Record;
using test_support::srecord_line;
using test_support::stored_records;

class LoadDriverTest : public test_support::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    // Registers the default four modules. UpdaterLoadDriverTest below registers the updater's five
    // instead.
    start_object_loading();
  }
};

TEST_F(LoadDriverTest, TheJoinedFilterNamesEveryModule) {
  // The first entry joins every module's patterns in table order. The modules' own entries follow,
  // and "All Files" closes the string.
  const ShortText filter = get_joined_filter();
  EXPECT_EQ(filter,
            "All Debug/Object Files | *.phy;*.s19;*.695;*.elf;*.abs;*.bin;*.out;*.dbg|"
            "S-RECORD Object File (*.s19) | *.phy;*.s19|IEEE-695 Object/Debug | *.695|"
            "ELF/DWARF(2.0) | *.elf;*.abs;*.bin;*.out|ImageCraft(v1.1) | *.dbg|All Files (*.*)|*.*");
  EXPECT_EQ(filter.size(), 231u);
}

TEST_F(LoadDriverTest, NothingLoadsBeforeStartUp) {
  // Empties the module table the fixture set up, so the driver has no module to ask.
  reset_load_driver();
  EXPECT_FALSE(LOAD_OBJECT_FILE(ShortText(write("a.s19", srecord_line('1', 0x100, {1}))), load_object_bytes));
  EXPECT_TRUE(stored_records().empty());
}

TEST_F(LoadDriverTest, TheFirstModuleThatAcceptsTheFileLoadsIt) {
  // The name ends in .elf but the text is an S-record. The module is chosen by the file's
  // contents, so format 1 is reported.
  const std::string name = write("app.elf", srecord_line('1', 0x100, {1, 2}));
  ASSERT_TRUE(LOAD_OBJECT_FILE(ShortText(name), load_object_bytes));
  EXPECT_EQ(get_object_file_format(), 1);
  EXPECT_EQ(stored_records(), (std::vector<Record>{{0x100, {1, 2}}}));
  // The context counts one record holding two bytes.
  EXPECT_EQ(current_debug_context().module.object_record_count, 1);
  EXPECT_EQ(current_debug_context().module.object_byte_count, 2);
}

TEST_F(LoadDriverTest, AFileNoModuleTakesLeavesThePreviousLoadAlone) {
  ASSERT_TRUE(LOAD_OBJECT_FILE(ShortText(write("a.s19", srecord_line('1', 0x100, {1}))), load_object_bytes));
  // A debug file is put in to show that the failed load below also leaves debug information alone.
  ASSERT_TRUE(PUT_DEBUG_FILE("kept.c"));
  const std::string other = write("notes.txt", "just text\n");
  EXPECT_FALSE(LOAD_OBJECT_FILE(ShortText(other), load_object_bytes));
  EXPECT_EQ(status_lines().back(), "Error (" + other + ") : File not found -or- Unknown file type.");
  EXPECT_EQ(stored_records().size(), 1u);
  EXPECT_EQ(get_debug_file_count(), 1);

  // With a 250-character name the message would be 7 + 250 + 42 = 299 characters long. The test
  // expects it to be cut to 255 while its ending stays whole.
  const ShortText long_name(std::string(250, 'x'));
  EXPECT_FALSE(LOAD_OBJECT_FILE(long_name, load_object_bytes));
  const std::string text = status_lines().back();
  EXPECT_EQ(text.size(), 255u);
  const std::string ending = ") : File not found -or- Unknown file type.";
  EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
}

TEST_F(LoadDriverTest, AnErrorOnTheThirdBlockKeepsTheFirstTwo) {
  // The third line holds Q, which is not a hex digit, so reading stops there. The fourth line's
  // record at 0x300 is never stored.
  const std::string text = srecord_line('1', 0x100, {1}) + srecord_line('1', 0x200, {2}) + "S1058000AQBB00\n" +
                           srecord_line('1', 0x300, {3});
  EXPECT_FALSE(LOAD_OBJECT_FILE(ShortText(write("a.s19", text)), load_object_bytes));
  EXPECT_EQ(stored_records(), (std::vector<Record>{{0x100, {1}}, {0x200, {2}}}));
  EXPECT_EQ(status_lines().back(), "ERROR - Invalid HEX character in S-Record file.");
}

TEST_F(LoadDriverTest, AFullStoreEndsTheLoadWithNothingStored) {
  // A store limited to one record overflows on the second line, and the load then drops the first
  // record as well.
  get_object_record_list().set_record_limit(1);
  const std::string text = srecord_line('1', 0x100, {1}) + srecord_line('1', 0x200, {2});
  EXPECT_FALSE(LOAD_OBJECT_FILE(ShortText(write("a.s19", text)), load_object_bytes));
  EXPECT_TRUE(stored_records().empty());
  EXPECT_EQ(status_lines().back(), "Error - out of memory.");
}

TEST_F(LoadDriverTest, TheModeChoosesWhatIsLoaded) {
  const std::string s19 = write("app.s19", srecord_line('1', 0x100, {1}));
  // A map file with the same stem as app.s19 supplies the debug information. Its entry bytes
  // follow the signature.
  std::vector<std::uint8_t> map(map_file_signature.begin(), map_file_signature.end());
  map.insert(map.end(), {26, 0, 1, 1, 'a', '.', 'c', 0, 0x00, 0x01, 0, 0, 1, 0, 7, 'm', 'a', 'i', 'n', 0});
  write("app.MAP", map);
  struct Case {
    std::uint8_t mode;
    std::size_t records;
    std::int32_t files;
  };
  // Object bytes alone store one record, debug alone stores one debug file, and both together
  // store both. Mode 3 stores nothing, yet the load still reports success.
  for (const Case& c : {Case{load_object_bytes, 1, 0}, Case{load_debug_information, 0, 1},
                        Case{load_object_and_debug, 1, 1}, Case{3, 0, 0}}) {
    EXPECT_TRUE(LOAD_OBJECT_FILE(ShortText(s19), c.mode)) << int(c.mode);
    EXPECT_EQ(stored_records().size(), c.records) << int(c.mode);
    EXPECT_EQ(get_debug_file_count(), c.files) << int(c.mode);
  }
  // After a debug load the lists are trees.
  ASSERT_TRUE(LOAD_OBJECT_FILE(ShortText(s19), load_object_and_debug));
  // A null head with a set root shows that the symbol list was turned into a tree.
  EXPECT_EQ(get_debug_database().symbols().head, nullptr);
  ASSERT_NE(get_debug_database().symbols().root, nullptr);
  EXPECT_EQ(get_debug_database().symbols().root->name, "main");
  EXPECT_EQ(get_debug_database().lines().root->address, 0x100);
}

TEST_F(LoadDriverTest, ADebugFailureClearsObjectsAndDebugInformation) {
  const std::string s19 = write("app.s19", srecord_line('1', 0x100, {1}));
  std::vector<std::uint8_t> map(map_file_signature.begin(), map_file_signature.end());
  // This map stops after its first entry, which the loader reports as an invalid header. The
  // S-record bytes are cleared together with the debug information.
  map.insert(map.end(), {26, 0, 1, 1, 'a', '.', 'c', 0, 0x00, 0x01});
  write("app.MAP", map);
  EXPECT_FALSE(LOAD_OBJECT_FILE(ShortText(s19), load_object_and_debug));
  EXPECT_EQ(status_lines().back(), "ERROR - Invalid header in MAP file.");
  EXPECT_TRUE(stored_records().empty());
  EXPECT_EQ(get_debug_file_count(), 0);
}

TEST_F(LoadDriverTest, TheLoadTraceWritesTheTestsTheBlocksAndTheDumps) {
  const std::filesystem::path previous = std::filesystem::current_path();
  // Trace files are written to the working directory, so the test moves into the fixture's
  // directory and restores the previous one afterwards.
  std::filesystem::current_path(dir_.path());
  set_load_trace(true);
  write("app.s19", srecord_line('1', 0x100, counting(17)));
  // A file that no module takes comes first, so test.dat records each module's refusal and its
  // cause.
  EXPECT_FALSE(LOAD_OBJECT_FILE(ShortText(write("notes.txt", "text\n")), load_object_bytes));
  // The relative name is found in the working directory set above.
  ASSERT_TRUE(LOAD_OBJECT_FILE("app.s19", load_object_bytes));
  // Tracing is switched off before the working directory is restored.
  set_load_trace(false);
  std::filesystem::current_path(previous);

  // test.dat holds one block for each test of the file. The first block lists all four modules for
  // the refused file. The second block lists only module 1, which accepts app.s19.
  EXPECT_EQ(read("test.dat"),
            "TESTING FOR VALID LOAD FILES FOR EACH EXISTING DLL\r\n"
            "01 - S-RECORD/VLX-MAP - Valid file NOT found.\r\n"
            " Cause = ERROR - Neither MAP nor S-Record file " + path("notes.txt") + " exists.\r\n"
            "02 - IEEE695          - Valid file NOT found.\r\n"
            " Cause = ERROR - Invalid 695 header, no Module Beginning.\r\n"
            "03 - ELF/DWARF        - Valid file NOT found.\r\n"
            " Cause = ERROR - Invalid ELF header.\r\n"
            "04 - ImageCraft(v1.1) - Valid file NOT found.\r\n"
            " Cause = ERROR - Unexpected text at line 1.\r\n"
            "\r\n"
            "TESTING FOR VALID LOAD FILES FOR EACH EXISTING DLL\r\n"
            "01 - S-RECORD/VLX-MAP - Valid file found.\r\n");
  // load.dat dumps the 17 bytes 0 to 16, sixteen to a line, after the load address. datalist.dat
  // adds the totals and gives the length in hex, 0011 for 17.
  EXPECT_EQ(read("load.dat"),
            "\r\n"
            "debug_dll_load_address = 00000100\r\n"
            " 000102030405060708090A0B0C0D0E0F\r\n"
            " 10\r\n");
  EXPECT_EQ(read("datalist.dat"),
            "Total Records = 1\r\n"
            "Total Bytes = 17\r\n"
            "\r\n"
            "Address $00000100(length=0011) :\r\n"
            " 000102030405060708090A0B0C0D0E0F\r\n"
            " 10\r\n");
}

// The firmware updater's table: five modules, Intel hex last.
class UpdaterLoadDriverTest : public test_support::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    // The updater build registers five modules, with Intel hex last.
    start_object_loading(LoaderBuild::updater);
  }
};

TEST_F(UpdaterLoadDriverTest, FiveModulesWithTheirNamesAndFilters) {
  struct Row {
    const char* name;
    const char* filter;
    bool tested;
  };
  const Row rows[] = {
      {"S-RECORD/VLX-MAP", "S-RECORD/VLX-MAP Object/Debug | *.map;*.s19", true},
      {"IEEE695", "IEEE-695 Object/Debug | *.695", true},
      {"ELF/DWARF", "ELF/DWARF(2.0) | *.elf;*.abs;*.bin;*.out", false},
      {"ImageCraft(v1.1)", "ImageCraft(v1.1) | *.dbg", true},
      {"Intel Hexadecimal", "Intel Hexadecimal | *.hex", false},
  };
  ASSERT_EQ(load_driver().module_count, 5);
  for (std::size_t n = 0; n < std::size(rows); ++n) {
    SCOPED_TRACE(n + 1);
    const DebugDll& module = load_driver().modules[n];
    // name() is called for its effect: it writes the module name into the current context, which
    // the next line reads.
    module.name();
    EXPECT_EQ(current_debug_context().module.module_name, rows[n].name);
    EXPECT_EQ(module.filter(), rows[n].filter);
    // ELF/DWARF and Intel Hexadecimal have no test entry.
    EXPECT_EQ(module.test != nullptr, rows[n].tested);
  }
}

TEST_F(UpdaterLoadDriverTest, TheJoinedFilterTakesTheFifthModuleAndIsCutAtItsLimit) {
  const std::string full =
      "All Debug/Object Files | *.map;*.s19;*.695;*.elf;*.abs;*.bin;*.out;*.dbg;*.hex|"
      "S-RECORD/VLX-MAP Object/Debug | *.map;*.s19|IEEE-695 Object/Debug | *.695|"
      "ELF/DWARF(2.0) | *.elf;*.abs;*.bin;*.out|ImageCraft(v1.1) | *.dbg|Intel Hexadecimal | *.hex|"
      "All Files (*.*)|*.*";
  // The full string is longer than ShortText::max_length, so the joined filter keeps only its
  // first max_length characters.
  EXPECT_EQ(get_joined_filter(), full.substr(0, ShortText::max_length));
}

TEST_F(UpdaterLoadDriverTest, ModulesWithoutATestEntryAreNeverAskedForAFile) {
  const std::string elf = write("app.elf", test_support::simple_elf(0x100, {1, 2}).build());
  current_debug_context().module.load_file_name = ShortText(elf);
  // Only the ELF module could accept this file, and it has no test entry, so the result is 0.
  EXPECT_EQ(TEST_LOAD_FILES(), 0);
  const std::string s19 = write("app.s19", srecord_line('1', 0x100, {1}));
  current_debug_context().module.load_file_name = ShortText(s19);
  // The same table still finds an S-record file through module 1.
  EXPECT_EQ(TEST_LOAD_FILES(), 1);
}

TEST_F(UpdaterLoadDriverTest, TheProgrammersStartAfterwardsRegistersItsFourAgain) {
  // Starting again without the updater argument replaces the table rather than adding to it, so
  // four modules and the 231-character filter come back.
  start_object_loading();
  EXPECT_EQ(load_driver().module_count, 4);
  EXPECT_EQ(get_joined_filter().size(), 231u);
}

// Every reader of text object files takes a record after blanks or tabs, in either case, as it
// takes the record alone: the driver (which finds the file's kind by its first record), the
// S-record module, the image reader in each of its forms, and the Intel hex module.
TEST_F(LoadDriverTest, EveryReaderTakesRecordsAfterBlanksAndTabsInEitherCase) {
  // An S1 record with a 16-bit address, and an S2 record with the 24-bit address 0x1C010.
  const std::string s1 = srecord_line('1', 0xC000, {1, 2, 3, 4});
  const std::string s2 = srecord_line('2', 0x1C010, {5, 6});
  const auto lower = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
  };
  // Each text ends with an S9 end record and differs only in the blanks, tabs or letter case
  // around its records.
  const std::pair<const char*, std::string> texts[] = {
      {"after blanks", "  " + s1 + "   " + s2 + "  S9030000FC\r\n"},
      {"after tabs", "\t" + s1 + " \t" + s2 + "\tS9030000FC\r\n"},
      {"in lower case after blanks", "  " + lower(s1) + lower(s2) + "  s9030000fc\r\n"},
  };
  using Reader = std::function<bool(const std::string& text)>;
  // Each reader writes the text to a file and reports success as a bool. The scrambled readers get
  // the text after scramble_firmware_text.
  const std::pair<const char*, Reader> readers[] = {
      {"load driver", [&](const std::string& text) { return LOAD_OBJECT_FILE(ShortText(write("app.s19", text)), load_object_bytes); }},
      {"S-record module", [&](const std::string& text) { return test_support::load_through_module(map_module_entry(), write("app.s19", text)) == 0; }},
      {"image reader", [&](const std::string& text) { return read_srecord_image(ShortText(write("app.s19", text))); }},
      {"scrambled image reader",
       [&](const std::string& text) { return read_scrambled_srecord_image(ShortText(write("app.bin", scramble_firmware_text(text)))); }},
      {"plain firmware reader",
       [&](const std::string& text) { return read_firmware_image(ShortText(write("app.s19", text)), false) == FirmwareImageRead::read; }},
      {"scrambled firmware reader", [&](const std::string& text) {
         return read_firmware_image(ShortText(write("app.bin", scramble_firmware_text(text))), true) == FirmwareImageRead::read;
       }},
  };
  const std::vector<Record> expected{{0xC000, {1, 2, 3, 4}}, {0x1C010, {5, 6}}};
  for (const auto& [reader, read] : readers) {
    for (const auto& [what, text] : texts) {
      // Records accumulate across loads, so the store is emptied before each run.
      clear_object_records();
      EXPECT_TRUE(read(text)) << reader << ", " << what;
      EXPECT_EQ(stored_records(), expected) << reader << ", " << what;
    }
  }
  // The type 04 record sets the upper address half to 0x0001, so the data record at 0xC010 lands
  // at 0x1C010, the same address as the S2 record. Blanks and tabs lead every line.
  const std::string intel_hex = "\t :04C000000102030432\r\n  :020000040001F9\r\n\t:02C01000050623\r\n \t:00000001FF\r\n";
  clear_object_records();
  EXPECT_EQ(test_support::load_through_module(intelhex_module_entry(), write("app.hex", intel_hex)), 0);
  EXPECT_EQ(stored_records(), expected) << "Intel hex module";
}

}  // namespace
}  // namespace vx::loaders
