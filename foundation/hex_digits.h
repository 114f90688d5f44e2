#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vx {

inline constexpr std::uint16_t invalid_hex_digit = 0xFFFF;

namespace hex_digits_detail {

constexpr std::array<std::uint16_t, 256> make_digit_table() {
  std::array<std::uint16_t, 256> table{};
  table.fill(invalid_hex_digit);
  for (int i = 0; i < 10; ++i) {
    table['0' + i] = static_cast<std::uint16_t>(i);
    table['G' + i] = static_cast<std::uint16_t>(i);
  }
  for (int i = 0; i < 6; ++i) {
    table['A' + i] = static_cast<std::uint16_t>(10 + i);
    table['a' + i] = static_cast<std::uint16_t>(10 + i);
  }
  return table;
}

inline constexpr std::array<std::uint16_t, 256> digit_table = make_digit_table();

}  // namespace hex_digits_detail

// The digit table of every S-record reader: '0'-'9' and 'G'-'P' give 0-9,
// 'A'-'F' and 'a'-'f' give 10-15, anything else is invalid. Inline: the
// readers call it for every digit of a file.
inline std::uint16_t hex_digit_value(char c) { return hex_digits_detail::digit_table[static_cast<unsigned char>(c)]; }

// The two digits at `index` (0-based) as 16 x first + second; 256 or more
// when either is invalid or lies past the end of the line.
inline std::uint32_t hex_pair(std::string_view line, std::size_t index) {
  const std::uint32_t first = index < line.size() ? hex_digit_value(line[index]) : invalid_hex_digit;
  const std::uint32_t second = index + 1 < line.size() ? hex_digit_value(line[index + 1]) : invalid_hex_digit;
  return 16 * first + second;
}

}  // namespace vx
