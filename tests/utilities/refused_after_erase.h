#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/e2e/srecord_lines.h"
#include "tests/utilities/outside_records.h"

// Board firmware files that the programmer's commands refuse only after the script's erase: its
// loader (a NUL byte anywhere, no line that holds a record alone), PT (a byte at the part's trim
// location, $FFAF on fwrescue's 9S08JM60) and VC (a blank there, where PT programs the trim).
namespace vx::test {

struct RefusedAfterErase {
  const char* what;
  std::string text;
  // fwrescue's line, after "File error - ".
  std::string refusal;
};

inline std::vector<RefusedAfterErase> files_refused_after_erase(const std::string& board_firmware,
                                                                 const std::string& firmware_name) {
  std::size_t lines = 0;
  for (const char c : board_firmware) lines += c == '\n' ? 1 : 0;
  const std::string not_read = "Object file " + firmware_name + " is not read as S-records: ";
  const std::string by_pm = " (PM would refuse it after the erase)";
  std::string junk_trailed;
  std::size_t first_record = 0;
  std::size_t number = 0;
  for (std::size_t at = 0; at < board_firmware.size();) {
    const std::size_t end = board_firmware.find("\r\n", at);
    const std::string line = board_firmware.substr(at, end - at);
    ++number;
    const bool data = line.starts_with("S1") || line.starts_with("S2") || line.starts_with("S3");
    if (data && first_record == 0) first_record = number;
    junk_trailed += line + (data ? "  ; x" : "") + "\r\n";
    at = end + 2;
  }
  const std::size_t first_end = board_firmware.find('\n') + 1;
  return {
      {"one NUL after the end record", board_firmware + std::string(1, '\0'),
       not_read + "a NUL byte on line " + std::to_string(lines + 1) + by_pm},
      {"64 NULs after the end record", board_firmware + std::string(64, '\0'),
       not_read + "a NUL byte on line " + std::to_string(lines + 1) + by_pm},
      {"a NUL before the S0 line", std::string(1, '\0') + board_firmware, not_read + "a NUL byte on line 1" + by_pm},
      {"a line of NULs in the middle",
       board_firmware.substr(0, first_end) + std::string(16, '\0') + "\r\n" + board_firmware.substr(first_end),
       not_read + "a NUL byte on line 2" + by_pm},
      {"each data line followed by a remark", junk_trailed,
       not_read + "no line that holds an S-record alone (line " + std::to_string(first_record) +
           " has more after its record)" + by_pm},
      {"a byte at the trim location", with_line_before_end(board_firmware, srecord_line(0xFFAF, {0x55})).text,
       "Unable to program Trim Location $FFAF as it is not blank($55) (PT would refuse it after the erase)"},
      // PT programs the measured trim over it.
      {"a blank at the trim location", with_line_before_end(board_firmware, srecord_line(0xFFAF, {0xFF})).text,
       "The object file gives Trim Location $FFAF a byte($FF), where PT programs the measured trim (VC would refuse it "
       "after the erase)"},
      {"blanks over the trim location", with_line_before_end(board_firmware, srecord_line(0xFFA0, std::vector<std::uint8_t>(16, 0xFF))).text,
       "The object file gives Trim Location $FFAF a byte($FF), where PT programs the measured trim (VC would refuse it "
       "after the erase)"},
  };
}

}  // namespace vx::test
