/*
 * Tests the DWARF 2 .debug_info reader. Each case builds abbreviation, info and string sections
 * with the test-support builders, runs analyze(), then checks the units and entries left in
 * dwarf_state(), the status lines and the module's error code. Attribute values are checked as the
 * byte arrays the reader stores, and value_number and value_text turn those arrays back into
 * numbers and text. Cases that analyze more than once call reset_dwarf_state() first, so each
 * analysis starts from an empty state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dwarf_test_support.h"
#include "loaders/current_debug_context.h"
#include "loaders/debug_context.h"
#include "loaders/dwarf_constants.h"

namespace vx::loaders {
namespace {

using test_support::Abbreviation;
using test_support::abbreviation_table;
using test_support::Bytes;
using test_support::DwarfSections;
using test_support::DwarfTest;
using test_support::info_unit;

// Status lines printed when a unit's declared length and the end of its entries disagree; they are
// compared as a whole list.
const std::vector<std::string> unit_warning{"Warning - DWARF information not compliant with version 2.0",
                                            "DWARF compilation unit header begins or ends unexpectedly",
                                            "Attempting to continue loading DWARF information"};
// Status lines printed when a unit's abbreviation offset names no table at the section start but
// is still accepted; the two-unit test expects them once.
const std::vector<std::string> abbreviation_warning{
    "Warning - DWARF information not compliant with version 2.0",
    "Invalid location specified for debug abbreviation information",
    "Attempting to continue loading DWARF information"};

// A compile unit whose one attribute has the given form, then a null entry.
DwarfSections one_attribute(std::uint16_t form, const Bytes& value, std::uint8_t address_size = 2) {
  DwarfSections s;
  // Abbreviation code 1 is a compile unit without children whose only attribute is AT_name in the
  // given form.
  s.abbrev = abbreviation_table({{1, dw::TAG_compile_unit, false, {{dw::AT_name, form}}}});
  // Entry code 1 and then the raw value bytes, with abbreviation offset 0 and the chosen address
  // size; FORM_addr reads according to this size.
  s.info = info_unit(Bytes().u8(1).raw(value), 0, address_size);
  return s;
}

// at() throws when the analysis kept no unit, entry or value, so a lost entry fails the test
// instead of reading out of range.
const dynamic_byte_array& first_value() { return dwarf_state().units.at(0).entries.at(0).values.at(0); }

class DwarfInfo : public DwarfTest {};

// Values are stored little-endian in as many bytes as the form takes from the section, and
// variable-length forms follow the same rule. ULEB 0xAC 0x02 is 300 = 0x12C and is stored as
// {0x2C, 0x01}. SLEB -2 is one byte and is stored as {0xFE}. Blocks and strings keep only their
// contents, without a length prefix or a terminator.
TEST_F(DwarfInfo, FormsAreStoredAsTheTableSays) {
  struct Case {
    const char* name;
    std::uint16_t form;
    Bytes value;
    dynamic_byte_array stored;
    std::uint8_t address_size = 2;
  };
  // The six long-udata ULEB bytes decode to 36 one-bits. Only the low 32 bits are kept, so the
  // value is stored as four 0xFF bytes padded with zeros to the six bytes read. Address size 8
  // reads 4 bytes.
  const Case cases[] = {
      {"data2 reversed", dw::FORM_data2, Bytes().u16(0x1234), {0x34, 0x12}},
      {"data4 reversed", dw::FORM_data4, Bytes().u32(0x12345678), {0x78, 0x56, 0x34, 0x12}},
      {"data8 reversed", dw::FORM_data8, Bytes().u32(1).u32(2), {2, 0, 0, 0, 1, 0, 0, 0}},
      {"addr of 2 bytes", dw::FORM_addr, Bytes().u16(0x8000), {0x00, 0x80}},
      {"addr of 4 bytes", dw::FORM_addr, Bytes().u32(0x10000), {0, 0, 1, 0}, 4},
      {"addr of another size reads 4", dw::FORM_addr, Bytes().u32(0x01020304), {4, 3, 2, 1}, 8},
      {"udata 0x80 0x01", dw::FORM_udata, Bytes().u8(0x80).u8(0x01), {0x80, 0x00}},
      {"sdata -2", dw::FORM_sdata, Bytes().sleb(-2), {0xFE}},
      {"ref_udata", dw::FORM_ref_udata, Bytes().uleb(300), {0x2C, 0x01}},
      {"long udata keeps its length", dw::FORM_udata, Bytes().u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF).u8(0xFF).u8(0x01),
       {0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
      {"string", dw::FORM_string, Bytes().str("main"), {'m', 'a', 'i', 'n'}},
      {"block1", dw::FORM_block1, Bytes().u8(2).u8(0x91).u8(0x7C), {0x91, 0x7C}},
      {"block2", dw::FORM_block2, Bytes().u16(1).u8(0x55), {0x55}},
      {"block4", dw::FORM_block4, Bytes().u32(1).u8(0x55), {0x55}},
      {"block", dw::FORM_block, Bytes().uleb(1).u8(0x55), {0x55}},
      {"flag", dw::FORM_flag, Bytes().u8(1), {1}},
      {"ref1", dw::FORM_ref1, Bytes().u8(0x20), {0x20}},
      {"ref4", dw::FORM_ref4, Bytes().u32(0x20), {0x20, 0, 0, 0}},
      {"indirect data2", dw::FORM_indirect, Bytes().uleb(dw::FORM_data2).u16(0x1234), {0x34, 0x12}},
      {"form 2 reads nothing", 2, Bytes(), {}},
      {"unknown form reads nothing", 0x30, Bytes(), {}},
      // Values that run past the section keep what the section holds.
      {"block past the section", dw::FORM_block1, Bytes().u8(200).u8(1).u8(2), {1, 2}},
      {"block4 of 4 GiB", dw::FORM_block4, Bytes().u32(0xFFFFFFFF).u8(7), {7}},
      {"string past the section", dw::FORM_string, Bytes().u8('a').u8('b'), {'a', 'b'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Resetting per case keeps first_value() on this case's unit rather than an earlier one.
    reset_dwarf_state();
    one_attribute(c.form, c.value, c.address_size).analyze();
    // Forms that read nothing and values cut by the section end also leave the error code at 0.
    EXPECT_EQ(get_debug_dll_error(), 0);
    EXPECT_EQ(first_value(), c.stored);
  }
}

// value_number reads at most the first four bytes, low byte first, so the five-byte array gives
// 0x04030201 and an empty array gives 0.
TEST_F(DwarfInfo, NumbersRebuildLittleEndian) {
  EXPECT_EQ(value_number({0x34, 0x12}), 0x1234u);
  EXPECT_EQ(value_number({0x80, 0x00}), 128u);
  EXPECT_EQ(value_number({1, 2, 3, 4, 5}), 0x04030201u);
  EXPECT_EQ(value_number({}), 0u);
}

TEST_F(DwarfInfo, IndirectFormsAreSeenByTheirOwnForm) {
  one_attribute(dw::FORM_indirect, Bytes().uleb(dw::FORM_data2).u16(0x1234)).analyze();
  const auto entry = entry_of(0, 0);
  ASSERT_TRUE(entry);
  // form() reports the form named inside the value, FORM_data2, not FORM_indirect.
  EXPECT_EQ(entry->form(dw::AT_name), dw::FORM_data2);
}

// Each value is read where it points: a whole string, a string past the section's first byte,
// a shared tail. Values outside the section are warned of once, with their count.
TEST_F(DwarfInfo, StrpReadsTheStringSectionWhereTheValuePoints) {
  DwarfSections s;
  // The string section is 19 bytes long: "first" at 0, "shared_tail" at 6 and an empty string at
  // 18, each with its terminator.
  s.str.str("first").str("shared_tail").str("");
  s.abbrev = abbreviation_table({{1, dw::TAG_variable, false,
                                  {{dw::AT_name, dw::FORM_strp}, {dw::AT_producer, dw::FORM_strp},
                                   {dw::AT_type, dw::FORM_strp}, {dw::AT_location, dw::FORM_strp},
                                   {dw::AT_byte_size, dw::FORM_strp}, {dw::AT_low_pc, dw::FORM_strp}}}});
  // Code 1 is followed by six 4-byte offsets: 0, 1 (inside "first"), 6, 13 (6 plus the 7
  // characters of "shared_"), 200 and 19. The last two lie past the 19-byte section.
  s.info = info_unit(Bytes().u8(1).u32(0).u32(1).u32(6).u32(6 + 7).u32(200).u32(19));
  s.analyze();
  const auto& values = dwarf_state().units.at(0).entries.at(0).values;
  EXPECT_EQ(value_text(values[0]), "first");
  EXPECT_EQ(value_text(values[1]), "irst");
  EXPECT_EQ(value_text(values[2]), "shared_tail");
  EXPECT_EQ(value_text(values[3]), "tail");
  EXPECT_TRUE(values[4].empty());
  EXPECT_TRUE(values[5].empty());
  // The two out-of-range offsets leave empty values; the warning is printed once, followed by a
  // line giving its count.
  EXPECT_EQ(status_lines(), (std::vector<std::string>{"Warning - illegal string in debug_string section",
                                                      "The warning above came 2 times."}));
}

// Only the kept characters of a string without an end are read.
TEST_F(DwarfInfo, StrpTextsAreCutAtTheLongestText) {
  DwarfSections s;
  // A zero byte, then 1000 'x' with no terminator; offset 1 points at the run.
  s.str.u8(0).raw(std::vector<std::uint8_t>(1000, 'x'));
  s.abbrev = abbreviation_table({{1, dw::TAG_variable, false, {{dw::AT_name, dw::FORM_strp}}}});
  s.info = info_unit(Bytes().u8(1).u32(1));
  s.analyze();
  // The text read is cut at 255 characters.
  EXPECT_EQ(value_text(first_value()), std::string(255, 'x'));
}

TEST_F(DwarfInfo, StrpWithoutStringSectionWarns) {
  one_attribute(dw::FORM_strp, Bytes().u32(1)).analyze();
  EXPECT_TRUE(first_value().empty());
  // With no string section at all, the offset is out of range, so the value is empty and the
  // warning comes once without a count line.
  EXPECT_EQ(status_lines(), std::vector<std::string>{"Warning - illegal string in debug_string section"});
}

TEST_F(DwarfInfo, StrpDirectReadStopsAtTheSectionEnd) {
  DwarfSections s;
  // The string section holds a zero byte, then 'a' and 'b' without a terminator.
  s.str.u8(0).raw(Bytes().u8('a').u8('b'));
  s.abbrev = abbreviation_table({{1, dw::TAG_variable, false, {{dw::AT_name, dw::FORM_strp}}}});
  // The abbreviation section follows the strings directly.
  s.info = info_unit(Bytes().u8(1).u32(2));
  s.analyze();
  // Offset 2 reads only "b" and stops at the section end instead of running into the abbreviation
  // bytes.
  EXPECT_EQ(value_text(first_value()), "b");
}

TEST_F(DwarfInfo, DepthFollowsChildrenAndNullEntries) {
  DwarfSections s;
  s.abbrev = abbreviation_table({{1, dw::TAG_compile_unit, true, {}},
                                 {2, dw::TAG_subprogram, true, {}},
                                 {3, dw::TAG_variable, false, {}}});
  // unit { sub {} (empty child list)  sub { var }  var }
  s.info = info_unit(Bytes().u8(1).u8(2).u8(0).u8(2).u8(3).u8(0).u8(3).u8(0));
  s.analyze();
  // Null entries end a child list and are not kept, so the eight bytes give five entries. The
  // depth rises after each entry whose abbreviation has children and falls at each null entry.
  std::vector<std::int32_t> depths;
  for (const auto& e : dwarf_state().units.at(0).entries) depths.push_back(e.depth);
  EXPECT_EQ(depths, (std::vector<std::int32_t>{0, 1, 1, 2, 1}));
  // The unit header takes 11 bytes, so entry bytes 1, 2, 0, 2 sit at offsets 11 to 14. Offset 14
  // is the second subprogram, which is kept as entry 2.
  EXPECT_EQ(find_entry_index(dwarf_state().units[0], 11 + 3), 2);
  // The last entry stands at 17; a null entry follows it.
  EXPECT_EQ(find_unit_holding(17), 0);
  // Offset 18 is the closing null entry, which is not a kept entry, so no unit is found and -1
  // comes back.
  EXPECT_EQ(find_unit_holding(18), -1);
}

TEST_F(DwarfInfo, AbbreviationOffsetGivenAsFileOffsetIsRepaired) {
  DwarfSections s;
  const Bytes entries = Bytes().u8(1).str("x");
  s.abbrev = abbreviation_table({{1, dw::TAG_compile_unit, false, {{dw::AT_name, dw::FORM_string}}}});
  // install() lays out the sections first, so abbrev_extent.start is known before the info units
  // that name it are built.
  s.install();
  const std::uint32_t file_offset = s.abbrev_extent.start;
  // Two identical units, each naming the abbreviation table by that offset instead of 0.
  s.info = info_unit(entries, file_offset).raw(info_unit(entries, file_offset));
  s.analyze();
  EXPECT_EQ(get_debug_dll_error(), 0);
  // Both units load, and the warning block comes only once for the two of them.
  EXPECT_EQ(status_lines(), abbreviation_warning);
  EXPECT_EQ(dwarf_state().units.size(), 2u);
  // The offset given as a file offset resolves to table 0.
  EXPECT_EQ(find_abbreviation_table(file_offset), 0);
}

TEST_F(DwarfInfo, UnmatchedAbbreviationOffsetIsCode22) {
  DwarfSections s;
  s.abbrev = abbreviation_table({{1, dw::TAG_compile_unit, false, {}}});
  s.info = info_unit(Bytes().u8(1), 0x777);
  // 0x777 matches no abbreviation table, and the test expects code 22.
  s.analyze();
  EXPECT_EQ(get_debug_dll_error(), 22);
}

TEST_F(DwarfInfo, VersionOtherThan2IsCode18) {
  DwarfSections s;
  s.abbrev = abbreviation_table({{1, dw::TAG_compile_unit, false, {}}});
  // A header built by hand: length 7, version 3, abbreviation offset 0, address size 2, then entry
  // code 1.
  s.info.u32(7).u16(3).u32(0).u8(2).u8(1);
  s.analyze();
  EXPECT_EQ(get_debug_dll_error(), 18);
}

TEST_F(DwarfInfo, EntriesRunningOverTheUnitEndMoveTheNextUnitBack) {
  DwarfSections s;
  s.abbrev = abbreviation_table({{1, dw::TAG_compile_unit, false, {{dw::AT_name, dw::FORM_data4}}}});
  // The first unit's length leaves out two bytes of its attribute.
  Bytes first;
  // Length 10 counts the 7 header bytes after the length field, the entry code and two of the four
  // data4 bytes. The unit therefore declares its end at 4 + 10 = 14.
  first.u32(2 + 4 + 1 + 3).u16(2).u32(0).u8(2).u8(1).u32(0x11223344);
  Bytes second = info_unit(Bytes().u8(1).u32(0x55667788));
  // The second unit starts where the first one's length says, inside the attribute.
  first.data.resize(first.size() - 2);
  s.info = first.raw(second);
  s.analyze();
  EXPECT_EQ(get_debug_dll_error(), 0);
  EXPECT_EQ(status_lines(), unit_warning);
  ASSERT_EQ(dwarf_state().units.size(), 2u);
  // The entry's value runs to offset 16, yet the second unit is still read from offset 14, and the
  // warning block is printed.
  EXPECT_EQ(dwarf_state().units[1].unit_offset, 14);
}

TEST_F(DwarfInfo, HostileHeadersEndWithTheModulesCodes) {
  struct Case {
    const char* name;
    std::vector<Abbreviation> abbreviations;
    Bytes info;
    std::uint8_t code;
  };
  // A compile unit with children and no attributes, shared by several cases.
  const std::vector<Abbreviation> unit_only{{1, dw::TAG_compile_unit, true, {}}};
  // Duplicate abbreviation codes and an entry code missing from the table end with code 22. A
  // wrapping length, an empty unit and a unit of only null entries load without error.
  const Case cases[] = {
      {"duplicate abbreviation code",
       {{1, dw::TAG_compile_unit, true, {}}, {1, dw::TAG_variable, false, {}}},
       info_unit(Bytes().u8(1)),
       22},
      {"entry with an unknown code", unit_only, info_unit(Bytes().u8(1).u8(9)), 22},
      // A length that wraps past 4 GiB ends at the section end.
      {"wrapping unit length", unit_only, Bytes().u32(0xFFFFFFF8).u16(2).u32(0).u8(2).u8(1).u8(0), 0},
      {"unit without entries", unit_only, info_unit(Bytes()).raw(info_unit(Bytes().u8(1))), 0},
      {"only padding", unit_only, info_unit(Bytes().u8(0).u8(0)), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_dwarf_state();
    // Cleared per case because each case's expected code is checked on its own.
    set_debug_dll_error(0);
    DwarfSections s;
    s.abbrev = abbreviation_table(c.abbreviations);
    s.info = c.info;
    s.analyze();
    EXPECT_EQ(get_debug_dll_error(), c.code);
    // Called after every outcome, failed ones included; its result is left unchecked.
    GET_DEBUG_PRODUCER();
  }
}

// Attributes whose form reads nothing would let a few bytes claim unbounded memory.
TEST_F(DwarfInfo, EntriesOfFormsThatReadNothingAreBounded) {
  DwarfSections s;
  // 5000 attributes whose form 0x30 reads no bytes, so each one-byte entry claims 5000 values.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> attributes(5000, {dw::AT_name, 0x30});
  s.abbrev = abbreviation_table({{1, dw::TAG_variable, false, attributes}});
  // 64 entries of code 1 with no value bytes; the test expects the reader to stop with code 20.
  s.info = info_unit(Bytes().raw(std::vector<std::uint8_t>(64, 1)));
  s.analyze();
  EXPECT_EQ(get_debug_dll_error(), 20);
}

// An entry of one byte takes a few hundred bytes of memory: the entries kept take at most 32 times
// the section's bytes and 1 MiB; a load of object bytes only keeps the first unit's first entry.
TEST_F(DwarfInfo, TheEntriesKeptStayWithinTheirSectionsSize) {
  struct Case {
    const char* what;
    std::size_t entries;
    bool object_bytes_only;
    std::uint8_t code;
    std::size_t kept;
  };
  // 5,000 variable entries plus the unit entry are all kept. 20,000 exceed the bound and give code
  // 20. With object bytes only, one entry and one unit are kept without error.
  const Case cases[] = {
      {"5,000 one-byte entries", 5'000, false, 0, 5'001},
      {"20,000 one-byte entries", 20'000, false, 20, 0},
      {"20,000 one-byte entries for object bytes only", 20'000, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_dwarf_state();
    set_debug_dll_error(0);
    // Set in every case so one case's flag does not carry into the next.
    current_debug_context().module.object_bytes_only = c.object_bytes_only;
    DwarfSections s;
    s.abbrev = abbreviation_table({{1, dw::TAG_compile_unit, true, {{dw::AT_producer, dw::FORM_string}}},
                                   {2, dw::TAG_variable, false, {}}});
    // The first unit holds its unit entry with producer "app", then the given number of one-byte
    // variable entries, and no null entry closes its child list.
    s.info = info_unit(Bytes().u8(1).str("app").raw(std::vector<std::uint8_t>(c.entries, 2)));
    // A second, small unit whose producer "lib" must not replace the first unit's producer.
    s.info.raw(info_unit(Bytes().u8(1).str("lib").u8(2)));
    s.analyze();
    EXPECT_EQ(get_debug_dll_error(), c.code);
    // After code 20 the kept entries are not checked.
    if (c.code != 0) continue;
    EXPECT_EQ(dwarf_state().units.at(0).entries.size(), c.kept);
    EXPECT_EQ(dwarf_state().units.size(), c.object_bytes_only ? 1u : 2u);
    EXPECT_EQ(GET_DEBUG_PRODUCER(), "app");
  }
}

TEST_F(DwarfInfo, ProducerOfTheFirstUnit) {
  DwarfSections s;
  s.abbrev = abbreviation_table({{1, dw::TAG_compile_unit, false, {{dw::AT_producer, dw::FORM_string}}},
                                 {2, dw::TAG_variable, false, {{dw::AT_producer, dw::FORM_string}}}});
  // The first entry is a compile unit, so its producer is reported.
  s.info = info_unit(Bytes().u8(1).str("MW EABI PPC C-Compiler"));
  s.analyze();
  EXPECT_EQ(GET_DEBUG_PRODUCER(), "MW EABI PPC C-Compiler");
  reset_dwarf_state();
  // Here the first entry is a variable, not a compile unit, so no producer is reported even though
  // it carries AT_producer.
  s.info = info_unit(Bytes().u8(2).str("not a unit"));
  s.analyze();
  EXPECT_EQ(GET_DEBUG_PRODUCER(), "");
  reset_dwarf_state();
  // After a reset the producer is empty.
  EXPECT_EQ(GET_DEBUG_PRODUCER(), "");
}

}  // namespace
}  // namespace vx::loaders
