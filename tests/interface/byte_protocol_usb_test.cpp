/*
 * These tests check the byte protocol over the USB interface class. Two hand-built device tables
 * stand in for the bus in the timing tests. One answers only after 30 ms and notes whether the
 * watchdog was told to wait. The other queues each answer 30 ms after the write, to show that
 * bytes arriving for a cancelled command are dropped. The parameterised tests open a simulated pod
 * through either device family with open() and check single commands, injected faults, the link
 * staying dead until a restart, and left-over reply bytes. Plain tests cover the time-out floors,
 * batching of frames, HS_GOOD per class, and payload overflow.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "foundation/command_exception.h"
#include "foundation/run_state.h"

#include "foundation/run_waits.h"
#include "interface/command_stream.h"
#include "interface/interface_command.h"
#include "platform/clock.h"
#include "platform/ws/application.h"
#include "support/recording_list_view.h"
#include "tests/interface/protocol_test_support.h"

namespace vx {
namespace {

using protocol_testing::Bytes;
using protocol_testing::expect_halt;
using protocol_testing::read_target_byte;
using protocol_testing::target_address;
using protocol_testing::target_byte;

using UsbLinkTest = protocol_testing::UsbProtocolTest;

// The parameter is the device family handed to open(); the lambda below names 1 Ftdi and 2
// WinDriver in test names.
class ByteProtocolUsbTest : public protocol_testing::UsbProtocolTest,
                            public testing::WithParamInterface<std::int32_t> {};

INSTANTIATE_TEST_SUITE_P(BothFamilies, ByteProtocolUsbTest, testing::Values(1, 2),
                         [](const auto& param_info) { return param_info.param == 1 ? "Ftdi" : "WinDriver"; });

// A reply slow to come is never cut: past the display's pace the watchdog waits for it, and stops
// waiting once it has come.
TEST_F(UsbLinkTest, ASlowReplyKeepsTheWatchdogWaitingUntilItComes) {
  // The lambdas in the table capture nothing, so the state they share lives in function-local
  // statics. The table is static so that the installed pointer stays valid.
  static std::uint64_t start_us = 0;
  static bool awaited_early = false;
  static bool awaited_late = false;
  static const UsbDeviceList slow_interface{
      .enumerate = [] { return 0; },
      .field = [](std::int32_t, std::int32_t) { return ShortText(); },
      .open = [](std::int32_t) { return true; },
      .close = [] {},
      .write = [](std::int32_t, std::int32_t) {},
      .bytes_waiting =
          [] {
            // Time since the command was started. At 10 ms this returns 0; from 30 ms on it
            // reports one byte, which read() supplies as the acknowledgement.
            const std::uint64_t waited = platform::clock().monotonic_microseconds() - start_us;
            (waited < 5'000 ? awaited_early : awaited_late) |= interface_answer_awaited();
            return waited >= 30'000 ? 1 : 0;
          },
      .read = [](std::int32_t) { link_state().usb_reply[0] = acknowledgement; },
      .reset = [] {},
      .status = [] { return 0; },
      .trace_count = [] { return 0; },
  };
  // The clock starts only after installing and restarting, so the 5 ms and 30 ms marks are
  // measured from the send.
  install_usb_device_list(&slow_interface);
  restart_byte_protocol();
  start_us = platform::clock().monotonic_microseconds();
  SEND_CMD(0x12, 1000);
  // Uninstalled before the checks so that a failing expectation cannot leave this table installed
  // for later tests.
  install_usb_device_list(nullptr);
  EXPECT_NE(link_state().link_status, 0) << "the acknowledgement came";
  EXPECT_FALSE(awaited_early) << "a reply within the display's pace leaves the watchdog alone";
  EXPECT_TRUE(awaited_late);
  // Once the acknowledgement has come, the awaited flag is cleared again.
  EXPECT_FALSE(interface_answer_awaited());
}

// An interface that answers each command 30 ms after it was written: the acknowledgement and a
// reply word that counts the commands.
struct LateInterface {
  // All members are static so that the captureless table entries below can point at them.
  static std::uint64_t now() { return platform::clock().monotonic_microseconds(); }
  // Counts the queued bytes whose due time has passed, so bytes not yet due stay invisible to the
  // host.
  static std::int32_t waiting() {
    return static_cast<std::int32_t>(std::count_if(coming.begin(), coming.end(), [](const auto& byte) {
      return byte.first <= now();
    }));
  }
  // Each write queues the acknowledgement and two copies of the new count, all due 30 ms later.
  // The second command therefore yields reply word 0x0202.
  static void write(std::int32_t, std::int32_t) {
    ++commands;
    for (const std::uint8_t byte : {acknowledgement, commands, commands}) coming.emplace_back(now() + 30'000, byte);
  }
  // Takes bytes in arrival order into usb_reply from index 0.
  static void read(std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
      link_state().usb_reply[static_cast<std::size_t>(i)] = coming.front().second;
      coming.pop_front();
    }
  }
  // Statics outlive each test, so the test clears them before installing the table.
  static inline std::deque<std::pair<std::uint64_t, std::uint8_t>> coming;
  static inline std::uint8_t commands = 0;
};

// A cancel cuts the wait for a command's acknowledgement a slice into it, where the run may end.
// What the interface still sends for the cut command is waited out and dropped before the next
// command, whose acknowledgement and reply word are its own.
TEST_F(UsbLinkTest, ACutAcknowledgementNeverPassesForTheNextCommands) {
  static const UsbDeviceList late_interface{
      .enumerate = [] { return 0; },
      .field = [](std::int32_t, std::int32_t) { return ShortText(); },
      .open = [](std::int32_t) { return true; },
      .close = [] {},
      .write = LateInterface::write,
      .bytes_waiting = LateInterface::waiting,
      .read = LateInterface::read,
      .reset = [] {},
      .status = [] { return 0; },
      .trace_count = [] { return 0; },
  };
  LateInterface::coming.clear();
  LateInterface::commands = 0;
  install_usb_device_list(&late_interface);
  restart_byte_protocol();
  const test::ScopedStatusOutput status;
  // Both flags are set before the send, so the first wait slice sees the cancel and throws well
  // before the 30 ms answer.
  run_state().waits_take_cancel = true;
  run_state().abort_flag = true;
  const std::uint64_t start = now_ms();
  EXPECT_THROW(SEND_CMD(0x12, 100), CommandException);
  EXPECT_LT(now_ms() - start, 20u);
  EXPECT_EQ(status.lines(), (std::vector<std::string>{"Canceled by user.", "ERROR 1 during script!"}));
  // The abort is cleared and the application and protocol are reset. The cut command's three bytes
  // still arrive later and must be dropped.
  run_state().abort_flag = false;
  ws::reset_application();
  restart_byte_protocol();
  SEND_CMD(0x34, 100);
  RECV16();
  install_usb_device_list(nullptr);
  EXPECT_NE(link_state().link_status, 0);
  // 0x0202 comes from the second write; 0x0101 here would mean the cut command's bytes had been
  // taken.
  EXPECT_EQ(link_state().reply_word, 0x0202u);
}

TEST_P(ByteProtocolUsbTest, ATargetReadGoesOutAsOneCommandAndItsWordComesBack) {
  sim::Pod& pod = open(GetParam());
  EXPECT_EQ(read_target_byte(), std::uint32_t{target_byte} << 8);
  EXPECT_TRUE(HS_GOOD());
  ASSERT_EQ(pod.wire_log().size(), 1u);
  EXPECT_EQ(pod.wire_log()[0].command, (Bytes{0xE0, 0x00, 0x80}));
  EXPECT_TRUE(pod.violations().empty());
}

TEST_P(ByteProtocolUsbTest, AFaultyAnswerFailsTheLinkAndHsGoodHaltsWith45) {
  struct Case {
    const char* name;
    sim::PodFault fault;
  };
  const Case cases[] = {{"wrong acknowledgement", sim::PodFault::wrong_ack},
                        {"no answer", sim::PodFault::no_ack},
                        {"reply word cut short", sim::PodFault::short_reply}};
  // Each case reopens, so one case's injected fault and failed link do not carry over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Pod& pod = open(GetParam());
    pod.inject(c.fault);
    read_target_byte();
    EXPECT_EQ(link_state().link_status, 0);
    expect_halt([] { HS_GOOD(); });
  }
}

TEST_P(ByteProtocolUsbTest, AfterAFailureNothingIsSentUntilTheNextReset) {
  sim::Pod& pod = open(GetParam());
  pod.inject(sim::PodFault::wrong_ack);
  read_target_byte();
  ASSERT_EQ(link_state().link_status, 0);
  // With the switch off HS_GOOD returns true instead of halting, which lets the test keep sending
  // while the link is dead.
  byte_protocol().halt_on_failure = false;
  const std::size_t sent = pod.wire_log().size();
  read_target_byte();
  SEND_CMD_LONG(0x90);
  EXPECT_TRUE(HS_GOOD()) << "the halt switch is off";
  EXPECT_EQ(pod.wire_log().size(), sent);
  // Only the restart lets commands through again; the read then adds exactly one command to the
  // wire.
  restart_byte_protocol();
  EXPECT_EQ(read_target_byte(), std::uint32_t{target_byte} << 8);
  EXPECT_EQ(pod.wire_log().size(), sent + 1);
}

TEST_P(ByteProtocolUsbTest, LeftOverReplyBytesNeverPassForTheAcknowledgement) {
  sim::Pod& pod = open(GetParam());
  // Makes the words read from 0x2000 consist of bytes that look like the acknowledgement.
  pod.memory().write_word(0x2000, 0xEEEE);
  // Two reply words asked for, none read: 0xEE 0xEE stay behind.
  SEND8(4);
  SEND8(0x20);
  SEND8(0x00);
  SEND_CMD_SHORT(2);
  ASSERT_NE(link_state().link_status, 0);
  // If the two left-over bytes were taken as this command's acknowledgement, the read would
  // succeed despite the injected fault.
  pod.inject(sim::PodFault::no_ack);
  read_target_byte();
  EXPECT_EQ(link_state().link_status, 0);

  // Left-over bytes of an ordinary reply do not spoil the next command either.
  restart_byte_protocol();
  // Two reply words are asked for again and left unread, yet the next read still returns its own
  // word.
  SEND8(4);
  SEND8(0x40);
  SEND8(0x58);
  SEND_CMD_SHORT(4);
  EXPECT_EQ(read_target_byte(), std::uint32_t{target_byte} << 8);
  EXPECT_NE(link_state().link_status, 0);
}

TEST_P(ByteProtocolUsbTest, AMissingReplyWordFailsAfterOneSecond) {
  open(GetParam());
  SEND8(7);
  SEND8(3);
  // The command is acknowledged, so the link stays good until RECV16 waits for a word that never
  // comes.
  SEND_CMD_SHORT(8);  // target type: acknowledged, no reply word
  ASSERT_NE(link_state().link_status, 0);
  const std::uint64_t before = now_ms();
  RECV16();
  EXPECT_EQ(link_state().link_status, 0);
  EXPECT_GE(now_ms() - before, 1000u);
  EXPECT_LT(now_ms() - before, 1100u);
}

TEST_F(UsbLinkTest, AnUnansweredCommandFailsOnlyOnceItsTimeOutHasPassed) {
  struct Case {
    std::int32_t timeout_ms;
    std::uint64_t at_least_ms;
  };
  // The first wait lasts a second; a longer time-out is waited out in full.
  const Case cases[] = {{50, 1000}, {1250, 1300}, {3000, 3050}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeout_ms);
    sim::Pod& pod = open(ftdi_port);
    pod.inject(sim::PodFault::no_ack);
    const std::uint64_t before = now_ms();
    SEND_CMD(0x90, c.timeout_ms);
    EXPECT_EQ(link_state().link_status, 0);
    EXPECT_GE(now_ms() - before, c.at_least_ms);
    EXPECT_LT(now_ms() - before, c.at_least_ms + 50);
  }
}

TEST_F(UsbLinkTest, AUsbErrorHaltsEvenWithTheLinkStatusGood) {
  open(ftdi_port);
  // The device is unplugged under the open link, so the USB error alone must make HS_GOOD halt.
  usb_.ftdi.unplug("VX3000001");
  SEND_CMD_SHORT(0x90);
  expect_halt([] { HS_GOOD(); });
}

// Batch mode is off in the system; switched on here, frames gather until a flush.
TEST_F(UsbLinkTest, ABatchCarriesItsFramesBehindOneHeaderAndWantsAnAcknowledgementEach) {
  sim::Pod& pod = open(ftdi_port);
  byte_protocol().batch_mode = true;
  start_usb_batch();
  // Queues one frame: two bytes plus the command byte, sent as a short command.
  const auto queue = [](std::uint8_t sub_command, std::uint8_t value) {
    SEND8(7);
    SEND8(sub_command);
    SEND_CMD_SHORT(value);
  };
  queue(3, 8);
  queue(7, 0);
  // While batching, nothing reaches the pod until a flush.
  EXPECT_TRUE(pod.wire_log().empty());
  flush_usb_batch(ByteProtocol::batch_flush_timeout_ms);
  ASSERT_EQ(pod.wire_log().size(), 1u);
  // Both frames travel in one transfer whose third byte is the frame count, 2 here. The pod then
  // applies both frames, giving target type 8 and BKGD low.
  EXPECT_EQ(pod.wire_log()[0].command, (Bytes{7, 20, 2, 0xAA, 0x55, 0, 3, 7, 3, 8, 0xAA, 0x55, 0, 3, 7, 7, 0}));
  EXPECT_NE(link_state().link_status, 0);
  EXPECT_EQ(pod.target_type(), 8);
  EXPECT_TRUE(pod.bkgd_low());
  EXPECT_TRUE(byte_protocol().batch_active) << "a new batch starts";
  EXPECT_EQ(byte_protocol().batch_frames, 0);

  // A full batch goes out before the frame that does not fit.
  for (int i = 0; i < 200; ++i) queue(3, 8);
  ASSERT_EQ(pod.wire_log().size(), 2u);
  EXPECT_EQ(pod.wire_log()[1].command[2], 181);
  EXPECT_EQ(byte_protocol().batch_frames, 19);
  flush_usb_batch(ByteProtocol::batch_flush_timeout_ms);
  EXPECT_EQ(pod.wire_log()[2].command[2], 19);
  EXPECT_TRUE(pod.violations().empty());

  // A failed flush fails the link but leaves batching on.
  pod.inject(sim::PodFault::no_ack);
  queue(3, 8);
  flush_usb_batch(ByteProtocol::batch_flush_timeout_ms);
  EXPECT_EQ(link_state().link_status, 0);
  EXPECT_TRUE(byte_protocol().batch_active);
}

TEST(ByteProtocol, HsGoodByClass) {
  test::ScopedStatusOutput status;
  protocol_testing::reset_protocol_units();
  reset_link_state();
  struct Case {
    std::uint8_t interface_class;
    std::uint16_t link_status;
    bool halt_switch;
    bool halts;
  };
  // Classes 0 and 2 halt only on a zero link status. Class 3 halts even with status 0xFFFF. With
  // the halt switch off, nothing halts.
  const Case cases[] = {
      {0, 0xFFFF, true, false}, {0, 0, true, true},   {2, 1, true, false},     {2, 0, true, true},
      {3, 0xFFFF, true, true},  {0, 0, false, false}, {3, 0xFFFF, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.interface_class} << "/" << c.link_status << "/" << c.halt_switch);
    link_state().interface_class = static_cast<InterfaceClass>(c.interface_class);
    link_state().link_status = c.link_status;
    byte_protocol().halt_on_failure = c.halt_switch;
    if (c.halts) {
      expect_halt([] { HS_GOOD(); });
    } else {
      EXPECT_TRUE(HS_GOOD());
    }
  }
  reset_link_state();
  protocol_testing::reset_protocol_units();
}

TEST(ByteProtocol, AnOversizedUsbPayloadFailsTheLinkInsteadOfOverrunningTheFrame) {
  protocol_testing::reset_protocol_units();
  reset_link_state();
  link_state().interface_class = InterfaceClass::usb_interface;
  // Sends usb_buffer_size − usb_header_size bytes, exactly filling the frame's payload; the link
  // must still be good after them.
  for (std::size_t i = 0; i + LinkState::usb_header_size < LinkState::usb_buffer_size; ++i) SEND8(0x11);
  EXPECT_NE(link_state().link_status, 0);
  // One byte past the payload fails the link rather than writing beyond the frame.
  SEND8(0x22);
  EXPECT_EQ(link_state().link_status, 0);
  reset_link_state();
  protocol_testing::reset_protocol_units();
}

}  // namespace
}  // namespace vx
