/*
 * Reads, writes and counts on the one-line serial-number record. parse_serial_number takes the
 * fixed layout of hexadecimal fields into a SerialNumber, and format_serial_number writes the same
 * layout back. advance_serial_number steps the current bytes like an odometer. The display and
 * storage helpers turn those current bytes into shown text and into the byte order written from
 * the device address upwards.
 */
#include "programmer/engine/serial_number_file.h"

#include "foundation/kstring.h"

namespace vx::programmer {
namespace {

constexpr char unprintable_mark = '\x82';

// A field of exactly `width` hexadecimal digits at `position`.
std::optional<std::uint32_t> hex_field(std::string_view text, std::size_t position, std::size_t width) {
  // A field running past the end of the line is missing; a line of 9 characters, for instance, has
  // no 8-digit address at position 2.
  if (position + width > text.size()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text.substr(position, width)) {
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else {
      return std::nullopt;
    }
    // Each digit shifts in four bits, so "1A" gives 0x1 and then 0x1A; an 8-digit field fills all
    // 32 bits without overflowing.
    value = value << 4 | digit;
  }
  return value;
}

char display_char(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : unprintable_mark; }

}  // namespace

std::optional<SerialNumber> parse_serial_number(std::string_view text) {
  // Only the first line counts: anything from the first CR or LF on is ignored.
  const std::size_t line_end = text.find_first_of("\r\n");
  if (line_end != std::string_view::npos) text = text.substr(0, line_end);
  const auto count = hex_field(text, 0, 2);
  const auto address = hex_field(text, 2, 8);
  // The count must be at least 1 and at most max_bytes, because the three arrays hold only that
  // many bytes.
  if (!count || !address || *count == 0 || *count > SerialNumber::max_bytes) return std::nullopt;
  SerialNumber serial;
  serial.count = static_cast<std::uint8_t>(*count);
  serial.address = *address;
  // The byte triples start after the 2-digit count and the 8-digit address, so byte i's limit sits
  // at 10 + 6*i.
  std::size_t position = 10;
  for (std::size_t i = 0; i < serial.count; ++i, position += 6) {
    const auto limit = hex_field(text, position, 2);
    const auto current = hex_field(text, position + 2, 2);
    const auto restart = hex_field(text, position + 4, 2);
    if (!limit || !current || !restart) return std::nullopt;
    serial.limit[i] = static_cast<std::uint8_t>(*limit);
    serial.current[i] = static_cast<std::uint8_t>(*current);
    serial.restart[i] = static_cast<std::uint8_t>(*restart);
  }
  // Only the single character right after the last triple can mark reverse order; no character
  // there, or any other one, leaves the order forward.
  serial.reversed = position < text.size() && (text[position] == 'L' || text[position] == 'l');
  return serial;
}

std::string format_serial_number(const SerialNumber& serial) {
  std::string text = hex_byte(serial.count).str() + hex_long(serial.address).str();
  for (std::size_t i = 0; i < serial.count; ++i) {
    text += hex_byte(serial.limit[i]).view();
    text += hex_byte(serial.current[i]).view();
    text += hex_byte(serial.restart[i]).view();
  }
  if (serial.reversed) text += 'L';
  return text;
}

bool advance_serial_number(SerialNumber& serial) {
  // Counts down from the last byte, and i-- > 0 stops after byte 0 without wrapping the unsigned
  // index. With current {0x30,0x39}, limit {0x39,0x39} and restart {0x30,0x30}, byte 1 restarts to
  // 0x30 and byte 0 becomes 0x31.
  for (std::size_t i = serial.count; i-- > 0;) {
    if (serial.current[i] != serial.limit[i]) {
      ++serial.current[i];
      return true;
    }
    serial.current[i] = serial.restart[i];
  }
  return false;
}

std::string serial_display_text(const SerialNumber& serial) {
  std::string text;
  for (std::size_t i = 0; i < serial.count; ++i) text += display_char(serial.current[i]);
  return text;
}

std::vector<std::uint8_t> serial_storage_bytes(const SerialNumber& serial) {
  // Copies only the first count bytes; when reversed is set, they are returned last byte first.
  std::vector<std::uint8_t> bytes(serial.current.begin(), serial.current.begin() + serial.count);
  if (serial.reversed) return {bytes.rbegin(), bytes.rend()};
  return bytes;
}

}  // namespace vx::programmer
