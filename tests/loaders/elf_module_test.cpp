/*
 * Unit tests of the ELF module's entry points, run on images that ElfImageBuilder builds in memory
 * and writes to a temporary file. The fixture wraps each entry: load runs the whole load driver,
 * open calls only the open entry, test_entry runs the test entry and closes, and error_text reads
 * the text for the current error code. Tests then inspect elf_module()'s tables, the records the
 * driver stored, the status lines and the dialogs logged by the scripted responder. Several tests
 * patch the built bytes at ELF32 header offsets so that tables and extents lie outside the file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loaders/current_debug_context.h"
#include "loaders/elf_module.h"
#include "platform/scripted_dialogs.h"
#include "platform/ws/input.h"
#include "platform/ws/messages.h"
#include "tests/loaders/elf_image_builder.h"
#include "tests/loaders/loader_test_support.h"

namespace vx::loaders {
namespace {

using test_support::counting;
using test_support::ElfImageBuilder;
using test_support::ElfSectionSpec;
using test_support::ElfSegmentSpec;
using test_support::put_u16;
using test_support::put_u32;
using test_support::Record;
using test_support::simple_elf;
using test_support::stored_records;

// Same responder setup as the fixture tests: script_ answers and logs every dialog for the whole
// test, and the previous responder is restored on teardown.
class ElfModuleTest : public test_support::LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    previous_responder_ = platform::install_dialog_responder(&script_);
    start_object_loading();
  }
  void TearDown() override {
    platform::install_dialog_responder(previous_responder_);
    LoaderTest::TearDown();
  }

  // Writes the image as app.elf and runs the full load driver; mode picks object bytes only, or
  // object bytes and debug information.
  bool load(const std::vector<std::uint8_t>& bytes, std::uint8_t mode = load_object_bytes) {
    return LOAD_OBJECT_FILE(ShortText(write("app.elf", bytes)), mode);
  }

  // The open entry alone, as the load driver calls it; the error code.
  std::uint8_t open(const std::vector<std::uint8_t>& bytes) {
    // Every helper writes to app.elf, so each call overwrites the file the previous one wrote.
    current_debug_context().module.load_file_name = ShortText(write("app.elf", bytes));
    DEBUG_DLL_OPEN_ELF();
    return get_debug_dll_error();
  }

  // Runs the test entry and reads its error code before closing, so no case leaves a file open for
  // the next.
  std::uint8_t test_entry(const std::vector<std::uint8_t>& bytes) {
    current_debug_context().module.load_file_name = ShortText(write("app.elf", bytes));
    DEBUG_DLL_TEST_ELF();
    const std::uint8_t code = get_debug_dll_error();
    DEBUG_DLL_CLOSE_ELF();
    return code;
  }

  // The error entry builds the text from whatever code set_debug_dll_error or the last entry left.
  std::string error_text() {
    DEBUG_DLL_ERROR_ELF();
    return get_debug_dll_error_text().str();
  }

  // Counts only form dialogs in the log, since the address question is asked as a form.
  std::size_t forms_asked() const {
    std::size_t count = 0;
    for (const platform::DialogRecord& r : script_.log()) count += r.type == platform::DialogRecord::Type::form;
    return count;
  }

  platform::ScriptedResponder script_;
  platform::DialogResponder* previous_responder_ = nullptr;
};

TEST_F(ElfModuleTest, NameAndFilter) {
  DEBUG_DLL_NAME_ELF();
  EXPECT_EQ(current_debug_context().module.module_name, "ELF/DWARF");
  EXPECT_EQ(DEBUG_DLL_FILTER_ELF(), "ELF/DWARF(2.0) | *.elf;*.abs;*.bin;*.out");
  EXPECT_EQ(DEBUG_DLL_FILTER_ELF().size(), 40u);
}

// Codes without their own text, here 0, 24 and 255, read "ERROR - Unknown", while code 23 reads as
// an empty string.
TEST_F(ElfModuleTest, ErrorTexts) {
  const std::vector<std::pair<std::uint8_t, std::string>> cases{
      {0, "ERROR - Unknown"},
      {2, "ERROR - Invalid ELF header."},
      {9, "ERROR - ELF file contains no section headers."},
      {12, "ERROR - ELF file contains no .debug_line section. Recompile file to include DWARF 2.0 debug information."},
      {18, "ERROR - Debug information is not Dwarf version 2.0. "},
      {20, "ERROR - Memory allocation error. "},
      {21, "ERROR - DWARF line number information is not version 2.0  Debug information not loaded."},
      {22, "ERROR - DWARF debug abbreviation information is not valid  Debug information not loaded."},
      {23, ""},
      {24, "ERROR - Unknown"},
      {255, "ERROR - Unknown"},
  };
  for (const auto& [code, text] : cases) {
    set_debug_dll_error(code);
    EXPECT_EQ(error_text(), text) << int{code};
  }
}

// prog.abs is never written, so loading it finds the prog.elf beside it and stores its four bytes
// at 0x1000. When neither file exists, the error text names the .elf path that was looked for.
TEST_F(ElfModuleTest, AMissingFileIsLookedForWithTheExtensionElf) {
  const std::vector<std::uint8_t> image = simple_elf(0x1000, counting(4)).build();
  write("prog.elf", image);
  ASSERT_TRUE(LOAD_OBJECT_FILE(ShortText(path("prog.abs")), load_object_bytes));
  EXPECT_EQ(stored_records(), (std::vector<Record>{{0x1000, counting(4)}}));

  current_debug_context().module.load_file_name = ShortText(path("none.abs"));
  DEBUG_DLL_TEST_ELF();
  EXPECT_EQ(get_debug_dll_error(), elf_no_file);
  EXPECT_EQ(error_text(), "ERROR - Load file " + path("none.elf") + " does not exist.");
}

// Each case builds a one-segment image, changes one header field and runs the test entry. The code
// and status lines must match, and the file must end closed. A foreign machine passes the test
// entry silently; its warning comes only at load.
TEST_F(ElfModuleTest, HeaderChecksOfTheTest) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::uint8_t code;
    std::vector<std::string> lines;
  };
  auto with = [](auto change) {
    ElfImageBuilder elf = simple_elf(0x1000, counting(4));
    change(elf);
    return elf.build();
  };
  std::vector<std::uint8_t> not_elf = simple_elf(0x1000, counting(4)).build();
  // Changing the second identification byte breaks the ELF magic number.
  not_elf[1] = 'X';
  std::vector<std::uint8_t> short_elf = simple_elf(0x1000, counting(4)).build();
  // 51 bytes is one short of the 52-byte ELF32 header. It is refused with the same code as a bad
  // magic number and prints no status line.
  short_elf.resize(51);
  const std::vector<Case> cases{
      {"accepted", with([](ElfImageBuilder&) {}), 0, {}},
      {"not ELF", not_elf, 2, {}},
      {"shorter than its header", short_elf, 2, {}},
      {"64-bit", with([](ElfImageBuilder& e) { e.ei_class = 2; }), 8, {"ERROR - ELF file is not 32 bit format."}},
      {"little-endian", with([](ElfImageBuilder& e) { e.ei_data = 1; }), 5,
       {"ERROR - ELF file format is not Big Endian."}},
      {"relocatable", with([](ElfImageBuilder& e) { e.e_type = 1; }), 3,
       {"ERROR - File is not an executable ELF file."}},
      {"shared object", with([](ElfImageBuilder& e) { e.e_type = 3; }), 3,
       {"ERROR - File is not an executable ELF file."}},
      {"no program headers", with([](ElfImageBuilder& e) { e.segments.clear(); }), 6,
       {"ERROR - ELF file contains no program headers."}},
      {"another machine", with([](ElfImageBuilder& e) { e.e_machine = 20; }), 0, {}},
  };
  for (const Case& c : cases) {
    status_output().lines.clear();
    EXPECT_EQ(test_entry(c.bytes), c.code) << c.what;
    EXPECT_EQ(status_lines(), c.lines) << c.what;
    EXPECT_FALSE(elf_module().file_open) << c.what;
  }
}

// A 40-byte file is taken by no module, so the driver prints its single generic line and the
// module adds none.
TEST_F(ElfModuleTest, AFileNoModuleTakesIsReportedByTheDriverOnly) {
  std::vector<std::uint8_t> short_elf = simple_elf(0x1000, counting(4)).build();
  short_elf.resize(40);
  EXPECT_FALSE(load(short_elf));
  ASSERT_EQ(status_lines().size(), 1u);
  EXPECT_EQ(status_lines()[0], "Error (" + path("app.elf") + ") : File not found -or- Unknown file type.");
}

TEST_F(ElfModuleTest, KnownMachinesLoadSilentlyOthersAfterAWarning) {
  // Machines 71 and 58 load without a line; 20 and 0 load too, but their first status line is the
  // unknown-architecture warning.
  for (const std::uint16_t machine : {71, 58, 20, 0}) {
    status_output().lines.clear();
    ElfImageBuilder elf = simple_elf(0x1000, counting(4));
    elf.e_machine = machine;
    ASSERT_TRUE(load(elf.build())) << machine;
    const bool warned = status_lines().front() == "WARNING - Unknown value specified for target architecture";
    EXPECT_EQ(warned, machine != 71 && machine != 58) << machine;
  }
}

// Covers two ways to lack loadable bytes: a segment of type 4 instead of a load segment, and a
// load segment with no file bytes though its memory size is 64. Both fail the open with
// elf_no_loadable_segments, and the second prints nothing.
TEST_F(ElfModuleTest, WithoutLoadableBytesTheOpenFails) {
  ElfImageBuilder no_load = simple_elf(0x1000, counting(4));
  no_load.segments[0].type = 4;
  EXPECT_EQ(open(no_load.build()), elf_no_loadable_segments);
  EXPECT_FALSE(elf_module().file_open);
  // Closes between the opens, so the second open starts from an empty module.
  DEBUG_DLL_CLOSE_ELF();

  ElfImageBuilder empty = simple_elf(0x1000, counting(4));
  empty.segments[0] = {0x1000, {}, 0x1000, 64};
  EXPECT_EQ(open(empty.build()), elf_no_loadable_segments);
  EXPECT_TRUE(status_lines().empty());
}

// Without a section header table, a debug load still hands out the object bytes and prints two
// warning lines instead of failing.
TEST_F(ElfModuleTest, WithoutSectionTableTheBytesLoadAfterTwoWarnings) {
  ElfImageBuilder elf = simple_elf(0x1000, counting(4));
  elf.section_table = false;
  ASSERT_TRUE(load(elf.build(), load_object_and_debug));
  EXPECT_EQ(stored_records(), (std::vector<Record>{{0x1000, counting(4)}}));
  EXPECT_EQ(status_lines(), (std::vector<std::string>{"WARNING - ELF/DWARF file contains no section header table.",
                                                      "No debug information will be loaded."}));
}

// Segments are sorted by address, and each is cut into blocks of at most 256 bytes. The 600-byte
// segment at 0x1000 gives 256 bytes at 0x1000, 256 at 0x1100 and 88 at 0x1200. The touching
// segments, 10 bytes at 0x2000 and 3 at 0x200A, stay separate records, for 5 records and 10 + 600
// + 3 = 613 bytes.
TEST_F(ElfModuleTest, SegmentsAreHandedOutInAddressOrderInBlocksWithinEachSegment) {
  ElfImageBuilder elf;
  elf.segments = {
      {0x2000, counting(10, 0x80), 0x2000},
      {0x1000, counting(600), 0x1000},
      {0x200A, counting(3, 0xF0), 0x200A},
  };
  elf.sections.push_back({".text", counting(4), 1, 6, 0x1000});
  ASSERT_TRUE(load(elf.build()));
  const std::vector<std::uint8_t> big = counting(600);
  EXPECT_EQ(stored_records(), (std::vector<Record>{
                                  {0x1000, {big.begin(), big.begin() + 256}},
                                  {0x1100, {big.begin() + 256, big.begin() + 512}},
                                  {0x1200, {big.begin() + 512, big.end()}},
                                  {0x2000, counting(10, 0x80)},
                                  {0x200A, counting(3, 0xF0)},
                              }));
  EXPECT_EQ(current_debug_context().module.object_record_count, 5);
  EXPECT_EQ(current_debug_context().module.object_byte_count, 613);
}

// Drives the load entry by hand: each call prepares one block, read back through
// get_block_address, get_block_length and get_block_data, and a length of 0 marks the end. The two
// segments at 0x3000 come out in header order after the one at 0x1000. A call after the end still
// reports 0.
TEST_F(ElfModuleTest, SegmentsAtTheSameAddressKeepTheirHeaderOrder) {
  ElfImageBuilder elf;
  elf.segments = {{0x3000, {1, 2}, 0x3000}, {0x1000, {9}, 0x1000}, {0x3000, {3, 4}, 0x3000}};
  elf.sections.push_back({".text", counting(4), 1, 6, 0x1000});
  ASSERT_EQ(open(elf.build()), 0);
  std::vector<Record> blocks;
  for (DEBUG_DLL_LOAD_ELF(); get_block_length() != 0; DEBUG_DLL_LOAD_ELF()) {
    std::array<std::uint8_t, block_capacity> data{};
    get_block_data(data);
    blocks.push_back({get_block_address(), {data.begin(), data.begin() + get_block_length()}});
  }
  EXPECT_EQ(blocks, (std::vector<Record>{{0x1000, {9}}, {0x3000, {1, 2}}, {0x3000, {3, 4}}}));
  DEBUG_DLL_LOAD_ELF();
  EXPECT_EQ(get_block_length(), 0);
}

// The lowest address comes from the zero-filled 256-byte segment at 0x0080. The highest is 0x800F,
// the last of the 16 bytes at 0x8000. The segment at 0x9000 with memory size 0 adds nothing, and
// only the segment with file bytes is kept in segments.
TEST_F(ElfModuleTest, ImageBoundsCoverZeroFilledSegments) {
  ElfImageBuilder elf;
  elf.segments = {{0x8000, counting(16), 0x8000}, {0x0080, {}, 0x0080, 0x100}, {0x9000, {}, 0x9000, 0}};
  elf.sections.push_back({".text", counting(4), 1, 6, 0x8000});
  ASSERT_EQ(open(elf.build()), 0);
  EXPECT_EQ(elf_module().image_lowest, 0x0080u);
  EXPECT_EQ(elf_module().image_highest, 0x800Fu);
  EXPECT_EQ(elf_module().segments.size(), 1u);
}

// The listed sections follow index 0, so .data is 1 through .note at 7. Allocated sections with
// bytes are kept, ordered by address with ties by index: .bss 3 and .rodata 5 at 0x0100, then
// .data 1 at 0x0200 and .text 4 at 0x1000. Left out are .debug_line with flags 0, .empty with no
// bytes, and .note of type 4.
TEST_F(ElfModuleTest, AllocatableSectionsAscendByAddressEqualOnesInIndexOrder) {
  ElfImageBuilder elf = simple_elf(0x1000, counting(4));
  elf.sections = {
      {".data", counting(2), 1, 3, 0x0200},  {".debug_line", counting(3), 1, 0, 0},
      {".bss", counting(5), 8, 3, 0x0100},   {".text", counting(4), 1, 6, 0x1000},
      {".rodata", counting(1), 1, 2, 0x0100}, {".empty", {}, 1, 2, 0x0050},
      {".note", counting(4), 4, 2, 0x0010},
  };
  ASSERT_EQ(open(elf.build()), 0);
  EXPECT_EQ(elf_module().allocatable_sections, (std::vector<std::int32_t>{3, 5, 1, 4}));
  DEBUG_DLL_CLOSE_ELF();

  elf.sections = {{".debug_line", counting(3), 1, 0, 0}};
  // With no allocatable section left, the open fails and the file ends closed.
  EXPECT_EQ(open(elf.build()), elf_no_allocatable_sections);
  EXPECT_FALSE(elf_module().file_open);
}

// Lookups match the whole name and its letter case and return the lower index of duplicates, 3 for
// the .debug_loc pair at 3 and 4. A 300-character name is kept as its first 255.
TEST_F(ElfModuleTest, SectionsAreFoundByTheirWholeNameLowestIndexFirst) {
  ElfImageBuilder elf = simple_elf(0x1000, counting(4));
  elf.sections.push_back({".debug", counting(1)});
  elf.sections.push_back({".debug_loc", counting(2)});
  elf.sections.push_back({".debug_loc", counting(3)});
  elf.sections.push_back({std::string(300, 'n'), counting(1)});
  ASSERT_EQ(open(elf.build()), 0);
  EXPECT_EQ(find_elf_section(".debug_loc"), 3);
  EXPECT_EQ(find_elf_section(".DEBUG_LOC"), std::nullopt);
  EXPECT_EQ(find_elf_section(".debug_l"), std::nullopt);
  EXPECT_EQ(elf_module().section_names[5], ShortText(std::string(255, 'n')));
  const ElfExtent extent = elf_section_extent(3);
  EXPECT_EQ(extent.end - extent.start, 2u);
}

// Builds two segments, the second running at 0x0040 but stored at 0xE800, so one physical address
// differs from its virtual one and is not zero. with_vxcrt0 adds a .vxcrt0 section after .text.
ElfImageBuilder two_address_elf(bool with_vxcrt0 = false) {
  ElfImageBuilder elf;
  elf.segments = {{0xE000, counting(4), 0xE000}, {0x0040, counting(2, 0x50), 0xE800}};
  elf.sections.push_back({".text", counting(4), 1, 6, 0xE000});
  if (with_vxcrt0) elf.sections.push_back({".vxcrt0", counting(2), 1, 6, 0xE004});
  return elf;
}

// Physical placement keeps header order because 0xE000 is below 0xE800; virtual placement puts the
// 0x0040 segment first.
const std::vector<Record> physical_records{{0xE000, counting(4)}, {0xE800, counting(2, 0x50)}};
const std::vector<Record> virtual_addresses{{0x0040, counting(2, 0x50)}, {0xE000, counting(4)}};

// Yes stores the segments at their physical addresses and No at their virtual ones. Each load asks
// again, so the count reaches 2.
TEST_F(ElfModuleTest, PhysicalAddressesAreAskedForWhenSomeDifferAndAreNotZero) {
  script_.answer_form(platform::result_yes);
  ASSERT_TRUE(load(two_address_elf().build()));
  EXPECT_EQ(stored_records(), physical_records);
  ASSERT_EQ(forms_asked(), 1u);
  // Only the first 79 characters of the form text are compared.
  EXPECT_EQ(script_.log()[0].text.substr(0, 79),
            "Warning: This file may utilize the p_paddr field in the ELF program header(s)  ");

  script_.answer_form(platform::result_no);
  ASSERT_TRUE(load(two_address_elf().build()));
  EXPECT_EQ(stored_records(), virtual_addresses);
  EXPECT_EQ(forms_asked(), 2u);
}

// In one case each physical address equals its virtual one; in the other both are 0. Neither case
// asks, and both load at virtual addresses.
TEST_F(ElfModuleTest, NoQuestionWhenAllPhysicalAddressesMatchOrAreZero) {
  for (const std::uint32_t second_paddr : {0x0040u, 0u}) {
    ElfImageBuilder elf = two_address_elf();
    elf.segments[0].paddr = second_paddr == 0 ? 0 : elf.segments[0].vaddr;
    elf.segments[1].paddr = second_paddr;
    ASSERT_TRUE(load(elf.build()));
    EXPECT_EQ(stored_records(), virtual_addresses);
  }
  EXPECT_EQ(forms_asked(), 0u);
}

// A .vxcrt0 section makes the loader take physical addresses without showing a form.
TEST_F(ElfModuleTest, AStartupSectionChoosesPhysicalAddressesWithoutAsking) {
  ASSERT_TRUE(load(two_address_elf(true).build()));
  EXPECT_EQ(stored_records(), physical_records);
  EXPECT_EQ(forms_asked(), 0u);
  // The choice stays for the run: a file whose p_paddr are all 0 now loads at 0.
  ElfImageBuilder zero = simple_elf(0x1000, counting(3));
  zero.segments[0].paddr = 0;
  ASSERT_TRUE(load(zero.build()));
  EXPECT_EQ(stored_records(), (std::vector<Record>{{0, counting(3)}}));
}

// reset_elf_module clears the kept choice, so each answer starts fresh. The keys reach the form
// before it opens, and ticking its check box clears ask_address_choice. A second load then reuses
// the answer with no new form.
TEST_F(ElfModuleTest, DontAskAgainKeepsTheAnswerForTheRestOfTheRun) {
  for (const platform::DialogResult answer : {platform::result_no, platform::result_yes}) {
    reset_elf_module();
    // Tab from Yes over No and Help to the check box, tick it; then the answer.
    for (int i = 0; i < 3; ++i) ws::input::press_key(ws::vk::tab);
    ws::input::press_key(ws::vk::space);
    script_.answer_form(answer);
    ASSERT_TRUE(load(two_address_elf().build()));
    EXPECT_FALSE(elf_module().ask_address_choice);
    const std::size_t asked = forms_asked();
    ASSERT_TRUE(load(two_address_elf().build()));
    EXPECT_EQ(forms_asked(), asked) << "no second question";
    EXPECT_EQ(stored_records(), answer == platform::result_yes ? physical_records : virtual_addresses);
  }
}

// With no responder installed, the question is answered Yes on its own and the answer is written
// to stderr; ask_address_choice stays set.
TEST_F(ElfModuleTest, WithNobodyToAskPhysicalAddressesAreTaken) {
  platform::install_dialog_responder(nullptr);
  ::testing::internal::CaptureStderr();
  const bool loaded = load(two_address_elf().build());
  const std::string written = ::testing::internal::GetCapturedStderr();
  platform::install_dialog_responder(&script_);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(stored_records(), physical_records);
  EXPECT_NE(written.find("[dialog answer] Yes"), std::string::npos);
  EXPECT_TRUE(elf_module().ask_address_choice);
}

// A .debug_info section without .debug_abbrev makes the debug load fall back to object bytes, with
// two warning lines and debug info marked absent.
TEST_F(ElfModuleTest, MissingDebugSectionsGiveWarningsAndObjectBytes) {
  ElfImageBuilder elf = simple_elf(0x1000, counting(4));
  elf.sections.push_back({".debug_info", counting(8)});
  ASSERT_TRUE(load(elf.build(), load_object_and_debug));
  EXPECT_EQ(stored_records(), (std::vector<Record>{{0x1000, counting(4)}}));
  EXPECT_EQ(status_lines(), (std::vector<std::string>{"WARNING - ELF file does not contains DWARF 2.0 debug_abbrev section.",
                                                      "Debug information will not be loaded"}));
  EXPECT_FALSE(elf_module().debug_info_present);
}

// With abbreviation and info sections but no .debug_line, the debug entry fails and closes the
// file. Adding a .line section changes the code to elf_dwarf_1.
TEST_F(ElfModuleTest, DebugWithoutLineSectionNamesTheFirstVersion) {
  for (const bool dwarf_1 : {true, false}) {
    ElfImageBuilder elf = simple_elf(0x1000, counting(4));
    elf.sections.push_back({".debug_abbrev", {0}});
    elf.sections.push_back({".debug_info", {}});
    if (dwarf_1) elf.sections.push_back({".line", counting(4)});
    ASSERT_EQ(open(elf.build()), 0);
    DEBUG_DLL_DEBUG_ELF();
    EXPECT_EQ(get_debug_dll_error(), dwarf_1 ? elf_dwarf_1 : elf_no_debug_line);
    EXPECT_FALSE(elf_module().file_open);
    DEBUG_DLL_CLOSE_ELF();
    DEBUG_DLL_CLOSE_ELF();
  }
}

// The location list section is read into dynamic_byte_array when it has file bytes: 12 bytes for a
// type-1 section, none for type 8. Either way the debug entry returns 0.
TEST_F(ElfModuleTest, TheDebugEntryReadsTheLocationListsWholeAndNoMore) {
  for (const std::uint32_t type : {1u, 8u}) {
    ElfImageBuilder elf = simple_elf(0x1000, counting(4));
    elf.sections.push_back({".debug_abbrev", {0}});
    elf.sections.push_back({".debug_info", {}});
    elf.sections.push_back({".debug_line", {}});
    elf.sections.push_back({".debug_loc", counting(12, 0x40), type});
    std::vector<std::uint8_t> bytes = elf.build();
    // A NOBITS section may claim any size: it has no bytes in the file.
    if (type == 8) put_u32(bytes, elf.section_header_at(5) + 20, 0xFFFFFFF0);
    ASSERT_EQ(open(bytes), 0) << type;
    DEBUG_DLL_DEBUG_ELF();
    EXPECT_EQ(get_debug_dll_error(), 0) << type;
    EXPECT_EQ(elf_module().dynamic_byte_array, type == 1 ? counting(12, 0x40) : std::vector<std::uint8_t>{});
    DEBUG_DLL_CLOSE_ELF();
  }
}

// After close, the per-file tables are empty and the file is shut. use_p_paddr from the Yes and
// the cleared ask_address_choice stay for later files.
TEST_F(ElfModuleTest, CloseReleasesTheTablesAndKeepsTheRunWideChoice) {
  script_.answer_form(platform::result_yes);
  ASSERT_EQ(open(two_address_elf().build()), 0);
  elf_module().ask_address_choice = false;
  DEBUG_DLL_CLOSE_ELF();
  const ElfModule& m = elf_module();
  EXPECT_FALSE(m.file_open);
  EXPECT_TRUE(m.program_headers.empty() && m.section_headers.empty() && m.section_names.empty() &&
              m.allocatable_sections.empty() && m.segments.empty() && m.file_bytes.empty());
  EXPECT_TRUE(m.use_p_paddr);
  EXPECT_FALSE(m.ask_address_choice);
}

// One compilation unit whose only attribute is its producer.
ElfImageBuilder elf_with_producer(const std::string& producer) {
  ElfImageBuilder elf = simple_elf(0x1000, counting(4));
  // Abbreviation 1 is tag 0x11, compile unit, with no children and one attribute 0x25, producer,
  // in form 0x08, inline string. The 0, 0 pair ends its attributes, and a final 0 ends the table.
  elf.sections.push_back({".debug_abbrev", {1, 0x11, 0, 0x25, 0x08, 0, 0, 0}});
  // The unit header is a 4-byte length patched below, version 2 big-endian, abbreviation offset 0
  // and address size 4. Abbreviation code 1 and the producer string follow.
  std::vector<std::uint8_t> info{0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 4, 1};
  info.insert(info.end(), producer.begin(), producer.end());
  info.push_back(0);
  // The second 0 follows the producer's terminator as a null entry closing the unit.
  info.push_back(0);
  // The unit length excludes its own 4 bytes.
  put_u32(info, 0, static_cast<std::uint32_t>(info.size() - 4));
  elf.sections.push_back({".debug_info", info});
  return elf;
}

// Only "mw eabi ppc c-compiler", in upper or lower case, gives kind 2; every other producer, an
// unknown one included, gives 1.
TEST_F(ElfModuleTest, TheProducerSetsTheCompilerKind) {
  const std::vector<std::pair<std::string, std::uint8_t>> cases{
      {"ICC6812", 1}, {"other", 1}, {"mw eabi ppc c-compiler", 2}, {"A6812", 1}, {"A6812 V2", 1}, {"MW EABI PPC C-Compiler", 2},
  };
  for (const auto& [producer, kind] : cases) {
    ASSERT_EQ(open(elf_with_producer(producer).build()), 0) << producer;
    EXPECT_TRUE(elf_module().debug_info_present);
    EXPECT_EQ(get_debug_compiler_kind(), kind) << producer;
    DEBUG_DLL_CLOSE_ELF();
  }
}

// A failed open must leave no segment, section or byte count behind. Only the next image's one
// segment at 0x1000, its .text at index 1 and its 4 remaining bytes may show.
TEST_F(ElfModuleTest, AFailedOpenLeavesNothingForTheNextFile) {
  ElfImageBuilder no_sections = simple_elf(0x4000, counting(8));
  no_sections.sections = {{".comment", counting(3)}};
  EXPECT_EQ(open(no_sections.build()), elf_no_allocatable_sections);
  ASSERT_EQ(open(simple_elf(0x1000, counting(4)).build()), 0);
  ASSERT_EQ(elf_module().segments.size(), 1u);
  EXPECT_EQ(elf_module().segments[0].load_address, 0x1000u);
  EXPECT_EQ(elf_module().allocatable_sections, (std::vector<std::int32_t>{1}));
  EXPECT_EQ(elf_module().bytes_remaining, 4u);
}

// Segments over one stretch of the file: a small file asking for many times its bytes is refused
// before anything is handed out; the same segments over bytes of their own load.
TEST_F(ElfModuleTest, SegmentsAskingForMoreBytesThanTheFileHoldsAreRefused) {
  // First, 40 segments of 64 bytes each over their own bytes open with 40 × 64 = 2560 bytes
  // remaining. Then every program header is pointed at the first segment's offset, with file and
  // memory size reaching the end of the file. The total asked is 40 times that stretch, more than
  // the file holds, so the open fails with elf_out_of_memory.
  ElfImageBuilder elf = simple_elf(0x1000, counting(64));
  for (std::uint32_t i = 1; i < 40; ++i) elf.segments.push_back({0x1000 + 0x100 * i, counting(64), 0x1000 + 0x100 * i});
  std::vector<std::uint8_t> bytes = elf.build();
  ASSERT_EQ(open(bytes), 0);
  EXPECT_EQ(elf_module().bytes_remaining, 40u * 64u);
  DEBUG_DLL_CLOSE_ELF();
  const auto shared = static_cast<std::uint32_t>(bytes.size() - elf.segment_offsets[0]);
  for (std::size_t i = 0; i < elf.segments.size(); ++i) {
    // In an ELF32 program header, offset 4 is p_offset, 16 is p_filesz and 20 is p_memsz.
    put_u32(bytes, ElfImageBuilder::program_header_at(i) + 4, static_cast<std::uint32_t>(elf.segment_offsets[0]));
    put_u32(bytes, ElfImageBuilder::program_header_at(i) + 16, shared);
    put_u32(bytes, ElfImageBuilder::program_header_at(i) + 20, shared);
  }
  EXPECT_EQ(open(bytes), elf_out_of_memory);
  EXPECT_FALSE(elf_module().file_open);
}

// Hostile files: every table and extent is checked against the file.
TEST_F(ElfModuleTest, TablesAndExtentsOutsideTheFileAreRefused) {
  struct Case {
    const char* what;
    void (*spoil)(ElfImageBuilder& elf, std::vector<std::uint8_t>& bytes);
    std::uint8_t code;
  };
  // Each case spoils one field of a good image. Offsets 16 and 20 of a section header are
  // sh_offset and sh_size, and offsets 4 and 16 of a program header are p_offset and p_filesz. A
  // wrapping offset is one whose sum with the size overflows 32 bits.
  const std::vector<Case> cases{
      {"program headers past the end",
       [](ElfImageBuilder&, std::vector<std::uint8_t>& b) { put_u32(b, ElfImageBuilder::e_phoff_at, 0xFFFFFFF0); },
       elf_no_program_headers},
      {"too many program headers",
       [](ElfImageBuilder&, std::vector<std::uint8_t>& b) { put_u16(b, ElfImageBuilder::e_phnum_at, 0xFFFF); },
       elf_no_program_headers},
      {"section headers past the end",
       [](ElfImageBuilder&, std::vector<std::uint8_t>& b) { put_u32(b, ElfImageBuilder::e_shoff_at, 0xFFFFFFF0); },
       elf_no_section_headers},
      {"short section headers",
       [](ElfImageBuilder&, std::vector<std::uint8_t>& b) { put_u16(b, ElfImageBuilder::e_shentsize_at, 8); },
       elf_no_section_headers},
      {"name section beyond the table",
       [](ElfImageBuilder&, std::vector<std::uint8_t>& b) { put_u16(b, ElfImageBuilder::e_shstrndx_at, 50); },
       elf_no_section_headers},
      {"section bytes past the end",
       [](ElfImageBuilder& e, std::vector<std::uint8_t>& b) { put_u32(b, e.section_header_at(1) + 20, 0x7FFFFFFF); },
       elf_invalid_header},
      {"section offset wraps",
       [](ElfImageBuilder& e, std::vector<std::uint8_t>& b) { put_u32(b, e.section_header_at(1) + 16, 0xFFFFFFFF); },
       elf_invalid_header},
      {"segment bytes past the end",
       [](ElfImageBuilder&, std::vector<std::uint8_t>& b) {
         put_u32(b, ElfImageBuilder::program_header_at(0) + 16, 0x10000);
       },
       elf_invalid_header},
      {"segment offset wraps",
       [](ElfImageBuilder&, std::vector<std::uint8_t>& b) {
         put_u32(b, ElfImageBuilder::program_header_at(0) + 4, 0xFFFFFFFE);
       },
       elf_invalid_header},
  };
  // For every case, the open fails with the listed code, leaves the file closed and prints exactly
  // the text that code maps to. A full load of the same bytes fails too.
  for (const Case& c : cases) {
    status_output().lines.clear();
    ElfImageBuilder elf = simple_elf(0x1000, counting(4));
    std::vector<std::uint8_t> bytes = elf.build();
    c.spoil(elf, bytes);
    EXPECT_EQ(open(bytes), c.code) << c.what;
    EXPECT_FALSE(elf_module().file_open) << c.what;
    set_debug_dll_error(c.code);
    EXPECT_EQ(status_lines(), std::vector<std::string>{error_text()}) << c.what;
    DEBUG_DLL_CLOSE_ELF();
    EXPECT_FALSE(load(bytes)) << c.what;
  }
}

// When e_shentsize is larger than 40, only the first 40 bytes of each header are read. Copies of
// each header plus 8 filler bytes are appended, the table is pointed at them, and lookups and
// allocation still match the untouched image.
TEST_F(ElfModuleTest, LongerSectionHeadersAreReadByTheirFirstFortyBytes) {
  ElfImageBuilder elf = simple_elf(0x1000, counting(4));
  elf.sections.push_back({".debug_loc", counting(6, 0x30)});
  std::vector<std::uint8_t> bytes = elf.build();
  // Re-lay the section headers 48 bytes apart at the end of the file.
  const std::size_t count = elf.sections.size() + 2;
  const std::size_t table = bytes.size();
  for (std::size_t i = 0; i < count; ++i) {
    const auto header = bytes.begin() + static_cast<std::ptrdiff_t>(elf.section_header_at(i));
    bytes.insert(bytes.end(), header, header + 40);
    bytes.insert(bytes.end(), 8, 0xEE);
  }
  put_u32(bytes, ElfImageBuilder::e_shoff_at, static_cast<std::uint32_t>(table));
  put_u16(bytes, ElfImageBuilder::e_shentsize_at, 48);
  ASSERT_EQ(open(bytes), 0);
  EXPECT_EQ(find_elf_section(".debug_loc"), 2);
  EXPECT_EQ(elf_module().allocatable_sections, (std::vector<std::int32_t>{1}));
}

// A name offset of 0xFFFFFFF0 into the name section reads as an empty name and does not fail the
// open.
TEST_F(ElfModuleTest, SectionNamesOutsideTheFileAreEmpty) {
  ElfImageBuilder elf = simple_elf(0x1000, counting(4));
  std::vector<std::uint8_t> bytes = elf.build();
  put_u32(bytes, elf.section_header_at(1), 0xFFFFFFF0);
  ASSERT_EQ(open(bytes), 0);
  EXPECT_EQ(elf_module().section_names[1], ShortText());
}

}  // namespace
}  // namespace vx::loaders
