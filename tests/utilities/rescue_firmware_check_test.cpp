#include "utilities/rescue_firmware_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tests/e2e/srecord_lines.h"
#include "tests/utilities/outside_records.h"
#include "tests/utilities/refused_after_erase.h"
#include "utilities/osbdm_update_firmware_form.h"

// fwrescue's check before it writes its command file: whatever the programmer would refuse on the
// board after erasing it is refused here.
namespace vx::utilities {
namespace {

namespace fs = std::filesystem;

class RescueFirmwareCheck : public ::testing::Test {
 protected:
  std::optional<std::string> refusal(const std::string& text) const { return refusal_of(firmware, text); }
  // With the command file fwrescue writes for the file.
  std::optional<std::string> refusal_of(const std::string& name, const std::string& text) const {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << text;
    const std::optional<ShortText> line = rescue_file_refusal(ShortText(name), ShortText(algorithm),
                                                              rescue_command_file(dir.path().string() + "/", name));
    if (!line) return std::nullopt;
    return line->str();
  }
  std::string firmware_line(const std::string& check, std::size_t line) const {
    return "File error - " + check + " on line " + std::to_string(line) + " of " + firmware;
  }

  test::TempDir dir;
  const std::string firmware = dir.file("firmware.s19");
  const std::string algorithm = dir.file("9S08JM60.S8p");
  const std::string board_firmware = test::read_file(VX_EXAMPLE_BOARD_FIRMWARE);
  const std::string outside = "outside the flash of 9S08JM60.S8p";

  void SetUp() override { fs::copy_file(fs::path(VX_ALGORITHMS) / "9S08JM60.S8p", algorithm); }
};

TEST_F(RescueFirmwareCheck, ARecordOutsideTheBoardsFlashIsNamedByItsLine) {
  EXPECT_EQ(refusal(board_firmware), std::nullopt);
  for (const test::OutsideRecord& record : test::records_outside_the_flash()) {
    SCOPED_TRACE(record.what);
    const test::TextWithLine file = test::with_line_before_end(board_firmware, record.line);
    EXPECT_EQ(refusal(file.text), firmware_line("addresses " + std::string(record.addresses) + " " + outside, file.line));
  }
  // The updater's example image for another interface, picked by mistake.
  const std::string universal = fs::path(VX_EXAMPLE_BOARD_FIRMWARE).parent_path() / "universal.s19";
  EXPECT_EQ(refusal(test::read_file(universal)), firmware_line("addresses $000F8000 to $000F801F " + outside, 2));
  // A damaged file is named for its damage first.
  const test::TextWithLine cut = test::with_line_before_end(board_firmware, test::srecord_line(0x0800, {1}));
  EXPECT_EQ(refusal(cut.text.substr(0, cut.text.rfind("S9"))),
            firmware_line("no end record after the data", cut.line));
}

// The records the programmer reads are the ones checked: in either case, after blanks or tabs.
TEST_F(RescueFirmwareCheck, RecordsAreReadAsTheProgrammerReadsThem) {
  std::string lower = board_firmware;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  EXPECT_EQ(refusal(lower), std::nullopt);
  const test::TextWithLine indented = test::with_line_before_end(lower, " \t" + test::srecord_line(0x0800, {1}));
  EXPECT_EQ(refusal(indented.text), firmware_line("addresses $00000800 to $00000800 " + outside, indented.line));
}

// What the programmer's loader, PT or VC refuses after the script's erase is refused here, asked of
// their own checks: the board is never erased for it.
TEST_F(RescueFirmwareCheck, WhatALaterCommandRefusesIsRefusedBeforeTheErase) {
  for (const test::RefusedAfterErase& file : test::files_refused_after_erase(board_firmware, firmware)) {
    SCOPED_TRACE(file.what);
    EXPECT_EQ(refusal(file.text), "File error - " + file.refusal);
  }
}

// SS reads the name from its line of the command file: a name that line cannot carry would have
// it take another file, or none. Blanks inside a name, and a name SS takes whole, pass.
TEST_F(RescueFirmwareCheck, TheNameIsCheckedAsSsReadsItFromItsLine) {
  const std::string other = test::with_line_before_end(board_firmware, test::srecord_line(0x3000, {1})).text;
  std::ofstream(dir.file("board"), std::ios::binary) << other;
  std::ofstream(dir.file("board.s19"), std::ios::binary) << other;
  struct Case {
    std::string name;
    std::optional<std::string> refusal;
  };
  const std::string long_name = dir.file(std::string(255 - 3 - dir.path().string().size(), 'x'));
  const Case cases[] = {
      {dir.file("board;2.s19"), "File error - the command file cannot name " + dir.file("board;2.s19") +
                                   ": SS would read the name as \"" + dir.file("board") + "\""},
      {dir.file("board.s19 "), "File error - the command file cannot name " + dir.file("board.s19 ") +
                                   ": SS would read the name as \"" + dir.file("board.s19") + "\""},
      {dir.file("board\n.s19"), "File error - the command file cannot name " + dir.file("board\n.s19") +
                                    ": SS would read the name as \"" + dir.file("board") + "\""},
      // The line is cut where a text ends.
      {long_name, ("File error - File name longer than a name may be: " + long_name.substr(0, 252)).substr(0, 255)},
      {dir.file("board\x01.s19"), "File error - File name holds a control character ($01) (SS would refuse it)"},
      {dir.file("board firmware.s19"), std::nullopt},
      {dir.file(" board.s19"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal_of(c.name, board_firmware), c.refusal);
  }
}

// A location of a nine-bit trim with the channel-26 reading is named as PT names it.
TEST_F(RescueFirmwareCheck, ATrimLocationIsNamedAsPtNamesIt) {
  std::string text = test::read_file(algorithm);
  const std::size_t trim_line = text.find("HCS08_TRIM=");
  ASSERT_NE(trim_line, std::string::npos);
  text.replace(trim_line, text.find('\r', trim_line) - trim_line, "09QD4_TRIM=004A/004B/01/FFAF/FFAE/007A1200/");
  std::ofstream(algorithm, std::ios::binary | std::ios::trunc) << text;
  EXPECT_EQ(refusal(test::with_line_before_end(board_firmware, test::srecord_line(0xFFAD, {0x01})).text),
            "File error - Unable to program ADC26L Location $FFAD as it is not blank($01) (PT would refuse it after the erase)");
}

// The module is the one the programmer's CM of the algorithm file leaves: its preserved ranges,
// which PM passes over and PT and VC leave alone, and the module size of the entry table its
// routine records load, where PM's programming range ends.
TEST_F(RescueFirmwareCheck, TheModuleIsTheOneCmLeaves) {
  const auto preserving = [](std::string& text) {
    // The board's last 256 bytes, $FF00-$FFFF, the trim location $FFAF among them.
    const std::size_t after_base = text.find('\n', text.find("NO_BASE_ADDRESS=")) + 1;
    text.insert(after_base, "PRESERVE_RANGE=0000EE50/0000EF4F/\r\n");
  };
  const auto ending_at_ff00 = [](std::string& text) {
    // The entry table is the first routine record; the module size its fifth long word.
    const std::size_t record = text.find("\nS1") + 1;
    const std::size_t end = text.find("\r\n", record);
    std::vector<std::uint8_t> data;
    for (std::size_t at = record + 8; at + 2 < end; at += 2) {
      data.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(at, 2), nullptr, 16)));
    }
    const std::uint32_t size = 0xFF00 - 0x10B0;
    for (std::size_t byte = 0; byte < 4; ++byte) data[16 + byte] = static_cast<std::uint8_t>(size >> (24 - 8 * byte));
    text.replace(record, end + 2 - record,
                 test::srecord_line(static_cast<std::uint32_t>(std::stoul(text.substr(record + 4, 4), nullptr, 16)), data));
  };
  const std::string only_top = "S0030000FC\r\n" + test::srecord_line(0xFF00, {1, 2, 3, 4}) + "S9030000FC\r\n";
  const std::string nothing = "File error - No data to program (PM would refuse it after the erase)";
  struct Case {
    const char* what;
    void (*change)(std::string&);
    std::string firmware;
    std::optional<std::string> refusal;
  };
  const Case cases[] = {
      {"data only in a preserved range", preserving, only_top, nothing},
      {"a byte at a preserved trim location", preserving,
       test::with_line_before_end(board_firmware, test::srecord_line(0xFFAF, {0x55})).text, std::nullopt},
      {"a blank at a preserved trim location", preserving,
       test::with_line_before_end(board_firmware, test::srecord_line(0xFFAF, {0xFF})).text, std::nullopt},
      {"data only past the module's end", ending_at_ff00, only_top, nothing},
      // PM does not program it, but VC compares it with the trim PT programs there.
      {"a byte at a trim location past the module's end", ending_at_ff00,
       test::with_line_before_end(board_firmware, test::srecord_line(0xFFAF, {0x55})).text,
       "File error - The object file gives Trim Location $FFAF a byte($55), where PT programs the measured trim (VC "
       "would refuse it after the erase)"},
  };
  const std::string original = test::read_file(algorithm);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = original;
    c.change(text);
    std::ofstream(algorithm, std::ios::binary | std::ios::trunc) << text;
    EXPECT_EQ(refusal(c.firmware), c.refusal);
  }
}

// The programmer's own check of the whole script runs over fwrescue's command file: a check of a
// command other than PM, PT and VC reaches fwrescue with no change to it, the erase's among them.
TEST_F(RescueFirmwareCheck, EveryCommandOfItsCommandFileIsCheckedAsTheProgrammerChecksIt) {
  std::string text = test::read_file(algorithm);
  text.insert(text.find("NO_BASE_ADDRESS="), "PRESERVE_RANGE=00000000/0000FFFF/\r\n");
  std::ofstream(algorithm, std::ios::binary | std::ios::trunc) << text;
  EXPECT_EQ(refusal(board_firmware),
            "File error - Preserved data range $000010B0-$000110AF does not lie in the module (EM would refuse it)");
}

// An algorithm file for a newer programmer: the refusal says which version it requires.
TEST_F(RescueFirmwareCheck, ANewerProgrammersAlgorithmFileIsRefusedByTheVersionItRequires) {
  std::string text = test::read_file(algorithm);
  text.insert(text.find("NO_BASE_ADDRESS="), "REQUIRES_QUILL_VERSION=9.99/\r\n");
  std::ofstream(algorithm, std::ios::binary | std::ios::trunc) << text;
  EXPECT_EQ(refusal(board_firmware),
            "File error - This algorithm requires version 9.99 of the flash programmer (CM would refuse it)");
}

// Without the algorithm file (or one the programmer cannot take) the programmer's CM refuses the
// run before anything is erased; one without module ranges gives nothing to check against.
TEST_F(RescueFirmwareCheck, TheAlgorithmFileDecidesWhereTheFlashIs) {
  const std::string in_ram = test::with_line_before_end(board_firmware, test::srecord_line(0x0800, {1})).text;
  fs::remove(algorithm);
  EXPECT_EQ(refusal(in_ram), std::nullopt);
  const std::string header = "Title\r\nNO_BASE_ADDRESS=00000000/\r\n";
  std::ofstream(algorithm, std::ios::binary | std::ios::trunc) << header << "ADDR_RANGE=00000000/0000FFFF/\r\n";
  // The module then reaches RAM; the file's flash is not refused, and the script check finds CM's
  // own refusal of a file that loads no routine.
  EXPECT_EQ(refusal(in_ram), "File error - Error loading .S8P file : " + algorithm +
                                 " (its routine's entry table is not loaded: it holds no routine record) (CM would refuse it)");
  std::ofstream(algorithm, std::ios::binary | std::ios::trunc) << header << "ADDR_RANGE=0000Q000/0000FFFF/\r\n";
  EXPECT_EQ(refusal(in_ram), std::nullopt) << "CM refuses the algorithm file";
  std::ofstream(algorithm, std::ios::binary | std::ios::trunc) << header;
  EXPECT_EQ(refusal(board_firmware),
            "File error - 9S08JM60.S8p names no flash ranges to check " + firmware + " against");
}

}  // namespace
}  // namespace vx::utilities
