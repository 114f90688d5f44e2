/*
 * Tests the MAP module, which pairs an S-record file with a binary MAP file of the same base name:
 * object bytes come from the S-records, and debug files, lines and symbols come from the MAP.
 * map_file builds a MAP image: the signature, a marker byte, two fixed bytes, a file count and
 * NUL-terminated names. Each record that follows holds an address, a file number, a line and a
 * NUL-terminated symbol. Tests either go through LOAD_OBJECT_FILE for whole loads or call the
 * module's open, load, debug and close entries directly, opening first and closing last.
 */
#include "loaders/current_debug_context.h"
#include "loaders/dll_map.h"

#include <gtest/gtest.h>

#include "loaders/debug_context.h"
#include "tests/loaders/loader_test_support.h"

namespace vx::loaders {
namespace {

using test_support::counting;
using test_support::Record;
using test_support::srecord_line;
using test_support::stored_records;

// A file number of 0, a line of 0 or an empty symbol stores no line or symbol for that part, as
// RecordsWithoutFileLineOrNameStoreNothingOfThat shows.
struct MapRecord {
  std::uint32_t address;
  std::uint8_t file;
  std::uint16_t line;
  std::string symbol;
};

std::vector<std::uint8_t> map_file(const std::vector<std::string>& files, const std::vector<MapRecord>& records) {
  std::vector<std::uint8_t> bytes(map_file_signature.begin(), map_file_signature.end());
  bytes.insert(bytes.end(), {26, 0x12, 0x34, static_cast<std::uint8_t>(files.size())});
  for (const std::string& file : files) {
    bytes.insert(bytes.end(), file.begin(), file.end());
    bytes.push_back(0);
  }
  for (const MapRecord& r : records) {
    // The address is written low byte first, and the line high byte first on the next line.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(r.address >> (8 * i)));
    bytes.insert(bytes.end(), {r.file, static_cast<std::uint8_t>(r.line >> 8), static_cast<std::uint8_t>(r.line)});
    bytes.insert(bytes.end(), r.symbol.begin(), r.symbol.end());
    bytes.push_back(0);
  }
  return bytes;
}

class MapModuleTest : public test_support::LoaderTest {
 protected:
  // Every test starts with object loading begun, after the base fixture's own setup.
  void SetUp() override {
    LoaderTest::SetUp();
    start_object_loading();
  }

  // Opens the file through the module alone; the error code it leaves.
  std::uint8_t open(const std::string& name) {
    current_debug_context().module.load_file_name = ShortText(name);
    DEBUG_DLL_OPEN_MAP();
    return get_debug_dll_error();
  }

  std::vector<std::string> line_entries() {
    std::vector<std::string> result;
    for (const debug_line_record* r = get_debug_database().lines().head; r != nullptr; r = r->next) {
      result.push_back(std::to_string(r->address) + ":" + std::to_string(r->file) + ":" + std::to_string(r->line));
    }
    return result;
  }
  std::vector<std::string> symbol_names() {
    std::vector<std::string> result;
    for (const debug_symbol_record* s = get_debug_database().symbols().head; s != nullptr; s = s->next) {
      result.push_back(s->name.str());
    }
    return result;
  }
};

// app.s19, app.MAP and app.abs, which does not exist, each load both files. The '/' in the MAP's
// file name is stored as '\'. The record with an empty name adds a line but no symbol. main gets
// scope 0 to -1, and its address record points back at its symbol record.
TEST_F(MapModuleTest, EitherFileNameLoadsBothFiles) {
  write("app.s19", srecord_line('1', 0x8000, {1, 2}));
  write("app.MAP", map_file({"src/main.c"}, {{0x8000, 1, 10, "main"}, {0x8001, 1, 11, ""}}));
  for (const char* name : {"app.s19", "app.MAP", "app.abs"}) {
    ASSERT_TRUE(LOAD_OBJECT_FILE(ShortText(path(name)), load_object_and_debug)) << name;
    EXPECT_EQ(stored_records(), (std::vector<Record>{{0x8000, {1, 2}}})) << name;
    EXPECT_EQ(get_debug_database().files(), std::vector<ShortText>{"src\\main.c"}) << name;
    // The checks walk each list from its head, so the trees are flattened first.
    get_debug_database().lines().flatten_tree();
    get_debug_database().symbols().flatten_tree();
    get_debug_database().addresses().flatten_tree();
    EXPECT_EQ(line_entries(), (std::vector<std::string>{"32768:1:10", "32769:1:11"})) << name;
    EXPECT_EQ(symbol_names(), std::vector<std::string>{"main"}) << name;
    const debug_symbol_record& main = *get_debug_database().symbols().head;
    EXPECT_EQ(main.scope_start, 0);
    EXPECT_EQ(main.scope_end, -1);
    EXPECT_EQ(main.address, 0x8000);
    EXPECT_EQ(get_debug_database().addresses().head->symbol, &main);
  }
}

TEST_F(MapModuleTest, CompanionsAreFoundWhateverTheirCase) {
  write("app.s19", srecord_line('1', 0x8000, {1}));
  write("APP.map", map_file({"a.c"}, {}));
  // app.abs finds APP.map and app.s19 whatever their case, and the S-record name is recorded as it
  // is on disk.
  ASSERT_TRUE(LOAD_OBJECT_FILE(ShortText(path("app.abs")), load_object_and_debug));
  EXPECT_EQ(stored_records().size(), 1u);
  EXPECT_EQ(get_debug_file_count(), 1);
  EXPECT_EQ(map_module().srecord_file_name, path("app.s19"));
}

TEST_F(MapModuleTest, AnExistingFileThatIsNeitherFailsWithoutLookingFurther) {
  write("app.s19", srecord_line('1', 0x8000, {1}));
  write("app.txt", "hello\n");
  // An existing file that is neither kind fails at once with map_no_file, even though app.s19 sits
  // beside it. other.abs has no companions and fails, while app.abs finds app.s19 and opens.
  EXPECT_EQ(open(path("app.txt")), map_no_file);
  DEBUG_DLL_ERROR_MAP();
  EXPECT_EQ(get_debug_dll_error_text(), "ERROR - Neither MAP nor S-Record file " + path("app.txt") + " exists.");
  EXPECT_EQ(open(path("other.abs")), map_no_file);
  EXPECT_EQ(open(path("app.abs")), map_no_error);
  DEBUG_DLL_CLOSE_MAP();
}

// Each S1 line is a block of its own, even where addresses run on: 0xC000 + 252 = 0xC0FC starts
// the second block and 0xC0FC + 2 = 0xC0FE the third. The S0 line, the S1 line with no data and
// the S9 line store nothing, and the lower-case s105 line is read.
TEST_F(MapModuleTest, EveryDataLineIsABlockOfItsOwn) {
  const std::vector<std::uint8_t> run = counting(300);
  const std::string text = "S00600004844521B\n" + srecord_line('1', 0xC000, {run.begin(), run.begin() + 252}) +
                           "S1030000FC\n" + "s105c0fcfcfd00\n" +
                           srecord_line('1', 0xC0FE, {run.begin() + 254, run.end()}) + "S9030000FC\n";
  ASSERT_TRUE(LOAD_OBJECT_FILE(ShortText(write("run.s19", text)), load_object_bytes));
  EXPECT_EQ(stored_records(),
            (std::vector<Record>{{0xC000, {run.begin(), run.begin() + 252}},
                                 {0xC0FC, {0xFC, 0xFD}},
                                 {0xC0FE, {run.begin() + 254, run.end()}}}));
}

// Every line of the file ends so; the module takes tabs as it takes blanks.
TEST_F(MapModuleTest, LinesThatEndInBlanksOrTabsLoad) {
  for (const std::string ending : {" ", "\t", " \t ", "\t\r"}) {
    std::string text;
    for (const std::uint32_t address : {0x8000u, 0x8002u}) {
      std::string line = srecord_line('1', address, {1, 2});
      line.insert(line.size() - 2, ending);
      text += line;
    }
    ASSERT_TRUE(LOAD_OBJECT_FILE(ShortText(write("app.s19", text)), load_object_bytes)) << int{ending[0]};
    EXPECT_EQ(stored_records(), (std::vector<Record>{{0x8000, {1, 2}}, {0x8002, {1, 2}}})) << int{ending[0]};
  }
}

TEST_F(MapModuleTest, BadCountsAndDigitsAreInvalidHex) {
  const std::pair<const char*, const char*> cases[] = {
      {"invalid count", "S1Q58000AABB00"},
      {"count too small", "S1028000AABB"},
      {"count larger than the line", "S1FF8000AABB00"},
      {"checksum missing", "S1058000AABB"},
      {"invalid data", "S1058000AQBB00"},
      {"invalid address", "S105800QAABB00"},
      {"invalid checksum digit", "S1058000AABB0Q"},
  };
  // Each bad line follows a good one: the first load call returns its one byte, and the second
  // fails with map_invalid_hex and no bytes.
  for (const auto& [name, line] : cases) {
    EXPECT_EQ(open(write("bad.s19", srecord_line('1', 0x100, {1}) + line + "\n")), map_no_error) << name;
    DEBUG_DLL_LOAD_MAP();
    EXPECT_EQ(get_block_length(), 1) << name;
    DEBUG_DLL_LOAD_MAP();
    EXPECT_EQ(get_debug_dll_error(), map_invalid_hex) << name;
    EXPECT_EQ(get_block_length(), 0) << name;
    DEBUG_DLL_CLOSE_MAP();
  }
  // A wrong checksum value is accepted.
  EXPECT_EQ(open(write("sum.s19", "S1058000AABB77\n")), map_no_error);
  DEBUG_DLL_LOAD_MAP();
  EXPECT_EQ(get_debug_dll_error(), map_no_error);
  EXPECT_EQ(get_block_length(), 2);
}

// These defects are found only by the debug entry: open succeeds and debug returns
// map_invalid_header. Dropping the last byte of a record or of the name list counts as invalid,
// and the database is cleared between cases.
TEST_F(MapModuleTest, MapHeadersAndRecordsThatEndEarlyAreInvalid) {
  std::vector<std::uint8_t> wrong_marker = map_file({}, {});
  wrong_marker[26] = 0x1B;
  std::vector<std::uint8_t> zero_value = map_file({}, {});
  zero_value[27] = zero_value[28] = 0;
  std::vector<std::uint8_t> cut_record = map_file({"a.c"}, {{0x100, 1, 1, "x"}});
  cut_record.pop_back();
  std::vector<std::uint8_t> cut_names = map_file({"a.c", "b.c"}, {});
  cut_names.pop_back();
  std::vector<std::uint8_t> header_only(map_file_signature.begin(), map_file_signature.end());
  header_only.push_back(26);
  const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
      {"marker 0x1B", wrong_marker},   {"value 0", zero_value},         {"record cut", cut_record},
      {"names cut", cut_names},        {"header cut", header_only},
  };
  for (const auto& [name, bytes] : cases) {
    EXPECT_EQ(open(write("bad.MAP", bytes)), map_no_error) << name;
    DEBUG_DLL_DEBUG_MAP();
    EXPECT_EQ(get_debug_dll_error(), map_invalid_header) << name;
    DEBUG_DLL_CLOSE_MAP();
    clear_debug_database();
  }
  // No more than the signature is not a map file.
  EXPECT_EQ(open(write("tiny.MAP", std::string(map_file_signature))), map_no_file);
}

TEST_F(MapModuleTest, RecordsWithoutFileLineOrNameStoreNothingOfThat) {
  write("app.MAP", map_file({"a.c"}, {{0x10, 0, 12, ""}, {0x20, 1, 0, ""}, {0x30, 1, 5, ""}, {0x40, 0, 0, "s"}}));
  ASSERT_EQ(open(path("app.MAP")), map_no_error);
  DEBUG_DLL_LOAD_MAP();
  EXPECT_EQ(get_block_length(), 0) << "a map without S-records has no object bytes";
  DEBUG_DLL_DEBUG_MAP();
  EXPECT_EQ(get_debug_dll_error(), map_no_error);
  EXPECT_EQ(line_entries(), std::vector<std::string>{"48:1:5"});
  EXPECT_EQ(symbol_names(), std::vector<std::string>{"s"});
  DEBUG_DLL_CLOSE_MAP();
}

// A limit of 0 fails the file name store, and 1 lets the file through but fails the line. Limits 2
// and 3 both end with the symbol-space code.
TEST_F(MapModuleTest, FailingStoresGiveTheirErrorCodes) {
  write("app.MAP", map_file({"a.c"}, {{0x10, 1, 1, "s"}}));
  const std::pair<std::size_t, std::uint8_t> cases[] = {
      {0, map_no_file_space}, {1, map_no_line_space}, {2, map_no_symbol_space}, {3, map_no_symbol_space}};
  for (auto [limit, code] : cases) {
    clear_debug_database();
    get_debug_database().set_record_limit(limit);
    ASSERT_EQ(open(path("app.MAP")), map_no_error);
    DEBUG_DLL_DEBUG_MAP();
    EXPECT_EQ(get_debug_dll_error(), code) << limit;
    DEBUG_DLL_CLOSE_MAP();
  }
}

// Codes 2 to 8 have texts of their own; 0 and 9 give "ERROR - Unknown".
TEST_F(MapModuleTest, ErrorTexts) {
  const std::pair<std::uint8_t, const char*> cases[] = {
      {2, "ERROR - Invalid HEX character in S-Record file."},
      {3, "ERROR - Invalid Checksum in S-Record file."},
      {4, "ERROR - Invalid header in MAP file."},
      {5, "ERROR - To Many Files or Insufficient Space."},
      {6, "ERROR - Insufficient Space for Debug Line Numbers."},
      {7, "ERROR - Insufficient Space for Debug Symbols."},
      {8, "ERROR - An S-record line contains no data."},
      {0, "ERROR - Unknown"},
      {9, "ERROR - Unknown"},
  };
  for (auto [code, text] : cases) {
    set_debug_dll_error(code);
    DEBUG_DLL_ERROR_MAP();
    EXPECT_EQ(get_debug_dll_error_text(), text) << int(code);
  }
}

}  // namespace
}  // namespace vx::loaders
