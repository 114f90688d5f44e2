/*
 * Maps single bytes of Windows code page 1252 to Unicode code points and back.
 */
#include "platform/windows_1252.h"

#include <array>

namespace vx::platform {
namespace {

constexpr std::array<char32_t, 32> high_controls{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

char32_t from_windows_1252(unsigned char byte) {
  // Only bytes 0x80 to 0x9F go through the table; every other byte is its own code point.
  return byte >= 0x80 && byte < 0xA0 ? high_controls[byte - 0x80] : char32_t{byte};
}

std::optional<unsigned char> to_windows_1252(char32_t character) {
  if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) return static_cast<unsigned char>(character);
  // Any other code point is searched for in the table, and its index plus 0x80 is the byte; no
  // match gives nullopt.
  for (std::size_t i = 0; i < high_controls.size(); ++i) {
    if (high_controls[i] == character) return static_cast<unsigned char>(0x80 + i);
  }
  return std::nullopt;
}

}  // namespace vx::platform
