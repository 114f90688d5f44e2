/*
 * Tests how algorithm-file lines become module state and engine settings through
 * apply_keyword_line, and how the USER and RESET_ON_USER readers and the RangeList table behave.
 * It also tests the CRC16 check and the reading of an algorithm file's text. Lines are applied in
 * order to the current run context, so a line sees what earlier lines left, such as the invalid
 * flag. Each fixture test starts from ProgrammerTest's fresh state, and reset_module_state clears
 * that state part way through a test.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/kstring.h"
#include "programmer/engine/algorithm_file.h"
#include "programmer/engine/module_state.h"
#include "programmer/script/current_run.h"
#include "programmer_fixture.h"

namespace vx::programmer {
namespace {

using test::ProgrammerTest;

class AlgorithmFileTest : public ProgrammerTest {
 protected:
  // Applies each line in the given order, the same way a file would be read line by line.
  void lines_of(std::initializer_list<const char*> lines) {
    for (const char* line : lines) apply_keyword_line(current_run_context(), line);
  }
};

// Ranges touch when one's end plus one is the other's start, such as 0x7FF then 0x800. They join
// in either order of adding. 0x700..0xFFF overlaps 0..0x7FF instead, and the two are kept as
// separate entries.
TEST(RangeList, TouchingRangesJoinAndOverlappingOnesStaySeparate) {
  RangeList joined;
  joined.add(0, 0x7FF);
  joined.add(0x800, 0xFFF);
  ASSERT_EQ(joined.count, 1u);
  EXPECT_EQ(joined.ranges[0].start, 0u);
  EXPECT_EQ(joined.ranges[0].end, 0xFFFu);

  RangeList below;
  below.add(0x800, 0xFFF);
  below.add(0, 0x7FF);
  ASSERT_EQ(below.count, 1u);
  EXPECT_EQ(below.ranges[0].start, 0u);

  RangeList overlapping;
  overlapping.add(0, 0x7FF);
  overlapping.add(0x700, 0xFFF);
  EXPECT_EQ(overlapping.count, 2u);
}

TEST(RangeList, ASixteenthRangeIsRefused) {
  RangeList list;
  // Each range is 0x80 long and starts 0x100 after the last one, so no two of them touch.
  for (std::uint32_t n = 0; n < RangeList::capacity; ++n) ASSERT_TRUE(list.add(n * 0x100, n * 0x100 + 0x7F));
  EXPECT_FALSE(list.add(0x10000, 0x10010));
  // 0xE80 follows 0xE7F, the end of the range added at n = 14, so it joins that range and takes no
  // new slot.
  EXPECT_TRUE(list.add(0xE80, 0xE90)) << "joining needs no room";
  EXPECT_EQ(list.count, RangeList::capacity);
}

TEST_F(AlgorithmFileTest, RangesAndBlockingFromTheirColumns) {
  // The two ADDR_RANGE lines touch and join into 0..0xFFF. BLOCKING_MASK columns are mask, low and
  // high. MOVE_ADDRESSES columns are first, last and new first.
  lines_of({"ADDR_RANGE=00000000/000007FF/", "ADDR_RANGE=00000800/00000FFF/", "PRESERVE_RANGE=00000100/000001FF/",
            "CRC_KEEPOUT_RANGE=0000FFB0/0000FFBF/", "BLOCKING_MASK=0000003F/00001000/0000FFFF/",
            "MOVE_ADDRESSES=00008000/0000BFFF/00018000/"});
  const ModuleState& module = module_state();
  EXPECT_FALSE(module.invalid);
  ASSERT_EQ(module.module_ranges.count, 1u);
  EXPECT_EQ(module.module_ranges.ranges[0].end, 0xFFFu);
  EXPECT_TRUE(module.preserve_ranges.contains(0x180));
  // Range ends are inclusive, so 0xFFBF, the last keep-out address, is contained.
  EXPECT_TRUE(module.crc_keepout_ranges.contains(0xFFBF));
  EXPECT_TRUE(module.blocking);
  EXPECT_EQ(module.blocking_mask, 0x3Fu);
  EXPECT_EQ(module.blocking_low, 0x1000u);
  EXPECT_EQ(module.blocking_high, 0xFFFFu);
  ASSERT_EQ(module.remap.count, 1u);
  EXPECT_EQ(module.remap.triples[0].new_first, 0x18000);
}

// A wrong separator is treated differently by keyword. On BLOCKING_MASK the line is just ignored,
// but on a nine-bit trim line it makes the whole file invalid.
TEST_F(AlgorithmFileTest, WrongSlashColumnsMakeFreeTextOrAnInvalidFile) {
  apply_keyword_line(current_run_context(), "BLOCKING_MASK=0000003F-");
  EXPECT_FALSE(module_state().blocking);
  EXPECT_FALSE(module_state().invalid) << "a missing \"/\" makes free text";
  apply_keyword_line(current_run_context(), "09BIT_TRIM=003A/003B/01/FFAF/FFAE-00007A12/");
  EXPECT_TRUE(module_state().invalid) << "the nine-bit trims must have every \"/\"";
}

// Once a file is invalid, later well-formed lines no longer store anything.
TEST_F(AlgorithmFileTest, AFieldThatIsNoNumberMakesTheFileInvalid) {
  apply_keyword_line(current_run_context(), "PRESERVE_RANGE=0000X000/00000FFF/");
  EXPECT_TRUE(module_state().invalid);
  EXPECT_EQ(module_state().preserve_ranges.count, 0u);
  apply_keyword_line(current_run_context(), "ADDR_RANGE=00000000/000007FF/");
  EXPECT_EQ(module_state().module_ranges.count, 0u) << "later lines count as invalid too";
}

TEST_F(AlgorithmFileTest, TablesWithoutRoomMakeTheFileInvalid) {
  // Fifteen keep-out ranges with gaps between them all fit. The sixteenth finds no room and cannot
  // join any of them, so the file becomes invalid.
  for (std::uint32_t n = 0; n < 15; ++n) {
    apply_keyword_line(current_run_context(), "CRC_KEEPOUT_RANGE=" + hex_long(n * 0x100) + "/" + hex_long(n * 0x100 + 0x10) + "/");
  }
  EXPECT_FALSE(module_state().invalid);
  apply_keyword_line(current_run_context(), "CRC_KEEPOUT_RANGE=00100000/00100010/");
  EXPECT_TRUE(module_state().invalid);

  reset_module_state();
  // Same limit for the move table: the sixteenth triple marks the file invalid.
  for (std::uint32_t n = 0; n < 15; ++n) {
    apply_keyword_line(current_run_context(), "MOVE_ADDRESSES=" + hex_long(n * 0x100) + "/" + hex_long(n * 0x100 + 0x10) + "/00020000/");
  }
  EXPECT_FALSE(module_state().invalid);
  apply_keyword_line(current_run_context(), "MOVE_ADDRESSES=00100000/00100010/00020000/");
  EXPECT_TRUE(module_state().invalid);
}

TEST_F(AlgorithmFileTest, FlagKeywordsAreUpperCaseOnly) {
  // The lower-case "no_crc" is not recognised, so no_crc stays false. DEVICE_HAS_EEPROM shows up
  // as second_register_set. ERASE_CONFIRMATION keeps all the text after "=".
  lines_of({"no_crc", "NO_SERIALIZE", "SHORT_TABLE", "BLANK_MODULE_ONLY", "DEVICE_HAS_EEPROM", "ERASED_STATE=0",
            "PROGRAMMING_ALSO_DOES_VERIFY", "ERASE_CONFIRMATION=Erase it all?"});
  const ModuleState& module = module_state();
  EXPECT_FALSE(module.no_crc);
  EXPECT_TRUE(module.no_serialize);
  EXPECT_TRUE(module.short_table);
  EXPECT_TRUE(module.blank_module_only);
  EXPECT_TRUE(module.second_register_set);
  EXPECT_EQ(module.erased_value, 0);
  EXPECT_TRUE(module.programming_also_verifies);
  EXPECT_EQ(module.erase_confirmation, "Erase it all?");
}

// The bare keyword only sets the flag. The form with a value also sets the base address, here to
// 0x8000.
TEST_F(AlgorithmFileTest, NoBaseAddressWithAndWithoutItsValue) {
  apply_keyword_line(current_run_context(), "NO_BASE_ADDRESS");
  EXPECT_TRUE(module_state().no_base_address);
  EXPECT_EQ(module_state().cm_base_address, 0u);
  apply_keyword_line(current_run_context(), "NO_BASE_ADDRESS=00008000/");
  EXPECT_EQ(module_state().cm_base_address, 0x8000u);
}

TEST_F(AlgorithmFileTest, PagingKeywords) {
  // ADDRESS_PAGING's first column FFFF0000 is stored as its complement 0x0000FFFF, and its second
  // column as the offset. DZ_EEPROM_PAGING puts 0x40 in the fixed page's or_value.
  lines_of({"ADDRESS_PAGING=FFFF0000/00008000/", "SRECORD_SECTION_MASK=0000FFFF/", "DZ_EEPROM_PAGING=40/000000C0/",
            "S08_FLASH_PAGING=00/8000/BFFF/0078/", "S08_FLASH_PAGING=00/4000/7FFF/0079/"});
  const ModuleState& module = module_state();
  EXPECT_TRUE(module.address_paging);
  EXPECT_EQ(module.paging_complement, 0x0000FFFFu);
  EXPECT_EQ(module.paging_offset, 0x8000u);
  EXPECT_TRUE(module.section_masked);
  EXPECT_EQ(module.section_mask, 0xFFFFu);
  EXPECT_TRUE(module.fixed_page.in_use);
  EXPECT_EQ(module.fixed_page.or_value, 0x40);
  // The second S08_FLASH_PAGING line does not replace the first, so the window keeps register
  // 0x78.
  EXPECT_EQ(module.window.page_register, 0x78) << "the table holds one window";
}

// Only two reset conditions are kept. A third one overwrites slot 1, and the count stays at 2.
TEST_F(AlgorithmFileTest, ResetConditionsKeepTwo) {
  lines_of({"ERASE_REQUIRES_A_RESET=1800/01/01/", "ERASE_REQUIRES_A_RESET=1801/02/02/",
            "ERASE_REQUIRES_A_RESET=1802/04/04/"});
  const ModuleState& module = module_state();
  ASSERT_EQ(module.reset_condition_count, 2u);
  EXPECT_EQ(module.reset_conditions[0].address, 0x1800);
  EXPECT_EQ(module.reset_conditions[1].address, 0x1802) << "a third takes the second's place";
}

TEST_F(AlgorithmFileTest, TrimRangesAreScaled) {
  // The lower-case keyword is accepted here. The frequencies are divided by 1024: 32000000 gives
  // 31250 and 40000000 gives 39062.5.
  apply_keyword_line(current_run_context(), "trim_range=32000000/40000000/1.5     ");
  // trim is a reference into the engine settings, so the checks further down see what the later
  // lines change.
  const TrimSettings& trim = engine_settings().trim;
  EXPECT_DOUBLE_EQ(static_cast<double>(trim.reference_min), 31250.0);
  EXPECT_DOUBLE_EQ(static_cast<double>(trim.reference_max), 39062.5);
  EXPECT_DOUBLE_EQ(static_cast<double>(trim.trim_scale), 1.5);
  EXPECT_TRUE(trim.range_prescaled);
  EXPECT_FALSE(module_state().invalid);

  // This range leaves the maximum and the default reference at zero, while the file stays valid.
  apply_keyword_line(current_run_context(), "TRIM_RANGE=20000000/30000000/1.0     ");
  EXPECT_EQ(trim.reference_max, 0.0L);
  EXPECT_EQ(trim.default_reference, 0.0L);

  // ICS_RANGE divides by its third column instead: 312500 / 10 gives the same 31250. The scale
  // goes back to 1.0 and the range is not marked prescaled.
  apply_keyword_line(current_run_context(), "ICS_RANGE=312500   /390625   /10       /");
  EXPECT_DOUBLE_EQ(static_cast<double>(trim.reference_min), 31250.0);
  EXPECT_DOUBLE_EQ(static_cast<double>(trim.trim_scale), 1.0);
  EXPECT_FALSE(trim.range_prescaled);
}

TEST_F(AlgorithmFileTest, TheRequiredVersionStandsBehindTheKeyword) {
  // Versions 1.70 and 1.71 are accepted without a halt.
  for (const char* line : {"REQUIRES_QUILL_VERSION=1.70/", "REQUIRES_QUILL_VERSION=1.71/"}) {
    EXPECT_EQ(halt_of([&] { apply_keyword_line(current_run_context(), line); }), std::nullopt) << line;
  }
  EXPECT_FALSE(module_state().invalid);
  // 1.80 halts with code 14. The third line from the end of the output names the version that is
  // needed.
  EXPECT_EQ(halt_of([] { apply_keyword_line(current_run_context(), "REQUIRES_QUILL_VERSION=1.80/"); }), 14);
  EXPECT_EQ(lines()[lines().size() - 3], "      version 1.80 of the flash programmer.");
  apply_keyword_line(current_run_context(), "REQUIRES_QUILL_VERSION=1x80/");
  EXPECT_TRUE(module_state().invalid) << "the point is required";
}

TEST_F(AlgorithmFileTest, UserLinesDefineUpToSixCommands) {
  // Layout: a 22-character name whose first two letters are the mnemonic, a "1" or "0" for whether
  // it takes a parameter, a 10-character label that is trimmed, then "/min/max/" and the help
  // text.
  EXPECT_TRUE(read_user_line(current_run_context(), "USER=EP Erase page         1Offset    /00000000/0000EF4F/Erases a page."));
  const UserCommand& user = module_state().user_commands[0];
  EXPECT_EQ(user.name, "EP Erase page         ");
  EXPECT_TRUE(user.takes_parameter);
  EXPECT_EQ(user.label, "Offset");
  EXPECT_EQ(user.parameter_max, 0xEF4Fu);
  EXPECT_EQ(user.text, "Erases a page.");
  EXPECT_EQ(command_table().entries[command::first_user].mnemonic, "EP");
  EXPECT_TRUE(command_table().entries[command::first_user].enabled);
  // The name field is "XY more" plus 15 spaces, which is again 22 characters, followed by "0" for
  // no parameter and a blank label.
  const std::string another = "USER=" + std::string("XY more").append(15, ' ') + "0" + std::string(10, ' ') +
                              "/00000000/00000000/";
  // One command plus six more attempts is one past the table size, so the total stops at
  // user_command_count.
  for (int n = 0; n < 6; ++n) read_user_line(current_run_context(), another);
  EXPECT_EQ(module_state().user_command_total, user_command_count);
  // substr(15) drops "USER=XY more" and three spaces, 15 characters, while the new prefix "USER=ZZ
  // seventh" is also 15 long, so the name field keeps its width. The line counts as read even
  // though the table is full.
  EXPECT_TRUE(read_user_line(current_run_context(), "USER=ZZ seventh" + another.substr(15))) << "taken, so it is no title line";
  EXPECT_EQ(module_state().user_command_total, user_command_count);
  EXPECT_EQ(command_table().entries[command::last_user].mnemonic, "XY");
  EXPECT_FALSE(read_user_line(current_run_context(), "USER=EP missing slashes"));

  // The number is one-based, so 1 marks user_commands[0]. 9 is still read, but "-" in place of "/"
  // is refused.
  EXPECT_TRUE(read_reset_on_user_line(module_state(), "RESET_ON_USER=1/"));
  EXPECT_TRUE(module_state().user_commands[0].reset_after);
  EXPECT_TRUE(read_reset_on_user_line(module_state(), "RESET_ON_USER=9/"));
  EXPECT_FALSE(read_reset_on_user_line(module_state(), "RESET_ON_USER=1-"));
}

TEST(AlgorithmFileCrc, ChecksTheTextUpToTheMarkWhichEndsTheText) {
  test::TempDir dir;
  const auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir.file(name), std::ios::binary) << bytes;
    return ShortText(dir.file(name));
  };
  // The text runs up to the 0x1A mark. The two bytes after the mark are the CRC, low byte first,
  // so E4 1E is 0x1EE4. Anything after those two bytes is ignored.
  const FileCrc good = check_file_crc16(write("good.S8P", std::string("abc\x1A\xE4\x1E", 6) + "ignored"));
  EXPECT_TRUE(good.matches);
  EXPECT_EQ(good.computed, 0x1EE4);
  // The check fails when the CRC bytes are missing, when there is no mark, or when the text was
  // changed.
  EXPECT_FALSE(check_file_crc16(write("short.S8P", "abc\x1A")).matches);
  EXPECT_FALSE(check_file_crc16(write("nomark.S8P", "abc")).matches);
  EXPECT_FALSE(check_file_crc16(write("changed.S8P", std::string("abd\x1A\xE4\x1E", 6))).matches);

  // read_algorithm_text returns the text before the mark, or the whole file when there is no mark.
  // A file that starts with the mark gives an empty text, and a missing file gives nullopt.
  EXPECT_EQ(read_algorithm_text(dir.file("good.S8P")), "abc");
  EXPECT_EQ(read_algorithm_text(dir.file("nomark.S8P")), "abc");
  EXPECT_EQ(read_algorithm_text(write("empty.S8P", "\x1A\r\nNO_CRC")), "");
  EXPECT_EQ(read_algorithm_text(dir.file("missing.S8P")), std::nullopt);
}

}  // namespace
}  // namespace vx::programmer
