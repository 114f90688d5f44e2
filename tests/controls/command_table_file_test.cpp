/*
 * Tests how TOvcCommandTable reads and writes its text file: a name line, then one line per row of
 * five whitespace-separated unsigned numbers, four byte-sized fields and a command code. Each test
 * writes its input to a temp file through the fixture and loads it. It then checks the name, the
 * row count and the rows, and where saving is tested it compares the written text byte for byte.
 * Loading must accept CR LF, a lone final CR and blank lines, and must throw CommandTableFileError
 * on any malformed row while leaving the table as it was. Saving goes through the run-file role
 * check, which can refuse the write before any file appears.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "controls/command_codes.h"
#include "controls/command_processor.h"
#include "controls/command_table.h"
#include "foundation/run_files.h"
#include "support/temp_dir.h"

namespace vx::controls {
namespace {

class CommandTableFile : public ::testing::Test {
 protected:
  // Every call rewrites the same table.tbl, truncating it, so loops reuse one file. Binary mode
  // keeps CR and LF bytes exactly as given instead of letting the stream translate line ends.
  std::string file_with(const std::string& text) const {
    const std::string name = directory_.file("table.tbl");
    std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
    return name;
  }
  std::string file(const std::string& name) const { return directory_.file(name); }

 private:
  test::TempDir directory_;
};

TEST_F(CommandTableFile, RoundTripsByteForByte) {
  // Saved columns are right-aligned to widths 4, 4, 4, 4 and 6, so this exact spacing is what
  // SaveToFile must write back. The last column is the command: 42 loads as ccHome, and 65535, the
  // largest 16-bit value, is kept as is.
  const std::string text =
      "Keys of mine\n"
      "  37   0   0   0    46\n"
      "  81   4  83 128    42\n"
      " 255 255 255 255 65535\n"
      "   0   0   0   0     0\n";
  TOvcCommandTable table;
  table.LoadFromFile(file_with(text));
  EXPECT_EQ(table.TableName(), "Keys of mine");
  // Rows are indexed from 0, so GetCommand(1) is the second line of numbers.
  ASSERT_EQ(table.Count(), 4);
  EXPECT_EQ(table.GetCommand(1), (CommandRow{81, 4, 83, 128, ccHome}));
  EXPECT_EQ(table.GetCommand(2), (CommandRow{255, 255, 255, 255, 65535}));
  table.SaveToFile(file("again.tbl"));
  EXPECT_EQ(test::read_file(file("again.tbl")), text);
}

TEST_F(CommandTableFile, ReadsFreeSpacingAndALastLineWithoutBreak) {
  TOvcCommandTable table;
  // Tabs and runs of spaces both separate fields, and the final row counts even with no line break
  // after it.
  table.LoadFromFile(file_with("Loose\n37 0 0 0 46\n\t39  2\t0 0   23"));
  ASSERT_EQ(table.Count(), 2);
  EXPECT_EQ(table.GetCommand(1), (CommandRow{39, 2, 0, 0, ccExtendRight}));
  EXPECT_TRUE(table.IsActive());
}

// Tables written on the platform they come from end their lines in CR LF.
TEST_F(CommandTableFile, CrLfEndsAndBlankLinesLoad) {
  // Each text holds the same two rows but varies the line ends: CR LF, blank lines between or
  // after rows, a whitespace-only line, a final lone CR, and a name line ending CR CR LF. All of
  // them must load alike.
  const std::vector<std::string> texts = {
      "Keys\r\n  37   0   0   0    46\r\n  39   2   0   0    23\r\n",
      "Keys\n37 0 0 0 46\n\n39 2 0 0 23\n",
      "Keys\n37 0 0 0 46\n39 2 0 0 23\n\n",
      "Keys\r\n\r\n37 0 0 0 46\r\n \t\r\n39 2 0 0 23\r\n\r\n",
      "Keys\r\n37 0 0 0 46\r\n39 2 0 0 23\r",
      "Keys\r\r\n37 0 0 0 46\n39 2 0 0 23\n",
  };
  for (const std::string& text : texts) {
    TOvcCommandTable table;
    table.LoadFromFile(file_with(text));
    EXPECT_EQ(table.TableName(), "Keys") << text;
    ASSERT_EQ(table.Count(), 2) << text;
    EXPECT_EQ(table.GetCommand(0), (CommandRow{37, 0, 0, 0, ccLeft})) << text;
    EXPECT_EQ(table.GetCommand(1), (CommandRow{39, 2, 0, 0, ccExtendRight})) << text;
  }
}

// A name line of carriage returns alone names nothing, and the saved table loads to the same.
TEST_F(CommandTableFile, ANameOfCarriageReturnsSavesAndLoadsTheSame) {
  TOvcCommandTable table;
  // A file with no LF at all is a name line only, so the table gets no rows.
  table.LoadFromFile(file_with("\r\r"));
  EXPECT_EQ(table.TableName(), "");
  table.SaveToFile(file("saved.tbl"));
  TOvcCommandTable again;
  again.LoadFromFile(file("saved.tbl"));
  EXPECT_EQ(again.TableName(), table.TableName());
  EXPECT_EQ(again.Count(), 0);
}

TEST_F(CommandTableFile, BuiltInTableSavesEveryRow) {
  TOvcCommandProcessor processor;
  // Table(1) is the processor's built-in table named WordStar.
  processor.Table(1).SaveToFile(file("wordstar.tbl"));
  const std::string text = test::read_file(file("wordstar.tbl"));
  // "WordStar\n" is 9 characters and its first row, padded to the fixed widths, is 23 more, hence
  // the 32-character prefix.
  EXPECT_EQ(text.substr(0, 32), "WordStar\n  83   4   0   0    46\n");
  // One break ends the name line and one ends each row, so 41 breaks mean the name plus 40 rows.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 41);
}

TEST_F(CommandTableFile, MalformedFilesFailWithTheTableUnchanged) {
  // Each entry breaks one rule: a non-digit, a decimal point or a plus sign in a number; four or
  // six fields; a byte field above 255 or below 0; a command above 65535 or below 0; a number too
  // large for any integer; or a row ending CR CR LF, which a name line tolerates but a row does
  // not.
  const std::vector<std::string> malformed = {
      "Bad\n37 0 0 0 x46\n",
      "Bad\n37 0 0 0 4.6\n",
      "Bad\n37 0 0 0 +46\n",
      "Bad\n37 0 0 0\n",
      "Bad\n37 0 0 0 46 1\n",
      "Bad\n256 0 0 0 46\n",
      "Bad\n37 -1 0 0 46\n",
      "Bad\n37 0 0 300 46\n",
      "Bad\n37 0 0 0 65536\n",
      "Bad\n37 0 0 0 -1\n",
      "Bad\n37 0 0 0 99999999999999999999999\n",
      "Bad\n37 0 0 0 46\r\r\n",
  };
  for (const std::string& text : malformed) {
    TOvcCommandTable table;
    // A named one-row table is set up first so the test can show that a failed load changes
    // neither the name nor the rows.
    table.SetTableName("Kept");
    table.AddCommand({36, 0, 0, 0, ccHome});
    EXPECT_THROW(table.LoadFromFile(file_with(text)), CommandTableFileError) << text;
    EXPECT_EQ(table.TableName(), "Kept") << text;
    ASSERT_EQ(table.Count(), 1) << text;
    EXPECT_EQ(table.GetCommand(0), (CommandRow{36, 0, 0, 0, ccHome})) << text;
  }
}

TEST_F(CommandTableFile, MissingAndUnwritableFilesFail) {
  TOvcCommandTable table;
  EXPECT_THROW(table.LoadFromFile(file("none.tbl")), CommandTableFileError);
  // Saving into a folder that does not exist fails with the same exception that a missing file
  // gives on load.
  EXPECT_THROW(table.SaveToFile(file("no/such/folder.tbl")), CommandTableFileError);
}

TEST_F(CommandTableFile, IsSavedThroughTheRunsOpenerAsACommandTable) {
  TOvcCommandTable table;
  table.LoadFromFile(file_with("Keys of mine\n  37   0   0   0    46\n"));
  std::vector<FileRole> asked;
  // The hook sees every run-file open together with its role; returning a message refuses the
  // open.
  set_run_file_role_check([&asked](const std::string&, FileRole role) -> std::optional<std::string> {
    asked.push_back(role);
    return "refused";
  });
  EXPECT_THROW(table.SaveToFile(file("saved.tbl")), CommandTableFileError);
  // Clears the process-wide hook so that saves in later tests are not refused.
  set_run_file_role_check({});
  EXPECT_EQ(asked, std::vector<FileRole>{FileRole::command_table});
  // A refused save creates no file.
  EXPECT_FALSE(std::filesystem::exists(file("saved.tbl")));
}

}  // namespace
}  // namespace vx::controls
