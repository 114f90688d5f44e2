#include "loaders/srecord_image.h"

#include <gtest/gtest.h>

#include <tuple>

#include "foundation/run_state.h"
#include "loaders/firmware_scrambling.h"
#include "platform/ws/input.h"
#include "platform/ws/messages.h"
#include "platform/ws/window.h"
#include "tests/loaders/loader_test_support.h"

namespace vx::loaders {
namespace {

using test_support::counting;
using test_support::Record;
using test_support::srecord_line;
using test_support::stored_records;

class SrecordImageTest : public test_support::LoaderTest {
 protected:
  // Writes the text to image.s19 in the test's directory and reads it with the plain reader.
  bool read_text(std::string_view text) { return read_srecord_image(ShortText(write("image.s19", text))); }
};

TEST_F(SrecordImageTest, ConsecutiveRecordsMergeIntoBlocksOfAtMost256Bytes) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Record> records;
  };
  const std::vector<std::uint8_t> run = counting(300);
  // The 300-byte run wraps at 256, so the block at 0xC100 counts from 0 again. The lines at 0xC064
  // and 0xC0C8 continue the ones before them at 100 and 200 bytes.
  const Case cases[] = {
      {"two lines continue, a third starts anew",
       srecord_line('1', 0x8000, counting(16)) + srecord_line('1', 0x8010, counting(16, 16)) +
           srecord_line('1', 0x9000, {0xAA}),
       {{0x8000, counting(32)}, {0x9000, {0xAA}}}},
      {"300 bytes become 256 + 44",
       srecord_line('1', 0xC000, std::vector<std::uint8_t>(run.begin(), run.begin() + 100)) +
           srecord_line('1', 0xC064, std::vector<std::uint8_t>(run.begin() + 100, run.begin() + 200)) +
           srecord_line('1', 0xC0C8, std::vector<std::uint8_t>(run.begin() + 200, run.end())),
       {{0xC000, counting(256)}, {0xC100, counting(44, 0)}}},
      {"backwards and overlapping records stay separate, in address order",
       srecord_line('1', 0x2000, {1, 2}) + srecord_line('1', 0x1000, {3}) + srecord_line('1', 0x2001, {4}),
       {{0x1000, {3}}, {0x2000, {1, 2}}, {0x2001, {4}}}},
      {"S2 and S3 addresses", srecord_line('2', 0x123456, {1}) + srecord_line('3', 0x80000000, {2}),
       {{static_cast<std::int32_t>(0x80000000), {2}}, {0x123456, {1}}}},
      {"a wrong checksum, lower case and G-P digits", "S1058000aabb00\nSJG600018001CC00\n",
       {{0x8000, {0xAA, 0xBB}}, {0x18001, {0xCC}}}},
      {"SH decodes as S1, SI as S2", "SHG5800001020000\r\nSIG6018000030400\r\n",
       {{0x8000, {1, 2}}, {0x18000, {3, 4}}}},
      {"S0, S5, S9, text and blank lines are skipped",
       "S00600004844521B\n\nS1038000FF\nS5030001FB\nhello\nS\nS9030000FC", {}},
      {"a last line without line feed", "S1048000AA", {{0x8000, {0xAA}}}},
      {"lone CR and mixed line ends", "S1048000AAD1\rS1048001BBBF\r\nS1048002CCAD\n\rS1048003DD9B",
       {{0x8000, {0xAA, 0xBB, 0xCC, 0xDD}}}},
      {"a record without data", "S1038000FF\n", {}},
  };
  for (const Case& c : cases) {
    // Every case reads successfully, wrong checksums and skipped lines included; only the stored
    // records differ.
    EXPECT_TRUE(read_text(c.text)) << c.name;
    EXPECT_EQ(stored_records(), c.records) << c.name;
  }
}

TEST_F(SrecordImageTest, BadRecordsFailTheReadAndClearTheStore) {
  const std::pair<const char*, std::string> cases[] = {
      {"Q in the count", "S1Q58000AABB00\n"},
      {"Q in the data", "S1058000AQBB00\n"},
      {"Q in an S1 address", "S105800QAABB00\n"},
      {"Q in the low digit of an S1 address", "S1050000QAAABB00\n"},
      {"Q in an S2 address", "S206Q08000AABB00\n"},
      {"Q in an S3 address", "S30700Q08000AABB00\n"},
      {"a count too small for the address", "S1028000\n"},
      {"a count larger than the line", "S1FF8000AABB\n"},
      {"a line that ends inside a byte", "S1048000A"},
  };
  for (const auto& [name, bad_line] : cases) {
    // A good eight-byte line comes first, so an empty store after the failure shows the read
    // cleared what it had already stored.
    const std::string text = srecord_line('1', 0x1000, counting(8)) + bad_line;
    EXPECT_FALSE(read_text(text)) << name;
    EXPECT_TRUE(stored_records().empty()) << name;
  }
}

TEST_F(SrecordImageTest, FilesWithoutDataReadAsEmptyImages) {
  EXPECT_TRUE(read_text(""));
  EXPECT_TRUE(stored_records().empty());
  EXPECT_TRUE(read_text("S0030000FC\r\n\r\nS9030000FC\r\n"));
  EXPECT_TRUE(stored_records().empty());
}

TEST_F(SrecordImageTest, MissingFilesAndWildcardsFailAfterClearingTheStore) {
  ASSERT_TRUE(read_text(srecord_line('1', 0x1000, {1})));
  EXPECT_FALSE(read_srecord_image(ShortText(path("missing.s19"))));
  EXPECT_TRUE(stored_records().empty());
  ASSERT_TRUE(read_text(srecord_line('1', 0x1000, {1})));
  EXPECT_FALSE(read_srecord_image(ShortText(path("imag?.s19"))));
  EXPECT_TRUE(stored_records().empty());
}

TEST_F(SrecordImageTest, AFullStoreFailsTheReadEvenAtTheLastBlock) {
  const std::string text = srecord_line('1', 0x1000, {1}) + srecord_line('1', 0x2000, {2});
  // The limit lets only the first block in, and the refused block at 0x2000 is the last in the
  // file.
  get_object_record_list().set_record_limit(1);
  EXPECT_FALSE(read_text(text));
  EXPECT_TRUE(stored_records().empty());
}

TEST_F(SrecordImageTest, ScrambledFirmwareFilesReadLikeTheirText) {
  // The SH line's two bytes follow the 16 at 0x8000 and merge into one 18-byte block, as the
  // expected records show. The S2 record at 0x18000 comes before 0x9000 in the file but after it
  // in the store.
  const std::string text =
      srecord_line('1', 0x8000, counting(16)) + "SH0580100102F0\n" + srecord_line('2', 0x18000, {9});
  // The first 12 characters are S1, the count, four address digits, one data byte and the
  // checksum, so only the CR LF is dropped.
  const std::string last_line_without_feed = srecord_line('1', 0x9000, {7}).substr(0, 12);
  const std::vector<std::uint8_t> firmware = scramble_firmware_text(text + last_line_without_feed);
  ASSERT_TRUE(read_scrambled_srecord_image(ShortText(write("fw.s19", firmware))));
  std::vector<std::uint8_t> merged = counting(16);
  merged.insert(merged.end(), {1, 2});
  const std::vector<Record> expected{{0x8000, merged}, {0x9000, {7}}, {0x18000, {9}}};
  EXPECT_EQ(stored_records(), expected);
  // The scrambled mode is off again once the read returns.
  EXPECT_FALSE(srecord_image_reader().scrambled_mode);

  // Fifty zero bytes read as an empty image.
  EXPECT_TRUE(read_scrambled_srecord_image(ShortText(write("header.s19", std::vector<std::uint8_t>(50, 0)))));
  EXPECT_TRUE(stored_records().empty());
  // Too short for its header: no data either, as an empty file.
  EXPECT_TRUE(read_scrambled_srecord_image(ShortText(write("short.s19", std::vector<std::uint8_t>(49, 0)))));
  EXPECT_TRUE(stored_records().empty());

  // The plain reader takes the scrambled file for text and finds no records.
  EXPECT_TRUE(read_srecord_image(ShortText(path("fw.s19"))));
}

// The update engine's reading of a firmware file: besides everything above, a record whose
// checksum does not match, or data without an end record after it, is a damaged file.
TEST_F(SrecordImageTest, FirmwareFilesMustCarryTheirChecksumsAndEndRecord) {
  const std::string data = srecord_line('1', 0x8000, counting(16)) + srecord_line('2', 0x18000, {9});
  const std::string end = "S9030000FC\r\n";
  // Turns each CR LF into a lone CR by erasing the LF, so "A", CR, LF, "B" becomes "A", CR, "B".
  const auto cr_ends = [](std::string text) {
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at + 1, 1);
    return text;
  };
  struct Case {
    const char* name;
    std::string text;
    FirmwareImageRead result;
    // The check that failed and the line it names.
    ImageFault fault = ImageFault::none;
    std::size_t line = 0;
  };
  using enum FirmwareImageRead;
  const Case cases[] = {
      {"whole, with a header", "S00600004844521B\r\n" + data + end, read},
      {"lone CR line ends", "S00600004844521B\r" + cr_ends(data) + "S9030000FC\r", read},
      {"a changed record behind a CR", srecord_line('1', 0x8000, {1}).substr(0, 12) + "\rS1048001BBBE\r\n" + end,
       damaged, ImageFault::checksum, 2},
      {"each end record", data + "S70500000000FA\r\n" + data + "S804000000FB\r\n", read},
      {"no data needs no end record", "S00600004844521B\r\n", read},
      {"a data byte changed", "S1058000AABC95\r\n" + end, damaged, ImageFault::checksum, 1},
      {"the count changed", "S1048000AABB95\r\n" + end, damaged, ImageFault::checksum, 1},
      {"the address changed", data + "S1058001AABB95\r\n" + end, damaged, ImageFault::checksum, 3},
      {"the header's checksum", "S00600004844521C\r\n" + data + end, damaged, ImageFault::checksum, 1},
      {"the end record's checksum", data + "S9030000FD\r\n", damaged, ImageFault::checksum, 3},
      {"cut before the end record", data, damaged, ImageFault::no_end_record, 2},
      {"data after the end record", data + end + srecord_line('1', 0x9000, {1}), damaged, ImageFault::no_end_record, 4},
      {"an invalid digit", data + "S1058000AQBB95\r\n" + end, unreadable, ImageFault::bad_record, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_firmware_image(ShortText(write("fw.s19", c.text)), false), c.result) << c.name;
    // A damaged or unreadable file leaves nothing in the store.
    if (c.result != read) {
      EXPECT_TRUE(stored_records().empty()) << c.name;
    }
    EXPECT_EQ(srecord_image_reader().fault, c.fault) << c.name;
    EXPECT_EQ(srecord_image_reader().fault_line, c.line) << c.name;
    // The same text scrambled must give the same result and fault line.
    const std::vector<std::uint8_t> scrambled = scramble_firmware_text(c.text);
    EXPECT_EQ(read_firmware_image(ShortText(write("fw.bin", scrambled)), true), c.result) << c.name;
    EXPECT_EQ(srecord_image_reader().fault_line, c.line) << c.name;
  }
  // Each data line's addresses, to name the line of a fault the records show.
  ASSERT_EQ(read_firmware_image(ShortText(write("fw.s19", data + end)), false), read);
  const std::vector<RecordLine>& lines = srecord_image_reader().data_lines;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(std::tuple(lines[0].address, lines[0].length, lines[0].line), std::tuple(0x8000u, 16u, std::size_t{1}));
  EXPECT_EQ(std::tuple(lines[1].address, lines[1].length, lines[1].line), std::tuple(0x18000u, 1u, std::size_t{2}));
  EXPECT_EQ(read_firmware_image(ShortText(path("missing.s19")), false), FirmwareImageRead::unreadable);
  // A missing file reports unreadable_file, and both the scrambled mode and the firmware checks
  // are off after the read.
  EXPECT_EQ(srecord_image_reader().fault, ImageFault::unreadable_file);
  EXPECT_FALSE(srecord_image_reader().scrambled_mode);
  EXPECT_FALSE(srecord_image_reader().firmware_checks);
  // Other readings keep taking a wrong checksum and a missing end record.
  EXPECT_TRUE(read_text("S1058000AABC95\r\n"));
}

// SH, SI and SJ are the scrambled form's data records: a plain firmware file's are not data.
TEST_F(SrecordImageTest, APlainFirmwareFileTakesOnlyS1S2AndS3AsData) {
  const std::string text = "SH058000AABB15\r\nSI06018000CCDDCF\r\nSJ0700018000EEFF8A\r\n" +
                           srecord_line('1', 0x9000, {1}) + "S9030000FC\r\n";
  // The SH, SI and SJ lines neither count as data nor fail the plain read; only the S1 line at
  // 0x9000 is data.
  ASSERT_EQ(read_firmware_image(ShortText(write("fw.s19", text)), false), FirmwareImageRead::read);
  const std::vector<RecordLine>& lines = srecord_image_reader().data_lines;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].address, 0x9000u);
  ASSERT_EQ(stored_records().size(), 1u);
  const std::vector<std::uint8_t> scrambled = scramble_firmware_text(text);
  ASSERT_EQ(read_firmware_image(ShortText(write("fw.bin", scrambled)), true), FirmwareImageRead::read);
  EXPECT_EQ(srecord_image_reader().data_lines.size(), 4u) << "scrambled, they are data";
}

TEST(FirmwareScrambler, UnscramblesWhatItScrambled) {
  FirmwareScrambler scrambler;
  FirmwareScrambler unscrambler;
  std::vector<std::uint8_t> scrambled;
  // Both scramblers start in the same state, so unscrambling the bytes in the same order gives
  // back i * 7 taken modulo 256.
  for (int i = 0; i < 600; ++i) scrambled.push_back(scrambler.scramble(static_cast<std::uint8_t>(i * 7)));
  for (int i = 0; i < 600; ++i) EXPECT_EQ(unscrambler.unscramble(scrambled[i]), static_cast<std::uint8_t>(i * 7));
  // The first byte: ((c XOR seed) + start offset) modulo 256.
  FirmwareScrambler first;
  EXPECT_EQ(first.unscramble(0x00), static_cast<std::uint8_t>(0xA5 + 0x17));
  // The scrambler keeps state: the same input byte unscrambles to a different value on the second
  // call.
  EXPECT_EQ(first.unscramble(0x00), static_cast<std::uint8_t>(0x00 + 0x17 + 0x2B));
}

// Stands in for the status window's command box: it keeps the last key, and Esc aborts.
class CommandBox final : public ws::Window {
 public:
  ws::LResult window_proc(ws::Message& message) override {
    if (message.id == ws::msg::character) {
      // Each character message stores its code in the run state as the last key.
      run_state().last_key = static_cast<std::uint8_t>(message.wparam);
      if (message.wparam == 27) run_state().abort_flag = true;
    }
    // Every message, character or not, still goes on to the base window procedure.
    return ws::Window::window_proc(message);
  }
};

TEST_F(SrecordImageTest, TheEscapeKeyStopsTheRead) {
  CommandBox box;
  box.set_focus();
  // The Escape press goes to the focused box, which sets the abort flag before the read begins.
  ws::input::press_key(ws::vk::escape);
  EXPECT_FALSE(read_text(srecord_line('1', 0x1000, {1}) + srecord_line('1', 0x2000, {2})));
  EXPECT_TRUE(stored_records().empty());

  // The cancel stays until the script ends: a later key does not take it back.
  box.set_focus();
  ws::input::press_key('A');
  EXPECT_FALSE(read_text(srecord_line('1', 0x1000, {1})));
  // Only clearing the abort flag by hand lets the next read through.
  run_state().abort_flag = false;
  EXPECT_TRUE(read_text(srecord_line('1', 0x1000, {1})));
  EXPECT_EQ(stored_records().size(), 1u);
}

TEST_F(SrecordImageTest, TheEscapeKeyLeavesAFirmwareReadWhole) {
  CommandBox box;
  box.set_focus();
  ws::input::press_key(ws::vk::escape);
  const std::string name = write("firmware.s19", srecord_line('1', 0x1000, {1}) + "S9030000FC\n");
  // The abort flag from Escape is still set, yet the firmware read completes and stores its
  // record.
  EXPECT_EQ(read_firmware_image(ShortText(name), false), FirmwareImageRead::read);
  EXPECT_EQ(stored_records().size(), 1u);
}

}  // namespace
}  // namespace vx::loaders
