/*
 * Tests the DWARF 2 line-number reader. LineUnit and the opcode helpers build .debug_line units
 * byte by byte, and run() installs them and calls ANALYZE_DEBUG_LINE over the section's extent.
 * The fixture then reads the stored rows and file names back from the debug database. Rows are
 * compared as (address, file, line) tuples, with file numbers counted from 1 across all units of a
 * section. Cases that run more than once call reset_all() and reset_dwarf_state() first, so each
 * run starts afresh.
 */
#include "loaders/current_load_driver.h"
#include "loaders/dwarf_line.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "dwarf_test_support.h"

namespace vx::loaders {
namespace {

using test_support::Bytes;
using test_support::DwarfSections;
using test_support::DwarfTest;

using LineRow = std::tuple<std::uint32_t, std::int32_t, std::int32_t>;

// Status lines printed when a line unit's header is found after leading bytes; they are compared
// as a whole list.
const std::vector<std::string> line_warning{"Warning - DWARF line information not compliant with version 2.0",
                                            "DWARF line information begins or ends unexpectedly",
                                            "Attempting to continue loading DWARF information"};

// One line-program unit; build() writes its header in version-2 layout, followed by the program.
// The defaults give opcode_base 10 with nine standard-opcode lengths, one for each opcode from 1
// to 9.
struct LineUnit {
  std::uint16_t version = 2;
  std::uint8_t minimum_instruction_length = 1;
  std::int8_t line_base = -5;
  std::uint8_t line_range = 14;
  std::uint8_t opcode_base = 10;
  std::vector<std::uint8_t> opcode_lengths{0, 1, 1, 1, 1, 0, 0, 0, 1};
  std::vector<std::string> directories;
  // Each file is a name and a directory index; index 0 adds no directory.
  std::vector<std::pair<std::string, unsigned>> files{{"a.c", 0}};
  Bytes program;
  // Bytes of the header that the header length leaves out.
  std::uint32_t header_length_short_by = 0;

  Bytes build() const {
    Bytes header;
    // Minimum instruction length, default_is_stmt 1, line_base, line_range and opcode_base, in
    // header order.
    header.u8(minimum_instruction_length).u8(1).u8(static_cast<std::uint8_t>(line_base)).u8(line_range).u8(opcode_base);
    for (std::uint8_t length : opcode_lengths) header.u8(length);
    for (const std::string& d : directories) header.str(d);
    // A zero byte ends the directory list; another one after the files ends the file list.
    header.u8(0);
    // Each file entry is the name, its directory index, then a modification time of zero and a
    // length of zero.
    for (const auto& [name, directory] : files) header.str(name).uleb(directory).uleb(0).uleb(0);
    header.u8(0);
    Bytes unit;
    // The unit length counts the 2-byte version, the 4-byte header length, the header and the
    // program.
    unit.u32(static_cast<std::uint32_t>(2 + 4 + header.size() + program.size())).u16(version);
    // The header length counts from after this field; shortening it makes the program start inside
    // the header.
    unit.u32(static_cast<std::uint32_t>(header.size()) - header_length_short_by);
    return unit.raw(header).raw(program);
  }
};

// Extended opcode 0, then a length covering the sub-opcode and the address, then sub-opcode 2,
// then the address with its most significant byte first.
Bytes set_address(std::uint32_t address, int size = 4) {
  Bytes op;
  op.u8(0).uleb(static_cast<std::uint32_t>(size + 1)).u8(2);
  for (int i = size - 1; i >= 0; --i) op.u8(address >> (8 * i));
  return op;
}
// end_sequence is extended opcode 1 with length 1; copy is standard opcode 1; advance_line is
// opcode 3 with a signed LEB128 delta.
Bytes end_sequence() { return Bytes().u8(0).u8(1).u8(1); }
Bytes copy() { return Bytes().u8(1); }
Bytes advance_line(std::int32_t delta) { return Bytes().u8(3).sleb(delta); }

class DwarfLine : public DwarfTest {
 protected:
  void run(const Bytes& section) {
    DwarfSections s;
    s.line = section;
    s.install();
    // The whole line section is analyzed, from its start to its end in the installed image.
    ANALYZE_DEBUG_LINE(s.line_extent.start, s.line_extent.end);
  }
  std::vector<LineRow> rows() const {
    std::vector<LineRow> result;
    // Rows are read in the database's list order, from head to tail.
    for (const debug_line_record* r = get_debug_database().lines().head; r != nullptr; r = r->next) {
      result.emplace_back(static_cast<std::uint32_t>(r->address), r->file, r->line);
    }
    return result;
  }
  std::vector<std::string> files() const {
    const auto& f = get_debug_database().files();
    return {f.begin(), f.end()};
  }
};

TEST_F(DwarfLine, ProgramGivesRowsWithALine) {
  LineUnit unit;
  unit.directories = {"src", "inc\\", "io"};
  unit.files = {{"a.c", 0}, {"b.c", 1}, {"c.h", 2}, {"p.c", 3}};
  // set_address 0x8000 followed by copy stores (0x8000, 1, 1).
  unit.program.raw(set_address(0x8000)).raw(copy());
  // Special opcode: address + 1, line + 2.
  unit.program.u8(static_cast<std::uint8_t>(10 + 1 * 14 + (2 + 5)));
  unit.program.u8(2).uleb(3).raw(advance_line(-3)).raw(copy());  // line 0: no row
  unit.program.raw(advance_line(10)).u8(4).uleb(2).u8(8).raw(copy());  // const_add_pc: (255-10)/14 = 17
  // fixed_advance_pc adds the 2-byte 0x100, moving 0x8015 to 0x8115. negate_stmt, basic_block and
  // set_column 4 change no stored field, so copy stores (0x8115, 2, 10).
  unit.program.u8(9).u16(0x100).u8(6).u8(7).u8(5).uleb(4).raw(copy());
  // After end_sequence the registers start over, so the final copy stores (0, 1, 1).
  unit.program.raw(end_sequence()).raw(copy());
  run(unit.build());
  EXPECT_EQ(get_debug_dll_error(), 0);
  // Directory 0 adds no prefix. Other directories are joined with a backslash unless they already
  // end in one, as "inc\" does.
  EXPECT_EQ(files(), (std::vector<std::string>{"a.c", "src\\b.c", "inc\\c.h", "io\\p.c"}));
  EXPECT_EQ(rows(), (std::vector<LineRow>{{0, 1, 1}, {0x8000, 1, 1}, {0x8001, 1, 3}, {0x8015, 2, 10}, {0x8115, 2, 10}}));
}

// The firmware updater's build traces the analysis; both builds store the same rows.
TEST_F(DwarfLine, TheUpdatersBuildTracesTheAnalysis) {
  LineUnit unit;
  unit.program.raw(set_address(0x8000)).raw(copy()).raw(advance_line(-1)).raw(copy());
  unit.program.u8(0).uleb(2).u8(4).uleb(5);  // set_discriminator 5
  unit.program.raw(end_sequence());
  LineUnit no_files;
  no_files.files = {};
  // A second unit with no files follows; the updater's trace reports that it has none.
  const Bytes section = unit.build().raw(no_files.build());
  for (const LoaderBuild build : {LoaderBuild::programmer, LoaderBuild::updater}) {
    SCOPED_TRACE(build == LoaderBuild::updater ? "updater" : "programmer");
    // Contexts and state are reset for each build, so both builds start alike.
    reset_debug_contexts();
    reset_dwarf_state();
    load_driver().build = build;
    const std::string trace = traced([&] { run(section); });
    EXPECT_EQ(get_debug_dll_error(), 0);
    EXPECT_EQ(rows(), (std::vector<LineRow>{{0x8000, 1, 1}}));
    EXPECT_NE(trace.find("PUT_DEBUG_LINE: Source level Debug - Line number information."), std::string::npos);
    const bool updater = build == LoaderBuild::updater;
    for (const char* line : {"ANALYZE_DEBUG_LINE - Start *********************************************\r\n",
                             "ANALYZE_DEBUG_LINE - Processing Header #2\r\n", "srh_version = $0002\r\n",
                             "Standard Opcode : DW_LNS_copy : Add debug line to 'Matrix'\r\n",
                             "Standard Opcode : DW_LNS_copy : Ignored : Line number is 0.\r\n",
                             "Standard Opcode : DW_LNS_advance_line\r\n",
                             "Extended Opcode : DW_LNE_set_address = $00008000\r\n",
                             "Extended Opcode : DW_LNE_set_discriminator : Discriminator = $00000005 - warning unused",
                             "There are no Source Files for this compiled unit.\r\n"}) {
      // Each listed trace line appears in the updater build and only there.
      EXPECT_EQ(trace.find(line) != std::string::npos, updater) << line;
    }
    // Neither build traces this error, and the trace depth is back at 0 after the run.
    EXPECT_EQ(trace.find("ERROR 42389"), std::string::npos);
    EXPECT_EQ(loader_trace().depth, 0);
  }
}

TEST_F(DwarfLine, FilesOfLaterUnitsAreNumberedOn) {
  LineUnit first;
  // Files a.c, b.c and c.c take numbers 1 to 3.
  first.files = {{"a.c", 0}, {"b.c", 0}, {"c.c", 0}};
  first.program.raw(set_address(0x10)).raw(copy());
  LineUnit second;
  second.files = {{"d.c", 0}, {"e.c", 0}};
  // The second unit's files continue as 4 and 5, so set_file 2 selects e.c, which is stored as 5.
  second.program.raw(set_address(0x20)).raw(copy()).u8(4).uleb(2).raw(copy());
  run(first.build().raw(second.build()));
  EXPECT_EQ(get_debug_dll_error(), 0);
  const std::vector<LineRow> stored = rows();
  // Compared as a multiset, so the rows' stored order is not part of this check.
  EXPECT_EQ(std::multiset<LineRow>(stored.begin(), stored.end()), (std::multiset<LineRow>{{0x10, 1, 1}, {0x20, 4, 1}, {0x20, 5, 1}}));
}

TEST_F(DwarfLine, DefineFileAddsAFile) {
  LineUnit unit;
  // Extended length 1 + 4 + 3 covers the sub-opcode, "x.c" with its terminator, and three one-byte
  // ULEBs for directory, time and length.
  unit.program.u8(0).uleb(1 + 4 + 3).u8(3).str("x.c").uleb(0).uleb(0).uleb(0);
  // The defined file follows a.c as file 2, so set_file 2 and copy store (0, 2, 1).
  unit.program.u8(4).uleb(2).raw(copy());
  run(unit.build());
  EXPECT_EQ(get_debug_dll_error(), 0);
  EXPECT_EQ(files(), (std::vector<std::string>{"a.c", "x.c"}));
  EXPECT_EQ(rows(), (std::vector<LineRow>{{0, 2, 1}}));
}

TEST_F(DwarfLine, HeadersStartingLateAreFound) {
  // One to four zero bytes precede the unit. With up to three, the header is found and the warning
  // block printed. With four, the warning still comes but the load ends with code 21.
  for (std::size_t filler = 1; filler <= 4; ++filler) {
    SCOPED_TRACE(filler);
    reset_all();
    reset_dwarf_state();
    status_output().lines.clear();
    LineUnit unit;
    unit.program.raw(set_address(0x40)).raw(copy());
    run(Bytes().raw(std::vector<std::uint8_t>(filler, 0)).raw(unit.build()));
    EXPECT_EQ(status_lines(), line_warning);
    if (filler < 4) {
      EXPECT_EQ(get_debug_dll_error(), 0);
      EXPECT_EQ(rows(), (std::vector<LineRow>{{0x40, 1, 1}}));
    } else {
      EXPECT_EQ(get_debug_dll_error(), 21);
    }
  }
}

TEST_F(DwarfLine, VersionOneIsCode21WithoutWarnings) {
  LineUnit unit;
  unit.version = 1;
  // Version 1 stops the reader with code 21 and prints no status lines.
  run(unit.build());
  EXPECT_EQ(get_debug_dll_error(), 21);
  EXPECT_TRUE(status_lines().empty());
}

TEST_F(DwarfLine, OperandsAndLengthsAsTheFileGivesThem) {
  struct Case {
    const char* name;
    LineUnit unit;
    std::vector<LineRow> rows;
  };
  LineUnit two_byte_address;
  // A 2-byte set_address is accepted and read as 0x1234.
  two_byte_address.program.raw(set_address(0x1234, 2)).raw(copy());
  LineUnit long_extended;
  // An unknown extended opcode of 130 bytes: its length takes two ULEB bytes.
  long_extended.program.u8(0).uleb(130).u8(0x80).raw(std::vector<std::uint8_t>(129, 1)).raw(copy());
  LineUnit standard_with_operands;
  // Opcode base 13 makes opcodes 10 to 12 standard. Opcode 12 is given two operands, which are
  // skipped as two ULEBs; 300 takes two bytes.
  standard_with_operands.opcode_base = 13;
  standard_with_operands.opcode_lengths = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 2};
  standard_with_operands.program.u8(12).uleb(300).uleb(1).raw(copy());
  LineUnit small_opcode_base;
  // Opcode base 4 leaves only opcodes 1 to 3 as standard ones, so three lengths are given.
  small_opcode_base.opcode_base = 4;
  small_opcode_base.opcode_lengths = {0, 1, 1};
  // Opcode 9 is special here: address + 0, line + (-5 + 5).
  small_opcode_base.program.u8(9);
  const Case cases[] = {
      {"2-byte set_address", two_byte_address, {{0x1234, 1, 1}}},
      {"extended length of two bytes", long_extended, {{0, 1, 1}}},
      {"standard opcode with operands", standard_with_operands, {{0, 1, 1}}},
      {"opcode base below 10", small_opcode_base, {{0, 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_all();
    reset_dwarf_state();
    run(c.unit.build());
    EXPECT_EQ(get_debug_dll_error(), 0);
    EXPECT_EQ(rows(), c.rows);
  }
}

TEST_F(DwarfLine, HostileProgramsAreCode21) {
  struct Case {
    const char* name;
    LineUnit unit;
  };
  // Each case below expects code 21: line_range 0 with a special opcode, opcode base 0, a header
  // length 13 bytes short, directory index 2 with one directory, a 3-byte set_address, and
  // define_file naming directory 5 when none are listed.
  LineUnit zero_range;
  zero_range.line_range = 0;
  zero_range.program.u8(20);
  LineUnit zero_base;
  zero_base.opcode_base = 0;
  zero_base.opcode_lengths = {};
  LineUnit short_table;
  // The program would start inside the opcode-length table.
  short_table.header_length_short_by = 13;
  LineUnit directory_beyond;
  // Directory index 2 points one past the single listed directory.
  directory_beyond.files = {{"a.c", 2}};
  directory_beyond.directories = {"src"};
  LineUnit odd_address;
  odd_address.program.raw(set_address(0x123456, 3)).raw(copy());
  LineUnit defined_beyond;
  defined_beyond.program.u8(0).uleb(1 + 4 + 3).u8(3).str("x.c").uleb(5).uleb(0).uleb(0);
  const Case cases[] = {
      {"zero line range", zero_range},
      {"zero opcode base", zero_base},
      {"opcode lengths beyond the header", short_table},
      {"directory index beyond the list", directory_beyond},
      {"3-byte set_address", odd_address},
      {"defined file beyond the directories", defined_beyond},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reset_all();
    reset_dwarf_state();
    run(c.unit.build());
    EXPECT_EQ(get_debug_dll_error(), 21);
  }
}

// Lengths that run past the section, or wrap, end at the section end.
TEST_F(DwarfLine, TruncatedUnitsEndAtTheSection) {
  LineUnit unit;
  // After one row, an extended opcode claims length 0xFFFFFFFF, far past the section.
  unit.program.raw(set_address(0x40)).raw(copy()).u8(0).uleb(0xFFFFFFFF).u8(0x80);
  Bytes section = unit.build();
  // Setting the unit length's low byte to 0xFF makes the unit claim more bytes than the section
  // holds.
  section.data[0] = 0xFF;
  run(section);
  EXPECT_EQ(get_debug_dll_error(), 0);
  // The row stored before the cut remains, and the error stays 0.
  EXPECT_EQ(rows(), (std::vector<LineRow>{{0x40, 1, 1}}));
}

TEST_F(DwarfLine, StoreFailures) {
  LineUnit unit;
  unit.program.raw(copy());
  // With a record limit of 0 the test expects code 13. After a reset, a limit of 1 gives code 14.
  get_debug_database().set_record_limit(0);
  run(unit.build());
  EXPECT_EQ(get_debug_dll_error(), 13);
  reset_all();
  reset_dwarf_state();
  get_debug_database().set_record_limit(1);
  run(unit.build());
  EXPECT_EQ(get_debug_dll_error(), 14);
}

}  // namespace
}  // namespace vx::loaders
