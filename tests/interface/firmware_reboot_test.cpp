/*
 * Checks how the host restarts an interface into its original firmware. The fixture opens a
 * simulated pod on a WinDriver or FTDI port, and sent() turns the pod's wire log into the commands
 * it received from a given index, so a test can compare the exact bytes of one call. The tests
 * follow the loader path of boot_original_firmware_v5 into pod memory and through the fresh reset
 * after it, the cases where that path returns false, the single-command boot, and a WinDriver
 * interface returning to the bus after each start.
 */
#include <gtest/gtest.h>

#include "foundation/run_waits.h"
#include "interface/command_stream.h"
#include "platform/ws/application.h"
#include "tests/interface/protocol_test_support.h"

namespace vx {
namespace {

using protocol_testing::Bytes;

// Fourteen words the loader path must write; the test checks them twice, as the data bytes of the
// write commands and as the words left in pod memory from 0x1B30 upward.
constexpr std::uint16_t loader_words[] = {0x180B, 0x4003, 0x0018, 0x0B20, 0x0301, 0xCD00, 0x6604,
                                          0x35FD, 0x0436, 0xFA18, 0x0301, 0x0000, 0x3C20, 0xFE00};

class FirmwareRebootTest : public protocol_testing::UsbProtocolTest {
 protected:
  // Starting at first lets a test skip the commands of open() and earlier steps; with first at or
  // past the log's size the result is empty.
  std::vector<Bytes> sent(const sim::Pod& pod, std::size_t first = 0) {
    std::vector<Bytes> commands;
    for (std::size_t i = first; i < pod.wire_log().size(); ++i) commands.push_back(pod.wire_log()[i].command);
    return commands;
  }
};

TEST_F(FirmwareRebootTest, TheWinDriverRebootWritesItsLoaderAndRunsIt) {
  sim::Pod& pod = open(windriver_port);
  Check_cable_version(0x4058);
  const std::uint64_t before = now_ms();
  // The restart is never cut: the watchdog waits for it, as its loop looks at the window system.
  bool awaited_in_restart = false;
  // The callback runs inside the restart, on the window system's next pass, and records whether an
  // answer is awaited at that moment; with the check after the call this shows the wait held
  // during the restart and released once the call returns.
  ws::at_next_pass([&awaited_in_restart] { awaited_in_restart = interface_answer_awaited(); });
  EXPECT_TRUE(boot_original_firmware_v5());
  EXPECT_TRUE(awaited_in_restart);
  EXPECT_FALSE(interface_answer_awaited());
  const std::vector<Bytes> commands = sent(pod);
  // The first and third commands differ only in the top bit of their second byte (0x40 against
  // 0xC0), as do the second and fourth (0x7F against 0xFF); the sixth names address 0x1CB2, the
  // word the next test sets to steer the path.
  std::vector<Bytes> expected{{4, 0x40, 0x58, 4}, {4, 0x7F, 0xFE, 2},
                              {4, 0xC0, 0x58, 4}, {4, 0xFF, 0xFE, 2},
                              {7, 14},            {4, 0x1C, 0xB2, 2},
                              {7, 10, 0x00, 0x00, 0x02, 0x0F, 0xBF, 0xFE, 0x00, 0x00},
                              {4, 0x7F, 0xFE, 2}};
  // One write per word, the address low byte then the word high byte first: word 1 (0x4003) gives
  // {2, 0x1B, 0x32, 0x40, 0x03}, and word 13 lands at 0x1B4A.
  for (std::size_t i = 0; i < std::size(loader_words); ++i) {
    expected.push_back({2, 0x1B, static_cast<std::uint8_t>(0x30 + 2 * i), static_cast<std::uint8_t>(loader_words[i] >> 8),
                        static_cast<std::uint8_t>(loader_words[i])});
  }
  expected.push_back({3, 0x1B, 0x30});
  // Strictly greater, because the command just past this prefix is read further down; the
  // assertion keeps that index inside the log.
  ASSERT_GT(commands.size(), expected.size());
  EXPECT_EQ(std::vector<Bytes>(commands.begin(), commands.begin() + static_cast<long>(expected.size())), expected);
  for (std::size_t i = 0; i < std::size(loader_words); ++i) {
    EXPECT_EQ(pod.memory().word(static_cast<std::uint16_t>(0x1B30 + 2 * i)), loader_words[i]);
  }
  // 0x1B4C is 0x1B30 plus 2 times 14, the first address past the loader.
  EXPECT_EQ(pod.memory().word(0x1B4C), 0xFFFF) << "nothing past the fourteenth word";
  // The interface restarted into its original firmware and was reset afresh.
  EXPECT_EQ(pod.running_version(), (sim::FirmwareVersion{5, 2}));
  // The bytes 0x40 0x58 match the 0x4058 given to Check_cable_version, so after the loader the
  // exchange starts again with the same first command.
  EXPECT_EQ(commands[expected.size()], (Bytes{4, 0x40, 0x58, 4}));
  EXPECT_NE(link_state().link_status, 0);
  EXPECT_TRUE(usb_routing().usb_expect_reply);
  EXPECT_EQ(wdusb_state().attach_delay_1, 0u);
  EXPECT_GE(now_ms() - before, 8000u) << "four cycles of four half-second sleeps";
}

TEST_F(FirmwareRebootTest, TheLoaderIsOnlyForOlderFirmwareFiveOnWinDriver) {
  struct Case {
    const char* name;
    std::int32_t port;
    const char* original;
    std::uint16_t flag_word;
    std::size_t commands;
  };
  // The FTDI port sends nothing; on WinDriver, original 5.33 stops after two commands and 5.30
  // with 0xFF00 at 0x1CB2 after four, neither reaching the loader.
  const Case cases[] = {
      {"FTDI family", ftdi_port, "5.02", 0xFFFF, 0},
      {"original 5.33", windriver_port, "5.33", 0xFFFF, 2},
      {"original 5.30 with the flag byte 0", windriver_port, "5.30", 0xFF00, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Pod& pod = open(c.port);
    pod.memory().install_firmware(sim::PodMemory::original_block, c.original, true);
    pod.memory().write_word(0x1CB2, c.flag_word);
    // The log size before the call, so only this call's commands are counted.
    const std::size_t first = pod.wire_log().size();
    EXPECT_FALSE(boot_original_firmware_v5());
    EXPECT_EQ(sent(pod, first).size(), c.commands);
  }
}

TEST_F(FirmwareRebootTest, OtherwiseTheOriginalFirmwareIsBootedByCommand) {
  struct Case {
    const char* firmware;
    Bytes command;
  };
  const Case cases[] = {{"5.12", {7, 15}}, {"6.01", {7, 128 + 15}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firmware);
    sim::Pod& pod = open(ftdi_port);
    // What the reset sets for the firmware.
    byte_protocol().command_offset = c.firmware[0] > '5' ? 128 : 0;
    const std::size_t first = pod.wire_log().size();
    const std::uint64_t before = now_ms();
    boot_original_firmware();
    EXPECT_EQ(sent(pod, first), std::vector<Bytes>{c.command});
    // The boot takes from 50 up to, but not including, 100 milliseconds.
    EXPECT_GE(now_ms() - before, 50u);
    EXPECT_LT(now_ms() - before, 100u);
  }
}

TEST_F(FirmwareRebootTest, AWinDriverInterfaceComesBackAfterEachStartAndAnswersFromTheFirmwareStarted) {
  sim::Pod& pod = open(windriver_port);
  pod.memory().install_firmware(sim::PodMemory::original_block, "5.35", true);
  // Before the boot the pod reports 512; the started original "5.35" reports 535, and SEND8(7)
  // followed by SEND_CMD_LONG(16) bring it back to 512.
  EXPECT_EQ(get_running_firmware_version(), 512);
  const auto arrivals = wdusb_state().callbacks_started;
  boot_original_firmware();
  EXPECT_EQ(get_running_firmware_version(), 535);
  SEND8(7);
  SEND_CMD_LONG(16);
  EXPECT_EQ(get_running_firmware_version(), 512);
  EXPECT_NE(link_state().link_status, 0);
  EXPECT_FALSE(wdusb_state().detached);
  EXPECT_EQ(wdusb_state().callbacks_started, arrivals + 2) << "one return to the bus per start";
  EXPECT_TRUE(pod.violations().empty());
}

}  // namespace
}  // namespace vx
