// Damaged firmware files through the updater's window: the Universal's update
// and a board's bootloader update refuse each of them before anything is
// erased, and the window ends in Failure with the device as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fwupdate/firmware_records.h"
#include "loaders/firmware_scrambling.h"
#include "platform/ws/color.h"
#include "selection_window.h"
#include "tests/fwupdate/damaged_firmware.h"

namespace vx::updater {
namespace {

using test_support::example_file;
using test_support::SelectionWindowTest;

const std::string refused_update_end = " Firmware update failed.";

// No retry can take a damaged file: the window shows the line that says what is wrong with it, as
// a sentence, and asks nothing.
void expect_refusal(const std::vector<std::string>& messages, const vx::test::Damage& damage, const std::string& good,
                    const std::string& name) {
  ASSERT_EQ(messages.size(), 1u);
  const std::string& message = messages.front();
  EXPECT_TRUE(message.starts_with("File error - " + std::string(damage.check))) << message;
  EXPECT_TRUE(message.ends_with(vx::test::refused_line_and_file(damage, good, name) + "." + refused_update_end))
      << message;
}

TEST_F(SelectionWindowTest, TheUniversalRefusesADamagedFileBeforeItsBoot) {
  for (const vx::test::Damage& damage : vx::test::firmware_damages()) {
    SCOPED_TRACE(damage.what);
    std::string error;
    const std::string good = example_file("universal.s19");
    const std::optional<std::string> written =
        tools::write_firmware_file(damage.apply(good), dir_.path().string(), "usbqxfs20armens", "6.20", error);
    ASSERT_TRUE(written) << error;
    start();
    user_.messages.clear();
    sim::Pod& pod = world_->pod(0);
    const std::vector<std::uint8_t> before = pod.flash_image();
    pod.keep_wire_log(true);
    press(window_->UpdateFirmwareButton());
    expect_refusal(user_.messages, damage, good, *written);
    EXPECT_EQ(window_->ResultLabel().caption(), "Last Result = Failure");
    EXPECT_EQ(window_->color(), ws::color::maroon);
    EXPECT_EQ(pod.flash_image(), before);
    EXPECT_EQ(pod.running_version(), (sim::FirmwareVersion{5, 10}));
    const auto& wire = pod.wire_log();
    EXPECT_TRUE(std::none_of(wire.begin(), wire.end(), [](const auto& entry) {
      return entry.command.size() >= 2 && entry.command[0] == 7 && entry.command[1] == 128 + 15;
    })) << "never booted into its original firmware";
    TearDown();
    SetUp();
  }
}

// A file cut in the middle of a record, picked with Select: the refusal is shown once, with no
// retry question (a retry would read the same file and refuse it again), and the window ends in
// Failure with the interface as it was.
TEST_F(SelectionWindowTest, ACutFilePickedWithSelectIsRefusedWithoutARetryQuestion) {
  put_interface_files();
  std::vector<std::string> lines = vx::test::text_lines(example_file("universal.s19"));
  const std::size_t cut = vx::test::middle_data_line(lines);
  lines.resize(cut + 1);
  lines[cut].resize(lines[cut].size() / 2);
  std::string error;
  const std::optional<std::string> written =
      tools::write_firmware_file(vx::test::joined(lines), dir_.path().string(), "usbqxfs20armens", "6.30", error);
  ASSERT_TRUE(written) << error;
  start();
  user_.files = {*written};
  window_->ManualFirmwareSelectButtonClick();
  ASSERT_EQ(window_->manual_firmware_file(), *written);
  user_.messages.clear();
  const std::vector<std::uint8_t> before = world_->pod(0).flash_image();
  press(window_->UpdateFirmwareButton());
  const std::string refusal = "File error - record cannot be read on line " + std::to_string(cut + 1) + " of " +
                              *written + "." + refused_update_end;
  EXPECT_EQ(user_.messages, std::vector<std::string>{refusal});
  EXPECT_EQ(window_->ResultLabel().caption(), "Last Result = Failure");
  EXPECT_EQ(window_->color(), ws::color::maroon);
  EXPECT_EQ(world_->pod(0).flash_image(), before);
  EXPECT_EQ(world_->pod(0).running_version(), (sim::FirmwareVersion{5, 10}));
}

// The example's plain file refuses with the reading's own text. A scrambled file that is damaged
// is read again plain, as a file whose scrambled reading had nothing for the board; that reading
// decides, and it has nothing either.
TEST_F(SelectionWindowTest, ABoardRefusesADamagedFileInEitherFormBeforeItsErase) {
  const std::string nothing = "ERROR - No data to program! Firmware update failed.";
  for (const bool scrambled : {false, true}) {
    for (const vx::test::Damage& damage : vx::test::firmware_damages()) {
      SCOPED_TRACE(std::string(damage.what) + (scrambled ? ", scrambled" : ", plain"));
      const std::string good = example_file("osbdm_s08.s19");
      const std::string text = damage.apply(good);
      const std::vector<std::uint8_t> scrambled_bytes = loaders::scramble_firmware_text(text);
      std::ofstream(dir_.file("osbdmens_s08.400"), std::ios::binary)
          << (scrambled ? std::string(scrambled_bytes.begin(), scrambled_bytes.end()) : text);
      start("[time]\nmode = virtual\n[osbdm 1]\nmode = bootloader\n");
      sim::SimOsbdmBoards& boards = world_->osbdm_boards();
      const auto before = boards.board(0).memory;
      user_.messages.clear();
      choose_hardware(2);
      choose_architecture(7);
      boards.clear_log();
      press(window_->UpdateFirmwareButton());
      if (scrambled) {
        EXPECT_EQ(user_.messages, std::vector<std::string>{nothing});
      } else {
        expect_refusal(user_.messages, damage, good, dir_.file("osbdmens_s08.400"));
      }
      EXPECT_EQ(window_->ResultLabel().caption(), "Last Result = Failure");
      EXPECT_EQ(boards.board(0).memory, before);
      const std::vector<std::string>& log = boards.log();
      EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& call) {
        return call.starts_with("erase") || call.starts_with("program");
      }));
      TearDown();
      SetUp();
    }
  }
}

TEST(FirmwareRecords, OneAddressWithTwoValuesIsAConflictAndIdenticalDuplicatesAreNot) {
  using fwupdate::FirmwareRecord;
  struct Case {
    const char* what;
    std::vector<FirmwareRecord> records;
    std::optional<std::uint64_t> conflict;
  };
  const Case cases[] = {
      {"apart", {{0x8000, {1, 2}}, {0x8002, {3}}}, std::nullopt},
      {"an identical duplicate", {{0x8000, {1, 2, 3}}, {0x8001, {2, 3}}}, std::nullopt},
      {"an overlap with another byte", {{0x8000, {1, 2, 3}}, {0x8002, {4}}}, 0x8002},
  };
  for (const Case& c : cases) EXPECT_EQ(fwupdate::first_conflicting_address(c.records), c.conflict) << c.what;
}

}  // namespace
}  // namespace vx::updater
