#include "loaders/srecord_image.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_checks.h"
#include "foundation/hex_digits.h"
#include "foundation/run_control.h"
#include "foundation/text_lines.h"
#include "loaders/bounded_reader.h"
#include "loaders/debug_context.h"
#include "loaders/firmware_scrambling.h"
#include "loaders/object_image.h"
#include "loaders/srecord_line.h"

namespace vx::loaders {
namespace {

// The abort key is looked at on the first line and then every so many:
// servicing the messages costs a system call, far more than a line's decoding.
constexpr std::size_t lines_per_abort_check = 64;

SrecordImageReader reader_state;

// The lines of a plain text file or of a scrambled firmware file.
class ImageFile {
 public:
  ImageFile(std::vector<std::uint8_t> bytes, bool scrambled) : bytes_(std::move(bytes)) {
    if (scrambled) {
      FirmwareScrambler scrambler;
      for (std::size_t i = scrambled_header_size; i < bytes_.size(); ++i) {
        bytes_[i - scrambled_header_size] = scrambler.unscramble(bytes_[i]);
      }
      bytes_.resize(bytes_.size() - scrambled_header_size);
    }
    lines_ = TextLines(std::string_view(reinterpret_cast<const char*>(bytes_.data()), bytes_.size()));
  }

  bool read_line(std::string_view& line) { return lines_.next(line); }

 private:
  std::vector<std::uint8_t> bytes_;
  TextLines lines_;
};

void flush_image_block() {
  SrecordImageReader& r = reader_state;
  if (r.block_length == 0) return;
  const auto start = static_cast<std::uint32_t>(r.next_expected_address) - r.block_length;
  if (!PUT_OBJECT_RECORD(static_cast<std::int32_t>(start), r.block_length, r.block.data())) r.error = true;
  r.block_length = 0;
  r.next_expected_address = -1;
}

// A record's bytes go into the open block while they follow it, a block at most full at a time.
void add_image_run(std::uint32_t address, const std::uint8_t* data, std::size_t length) {
  SrecordImageReader& r = reader_state;
  while (length != 0) {
    if (r.block_length == r.block.size() || static_cast<std::int32_t>(address) != r.next_expected_address) {
      flush_image_block();
    }
    if (r.error) return;
    const std::size_t take = std::min(length, r.block.size() - r.block_length);
    std::memcpy(r.block.data() + r.block_length, data, take);
    r.block_length = static_cast<std::uint16_t>(r.block_length + take);
    address += static_cast<std::uint32_t>(take);
    r.next_expected_address = static_cast<std::int32_t>(address);
    data += take;
    length -= take;
  }
}

// Address bytes of a data record by its type character; 0 for any other line. SH, SI and SJ are
// the scrambled form's: the plain firmware reader takes only S1, S2 and S3 as data.
std::size_t address_bytes_of(char type) {
  const bool letter_types = !reader_state.firmware_checks || reader_state.scrambled_mode;
  switch (type) {
    case '1': return 2;
    case '2': return 3;
    case '3': return 4;
    case 'H': return letter_types ? 2 : 0;
    case 'I': return letter_types ? 3 : 0;
    case 'J': return letter_types ? 4 : 0;
    default: return 0;
  }
}

void fault_at_line(ImageFault fault) {
  SrecordImageReader& r = reader_state;
  r.fault = fault;
  r.fault_line = r.line_number;
}

void refuse_record() {
  reader_state.error = true;
  fault_at_line(ImageFault::bad_record);
}

// An invalid digit anywhere in the count, address or data, a count that
// leaves no room for the address, or a line that ends early fails the read.
void decode_data_record(std::string_view line, std::size_t address_bytes) {
  SrecordImageReader& r = reader_state;
  const std::uint32_t count = hex_pair(line, 2);
  if (count > 0xFF || count < address_bytes + 1) {
    refuse_record();
    return;
  }
  std::uint32_t address = 0;
  for (std::size_t i = 0; i < address_bytes; ++i) {
    const std::uint32_t value = hex_pair(line, 4 + 2 * i);
    if (value > 0xFF) {
      refuse_record();
      return;
    }
    address = address << 8 | value;
  }
  const std::uint32_t length = count - static_cast<std::uint32_t>(address_bytes + 1);
  std::array<std::uint8_t, 255> data;
  std::size_t position = 4 + 2 * address_bytes;
  for (std::uint32_t i = 0; i < length; ++i, position += 2) {
    const std::uint32_t value = hex_pair(line, position);
    if (value > 0xFF) {
      refuse_record();
      return;
    }
    data[i] = static_cast<std::uint8_t>(value);
  }
  add_image_run(address, data.data(), length);
  if (r.firmware_checks && length != 0) r.data_lines.push_back({address, length, r.line_number});
}

bool is_record_type(char type) { return (type >= '0' && type <= '9') || address_bytes_of(type) != 0; }
bool is_end_record(char type) { return type == '7' || type == '8' || type == '9'; }

// The last byte of a record is the ones' complement of the sum of its count, address and data bytes.
bool checksum_holds(std::string_view line) {
  const std::uint32_t count = hex_pair(line, 2);
  if (count == 0 || count > 0xFF) return false;
  std::uint32_t sum = count;
  for (std::size_t i = 0; i + 1 < count; ++i) {
    const std::uint32_t value = hex_pair(line, 4 + 2 * i);
    if (value > 0xFF) return false;
    sum += value;
  }
  return hex_pair(line, 2 + 2 * count) == (~sum & 0xFF);
}

// Read as the programmer reads object lines: after any blanks and tabs, in either case.
void decode_line(std::string_view raw) {
  SrecordImageReader& r = reader_state;
  std::string& text = r.record_text;
  upper_record_text(raw, text);
  const std::string_view line = text;
  if (line.size() < 2 || line[0] != 'S') return;
  const std::size_t address_bytes = address_bytes_of(line[1]);
  if (address_bytes != 0) decode_data_record(line, address_bytes);
  if (r.error || !r.firmware_checks || !is_record_type(line[1])) return;
  if (!checksum_holds(line)) {
    r.damaged = true;
    fault_at_line(ImageFault::checksum);
  }
  if (address_bytes != 0) {
    r.data_ended = false;
    r.last_data_line = r.line_number;
  } else if (is_end_record(line[1])) {
    r.data_ended = true;
  }
}

bool fail_image_read() {
  clear_object_records();
  return false;
}

bool read_image(const ShortText& name) {
  SrecordImageReader& r = reader_state;
  r.damaged = false;
  r.fault = ImageFault::unreadable_file;
  r.fault_line = 0;
  r.line_number = 0;
  r.last_data_line = 0;
  r.data_lines.clear();
  forget_object_image();
  clear_object_records();
  if (!valid_file_exists(name)) return false;
  r.error = false;
  r.data_ended = true;
  reset_image_block_state();
  std::optional<std::vector<std::uint8_t>> bytes = read_file_bytes(name);
  if (!bytes) return fail_image_read();
  r.fault = ImageFault::none;
  // A scrambled file too short for its header holds no line: a file without data, as an empty one.
  const bool unscramble = r.scrambled_mode && bytes->size() >= scrambled_header_size;
  if (r.scrambled_mode && !unscramble) bytes->clear();
  ImageFile file(std::move(*bytes), unscramble);
  std::string_view line;
  for (std::size_t number = 0; file.read_line(line); ++number) {
    r.line_number = number + 1;
    decode_line(line);
    if (r.error || r.damaged) return fail_image_read();
    // A firmware file is read by an update under way, which is never cut short.
    if (!r.firmware_checks && number % lines_per_abort_check == 0 && check_abort()) {
      return fail_image_read();
    }
  }
  flush_image_block();
  if (r.firmware_checks && !r.data_ended) {
    r.damaged = true;
    r.fault = ImageFault::no_end_record;
    r.fault_line = r.last_data_line;
  }
  if (r.error || r.damaged) return fail_image_read();
  mark_object_image_loaded();
  first_image_block();
  return true;
}

// A mode of the reader, set for one read (also when an exception passes through).
class ModeScope {
 public:
  ModeScope(bool& mode, bool value) : mode_(mode) { mode_ = value; }
  ~ModeScope() { mode_ = false; }
  ModeScope(const ModeScope&) = delete;
  ModeScope& operator=(const ModeScope&) = delete;

 private:
  bool& mode_;
};

}  // namespace

SrecordImageReader& srecord_image_reader() { return reader_state; }

void reset_srecord_image_reader() { reader_state = SrecordImageReader{}; }

void reset_image_block_state() {
  reader_state.block_length = 0;
  reader_state.next_expected_address = -1;
}

bool read_srecord_image(const ShortText& name) { return read_image(name); }

bool read_scrambled_srecord_image(const ShortText& name) {
  const ModeScope scrambled(reader_state.scrambled_mode, true);
  return read_image(name);
}

FirmwareImageRead read_firmware_image(const ShortText& name, bool scrambled) {
  const ModeScope checked(reader_state.firmware_checks, true);
  const ModeScope form(reader_state.scrambled_mode, scrambled);
  if (read_image(name)) return FirmwareImageRead::read;
  return reader_state.damaged ? FirmwareImageRead::damaged : FirmwareImageRead::unreadable;
}

}  // namespace vx::loaders
