#include "interface/srecord_download.h"

#include "foundation/hex_digits.h"
#include "foundation/text_lines.h"
#include "interface/current_srecord_download.h"
#include "interface/target_operations.h"
#include "interface/target_writes.h"

namespace vx {
namespace {

SrecordDownload current_srecord_download;

struct RecordLayout {
  std::uint16_t address_digits;
  std::uint16_t overhead;  // address bytes and checksum byte in the count
};

std::optional<RecordLayout> layout_of(char type) {
  switch (type) {
    case '1': return RecordLayout{4, 3};
    case '2': return RecordLayout{6, 4};
    case '3': return RecordLayout{8, 5};
    default: return std::nullopt;
  }
}

// A pair at a 0-based index; an invalid pair (or one past the line) sets the error flag.
std::uint8_t decode_pair(std::size_t index) {
  const std::uint32_t value = hex_pair(current_srecord_download.line.view(), index);
  if (value > 0xFF) current_srecord_download.error = true;
  return static_cast<std::uint8_t>(value);
}

void decode_address(const RecordLayout& layout) {
  std::uint32_t address = 0;
  for (std::uint16_t pair = 0; pair < layout.address_digits / 2; ++pair) {
    address = address << 8 | decode_pair(4 + 2u * pair);
  }
  current_srecord_download.record_address = address;
}

}  // namespace

SrecordDownload& srecord_download() { return current_srecord_download; }
void reset_srecord_download() { current_srecord_download = SrecordDownload{}; }

bool read_srecord_line(bool decode_data) {
  current_srecord_download.line = ShortText();
  if (current_srecord_download.file != nullptr) read_text_line(*current_srecord_download.file, current_srecord_download.line);
  const ShortText& line = current_srecord_download.line;
  if (line.size() < 2 || line[0] != 'S') return false;
  const std::optional<RecordLayout> layout = layout_of(line[1]);
  if (!layout) return false;
  const std::uint32_t count = hex_pair(line.view(), 2);
  // A bad count, one below the address and checksum bytes, or one beyond the characters the
  // line holds describes no record: nothing of it is decoded as data.
  const bool count_fits = count <= 0xFF && count >= layout->overhead && line.size() >= 4 + 2 * count;
  if (!count_fits) current_srecord_download.error = true;
  current_srecord_download.data_count = count_fits ? static_cast<std::uint16_t>(count - layout->overhead) : 0;
  // Every address digit must be valid, which also keeps S1 and S2 addresses within range.
  decode_address(*layout);
  if (decode_data) {
    const std::size_t first = 4u + layout->address_digits;
    for (std::uint16_t i = 0; i < current_srecord_download.data_count; ++i) current_srecord_download.data[i] = decode_pair(first + 2u * i);
  }
  return true;
}

void write_srecord_data_bytes(std::uint16_t position) {
  // Positions count from 1; there is no pair before the line.
  if (position == 0) {
    current_srecord_download.error = true;
    return;
  }
  std::size_t index = position - 1u;
  for (std::uint16_t i = 0; i < current_srecord_download.write_count; ++i) {
    const std::uint8_t value = decode_pair(index);
    buffer_target_write_byte(value);
    if (current_srecord_download.error) return;
    current_srecord_download.download_sum = static_cast<std::uint16_t>(current_srecord_download.download_sum + value);
    index += 2;
  }
}

void buffer_target_write_byte(std::uint8_t value) {
  if (current_srecord_download.expected_next_address != current_srecord_download.current_address) {
    flush_target_write_buffer();
    current_srecord_download.run_start = current_srecord_download.current_address;
    if (current_srecord_download.error) return;
  } else if (current_srecord_download.run_length == SrecordDownload::run_capacity) {
    // A run longer than the buffer goes out in parts.
    flush_target_write_buffer();
    current_srecord_download.run_start = current_srecord_download.current_address;
  }
  current_srecord_download.run[current_srecord_download.run_length++] = value;
  ++current_srecord_download.current_address;
  current_srecord_download.expected_next_address = current_srecord_download.current_address;
}

void flush_target_write_buffer() {
  if (current_srecord_download.run_length != 0) PUT_DATA_BYTE_BLOCK(current_srecord_download.run_start, current_srecord_download.run_length, current_srecord_download.run.data());
  current_srecord_download.run_length = 0;
  current_srecord_download.expected_next_address.reset();
}

}  // namespace vx
