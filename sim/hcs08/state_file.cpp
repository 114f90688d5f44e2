/*
 * Saves and loads the device's flash ranges, with opaque interface images beside them, in a
 * checksummed file, and rewrites range bytes in place. save_flash_state lays out the magic,
 * version and range count, each range's start, length and bytes, then an interface count with each
 * image's length and bytes, and last a CRC-32; the whole file is written under a temporary name
 * and renamed over the old one. load_flash_state checks the layout, the CRC and that the ranges
 * match the configuration before it copies anything into memory. FlashStateWriter opens an
 * existing version 3 file and overwrites range bytes at their offsets, which leaves the CRC valid
 * because that version keeps those bytes out of it.
 */
#include "sim/hcs08/state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace vx::sim {
namespace {

constexpr char kMagic[8] = {'V', 'X', 'S', '8', 'F', 'L', 'S', 'H'};
// Version 3 leaves the ranges' bytes out of the CRC.
constexpr std::uint32_t kFirstVersion = 1, kInPlaceVersion = 3, kVersion = 3;
// The header is the magic, the version and the range count; a range header is its first address
// and its length, four bytes each.
constexpr std::size_t kHeaderSize = 16, kRangeHeaderSize = 8;
constexpr std::size_t kMaxRanges = 64;
constexpr std::size_t kMaxInterfaces = 64, kMaxInterfaceBytes = 0x8000;
// Header, the largest possible ranges and interfaces and the checksum: anything longer is not ours.
constexpr std::size_t kMaxFileSize =
    16 + kMaxRanges * 8 + 0x10000 + 4 + kMaxInterfaces * (4 + kMaxInterfaceBytes) + 4;

// Table-driven: the file is rewritten at every flash write of an interface.
class Crc32 {
 public:
  // Reflected CRC-32 with polynomial 0xEDB88320, fed a byte at a time; the table is built once, on
  // the first call.
  void add(const std::uint8_t* data, std::size_t length) {
    static const std::array<std::uint32_t, 256> table = [] {
      std::array<std::uint32_t, 256> entries{};
      for (std::uint32_t i = 0; i < entries.size(); ++i) {
        std::uint32_t crc = i;
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in only for odd values: i = 1 gives 0xEDB88320 after the first
        // shift.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        entries[i] = crc;
      }
      return entries;
    }();
    for (std::size_t i = 0; i < length; ++i) crc_ = (crc_ >> 8) ^ table[(crc_ ^ data[i]) & 0xFF];
  }
  // The final inversion, with the start value of all ones, gives the usual CRC-32.
  std::uint32_t value() const { return ~crc_; }

 private:
  std::uint32_t crc_ = 0xFFFFFFFF;
};

// Where a range's bytes lie in the file.
struct Stretch {
  std::size_t offset, length;
};

// The CRC-32 of data[0, end) without the stretches (in ascending order).
std::uint32_t checksum(const std::vector<std::uint8_t>& data, std::size_t end, const std::vector<Stretch>& left_out) {
  // The stretches must be ascending, apart and inside [0, end), or an offset minus from
  // underflows. With 20 bytes and one stretch {8, 4}, the CRC covers [0, 8) and then [12, 20).
  Crc32 crc;
  std::size_t from = 0;
  for (const Stretch& stretch : left_out) {
    crc.add(data.data() + from, stretch.offset - from);
    from = stretch.offset + stretch.length;
  }
  crc.add(data.data() + from, end - from);
  return crc.value();
}

// Little-endian: 0x01020304 goes out as 04 03 02 01.
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Reads forward through a buffer and never past its end.
class Reader {
 public:
  // end may stop short of the buffer, so the trailing CRC is never read as part of the body.
  explicit Reader(const std::vector<std::uint8_t>& data, std::size_t end) : data_(data), end_(end) {}
  bool get32(std::uint32_t& value) {
    // Comparing the room left instead of adding to pos_ cannot overflow; pos_ never passes end_,
    // so the subtraction cannot underflow.
    if (end_ - pos_ < 4) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{data_[pos_ + i]} << (8 * i);
    pos_ += 4;
    return true;
  }
  bool skip(std::size_t count) {
    // count comes straight from the file and may be any 32-bit length; it fails rather than move
    // past end_.
    if (end_ - pos_ < count) return false;
    pos_ += count;
    return true;
  }
  std::size_t position() const { return pos_; }
  bool at_end() const { return pos_ == end_; }

 private:
  const std::vector<std::uint8_t>& data_;
  std::size_t end_;
  std::size_t pos_ = 0;
};

std::uint32_t get32(const std::uint8_t* bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= std::uint32_t{bytes[i]} << (8 * i);
  return value;
}

// Retries when a signal interrupts the call and carries on after short reads; reaching the end of
// the file before length bytes counts as failure.
bool read_exactly(int fd, std::uint8_t* into, std::size_t length, off_t offset) {
  while (length > 0) {
    const ssize_t got = ::pread(fd, into, length, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    into += got;
    length -= static_cast<std::size_t>(got);
    offset += got;
  }
  return true;
}

// pwrite writes at the given offset without moving the descriptor's position; an interrupted call
// is retried and a short write continues from where it stopped.
bool write_all_at(int fd, std::span<const std::uint8_t> bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(written));
    offset += written;
  }
  return true;
}

}  // namespace

StateFileResult replace_state_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  // The process id in the name keeps two processes saving the same path from sharing a temporary
  // file.
  const std::string temporary = path + ".tmp-" + std::to_string(getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return StateFileResult::CannotOpen;
  const bool written = write_all_at(fd, bytes, 0);
  // The result of close is checked as well as the writes. On any failure the temporary file is
  // removed and the file at path is left as it was.
  if (::close(fd) != 0 || !written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return StateFileResult::CannotWrite;
  }
  return StateFileResult::Ok;
}

StateFileResult save_flash_state(const std::string& path, const DeviceConfig& config,
                                 const std::array<std::uint8_t, 0x10000>& memory, const InterfaceFlash& interfaces) {
  std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
  put32(out, kVersion);
  put32(out, static_cast<std::uint32_t>(config.flash.size()));
  std::vector<Stretch> ranges;
  for (const AddressRange& range : config.flash) {
    put32(out, range.first);
    put32(out, range.size());
    // Records where this range's bytes begin so that the checksum leaves them out.
    ranges.push_back({out.size(), range.size()});
    out.insert(out.end(), memory.begin() + range.first, memory.begin() + range.last + 1);
  }
  put32(out, static_cast<std::uint32_t>(interfaces.size()));
  for (const std::vector<std::uint8_t>& image : interfaces) {
    put32(out, static_cast<std::uint32_t>(image.size()));
    out.insert(out.end(), image.begin(), image.end());
  }
  put32(out, checksum(out, out.size(), ranges));

  return replace_state_file(path, out);
}

StateFileResult load_flash_state(const std::string& path, const DeviceConfig& config,
                                 std::array<std::uint8_t, 0x10000>& memory, InterfaceFlash* interfaces) {
  // Opened at the end so that tellg gives the length.
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return StateFileResult::CannotOpen;
  // Only as much as the file holds: tests read the file thousands of times while a device writes
  // it, and the largest file the format allows is megabytes.
  const std::streamoff length = file.tellg();
  // Twenty bytes is the smallest file: magic, version, a zero range count and the CRC of a version
  // 1 file.
  if (length < static_cast<std::streamoff>(sizeof kMagic + 12) || length > static_cast<std::streamoff>(kMaxFileSize)) {
    return StateFileResult::Malformed;
  }
  const auto size = static_cast<std::size_t>(length);
  std::vector<std::uint8_t> data(size);
  file.seekg(0);
  file.read(reinterpret_cast<char*>(data.data()), length);
  // A short read, as when the file shrinks while it is read, counts as malformed.
  if (file.gcount() != length) return StateFileResult::Malformed;

  // The last four bytes are the CRC; everything before them is the body it covers.
  const std::size_t body = size - 4;
  if (std::memcmp(data.data(), kMagic, sizeof kMagic) != 0) return StateFileResult::Malformed;
  Reader in(data, body);
  in.skip(sizeof kMagic);
  std::uint32_t version = 0, count = 0;
  // Versions 1 to 3 are accepted.
  if (!in.get32(version) || version < kFirstVersion || version > kVersion || !in.get32(count) || count > kMaxRanges) {
    return StateFileResult::Malformed;
  }
  struct Span {
    std::uint32_t first, length;
    std::size_t offset;
  };
  std::vector<Span> spans;
  for (std::uint32_t i = 0; i < count; ++i) {
    Span span{};
    if (!in.get32(span.first) || !in.get32(span.length)) return StateFileResult::Malformed;
    span.offset = in.position();
    if (!in.skip(span.length)) return StateFileResult::Malformed;
    spans.push_back(span);
  }
  std::vector<Span> images;
  std::uint32_t image_count = 0;
  // Version 1 has no interface section, so image_count stays 0 and the loop below does nothing.
  if (version != kFirstVersion && (!in.get32(image_count) || image_count > kMaxInterfaces)) {
    return StateFileResult::Malformed;
  }
  for (std::uint32_t i = 0; i < image_count; ++i) {
    Span image{0, 0, 0};
    if (!in.get32(image.length) || image.length > kMaxInterfaceBytes) return StateFileResult::Malformed;
    image.offset = in.position();
    if (!in.skip(image.length)) return StateFileResult::Malformed;
    images.push_back(image);
  }
  // Extra bytes between the last section and the CRC make the file malformed.
  if (!in.at_end()) return StateFileResult::Malformed;
  std::vector<Stretch> left_out;
  // Before version 3 the ranges' bytes are part of the CRC.
  if (version >= kInPlaceVersion) {
    for (const Span& span : spans) left_out.push_back({span.offset, span.length});
  }
  Reader trailer(data, size);
  std::uint32_t stored_crc = 0;
  if (!trailer.skip(body) || !trailer.get32(stored_crc) || stored_crc != checksum(data, body, left_out)) {
    return StateFileResult::Malformed;
  }
  // The file is sound but was saved for another layout of flash; memory is still untouched, since
  // nothing is copied until every check has passed.
  if (spans.size() != config.flash.size()) return StateFileResult::OtherDevice;
  for (std::size_t i = 0; i < spans.size(); ++i) {
    if (spans[i].first != config.flash[i].first || spans[i].length != config.flash[i].size()) {
      return StateFileResult::OtherDevice;
    }
  }
  for (std::size_t i = 0; i < spans.size(); ++i) {
    std::memcpy(memory.data() + spans[i].first, data.data() + spans[i].offset, spans[i].length);
  }
  if (interfaces != nullptr) {
    // Whatever images the caller held are replaced by the file's.
    interfaces->clear();
    for (const Span& image : images) {
      const auto first = data.begin() + static_cast<std::ptrdiff_t>(image.offset);
      interfaces->emplace_back(first, first + image.length);
    }
  }
  return StateFileResult::Ok;
}

bool FlashStateWriter::open(const std::string& path) {
  close();
  fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) return false;
  std::array<std::uint8_t, kHeaderSize> header{};
  // Only version 3 files are accepted, since only there a rewrite of range bytes leaves the stored
  // CRC valid; the range count must match too.
  bool ours = read_exactly(fd_, header.data(), header.size(), 0) &&
              std::memcmp(header.data(), kMagic, sizeof kMagic) == 0 && get32(&header[8]) == kInPlaceVersion &&
              get32(&header[12]) == ranges_.size();
  off_t at = kHeaderSize;
  for (std::size_t i = 0; ours && i < ranges_.size(); ++i) {
    std::array<std::uint8_t, kRangeHeaderSize> range{};
    ours = read_exactly(fd_, range.data(), range.size(), at) && get32(&range[0]) == ranges_[i].first &&
           get32(&range[4]) == ranges_[i].size();
    // Where this range's bytes begin; write adds the offset of an address within the range.
    offsets_.push_back(at + static_cast<off_t>(kRangeHeaderSize));
    at += static_cast<off_t>(kRangeHeaderSize + ranges_[i].size());
  }
  // The interface count and the CRC follow the ranges: a shorter file is no file of ours.
  struct stat status {};
  // At least the four-byte interface count and the four-byte CRC must follow the last range.
  ours = ours && ::fstat(fd_, &status) == 0 && status.st_size >= at + 8;
  // close also clears the offsets recorded on the way, so a failed open leaves no state behind.
  if (!ours) close();
  return ours;
}

void FlashStateWriter::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  offsets_.clear();
}

// Clips [first, last] to each range and writes only the overlap: for a range 0x8000-0xFFFF with
// first 0x7FF0 and last 0x8003, four bytes go to that range's offset plus 0. A failure stops at
// that range, with earlier ranges already written.
StateFileResult FlashStateWriter::write(const std::array<std::uint8_t, 0x10000>& memory, std::uint16_t first,
                                        std::uint16_t last) const {
  if (fd_ < 0) return StateFileResult::CannotOpen;
  for (std::size_t i = 0; i < ranges_.size(); ++i) {
    const AddressRange& range = ranges_[i];
    const std::uint32_t from = std::max<std::uint32_t>(first, range.first);
    const std::uint32_t to = std::min<std::uint32_t>(last, range.last);
    if (from > to) continue;
    const std::span<const std::uint8_t> bytes(memory.data() + from, to - from + 1);
    if (!write_all_at(fd_, bytes, offsets_[i] + static_cast<off_t>(from - range.first))) {
      return StateFileResult::CannotWrite;
    }
  }
  return StateFileResult::Ok;
}

}  // namespace vx::sim
