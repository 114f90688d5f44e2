/*
 * Tests of the flash state file written by save_flash and read by load_flash, and of
 * FlashStateWriter, which rewrites flash bytes in an existing file. The helpers build files by
 * hand: a 16-byte header of magic, version and range count, little-endian fields, and a CRC-32
 * trailer added by sealed. Sealing lets a test reach the structural checks behind the checksum.
 * Every rejected load must leave the part's flash as it was. Version 1 files end after the ranges,
 * and version 2 and later files add interface flash.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "hcs08_target.h"
#include "support/temp_dir.h"

namespace vx::sim::test {
namespace {

// The temporary stream truncates the file and is flushed and closed at the end of the statement.
void write_file(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// Least significant byte first: 0x10B0 goes out as B0 10 00 00.
void put32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// A body with a correct CRC-32 after it, so that only the structure can be wrong.
std::string sealed(std::string body) {
  // The table-free, bit-at-a-time form of CRC-32: it starts from all ones and the result is
  // inverted before it is appended little-endian.
  std::uint32_t crc = 0xFFFFFFFF;
  for (const char c : body) {
    crc ^= static_cast<std::uint8_t>(c);
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
  }
  put32(body, ~crc);
  return body;
}

// 8 magic bytes, then the version at offset 8 and the range count at offset 12, so the first range
// starts at offset 16.
std::string header(std::uint32_t version, std::uint32_t count) {
  std::string out = "VXS8FLSH";
  put32(out, version);
  put32(out, count);
  return out;
}

TEST(FlashStateFile, SecondPartContinuesWithTheFirstPartsFlash) {
  vx::test::TempDir dir;
  const std::string path = dir.file("flash.state");
  {
    Target first;
    // The divider is written before the byte-program command, so the byte goes in through the
    // flash controller and not by poke.
    first.write(Target::kFcdiv, Target::kDivider);
    first.flash_command(0x10B0, 0x5A, flash::kByteProgram);
    ASSERT_TRUE(first.wait_for_completion());
    first.mcu.poke(0xFFBF, 0xFE);
    ASSERT_EQ(first.mcu.save_flash(path), StateFileResult::Ok);
  }
  // A fresh Hcs08, not a Target, to show that the file alone carries the flash.
  Hcs08 second;
  ASSERT_EQ(second.load_flash(path), StateFileResult::Ok);
  second.power_on(true);
  EXPECT_EQ(second.peek(0x10B0), 0x5A);
  // An address the first part never programmed still reads as erased flash.
  EXPECT_EQ(second.peek(0x9000), 0xFF);
  EXPECT_FALSE(second.secured());  // NVOPT came along
}

TEST(FlashStateFile, DamagedOrForeignFilesChangeNothing) {
  vx::test::TempDir dir;
  const std::string good = dir.file("good.state");
  Hcs08 source;
  source.poke(0x9000, 0x12);
  ASSERT_EQ(source.save_flash(good), StateFileResult::Ok);
  const std::string bytes = vx::test::read_file(good);

  // The first range's first address: the flash bytes themselves are any bytes, as in a part.
  std::string flipped = bytes;
  // The file is not resealed, so the CRC no longer matches.
  flipped[16] = static_cast<char>(flipped[16] ^ 0x01);
  std::string bad_magic = bytes;
  bad_magic[0] = 'W';
  std::string long_range = header(1, 1);
  put32(long_range, 0x10B0);
  put32(long_range, 0xFFFFFFF0);
  long_range += "abc";
  // The CRC is replaced by one stray byte and the file is resealed, so only the leftover byte
  // after the structure is wrong.
  std::string trailing = bytes.substr(0, bytes.size() - 4) + "x";

  DeviceConfig other = default_device();
  other.flash = {{0x2000, 0xFFFF}};
  Hcs08 foreign(other);
  const std::string foreign_path = dir.file("foreign.state");
  ASSERT_EQ(foreign.save_flash(foreign_path), StateFileResult::Ok);

  struct Case {
    const char* what;
    std::string data;
    StateFileResult result;
  };
  // "no ranges" counts as OtherDevice rather than Malformed: an intact file whose layout differs
  // from the part.
  const Case cases[] = {
      {"empty", "", StateFileResult::Malformed},
      {"header only", bytes.substr(0, 16), StateFileResult::Malformed},
      {"cut short", bytes.substr(0, bytes.size() - 100), StateFileResult::Malformed},
      {"flipped bit", flipped, StateFileResult::Malformed},
      {"bad magic", bad_magic, StateFileResult::Malformed},
      {"huge range count", sealed(header(1, 0x7FFFFFFF)), StateFileResult::Malformed},
      {"range past the end", sealed(long_range), StateFileResult::Malformed},
      {"trailing byte", sealed(trailing), StateFileResult::Malformed},
      {"other version", sealed(header(4, 0)), StateFileResult::Malformed},
      {"no interface count", sealed(header(2, 0)), StateFileResult::Malformed},
      {"huge interface count", sealed(header(2, 0) + std::string("\xFF\xFF\xFF\x7F", 4)), StateFileResult::Malformed},
      {"interface past the end", sealed(header(2, 0) + std::string("\x01\0\0\0\0\x01\0\0abc", 11)),
       StateFileResult::Malformed},
      {"no ranges", sealed(header(1, 0)), StateFileResult::OtherDevice},
      {"oversized", bytes + std::string(2'200'000, '\0'), StateFileResult::Malformed},
      {"other device", vx::test::read_file(foreign_path), StateFileResult::OtherDevice},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file("case.state");
    write_file(path, c.data);
    Hcs08 target;
    // 0x77 is the marker each failed load must leave in place.
    target.poke(0x9000, 0x77);
    EXPECT_EQ(target.load_flash(path), c.result) << c.what;
    EXPECT_EQ(target.peek(0x9000), 0x77) << c.what;
  }
  Hcs08 target;
  // A missing file is CannotOpen, which is kept apart from a damaged one.
  EXPECT_EQ(target.load_flash(dir.file("missing.state")), StateFileResult::CannotOpen);
}

TEST(FlashStateFile, InterfaceFlashTravelsWithTheDeviceAndOlderFilesHaveNone) {
  vx::test::TempDir dir;
  const std::string path = dir.file("flash.state");
  Hcs08 source;
  source.poke(0x9000, 0x12);
  // 0x4001 bytes of 0x5A plus a second entry {1, 2, 3}.
  const InterfaceFlash kept = {std::vector<std::uint8_t>(0x4001, 0x5A), {1, 2, 3}};
  ASSERT_EQ(source.save_flash(path, kept), StateFileResult::Ok);
  Hcs08 second;
  InterfaceFlash loaded;
  // load_flash fills loaded only when a pointer is passed.
  ASSERT_EQ(second.load_flash(path, &loaded), StateFileResult::Ok);
  EXPECT_EQ(loaded, kept);
  EXPECT_EQ(second.peek(0x9000), 0x12);

  // The same device in a version 1 file, which ends after the ranges.
  ASSERT_EQ(source.save_flash(path), StateFileResult::Ok);
  std::string body = vx::test::read_file(path);
  // Drops the CRC and the four bytes after the ranges. Offset 8 is the low byte of the version,
  // set to 1 here, and the body is then resealed.
  body = body.substr(0, body.size() - 8);
  body[8] = 1;
  write_file(path, sealed(body));
  ASSERT_EQ(second.load_flash(path, &loaded), StateFileResult::Ok);
  // A version 1 file still loads, and the interface flash from the earlier load is replaced by an
  // empty one.
  EXPECT_TRUE(loaded.empty());
}

// The device's writes go into the file in place; a file of an older version or of another layout is
// not opened for that, and one written in place loads with the written bytes.
TEST(FlashStateFile, WritesInPlaceOnlyIntoAFileOfThisVersionAndLayout) {
  vx::test::TempDir dir;
  const std::string path = dir.file("flash.state");
  Hcs08 source;
  const InterfaceFlash kept = {{1, 2, 3}};
  ASSERT_EQ(source.save_flash(path, kept), StateFileResult::Ok);
  const std::string saved = vx::test::read_file(path);

  // The writer is built from the device layout and checks the file against it when it opens.
  FlashStateWriter writer(source.config());
  ASSERT_TRUE(writer.open(path));
  source.poke(0x9000, 0x12);
  source.poke(0xFFFF, 0x34);
  source.poke(0x9001, 0x56);  // outside the stretch written
  // Both ends of the stretch are included, so 0x9000 is written while 0x9001 is not.
  EXPECT_EQ(source.write_flash_in_place(writer, 0x8FFF, 0x9000), StateFileResult::Ok);
  EXPECT_EQ(source.write_flash_in_place(writer, 0xFFFF, 0xFFFF), StateFileResult::Ok);
  // Writing in place changes bytes but never the file's length.
  EXPECT_EQ(vx::test::read_file(path).size(), saved.size());
  Hcs08 second;
  InterfaceFlash loaded;
  ASSERT_EQ(second.load_flash(path, &loaded), StateFileResult::Ok);
  EXPECT_EQ(second.peek(0x9000), 0x12);
  EXPECT_EQ(second.peek(0xFFFF), 0x34);
  // 0x9001 was poked but never written, so the file still holds the erased value.
  EXPECT_EQ(second.peek(0x9001), 0xFF);
  EXPECT_EQ(loaded, kept);

  // The file becomes version 2 by dropping the CRC, setting the version byte and resealing.
  std::string older = saved.substr(0, saved.size() - 4);
  older[8] = 2;
  write_file(path, sealed(older));
  EXPECT_FALSE(writer.open(path)) << "version 2";
  DeviceConfig other = default_device();
  other.flash = {{0x2000, 0xFFFF}};
  // A layout of 0x2000–0xFFFF differs from the default device, and the file here is also missing.
  // Both cases must fail to open.
  EXPECT_FALSE(FlashStateWriter(other).open(dir.file("missing.state")));
  write_file(path, saved);
  EXPECT_FALSE(FlashStateWriter(other).open(path)) << "other layout";
  write_file(path, saved.substr(0, 100));
  EXPECT_FALSE(writer.open(path)) << "cut short";
}

}  // namespace
}  // namespace vx::sim::test
