/*
 * Tests the IEEE-695 loader's entry points: name, filter, open, load, debug, close and error text.
 * All of them run through the shared debug context. The Ieee695Test fixture writes bytes built by
 * the ieee695_writer helpers to a file, puts that name in the context and calls the open entry.
 * The result of each call is read back from get_debug_dll_error. load then calls the load entry
 * again and again, copying each block's address and bytes until a zero length or a nonzero code,
 * and closes afterwards. The cases cover header checks, data-part decoding with repeats,
 * load-window and memory limits, debug and external parts filling the debug database, the trace,
 * and error texts.
 */
#include "loaders/current_debug_context.h"
#include "loaders/dll_695.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "loaders/debug_context.h"
#include "loaders/format_modules.h"
#include "tests/loaders/ieee695_writer.h"
#include "tests/loaders/loader_test_support.h"

namespace vx::loaders {
namespace {

using test_support::counting;
using test_support::ieee695_writer::as;
using test_support::ieee695_writer::asi;
using test_support::ieee695_writer::asn;
using test_support::ieee695_writer::asp;
using test_support::ieee695_writer::ati;
using test_support::ieee695_writer::atn;
using test_support::ieee695_writer::bb;
using test_support::ieee695_writer::be;
using test_support::ieee695_writer::ld;
using test_support::ieee695_writer::letter;
using test_support::ieee695_writer::Module;
using test_support::ieee695_writer::module_end;
using test_support::ieee695_writer::ModuleBytes;
using test_support::ieee695_writer::name;
using test_support::ieee695_writer::ni;
using test_support::ieee695_writer::nn;
using test_support::ieee695_writer::number;
using test_support::ieee695_writer::numbers;
using test_support::ieee695_writer::object_format;
using test_support::ieee695_writer::operator+;
using test_support::ieee695_writer::operator+=;
using test_support::ieee695_writer::re;
using test_support::ieee695_writer::sb;
using test_support::ieee695_writer::ty;
using test_support::loader_fixtures;
using test_support::Record;

// The blocks handed out by successive loads, plus the code that ended loading. Defaulted equality
// lets one EXPECT_EQ compare a whole load, and operator<< prints it when a check fails.
struct Loaded {
  std::vector<Record> blocks;
  std::uint8_t code = 0;
  friend bool operator==(const Loaded&, const Loaded&) = default;
};

std::ostream& operator<<(std::ostream& out, const Loaded& loaded) {
  out << "code " << int(loaded.code) << ":";
  for (const Record& r : loaded.blocks) out << " " << r;
  return out;
}

class Ieee695Test : public test_support::LoaderTest {
 protected:
  std::uint8_t open_file(const std::string& name) {
    // The open entry takes its file name from the context's module, so the name must be set before
    // the call.
    current_debug_context().module.load_file_name = ShortText(name);
    DEBUG_DLL_OPEN_695();
    return get_debug_dll_error();
  }
  std::uint8_t open(const ModuleBytes& bytes) { return open_file(write("app.695", bytes)); }

  // The blocks of the next-block entry up to length 0 or an error.
  Loaded load(const ModuleBytes& bytes) {
    Loaded loaded;
    loaded.code = open(bytes);
    // The bound of 1000 ends the loop even if the loader never reports a zero length or an error.
    for (int i = 0; loaded.code == 0 && i < 1000; ++i) {
      DEBUG_DLL_LOAD_695();
      loaded.code = get_debug_dll_error();
      const std::uint16_t length = get_block_length();
      if (loaded.code != 0 || length == 0) break;
      const auto& data = current_debug_context().module.block_data;
      // Only the first length bytes of block_data belong to this block.
      loaded.blocks.push_back({get_block_address(), std::vector<std::uint8_t>(data.begin(), data.begin() + length)});
    }
    // Close runs whatever the outcome, so each load leaves the module closed for the next case.
    DEBUG_DLL_CLOSE_695();
    return loaded;
  }
  Loaded load_data(const ModuleBytes& data) {
    Module module;
    module.data = data;
    return load(module.build());
  }

  // The debug entry's code after a successful open.
  std::uint8_t read_debug(const Module& module) {
    // EXPECT rather than ASSERT: a failed open is reported and the debug entry still runs, so its
    // code shows in the result.
    EXPECT_EQ(open(module.build()), 0);
    DEBUG_DLL_DEBUG_695();
    const std::uint8_t code = get_debug_dll_error();
    DEBUG_DLL_CLOSE_695();
    return code;
  }

  static std::string error_text(std::uint8_t code) {
    // The code is set directly because the error entry turns the context's current code into text.
    set_debug_dll_error(code);
    DEBUG_DLL_ERROR_695();
    return get_debug_dll_error_text().str();
  }
};

TEST_F(Ieee695Test, NameAndFilter) {
  DEBUG_DLL_NAME_695();
  EXPECT_EQ(current_debug_context().module.module_name, "IEEE695");
  EXPECT_EQ(DEBUG_DLL_FILTER_695(), "IEEE-695 Object/Debug | *.695");
  // The length is checked as well, so any character after the visible text would fail.
  EXPECT_EQ(DEBUG_DLL_FILTER_695().size(), 29u);
}

TEST_F(Ieee695Test, NumbersAndNames) {
  struct Case {
    const char* what;
    ModuleBytes address;
    std::int32_t expected;
  };
  // A byte below 0x80 is its own value, and 0x80 alone reads as 0. 0x8n is followed by n bytes,
  // big-endian: 82 12 34 gives 0x1234, and 84 FF FF FF FE gives -2 as int32. The bracketed forms
  // between 0xBE and 0xBF are expected to yield the number that follows 0xBE.
  const std::vector<Case> cases{
      {"one byte", {0x7F}, 0x7F},
      {"0x80 alone", {0x80}, 0},
      {"two bytes", {0x82, 0x12, 0x34}, 0x1234},
      {"four bytes", {0x84, 0xFF, 0xFF, 0xFF, 0xFE}, -2},
      {"bracketed", {0xBE, 0x05, 0xA5, 0x03, 0xBF}, 5},
      {"bracketed long number", {0xBE, 0x82, 0x10, 0x00, 0xBF}, 0x1000},
  };
  for (const Case& c : cases) {
    // The number under test is the address in a hand-built 0xE2 'P' record, followed by one LD of
    // the byte 7. The single block must land at that address.
    const Loaded loaded = load_data(ModuleBytes{0xE2, letter('P'), 0} + c.address + ld({7}));
    EXPECT_EQ(loaded, (Loaded{{{c.expected, {7}}}, 0})) << c.what;
  }
}

TEST_F(Ieee695Test, TheHeaderDecidesWhetherTheFileIsTaken) {
  struct Case {
    const char* what;
    ModuleBytes file;
    std::uint8_t code;
  };
  // The codes match the error texts tested below: 9 for a file that is not absolute, 7 for a
  // missing part or a bad extension part, 4 for no module beginning, 5 for the address descriptor
  // and 6 for the part pointers. Names and assignments before the attribute are accepted.
  const ModuleBytes valid = Module{}.build();
  const ModuleBytes header = Module{}.header();
  Module relocatable;
  relocatable.extension = object_format(2);
  Module no_extension;
  no_extension.pointers[0] = 0;
  Module no_data;
  no_data.pointers[5] = 0;
  Module unknown_record;
  unknown_record.extension = ModuleBytes{0xE5, 0} + object_format();
  Module names_and_assignments;
  names_and_assignments.extension = nn(1, "HC08") + as('N', {1, 2}) + object_format();
  // The index 1 is the number read last when the file ends.
  Module no_object_format;
  no_object_format.extension = nn(1, "x");
  no_object_format.data.clear();
  no_object_format.pointers[5] = 1;
  // The data part is emptied and pointer 5 is set to a nonzero value. Dropping the last byte then
  // makes the file end inside the extension part, before attribute 38.
  ModuleBytes ends_in_extension = no_object_format.build();
  ends_in_extension.pop_back();
  ModuleBytes nine_pointers = header;
  ModuleBytes seven_pointers = header;
  // seven_pointers gets W records 0 to 6. nine_pointers gets eight records, with index 3 replaced
  // by 8. Both fail with code 6.
  for (int i = 0; i < 8; ++i) {
    if (i < 7) seven_pointers += as('W', {static_cast<std::uint32_t>(i), 100});
    nine_pointers += as('W', {static_cast<std::uint32_t>(i == 3 ? 8 : i), 100});
  }
  const std::vector<Case> cases{
      {"valid", valid, 0},
      {"relocatable", relocatable.build(), 9},
      {"no extension part", no_extension.build(), 7},
      {"no data part", no_data.build(), 7},
      {"unknown record in the extension part", unknown_record.build(), 7},
      {"names and assignments before the attribute", names_and_assignments.build(), 0},
      {"extension part that ends without attribute 38", ends_in_extension, 7},
      {"empty file", {}, 4},
      {"processor name too long", ModuleBytes{0xE0, 0x80}, 4},
      {"processor name past the end", ModuleBytes{0xE0, 9, 'H'}, 4},
      {"no address descriptor", ModuleBytes{0xE0} + name("HC08") + name("app"), 5},
      {"address descriptor with a 5-byte number", ModuleBytes{0xE0} + name("HC08") + ModuleBytes{0xEC, 0x85}, 5},
      {"seven part pointers", seven_pointers, 6},
      {"part pointer index 8", nine_pointers, 6},
      {"part pointer with a 5-byte value", header + ModuleBytes{0xE2, letter('W'), 0, 0x85, 1, 2, 3, 4, 5}, 6},
  };
  for (const Case& c : cases) EXPECT_EQ(open(c.file), c.code) << c.what;
}

TEST_F(Ieee695Test, ObjectFilesOfOtherFormatsAreRefused) {
  // The two S-record files and the ELF file are refused at the part pointers (6). The debug text
  // file is refused at the module beginning (4).
  EXPECT_EQ(open_file((loader_fixtures / "s1_run.s19").string()), 6);
  EXPECT_EQ(open_file((loader_fixtures / "sdcc_s08.s19").string()), 6);
  EXPECT_EQ(open_file((loader_fixtures / "tiny.elf").string()), 6);
  EXPECT_EQ(open_file(write("app.dbg", "IMAGECRAFT DEBUG FORMAT\nVERSION 1.1\nCPU HC08\n")), 4);
}

TEST_F(Ieee695Test, AFileNamedWithoutItsExtensionIsFoundWithIt) {
  write("app.695", Module{}.build());
  // "app" opens app.695 and stores that full name, and "app.obj" also opens. The missing "other"
  // gives code 1, whose text names other.695.
  EXPECT_EQ(open_file(path("app")), 0);
  EXPECT_EQ(ieee695_module().file_name, path("app.695"));
  EXPECT_EQ(open_file(path("app.obj")), 0);
  EXPECT_EQ(open_file(path("other")), 1);
  DEBUG_DLL_ERROR_695();
  EXPECT_EQ(get_debug_dll_error_text(), "ERROR - Load file " + path("other.695") + " does not exist.");
}

TEST_F(Ieee695Test, TheDataPartGivesTheBlocks) {
  struct Case {
    const char* what;
    ModuleBytes data;
    Loaded expected;
  };
  // After an ASP, LD blocks follow at consecutive addresses, and a bare count after an LD starts
  // another run at the next address. re(n) yields n+1 copies of the following LD, so re(3) of four
  // bytes gives sixteen. A section change keeps the address: 0x100 + 127 = 0x17F. Another record
  // kind, a G assignment or an LD count of 0 ends loading with code 0. With no ASP, blocks start
  // at 0, and S and A assignments are ignored.
  const std::vector<Case> cases{
      {"two LD records after an ASP",
       asp(0x1000) + ld(counting(16)) + ld(counting(16, 16)) + module_end(),
       {{{0x1000, counting(16)}, {0x1010, counting(16, 16)}}, 0}},
      {"an LD run followed by another count",
       asp(0x1000) + ld({1, 2}) + ModuleBytes{3, 7, 8, 9} + module_end(),
       {{{0x1000, {1, 2}}, {0x1002, {7, 8, 9}}}, 0}},
      {"a repeated block",
       asp(0x2000) + re(3) + ld({1, 2, 3, 4}) + module_end(),
       {{{0x2000, {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}}}, 0}},
      {"sections and the largest block",
       sb(1) + asp(0x100) + ld(counting(127)) + sb(2) + ld({9}) + module_end(),
       {{{0x100, counting(127)}, {0x17F, {9}}}, 0}},
      {"a record of another kind ends the load", asp(0x100) + ld({1}) + ModuleBytes{0xE1} + ld({2}), {{{0x100, {1}}}, 0}},
      {"execution start ends the load", asp(0x100) + ld({1}) + as('G', {0xC000}) + ld({2}), {{{0x100, {1}}}, 0}},
      {"an LD with count 0 ends the load", asp(0x100) + ld({}) + ld({2}) + module_end(), {{}, 0}},
      {"no address: 0", ld({5}) + module_end(), {{{0, {5}}}, 0}},
      {"ignored assignments", as('S', {1, 0x400}) + as('A', {1, 2, 3}) + asp(0x40) + ld({5}) + module_end(),
       {{{0x40, {5}}}, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(load_data(c.data), c.expected) << c.what;
}

TEST_F(Ieee695Test, ExecutionStartIsReported) {
  load_data(asp(0x100) + ld({1}) + as('G', {0xC000}));
  // The G value is reported after a $ as eight hex digits.
  EXPECT_EQ(status_lines().back(), "Note - Execution start record found. Start address = $0000C000");
}

// Records that run to the end of the file lack the module end (15); other broken records, and a
// data part that starts past the end, are invalid section addresses (10).
TEST_F(Ieee695Test, BrokenDataPartsAreInvalidSectionAddresses) {
  struct Case {
    const char* what;
    ModuleBytes data;
    bool with_module_end;
    Loaded expected;
  };
  Module beyond_the_file;
  beyond_the_file.data = ld({1});
  // Pointer 5 at 5000 puts the data part past the end of the file, which gives code 10 with no
  // blocks.
  beyond_the_file.pointers[5] = 5000;
  const std::vector<Case> cases{
      {"the file ends after the last block", asp(0x100) + ld({1}), false, {{{0x100, {1}}}, 15}},
      {"the file ends inside an LD", asp(0x100) + ld({1}) + ModuleBytes{0xED, 4, 1, 2}, false, {{{0x100, {1}}}, 15}},
      {"the file ends inside an ASP", asp(0x100) + ld({1}) + ModuleBytes{0xE2, letter('P'), 0, 0x82, 1}, false,
       {{{0x100, {1}}}, 15}},
      {"the file ends inside a continued run", asp(0x100) + ld({1}) + ModuleBytes{3, 7}, false, {{{0x100, {1}}}, 15}},
      {"an LD count with bit 7 set", asp(0x100) + ModuleBytes{0xED, 0x81, 0} + module_end(), true, {{}, 10}},
      {"a 5-byte address", ModuleBytes{0xE2, letter('P'), 0, 0x85, 0, 0, 0, 0, 1} + ld({1}), true, {{}, 10}},
      {"an unknown assignment", as('Q', {1}) + ld({1}), true, {{}, 10}},
      {"repeats past 4 GiB", asp(0xFFFFFFF0) + re(4) + ld({1, 2, 3, 4}), true, {{}, 10}},
      {"repeats past 16 MiB", asp(0x100) + re(0x40000000) + ld({1, 2, 3, 4}), true, {{}, 10}},
  };
  for (const Case& c : cases) {
    Module module;
    module.data = c.data;
    ModuleBytes file = module.build();
    // Cases without a module end have the last byte of the built file removed.
    if (!c.with_module_end) file.pop_back();
    EXPECT_EQ(load(file), c.expected) << c.what;
  }
  EXPECT_EQ(load(beyond_the_file.build()), (Loaded{{}, 10}));
  // Repeats that end exactly at 4 GiB still fit.
  EXPECT_EQ(load_data(asp(0xFFFFFFF8) + re(1) + ld({1, 2, 3, 4}) + module_end()).code, 0);
}

// Two runs of 127 bytes fill a record of 254: 100,001 runs take 50,001 records of 286 bytes of
// memory, 14.3 MB; 20,001 more would take 2.9 MB more.
TEST_F(Ieee695Test, RepeatsOfALoadTogetherStayWithin16MiB) {
  Module module;
  // 100,001 runs, then 20,001 more, all of 127 bytes.
  module.data = asp(0) + re(100'000) + ld(counting(127)) + re(20'000) + ld(counting(127)) + module_end();
  ASSERT_EQ(open(module.build()), 0);
  std::uint64_t bytes = 0;
  // 200,000 calls is well above the roughly 50,001 blocks the first repeat needs, so only an error
  // or a zero length ends the loop.
  for (int i = 0; i < 200'000; ++i) {
    DEBUG_DLL_LOAD_695();
    if (get_debug_dll_error() != 0 || get_block_length() == 0) break;
    bytes += get_block_length();
  }
  // Loading stops with code 10 after exactly the first repeat's bytes, so the second repeat hands
  // out nothing.
  EXPECT_EQ(get_debug_dll_error(), 10);
  EXPECT_EQ(get_block_length(), 0);
  EXPECT_EQ(bytes, 100'001u * 127);
}

// Each block of repetitions holds as many whole runs as fit in 256 bytes.
TEST_F(Ieee695Test, RepetitionsComeInBlocksOfWholeRuns) {
  const auto runs = [](std::size_t count, const ModuleBytes& run) {
    ModuleBytes bytes;
    for (std::size_t i = 0; i < count; ++i) bytes += run;
    return bytes;
  };
  struct Case {
    const char* what;
    ModuleBytes data;
    Loaded expected;
  };
  // 300 bytes split into 256 at 0x2000 and 44 at 0x2100. For runs of 3, 85 runs (255 bytes) fit,
  // so the second block starts at 0x20FF with the other 15. For runs of 127, two (254 bytes) fit,
  // the third follows at 0x20FE, and the continued byte 9 goes to 0x20FE + 127 = 0x217D.
  const std::vector<Case> cases{
      {"300 bytes", asp(0x2000) + re(299) + ld({7}) + module_end(),
       {{{0x2000, runs(256, {7})}, {0x2100, runs(44, {7})}}, 0}},
      {"100 runs of 3 bytes", asp(0x2000) + re(99) + ld({1, 2, 3}) + module_end(),
       {{{0x2000, runs(85, {1, 2, 3})}, {0x20FF, runs(15, {1, 2, 3})}}, 0}},
      {"runs of 127 bytes, then the rest of the LD", asp(0x2000) + re(2) + ld(counting(127)) + ModuleBytes{1, 9} + module_end(),
       {{{0x2000, runs(2, counting(127))}, {0x20FE, counting(127)}, {0x217D, {9}}}, 0}},
      {"an empty block ends the data", asp(0x2000) + re(5) + ld({}) + ld({1}) + module_end(), {{}, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(load_data(c.data), c.expected) << c.what;
}

// A repeat that would put bytes outside the loading program's window is refused before a single
// repetition is handed out; its addresses are left for the program's report.
TEST_F(Ieee695Test, ARepeatOutsideTheLoadWindowIsRefusedBeforeItIsExpanded) {
  struct Case {
    const char* what;
    ModuleBytes data;
    std::uint8_t code;
    std::optional<ObjectSpan> refused;
  };
  // With the window 0x10B0 to 0xFFFF, the refused span runs from the first to the last address the
  // repeat would write. At 0xFFF0, five runs of 4 bytes end at 0x10003. re(0xEF4F) of one byte at
  // 0x10B0 writes 0xEF50 bytes, ending exactly at 0xFFFF, so it is taken.
  const std::vector<Case> cases{
      {"a byte repeated 0xFFFFFF times", asp(0) + re(0xFFFFFF) + ld({0x5A}) + module_end(), 10,
       ObjectSpan{0, 0xFFFFFF}},
      {"running past the window's end", asp(0xFFF0) + re(4) + ld(counting(4)) + module_end(), 10,
       ObjectSpan{0xFFF0, 0x10003}},
      {"starting before the window", asp(0x1000) + re(1) + ld({1}) + module_end(), 10, ObjectSpan{0x1000, 0x1001}},
      {"inside the window", asp(0x10B0) + re(3) + ld({1}) + module_end(), 0, std::nullopt},
      {"the window filled", asp(0x10B0) + re(0xEF4F) + ld({1}) + module_end(), 0, std::nullopt},
  };
  for (const Case& c : cases) {
    ModuleInterface& module = current_debug_context().module;
    // The span is reset for each case because the check below expects it to be set only when a
    // repeat is refused.
    module.refused_span.reset();
    module.load_window = ObjectSpan{0x10B0, 0xFFFF};
    const Loaded loaded = load_data(c.data);
    EXPECT_EQ(loaded.code, c.code) << c.what;
    // A refused repeat hands out no blocks at all, not even the part inside the window.
    EXPECT_EQ(loaded.blocks.empty(), c.code != 0) << c.what;
    ASSERT_EQ(module.refused_span.has_value(), c.refused.has_value()) << c.what;
    if (c.refused) {
      EXPECT_EQ(module.refused_span->first, c.refused->first) << c.what;
      EXPECT_EQ(module.refused_span->last, c.refused->last) << c.what;
    }
  }
}

// Repeats whose records would take more than twice the window's memory are refused before they
// are expanded, however many times over they write the same addresses; without a window the
// limit is 16 MiB. A byte 16,384 times takes 64 records of 288 bytes.
TEST_F(Ieee695Test, RepeatsBeyondTwiceTheWindowAreRefusedBeforeTheyAreExpanded) {
  const auto quarters = [](int count) {
    ModuleBytes data;
    // Each quarter is one byte repeated 0x4000 times at 0xC000, which gives 64 blocks of 256. Six
    // quarters load 384 blocks; the seventh, or any later one, is refused after those. Filling the
    // window once takes 0xEF50 bytes, which is 240 blocks, and the second fill is refused.
    for (int i = 0; i < count; ++i) data += asp(0xC000) + re(0x3FFF) + ld({0x5A});
    return data + module_end();
  };
  struct Case {
    const char* what;
    ObjectSpan window;
    ModuleBytes data;
    std::uint8_t code;
    std::size_t blocks;
  };
  const std::vector<Case> cases{
      {"six times", {0x10B0, 0xFFFF}, quarters(6), 0, 6 * 64},
      {"seven times", {0x10B0, 0xFFFF}, quarters(7), 10, 6 * 64},
      {"1023 times", {0x10B0, 0xFFFF}, quarters(1023), 10, 6 * 64},
      {"the window filled twice", {0x10B0, 0xFFFF},
       asp(0x10B0) + re(0xEF4F) + ld({1}) + asp(0x10B0) + re(0xEF4F) + ld({2}) + module_end(), 10, 240},
      {"16 MiB without a window", {}, asp(0x10000) + re(0xFFFFFF) + ld({0x5A}) + module_end(), 10, 0},
  };
  for (const Case& c : cases) {
    ModuleInterface& module = current_debug_context().module;
    module.refused_span.reset();
    module.load_window = c.window;
    const Loaded loaded = load_data(c.data);
    EXPECT_EQ(loaded.code, c.code) << c.what;
    EXPECT_EQ(loaded.blocks.size(), c.blocks) << c.what;
    EXPECT_EQ(module.refused_span.has_value(), c.code != 0) << c.what;
  }
  // The window is cleared so later tests load without one.
  current_debug_context().module.load_window = {};
}

TEST_F(Ieee695Test, EachOpenStartsAtAddress0WithoutRepeats) {
  start_object_loading();
  Module first;
  first.data = asp(0x1000) + re(5) + ld(counting(127)) + module_end();
  // A record limit of 1 makes the first file fail partway through its repeat. The second file has
  // no ASP, and its byte must land at 0 as a single block, with nothing left over from the first
  // file's address or repeat.
  get_object_record_list().set_record_limit(1);
  EXPECT_FALSE(LOAD_OBJECT_FILE(ShortText(write("first.695", first.build())), load_object_bytes));
  get_object_record_list().set_record_limit(100);
  Module second;
  second.data = ld({9}) + module_end();
  ASSERT_TRUE(LOAD_OBJECT_FILE(ShortText(write("second.695", second.build())), load_object_bytes));
  EXPECT_EQ(test_support::stored_records(), (std::vector<Record>{{0, {9}}}));
}

TEST_F(Ieee695Test, TypesAreStoredWithTheirMoreBytes) {
  Module module;
  // Each type keeps its name, number, type code and the more bytes exactly as they appear in the
  // file; an empty more part stays empty.
  module.debug = bb(1, 0, "types") + nn(1, "point") + ty(0x101, 'S', ModuleBytes{2, 0x82, 0x12, 0x34, 'x'}) +
                 nn(2, "count") + ty(0x102, 'T', {}) + be();
  ASSERT_EQ(read_debug(module), 0);
  const auto& types = get_debug_database().types();
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types[0]->name, "point");
  EXPECT_EQ(types[0]->number, 0x101);
  EXPECT_EQ(types[0]->type_code, 'S');
  EXPECT_EQ(types[0]->more->raw, (std::vector<std::uint8_t>{2, 0x82, 0x12, 0x34, 'x'}));
  EXPECT_EQ(types[1]->name, "count");
  EXPECT_TRUE(types[1]->more->raw.empty());
}

TEST_F(Ieee695Test, MoreBytesWrapInsideTheirBuffer) {
  ModuleBytes more;
  // 1200 numbers of 5 bytes make 6000 more bytes, but the stored raw stays between 4000 and 4096
  // bytes.
  for (int i = 0; i < 1200; ++i) more += ModuleBytes{0x84, 1, 2, 3, 4};
  Module module;
  module.debug = bb(1, 0, "types") + nn(1, "big") + ty(1, 'S', more) + be();
  ASSERT_EQ(read_debug(module), 0);
  ASSERT_EQ(get_debug_database().types().size(), 1u);
  const std::vector<std::uint8_t>& raw = get_debug_database().types()[0]->more->raw;
  EXPECT_GE(raw.size(), 4000u);
  EXPECT_LE(raw.size(), 4096u);
}

TEST_F(Ieee695Test, FunctionsAndBlocksGiveTheirVariablesTheirScope) {
  // Expected scopes: the global "total" and the function "main" span 0 to -1. "i", "r" and the
  // block "inner" take main's span from 0xC000 to main's end at 0xC040. "j" takes inner's span
  // from 0xC010 to 0xC020.
  Module module;
  module.debug = bb(3, 0, "main.c") +
                 // A global at depth 0 waits for its ASN.
                 nn(1, "total") + atn(1, 5, 3) + asn(1, 0x80) +
                 bb(4, 0, "main", {8, 0x20, 0xC000}) + nn(2, "i") + atn(2, 4, 1, {2}) + nn(3, "r") +
                 atn(3, 4, 2, {5}) + bb(6, 0, "inner", {2, 0, 0xC010}) + nn(4, "j") + atn(4, 4, 1, {4}) +
                 be(0xC020) + be(0xC040) + be();
  ASSERT_EQ(read_debug(module), 0);
  DebugDatabase& db = get_debug_database();
  std::map<std::string, const debug_symbol_record*> symbols;
  for (const debug_symbol_record* s = db.symbols().head; s != nullptr; s = s->next) symbols[s->name.str()] = s;
  ASSERT_EQ(symbols.size(), 6u);
  struct Expected {
    const char* name;
    std::uint8_t attribute;
    std::int32_t address;
    std::int32_t scope_start;
    std::int32_t scope_end;
  };
  for (const Expected& e : {Expected{"total", 3, 0x80, 0, -1}, Expected{"main", 4, 0xC000, 0, -1},
                            Expected{"i", 1, 2, 0xC000, 0xC040}, Expected{"r", 2, 5, 0xC000, 0xC040},
                            Expected{"inner", 6, 0xC010, 0xC000, 0xC040}, Expected{"j", 1, 4, 0xC010, 0xC020}}) {
    const debug_symbol_record* s = symbols[e.name];
    ASSERT_NE(s, nullptr) << e.name;
    EXPECT_EQ(s->attribute, e.attribute) << e.name;
    EXPECT_EQ(s->address, e.address) << e.name;
    EXPECT_EQ(s->scope_start, e.scope_start) << e.name;
    EXPECT_EQ(s->scope_end, e.scope_end) << e.name;
  }
  // Stack variables carry the stack space of the block begun last.
  ASSERT_EQ(symbols["i"]->extra_info.size(), 1u);
  EXPECT_EQ(symbols["i"]->extra_info[0].type, 1);
  EXPECT_EQ(symbols["i"]->extra_info[0].bytes, (std::vector<std::uint8_t>{8, 0}));
  EXPECT_EQ(symbols["j"]->extra_info[0].bytes, (std::vector<std::uint8_t>{2, 0}));
  EXPECT_TRUE(symbols["r"]->extra_info.empty());
  // The address index holds the global and the blocks.
  std::vector<std::int32_t> addresses;
  for (const debug_address_record* a = db.addresses().head; a != nullptr; a = a->next) addresses.push_back(a->address);
  // Stack variables get no address entries; only the global's and the two blocks' addresses are
  // kept.
  EXPECT_EQ(addresses, (std::vector<std::int32_t>{0x80, 0xC000, 0xC010}));
}

TEST_F(Ieee695Test, AnUnnamedAttribute9MovesTheLastSymbolsScope) {
  Module module;
  // The ATN with index 0 and attribute 9 sets the scope start of the last symbol, f, to 0x10.
  module.debug = bb(3, 0, "m") + bb(4, 0, "f", {0, 0, 0x100}) + atn(0, 0, 9, {0x10}) + be(0x200) + be();
  ASSERT_EQ(read_debug(module), 0);
  ASSERT_NE(get_last_debug_symbol(), nullptr);
  EXPECT_EQ(get_last_debug_symbol()->name, "f");
  EXPECT_EQ(get_last_debug_symbol()->scope_start, 0x10);
}

TEST_F(Ieee695Test, SourceBlocksGiveFilesAndLines) {
  Module module;
  module.debug = bb(5, 0, "main.c", {2024, 1, 1}) + atn(0, 0, 7, {10, 1}) + asn(0, 0xC000) +
                 bb(5, 0, "inc/io.h") + atn(0, 0, 7, {3, 0}) + asn(0, 0xC100) + be() + atn(0, 0, 7, {11, 2}) +
                 asn(0, 0xC004) + be();
  ASSERT_EQ(read_debug(module), 0);
  EXPECT_EQ(get_debug_database().files(), (std::vector<ShortText>{"main.c", "inc\\io.h"}));
  std::vector<std::array<std::int32_t, 3>> lines;
  for (const debug_line_record* l = get_debug_database().lines().head; l != nullptr; l = l->next) {
    lines.push_back({l->address, l->file, l->line});
  }
  // The lines come out sorted by address, with file indexes starting at 1: io.h's line at 0xC100
  // comes last even though it was read second.
  EXPECT_EQ(lines, (std::vector<std::array<std::int32_t, 3>>{{0xC000, 1, 10}, {0xC004, 1, 11}, {0xC100, 2, 3}}));
}

// The readers' entry, value and exit lines, and the store's, each time stamped 0.
TEST_F(Ieee695Test, TheReadersAndTheStoreWriteTheLoaderTrace) {
  Module module;
  module.data = asp(0x1000) + ld({1, 2}) + module_end();
  module.debug = bb(1, 0, "types") + nn(1, "point") + ty(0x101, 'S', {}) + nn(2, "count") + ty(0x102, 'T', {}) + be();
  // The lambda loads the data through the module entry and then reads the debug part, so both
  // readers and the store write into one trace.
  const std::string trace = traced([&] {
    const std::string name = write("app.695", module.build());
    EXPECT_EQ(test_support::load_through_module(ieee695_module_entry(), name), 0);
    EXPECT_EQ(read_debug(module), 0);
  });
  for (const char* line :
       {"[00000000]    DEBUG_DLL_OPEN_695: Opening IEEE695 file...\r\n", "     Get_mb: Get Module Begin Info\r\n", "GET_AS: Reading ASW...\r\n", "GET_AS: Reading ASP...\r\n",
        "DEBUG_DLL_LOAD_695: Loading binary information...\r\n", "     SEND_LOAD:\r\n",
        "Block address = $00001000, length = $02\r\n", "Seeking to IEEE File byte location $",
        "PUT_OBJECT_RECORD: Loading binary records into PC memory...\r\n", "Object Record: Data Bytes = $0102\r\n",
        "GET_BB: Reading Block type ... \r\n", "Get_str: point\r\n", "PUT_DEBUG_TYPE:\r\n",
        "Debug Type: Name = count\r\n", "Success.\r\n"}) {
    EXPECT_NE(trace.find(line), std::string::npos) << line;
  }
  const std::string first_type = "Note - This is the first created debug type record.";
  // Two types are stored, but the first-type note appears only once.
  EXPECT_EQ(trace.find(first_type), trace.rfind(first_type)) << "only the first type says so";
  EXPECT_EQ(trace.find("DEBUGTEXT : error in keeping routine depth"), std::string::npos);
  // Every routine's entry is matched by an exit, so the depth returns to 0 and no depth error is
  // logged.
  EXPECT_EQ(loader_trace().depth, 0);
}

TEST_F(Ieee695Test, PublicSymbolsComeFromTheExternalPart) {
  Module module;
  // ni names an index, ati gives its attribute and asi its address. extern_fn, declared through
  // the 0xE9 and 0xF4 records without an asi, gets no symbol.
  module.externals = ni(1, "main") + ati(1, 0, 19) + asi(1, 0xC000) + ni(2, "buffer") + ati(2, 0, 8) +
                     asi(2, 0x100) + ModuleBytes{0xE9} + number(3) + name("extern_fn") + ModuleBytes{0xF4} + numbers({3, 0}) +
                     ni(4, "constant") + ati(4, 0, 16) + asi(4, 7);
  ASSERT_EQ(read_debug(module), 0);
  std::vector<std::pair<std::string, std::int32_t>> symbols;
  for (const debug_symbol_record* s = get_debug_database().symbols().head; s != nullptr; s = s->next) {
    symbols.emplace_back(s->name.str(), s->address);
    EXPECT_EQ(s->scope_start, 0);
    EXPECT_EQ(s->scope_end, -1);
  }
  EXPECT_EQ(symbols, (std::vector<std::pair<std::string, std::int32_t>>{
                         {"buffer", 0x100}, {"constant", 7}, {"main", 0xC000}}));
  std::vector<std::int32_t> addresses;
  for (const debug_address_record* a = get_debug_database().addresses().head; a != nullptr; a = a->next) {
    addresses.push_back(a->address);
  }
  EXPECT_EQ(addresses, (std::vector<std::int32_t>{0x100, 0xC000}));
}

TEST_F(Ieee695Test, BrokenDebugPartsGiveTheirCodes) {
  struct Case {
    const char* what;
    ModuleBytes debug;
    ModuleBytes externals;
    std::uint8_t code;
  };
  // 258 nested blocks, or 257 nested source blocks, exceed the nesting space and give code 12.
  ModuleBytes deep = bb(3, 0, "m");
  for (int i = 0; i < 257; ++i) deep += bb(6, 0, "b", {0, 0, 0});
  ModuleBytes many_files = bb(5, 0, "a.c");
  for (int i = 0; i < 256; ++i) many_files += bb(5, 0, "b.c");
  const std::vector<Case> cases{
      {"unknown block type", bb(7, 0, "x") + be(), {}, 11},
      {"type block without its end", bb(1, 0, "types") + nn(1, "a") + ty(1, 'S'), {}, 11},
      {"type record without its name", bb(1, 0, "types") + ty(1, 'S') + be(), {}, 11},
      {"module block ending early", bb(3, 0, "m") + bb(4, 0, "f", {0, 0, 0x100}), {}, 11},
      {"function without its numbers", bb(3, 0, "m") + bb(4, 0, "f") + be(1) + be(), {}, 11},
      {"unknown record in a module block", bb(3, 0, "m") + ModuleBytes{0xE5, 1} + be(), {}, 11},
      {"blocks nested too deeply", deep, {}, 12},
      {"source blocks nested too deeply", many_files, {}, 12},
      {"line without line number", bb(5, 0, "a.c") + atn(0, 0, 7, {10}) + asn(0, 0x100) + be(), {}, 11},
      {"line after another attribute", bb(5, 0, "a.c") + atn(0, 0, 1, {10}) + asn(0, 0x100) + be(), {}, 11},
      {"source block ending early", bb(5, 0, "a.c") + atn(0, 0, 7, {10, 1}), {}, 11},
      {"assembler block ending early", bb(10, 0, "asm") + bb(10, 0, "inner") + be(), {}, 11},
      {"assembler block pointing back", bb(1, 0, "t") + be() + bb(10, 1, "asm") + be(), {}, 11},
      {"assembler block pointing past 4 GiB", bb(10, 0xFFFFFFF0, "asm") + be(), {}, 11},
      {"unknown byte in the external part", {}, ni(1, "x") + ModuleBytes{0x42}, 11},
      {"broken ATN in the external part", {}, ModuleBytes{0xF1, letter('N'), 1, 0, 1}, 11},
  };
  for (const Case& c : cases) {
    Module module;
    module.debug = c.debug;
    module.externals = c.externals;
    EXPECT_EQ(read_debug(module), c.code) << c.what;
  }
  // The last case's unknown byte 0x42 leaves a status line that shows it in hex.
  EXPECT_EQ(status_lines().back(), "External Section Error - Unknown Character Detected($42).");
}

TEST_F(Ieee695Test, AssemblerBlocksAreSkipped) {
  // Type-10 blocks are skipped either up to their matching end, when the value is 0, or to the
  // given position. The position here is the length of the block's own header plus the skipped
  // bytes. Either way only the source block after them adds a file.
  const ModuleBytes skipped = bb(4, 0, "f", {0, 0, 0}) + be(1);
  const ModuleBytes lines = bb(5, 0, "a.c") + atn(0, 0, 7, {1, 0}) + asn(0, 0x100) + be();
  Module by_length;
  by_length.debug = bb(10, 0, "asm") + skipped + be() + lines;
  ASSERT_EQ(read_debug(by_length), 0);
  EXPECT_EQ(get_debug_file_count(), 1);
  // The database is cleared so the second count starts from zero.
  clear_debug_database();
  const ModuleBytes head = bb(10, 0, "asm");
  Module by_position;
  by_position.debug = bb(10, static_cast<std::uint32_t>(head.size() + skipped.size()), "asm") + skipped + lines;
  ASSERT_EQ(read_debug(by_position), 0);
  EXPECT_EQ(get_debug_file_count(), 1);
}

TEST_F(Ieee695Test, ErrorTexts) {
  // Codes 2 to 15 each have their own text; 0 and 16 fall through to "Unknown".
  const std::vector<std::pair<std::uint8_t, std::string>> texts{
      {2, "ERROR - Invalid string in 695 file."},
      {3, "ERROR - Invalid count/number in 695 file."},
      {4, "ERROR - Invalid 695 header, no Module Beginning."},
      {5, "ERROR - Invalid 695 header, no Address Descriptor."},
      {6, "ERROR - Invalid 695 header, missing File Part Pointer."},
      {7, "ERROR - Invalid 695 header, null Expansion or Data File Part."},
      {8, "ERROR - Invalid 695 header, Invalid Expansion File Part."},
      {9, "ERROR - Not an ABSOLUTE 695 file, can not be loaded."},
      {10, "ERROR - Invalid 695 file Section Address."},
      {11, "ERROR - Invalid 695 file debug block."},
      {12, "ERROR - Insufficient space to load 695 debug info."},
      {13, "ERROR - Not enough memory to allocate data structures."},
      {14, "ERROR - Number too larger in IEEE695 value."},
      {15, "ERROR - 695 file ends without its Module End record."},
      {0, "ERROR - Unknown"},
      {16, "ERROR - Unknown"},
  };
  for (const auto& [code, text] : texts) EXPECT_EQ(error_text(code), text) << int(code);
}

}  // namespace
}  // namespace vx::loaders
