#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tests/e2e/srecord_lines.h"

// Firmware files for fwrescue's board that hold one record outside the board's flash: the
// 9S08JM60's flash is 10B0-17FF and 1960-FFFF.
namespace vx::test {

struct OutsideRecord {
  const char* what;
  std::string line;
  // As the refusal names them.
  const char* addresses;
};

inline std::vector<OutsideRecord> records_outside_the_flash() {
  return {
      {"in RAM", srecord_line(0x0800, {0xAA, 0xBB}), "$00000800 to $00000801"},
      {"in the direct-page registers", srecord_line(0x0040, {0x01}), "$00000040 to $00000040"},
      {"in the high-page registers", srecord_line(0x1800, {0x01}), "$00001800 to $00001800"},
      // Its last two bytes are the firmware's own at 1960.
      {"across the start of a flash range", srecord_line(0x195E, {0x01, 0x02, 0xE9, 0xEE}), "$0000195E to $00001961"},
      {"past the end of the part", srecord_line(0x10000, {0x01}, "\r\n", '2'), "$00010000 to $00010000"},
  };
}

// The text with the line put before its last line (the end record); the line's number in it.
struct TextWithLine {
  std::string text;
  std::size_t line = 0;
};
inline TextWithLine with_line_before_end(const std::string& text, const std::string& line) {
  const std::size_t last = text.rfind('\n', text.size() - 2) + 1;
  std::size_t number = 1;
  for (std::size_t i = 0; i < last; ++i) number += text[i] == '\n' ? 1 : 0;
  return {text.substr(0, last) + line + text.substr(last), number};
}

}  // namespace vx::test
