/*
 * Checks the ELF loader against executables built by real toolchains, comparing what it hands out
 * with the bytes two outside tools saw in the same files. A fixture base name picks the .elf,
 * .srec and .segments files that sit side by side. read_segments parses the .segments file,
 * srecord_bytes loads the .srec file through the S-record path, and expect_segments_loaded loads
 * the ELF and compares the two. Every test runs with a scripted dialog responder, installed in
 * SetUp and removed in TearDown, whose queued answers settle the physical-or-virtual address
 * question the loader may ask. The debug-load tests then check the exact status lines each file
 * produces.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "loaders/current_debug_context.h"
#include "loaders/elf_module.h"
#include "platform/scripted_dialogs.h"
#include "tests/loaders/loader_test_support.h"

// The fixtures are executables from real compilers and linkers; beside each
// lie objcopy's S-records of it and pyelftools' bytes of each PT_LOAD header
// (tests/fixtures/elf/regenerate.sh).
namespace vx::loaders {
namespace {

using test_support::ByteMap;
using test_support::bytes_of;
using test_support::Record;
using test_support::stored_records;

// VX_TEST_FIXTURES names the fixture root; every base name below is resolved in its elf
// subdirectory.
const std::filesystem::path elf_fixtures = std::filesystem::path(VX_TEST_FIXTURES) / "elf";

// One PT_LOAD header as dumped beside the fixture: both of its start addresses and the bytes
// placed from them.
struct SegmentBytes {
  std::uint32_t vaddr;
  std::uint32_t paddr;
  std::vector<std::uint8_t> bytes;
};

// Parses base.segments as one segment per line with three whitespace-separated fields: a hex
// vaddr, a hex paddr and a run of hex byte pairs. Blank lines and lines starting with '#' are
// skipped, and segments keep file order.
std::vector<SegmentBytes> read_segments(const std::string& base) {
  std::vector<SegmentBytes> segments;
  std::istringstream lines(test::read_file((elf_fixtures / (base + ".segments")).string()));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string vaddr, paddr, hex;
    fields >> vaddr >> paddr >> hex;
    // std::stoul with base 16 accepts the addresses with or without a 0x prefix and throws on a
    // field that is not hex.
    SegmentBytes segment{static_cast<std::uint32_t>(std::stoul(vaddr, nullptr, 16)),
                         static_cast<std::uint32_t>(std::stoul(paddr, nullptr, 16)),
                         {}};
    // Two hex digits make one byte, so "0a1b" gives 0x0A then 0x1B. The i + 1 bound drops an odd
    // trailing digit, and an empty hex field gives a segment with no bytes.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
      segment.bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    segments.push_back(segment);
  }
  return segments;
}

// Adds a scripted dialog responder to the loader fixture, so a load that asks the address question
// takes its answer from script_ instead of a real dialog.
class ElfFixtureTest : public test_support::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    // The previous responder is kept so TearDown can put it back before the base fixture tears
    // down. It is installed before start_object_loading, so every load in the test meets script_.
    previous_responder_ = platform::install_dialog_responder(&script_);
    start_object_loading();
  }
  void TearDown() override {
    platform::install_dialog_responder(previous_responder_);
    LoaderTest::TearDown();
  }

  // What objcopy's S-records hold, read by the S-record module.
  ByteMap srecord_bytes(const std::string& base) {
    // EXPECT rather than ASSERT, so a failed load still returns whatever records were stored for
    // the caller to check. Format 1 is what the loader reports after reading S-records.
    EXPECT_TRUE(LOAD_OBJECT_FILE(ShortText((elf_fixtures / (base + ".srec")).string()), load_object_bytes)) << base;
    EXPECT_EQ(get_object_file_format(), 1) << base;
    return bytes_of(stored_records());
  }

  // Loads the executable and checks its records against pyelftools' segments
  // placed by the chosen address field.
  void expect_segments_loaded(const std::string& base, bool physical) {
    // SCOPED_TRACE tags every failure below with the fixture name, including failures from the
    // record loop.
    SCOPED_TRACE(base);
    ASSERT_TRUE(LOAD_OBJECT_FILE(ShortText((elf_fixtures / (base + ".elf")).string()), load_object_bytes));
    // A successful ELF load reports format 3 here, against 1 for S-records.
    EXPECT_EQ(get_object_file_format(), 3);
    const std::vector<Record> records = stored_records();
    ByteMap expected;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    // expected maps each address to its byte, with segments placed at paddr or at vaddr. ranges
    // holds each non-empty segment as a half-open span, so 16 bytes at 0xE000 give [0xE000,
    // 0xE010).
    for (const SegmentBytes& s : read_segments(base)) {
      const std::uint32_t start = physical ? s.paddr : s.vaddr;
      for (std::size_t i = 0; i < s.bytes.size(); ++i) expected[static_cast<std::uint32_t>(start + i)] = s.bytes[i];
      if (!s.bytes.empty()) ranges.emplace_back(start, start + static_cast<std::uint32_t>(s.bytes.size()));
    }
    // An empty fixture would make the equality below pass with nothing compared.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(bytes_of(records), expected);
    // Beyond matching bytes, every handed-out record must be at most 256 bytes and lie wholly
    // inside one segment. For example, 8 bytes at 0xE00C end at 0xE014 and fail against [0xE000,
    // 0xE010).
    for (const Record& r : records) {
      ASSERT_LE(r.bytes.size(), 256u);
      const std::uint32_t start = static_cast<std::uint32_t>(r.address);
      const std::uint32_t end = start + static_cast<std::uint32_t>(r.bytes.size());
      bool inside_one = false;
      for (const auto& [first, last] : ranges) inside_one = inside_one || (start >= first && end <= last);
      EXPECT_TRUE(inside_one) << "a block crosses a segment end at " << std::hex << start;
    }
  }

  // Holds the queued form answers and logs every dialog it is asked; the tests read that log back
  // through log().
  platform::ScriptedResponder script_;
  platform::DialogResponder* previous_responder_ = nullptr;
};

// For each fixture, the loader's bytes at physical addresses must equal the pyelftools segments
// exactly and must contain every byte of the objcopy S-records. The Yes queued before each load
// answers the address question for a file whose physical and virtual addresses differ.
TEST_F(ElfFixtureTest, ObjectBytesAreThoseOfObjcopyAndPyelftools) {
  for (const char* base :
       {"s08_counter", "s08_stack_auto", "ppc_two_units", "hc11_paddr", "s08_srecord_text", "ppc_dwarf4", "ppc_dwarf5"}) {
    const ByteMap by_objcopy = srecord_bytes(base);
    ASSERT_FALSE(by_objcopy.empty()) << base;
    script_.answer_form(platform::result_yes);
    expect_segments_loaded(base, true);
    // objcopy writes section contents only; the loader also hands out the
    // padding between sections of one segment, which pyelftools shows.
    const ByteMap loaded = bytes_of(stored_records());
    // Only objcopy's addresses are walked, so extra loader bytes pass while a missing or differing
    // byte fails.
    for (const auto& [address, byte] : by_objcopy) {
      const auto found = loaded.find(address);
      ASSERT_NE(found, loaded.end()) << base << " lacks " << std::hex << address;
      EXPECT_EQ(found->second, byte) << base << " at " << std::hex << address;
    }
  }
}

// Runs object-only loads at virtual addresses. The two S08 programs report nothing, and the
// PowerPC one reports only the unknown-machine warning and asks no question. The 68HC11 one asks
// once, and its No puts the lowest record at the run address 0x0040.
TEST_F(ElfFixtureTest, CompilersOutputLoadsWithTheExpectedLinesAndQuestions) {
  const std::string unknown_machine = "WARNING - Unknown value specified for target architecture";
  for (const char* base : {"s08_counter", "s08_stack_auto"}) {
    // status_output collects lines across loads, so each file's lines are cleared before it loads.
    status_output().lines.clear();
    expect_segments_loaded(base, false);
    EXPECT_TRUE(status_lines().empty()) << base;
  }
  status_output().lines.clear();
  expect_segments_loaded("ppc_two_units", false);
  EXPECT_EQ(status_lines(), std::vector<std::string>{unknown_machine});
  EXPECT_TRUE(script_.log().empty()) << "every p_paddr equals its p_vaddr";

  // The data segment of the 68HC11 program is stored at 0xE800 and runs at 0x0040.
  script_.answer_form(platform::result_no);
  expect_segments_loaded("hc11_paddr", false);
  // Exactly one dialog is asked: the address question, answered from the queued No.
  ASSERT_EQ(script_.log().size(), 1u);
  EXPECT_EQ(script_.log()[0].answer, "No");
  EXPECT_EQ(stored_records().front().address, 0x0040);
}

// Opens the PowerPC executable through the open entry alone and checks the tables it builds. It
// expects both DWARF sections found, a non-empty string extent, and .debug_info located at its
// section's file start. It also expects allocatable sections strictly ascending by address and
// image bounds from 0x10000 to 0x100CF inclusive.
TEST_F(ElfFixtureTest, TablesOfALinkedProgram) {
  current_debug_context().module.load_file_name = ShortText((elf_fixtures / "ppc_two_units.elf").string());
  DEBUG_DLL_OPEN_ELF();
  ASSERT_EQ(get_debug_dll_error(), 0);
  const ElfModule& m = elf_module();
  EXPECT_TRUE(m.debug_abbrev_present);
  EXPECT_TRUE(m.debug_info_present);
  EXPECT_NE(m.debug_str.end, m.debug_str.start);
  ASSERT_TRUE(find_elf_section(".debug_info"));
  EXPECT_EQ(m.debug_info_offset, elf_section_extent(*find_elf_section(".debug_info")).start);
  // .text, .rodata, .data and .bss by address.
  ASSERT_EQ(m.allocatable_sections.size(), 4u);
  // Strictly less, so no two of these four sections may share an address.
  for (std::size_t i = 1; i < m.allocatable_sections.size(); ++i) {
    EXPECT_LT(m.section_headers[static_cast<std::size_t>(m.allocatable_sections[i - 1])].sh_addr,
              m.section_headers[static_cast<std::size_t>(m.allocatable_sections[i])].sh_addr);
  }
  EXPECT_EQ(m.image_lowest, 0x10000u);
  EXPECT_EQ(m.image_highest, 0x100CFu) << "the zero-filled .bss counts";
  DEBUG_DLL_CLOSE_ELF();
}

// A full object-and-debug load of each compiler's output must store records and count at least one
// debug file. It may emit no status line except the unknown-machine warning.
TEST_F(ElfFixtureTest, DebugInformationOfTheCompilersLoads) {
  const std::string unknown_machine = "WARNING - Unknown value specified for target architecture";
  for (const char* base : {"s08_counter", "s08_stack_auto", "ppc_two_units"}) {
    status_output().lines.clear();
    EXPECT_TRUE(LOAD_OBJECT_FILE(ShortText((elf_fixtures / (std::string(base) + ".elf")).string()), load_object_and_debug))
        << base;
    EXPECT_FALSE(stored_records().empty()) << base;
    EXPECT_GT(get_debug_file_count(), 0) << base;
    // Each other line is reported as its own failure naming the file, so every unexpected message
    // shows.
    for (const std::string& line : status_lines()) {
      if (line != unknown_machine) ADD_FAILURE() << base << ": " << line;
    }
  }
}

// Object bytes load whatever the debug information; the debugger's load of a
// version it cannot read fails with its reason.
TEST_F(ElfFixtureTest, LaterDwarfVersionsAreAWarningWhenOnlyObjectBytesAreLoaded) {
  for (const char* base : {"ppc_dwarf4", "ppc_dwarf5"}) {
    SCOPED_TRACE(base);
    const ShortText file((elf_fixtures / (std::string(base) + ".elf")).string());
    status_output().lines.clear();
    ASSERT_TRUE(LOAD_OBJECT_FILE(file, load_object_bytes));
    // This is equality with the S-record bytes, not the containment checked in the first test.
    EXPECT_EQ(bytes_of(stored_records()), srecord_bytes(base));
    EXPECT_EQ(status_lines(), (std::vector<std::string>{"WARNING - Unknown value specified for target architecture",
                                                        "WARNING - Debug information is not Dwarf version 2.0. ",
                                                        "Debug information will not be loaded"}));
    status_output().lines.clear();
    // The same file under load_object_and_debug fails, and its last status line is the
    // version-check error.
    EXPECT_FALSE(LOAD_OBJECT_FILE(file, load_object_and_debug));
    EXPECT_EQ(status_lines().back(), "ERROR - Debug information is not Dwarf version 2.0. ");
  }
}

// In a debug load, the 68HC11 executable's line table is refused after three warning lines. An
// object-only load of the same file still succeeds, and the queued Yes puts its first record at
// the physical address 0xE000.
TEST_F(ElfFixtureTest, AVersion3LineTableEndsTheDebugLoad) {
  const ShortText file((elf_fixtures / "hc11_paddr.elf").string());
  script_.answer_form(platform::result_yes);
  EXPECT_FALSE(LOAD_OBJECT_FILE(file, load_object_and_debug));
  const std::vector<std::string> lines = status_lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.back(), "ERROR - DWARF line number information is not version 2.0  Debug information not loaded.");
  // The three lines just before the final error, in order.
  EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end() - 1),
            (std::vector<std::string>{"Warning - DWARF line information not compliant with version 2.0",
                                      "DWARF line information begins or ends unexpectedly",
                                      "Attempting to continue loading DWARF information"}));
  script_.answer_form(platform::result_yes);
  ASSERT_TRUE(LOAD_OBJECT_FILE(file, load_object_bytes)) << "its object bytes load";
  EXPECT_EQ(stored_records().front().address, 0xE000);
}

}  // namespace
}  // namespace vx::loaders
