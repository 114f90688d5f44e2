/*
 * Tests a simulated stand-alone programmer reached through the host's sap_* calls over three media
 * (UDP on loopback, a simulated USB bus and a serial line on a pseudo-terminal), then through a
 * scenario that adds programmers to a simulated world. Each fixture builds a SimTarget, wraps its
 * pod in a SimProgrammer and puts a medium-specific front end before it, so a sap_* call crosses
 * the medium, reaches the programmer and, for target commands, the pod. check_round_trips is the
 * shared set of checks every medium must pass. The USB and serial fixtures reset the process-wide
 * programmer link in SetUp and TearDown so no test inherits an open link.
 */
#include <gtest/gtest.h>

#include <memory>

#include "interface/command_stream.h"
#include "interface/drivers/wdusb_devices.h"
#include "interface/drivers/wdusb_library.h"
#include "interface/byte_protocol.h"
#include "interface/connection_settings.h"
#include "interface/firmware_update_link.h"
#include "interface/interface_reset.h"
#include "interface/link_state.h"
#include "interface/programmer_writes.h"
#include "interface/serial_transport.h"
#include "sim/hcs08/hcs08.h"
#include "sim/programmer/sim_programmer.h"
#include "sim/programmer/sim_programmer_udp.h"
#include "platform/serial/termios_device.h"
#include "sim/programmer/sim_programmer_pty.h"
#include "sim/simulated_world.h"
#include "support/pty_pair.h"
#include "support/simulated_usb.h"
#include "tests/interface/protocol_test_support.h"
#include "tests/interface/serial_test_support.h"
#include "tests/interface/sap_test_support.h"

namespace vx {
namespace {

using protocol_testing::target_address;
using protocol_testing::target_byte;
using sap_testing::Bytes;
using sap_testing::ScriptedPeer;

// First byte of the target read sent on the protocol channel; the pod's wire log shows it back as
// the first command byte.
constexpr std::uint8_t read_byte_command = 0xE0;

// An unsecured target in background mode with a known byte in RAM.
struct SimTarget {
  SimTarget() {
    // 0xFE rather than 0xFF in the option byte leaves the part unsecured, the same choice
    // TargetBench makes for its secured option.
    mcu.poke(mcu.config().nvopt, 0xFE);
    mcu.power_on(true);
    // The byte is placed after power-on so the channel-21 read has a known value to return.
    mcu.poke(target_address, target_byte);
    // Logging starts before any test runs, so every command the programmer forwards to the pod can
    // be inspected.
    pod.keep_wire_log(true);
  }
  sim::Hcs08 mcu;
  // The pod is declared after mcu, so mcu is built first and the pointer it takes is valid; no
  // clock is given.
  sim::Pod pod{sim::PodConfig{}, &mcu, nullptr};
};

// What every medium must carry: identity, version, write memory and range
// CRC, and a channel-21 target read answered with the acknowledgement last.
void check_round_trips(const sim::SimProgrammer& programmer) {
  ShortText text;
  EXPECT_EQ(sap_query_identity(text, 255), sap_ok);
  EXPECT_EQ(text, programmer.config().identity);
  EXPECT_EQ(sap_check_identity(), sap_ok);
  EXPECT_EQ(sap_query_version(text, 10), sap_ok);
  EXPECT_EQ(text, programmer.config().version);

  Bytes data(500);
  // i * 7 wraps modulo 256, so a dropped, repeated or shifted byte changes the CRC compared below.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  EXPECT_EQ(sap_write_memory(may_step_start(), 0xF0000100, 500, data), 0) << "the small blocks are never written";
  // The CRC must equal crc32 of the sent data, which proves all 500 bytes arrived in order at this
  // address.
  EXPECT_EQ(sap_write_memory(may_step_start(), 0xF00A0100, 500, data), 1);
  EXPECT_EQ(sap_range_crc(0xF00A0100, 500), sim::crc32(data));

  // Command, a zero byte, then the low byte of the target address; for the address used here that
  // low byte is 0x80.
  const Bytes read{read_byte_command, 0x00, static_cast<std::uint8_t>(target_address)};
  ASSERT_TRUE(sap_send_receive(read, sap_protocol_channel));
  // The reply carries the target byte, a zero and the pod's acknowledgement as the last byte.
  EXPECT_EQ(Bytes(sap_reply().begin(), sap_reply().end()), (Bytes{target_byte, 0x00, sim::Pod::ack}));
}

class SimProgrammerUdpTest : public sap_testing::EthernetTest {
 protected:
  SimTarget target_;
  // Declared after target_, whose pod it holds a pointer to, so the pod exists when the programmer
  // is built.
  sim::SimProgrammer programmer_{sim::SimProgrammerConfig{}, &target_.pod};
  // Port 0 lets the system pick a free port, which port() reports back to the test.
  sim::SimProgrammerUdp server_{programmer_, "127.0.0.1", 0, "127.255.255.255"};
};

TEST_F(SimProgrammerUdpTest, RoundTripsOverLoopback) {
  ASSERT_EQ(sap_open_ethernet_ip("127.0.0.1", server_.port()), sap_ok);
  check_round_trips(programmer_);
  EXPECT_EQ(programmer_.byte_at(0xF00A0100 + 499), static_cast<std::uint8_t>(499 * 7));
  // Only one command reaches the pod: identity, version, write and CRC are answered by the
  // programmer itself, and only the channel-21 read goes on to the target.
  ASSERT_EQ(target_.pod.wire_log().size(), 1u);
  EXPECT_EQ(target_.pod.wire_log()[0].command, (Bytes{read_byte_command, 0x00, 0x80}));
}

TEST_F(SimProgrammerUdpTest, ARepeatedBlockIsAnsweredAgainWithoutRunningTwice) {
  ScriptedPeer host;
  const Bytes request{0, 3, 0x22, 0x22, 1, 0x0B};
  // The same datagram is sent twice, as a host does when it repeats a block whose answer it did
  // not see.
  host.socket.send_to("127.0.0.1", server_.port(), request);
  host.socket.send_to("127.0.0.1", server_.port(), request);
  // One service() call handles both waiting datagrams.
  server_.service();
  // The count stays at 1, so the second copy was recognised as a repeat and not executed.
  EXPECT_EQ(programmer_.executed(), 1u);
  std::array<std::uint8_t, 512> buffer{};
  std::vector<Bytes> answers;
  // take_waiting returns an empty address once no datagram is left, which ends the drain.
  for (platform::ReceivedDatagram got = host.socket.take_waiting(buffer); !got.address.empty();
       got = host.socket.take_waiting(buffer)) {
    answers.emplace_back(buffer.begin(), buffer.begin() + static_cast<long>(got.size));
  }
  // Each request draws two answers, so the repeat is answered too.
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0], (Bytes{0, 4, 0x22, 0x22}));
  // The repeat's answers match the first pair byte for byte: the stored reply is sent again.
  EXPECT_EQ(answers[2], answers[0]);
  EXPECT_EQ(answers[3], answers[1]);
}

TEST_F(SimProgrammerUdpTest, ALockedProgrammerRefusesUntilTakenOver) {
  server_.set_locked(true);
  ASSERT_EQ(sap_open_ethernet_ip("127.0.0.1", server_.port()), sap_ok);
  // Opening succeeds against a locked server and leaves it unlocked; the server saw two requests
  // and executed one.
  EXPECT_FALSE(server_.locked());
  EXPECT_EQ(server_.requests(), 2u);
  EXPECT_EQ(programmer_.executed(), 1u);
}

TEST_F(SimProgrammerUdpTest, AResetIsAcknowledgedAndTheNextBlockRuns) {
  ASSERT_EQ(sap_open_ethernet_ip("127.0.0.1", server_.port()), sap_ok);
  EXPECT_EQ(sap_reset_device(10), sap_ok);
  EXPECT_EQ(programmer_.resets(), 1u);
  // The reset did not advance the block: the next request repeats its number.
  ShortText text;
  EXPECT_EQ(sap_query_version(text, 10), sap_ok);
  EXPECT_EQ(text, programmer_.config().version);
}

TEST_F(SimProgrammerUdpTest, DiscoveryThroughTheLoopbackBroadcastFindsTheProgrammers) {
  // A second programmer with no pod: discovery does not need a target.
  sim::SimProgrammer second{sim::SimProgrammerConfig{}, nullptr};
  // It shares the first server's port on another loopback address, so one broadcast reaches both.
  sim::SimProgrammerUdp second_server{second, "127.0.0.9", server_.port(), "127.255.255.255"};
  // Discovery sends to the port held in the network settings, so it is pointed at the servers'
  // port.
  platform::net_settings().programmer_port = server_.port();
  discover_ethernet_devices();
  ASSERT_EQ(collect_ethernet_devices(), 2);
  const EthernetDeviceList& list = ethernet_devices();
  EXPECT_EQ(list.records[0].ip_address, "127.0.0.1");
  EXPECT_EQ(list.records[1].ip_address, "127.0.0.9");
  EXPECT_EQ(list.records[0].device_name, "Tamberly Pro");
  EXPECT_EQ(list.records[0].type_code, 1);
  EXPECT_EQ(list.records[0].revision, "Rev. C");
  // These text fields come from the SimProgrammerConfig defaults both programmers use.
  EXPECT_EQ(list.records[0].first_duration, "01d01h");
  EXPECT_EQ(list.records[0].second_duration, "00h59m");
  EXPECT_EQ(list.records[0].reply_field_15, "AB");
  // Answering discovery does not count as an executed block.
  EXPECT_EQ(programmer_.executed(), 0u);
}

TEST(SimProgrammerUdp, RefusesAddressesOutsideLoopback) {
  sim::SimProgrammer programmer{sim::SimProgrammerConfig{}, nullptr};
  // A unicast address outside loopback and a broadcast address outside loopback are each rejected
  // at construction.
  EXPECT_THROW(sim::SimProgrammerUdp(programmer, "10.0.0.1", 0, "127.255.255.255"), std::invalid_argument);
  EXPECT_THROW(sim::SimProgrammerUdp(programmer, "127.0.0.1", 0, "255.255.255.255"), std::invalid_argument);
}

class SimProgrammerUsbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_programmer_link();
    // The programmer appears on the simulated bus under its identity, and each frame the host
    // sends is passed to execute_frame.
    usb_.usb.add({programmer_.config().identity, sim::scenario_default_vendor, 2, nullptr,
                  [this](std::span<const std::uint8_t> frame) { return programmer_.execute_frame(frame); }});
    // The driver is loaded and the bus enumerated only after the device is added, so the
    // enumeration lists it.
    load_usb_driver_dll();
    wdusb_enumerate();
  }
  void TearDown() override {
    // The link is closed before it is reset, so the reset starts from a closed link.
    sap_close();
    reset_programmer_link();
  }

  test::ScopedStatusOutput status_;
  test::SimulatedUsb usb_;
  SimTarget target_;
  sim::SimProgrammer programmer_{sim::SimProgrammerConfig{}, &target_.pod};
};

TEST_F(SimProgrammerUsbTest, RoundTripsOnTheSimulatedBus) {
  ASSERT_EQ(sap_usb_programmer_count(), 1);
  // Numbers outside the table open the first programmer.
  for (const std::int32_t n : {0, 25}) {
    EXPECT_EQ(sap_open_usb(n), sap_ok);
    EXPECT_EQ(programmer_link().medium, SapMedium::usb);
  }
  check_round_trips(programmer_);
  EXPECT_EQ(sap_reset_device(10), sap_ok);
  EXPECT_EQ(programmer_.resets(), 1u);
  // A device reset keeps the USB link open.
  EXPECT_TRUE(programmer_link().open);
  sap_close();
  // After sap_close a send fails at once.
  EXPECT_FALSE(sap_send_receive(Bytes{0x0B}, 1));
}

// A 300-byte device text needs more than a one-byte length, and a 9000-byte extra text is longer
// than the link's reply buffer; the serial test uses both.
sim::SimProgrammerConfig long_texts() {
  sim::SimProgrammerConfig config;
  config.device_info = std::string(300, 'd');
  config.extra_text = std::string(9000, 'e');
  return config;
}

// COM7 mapped to a pty whose far end is the simulated programmer; real time.
class SimProgrammerSerialTest : public serial::testing_support::SerialTest {
 protected:
  void SetUp() override {
    SerialTest::SetUp();
    // The termios backend replaces the installed one; the old one is kept so TearDown can put it
    // back.
    previous_ = platform::install_serial_backend(&platform::termios_backend());
    ASSERT_TRUE(pty_.ok());
    // COM7 is mapped to the pty's slave side, so opening port 7 opens the pty.
    ASSERT_TRUE(mapping_.map(7, pty_.slave_path()));
    reset_programmer_link();
    start_serial_transport();
    // The programmer serves the pty's master side on a thread of its own, started after the serial
    // transport.
    line_ = std::make_unique<sim::SimProgrammerPty>(programmer_, pty_.master());
  }
  void TearDown() override {
    // The link is closed and the transport finished before the programmer line goes, so no request
    // is left waiting on a vanished far end.
    sap_close();
    finish_serial_transport();
    reset_programmer_link();
    line_.reset();
    platform::install_serial_backend(previous_);
    SerialTest::TearDown();
  }

  test::ScopedStatusOutput status_;
  test::PtyPair pty_;
  test::ScopedSerialMapping mapping_;
  SimTarget target_;
  sim::SimProgrammer programmer_{long_texts(), &target_.pod};
  std::unique_ptr<sim::SimProgrammerPty> line_;

 private:
  platform::SerialBackend* previous_ = nullptr;
};

TEST_F(SimProgrammerSerialTest, RoundTripsOverAPty) {
  ASSERT_EQ(sap_open_serial(7), sap_ok);
  EXPECT_EQ(programmer_link().medium, SapMedium::serial);
  check_round_trips(programmer_);
  // 300 reply bytes come as 0, 0x01, 0x2C and the bytes; an empty reply as three zeros.
  ASSERT_TRUE(sap_send_receive(Bytes{0x20}, sap_query_channel));
  // The reply length is the full 300 bytes, read from the length prefix.
  EXPECT_EQ(programmer_link().reply_length, 300);
  EXPECT_EQ(programmer_link().reply[299], 'd');
  // Bytes beyond the reply buffer are read and dropped; the line stays in step.
  ASSERT_TRUE(sap_send_receive(Bytes{0x1E}, sap_query_channel));
  // The reply is cut to reply_size while the rest is read and dropped.
  EXPECT_EQ(programmer_link().reply_length, static_cast<std::int32_t>(ProgrammerLink::reply_size));
  EXPECT_TRUE(sap_send_receive(Bytes{0x1D}, sap_query_channel));
  // The next query gets its own answer and not leftovers from the long reply, which shows the line
  // stayed in step.
  EXPECT_EQ(sap_reply_text(), programmer_.config().version);
  // A stale length is planted; an empty reply must set it back to zero.
  programmer_link().reply_length = 7;
  EXPECT_TRUE(sap_send_receive(Bytes{0x55}, sap_query_channel));
  EXPECT_EQ(programmer_link().reply_length, 0);
  // A long frame (more than the frame limit) goes out whole.
  EXPECT_EQ(sap_write_memory(may_step_start(), 0xF00A0000, 300, Bytes(300, 0xA5)), 1);
  EXPECT_EQ(line_->bad_frames(), 0u);
}

TEST_F(SimProgrammerSerialTest, TheByteProtocolRunsOverTheLine) {
  ASSERT_EQ(sap_open_serial(7), sap_ok);
  reset_byte_protocol();
  reset_interface_state();
  link_state().interface_class = InterfaceClass::standalone_programmer;
  // The cable reset runs over the serial line and sets a link status and the interface's version
  // text.
  RESET_CABLE();
  EXPECT_NE(link_state().link_status, 0);
  EXPECT_EQ(interface_state().version_text, "214");
  SEND8(bdc::READ_BYTE);
  SEND8(0x00);
  SEND_CMD_SHORT(static_cast<std::uint8_t>(target_address));
  RECV16();
  EXPECT_TRUE(HS_GOOD());
  // The 16-bit reply word holds the target byte in its high byte.
  EXPECT_EQ(link_state().reply_word, std::uint32_t{target_byte} << 8);
  EXPECT_EQ(line_->bad_frames(), 0u);
  // These globals are put back to their start values so later tests do not inherit this protocol
  // state.
  reset_link_state();
  reset_byte_protocol();
  reset_interface_state();
  reset_firmware_update_link();
  reset_connection_settings();
}

TEST_F(SimProgrammerSerialTest, AClosedLineRefusesAndAMissingPortFails) {
  // No port is open yet, so the send is refused.
  EXPECT_FALSE(sap_send_receive(Bytes{0x0B}, 1));
  // COM9 has no mapping, so opening it fails and leaves the link closed.
  EXPECT_EQ(sap_open_serial(9), sap_serial_failed);
  EXPECT_FALSE(programmer_link().open);
  // with_programmer runs its function against the programmer held by the line; nothing has been
  // executed.
  EXPECT_EQ(line_->with_programmer([](sim::SimProgrammer& p) { return p.executed(); }), 0u);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// Two programmers on UDP (one locked, one with its own version) and one on USB.
constexpr const char* programmer_scenario = R"(
[target]
device = default
[programmer 1]
medium = udp
address = 127.0.0.9
version = 3.01
[programmer 2]
medium = udp
address = 127.0.0.3
locked = yes
[programmer 3]
medium = usb
identity = VLX, 0 TAMBERLY PRO,PROUSB
)";

TEST(SimProgrammerScenario, ProgrammersJoinTheWorldOnLoopbackAndTheBus) {
  const sim::ScenarioResult loaded = sim::parse_scenario(programmer_scenario, ".");
  ASSERT_TRUE(loaded.scenario) << loaded.error;
  test::ScopedStatusOutput status;
  reset_programmer_link();
  reset_wdusb_state();
  reset_wdusb_library();
  {
    sim::SimulatedWorld world(*loaded.scenario);
    // Building the world points the network settings at the loopback broadcast address and the
    // world's programmer port.
    EXPECT_EQ(platform::net_settings().broadcast_address, "127.255.255.255");
    EXPECT_TRUE(platform::net_settings().loopback_only);
    EXPECT_EQ(platform::net_settings().programmer_port, world.programmer_port());
    start_ethernet_transport(7, "127.0.0.1");
    discover_ethernet_devices();
    // Only the two UDP programmers answer discovery.
    ASSERT_EQ(collect_ethernet_devices(), 2);
    EXPECT_EQ(ethernet_devices().records[0].ip_address, "127.0.0.3");
    ASSERT_EQ(sap_open_ethernet(ethernet_devices().records[1].ip_address), sap_ok);
    ShortText text;
    EXPECT_EQ(sap_query_version(text, 10), sap_ok);
    EXPECT_EQ(text, "3.01");
    // The locked one is taken over.
    EXPECT_EQ(sap_open_ethernet("127.0.0.3"), sap_ok);

    load_usb_driver_dll();
    wdusb_enumerate();
    ASSERT_EQ(sap_usb_programmer_count(), 1);
    // The USB programmer of the scenario is found and opened.
    EXPECT_EQ(sap_open_usb(1), sap_ok);
    EXPECT_EQ(sap_check_identity(), sap_ok);
    sap_close();
    finish_ethernet_transport();
    reset_wdusb_state();
    reset_wdusb_library();
  }
  // Destroying the world removes the responders it added to the network settings.
  EXPECT_TRUE(platform::net_settings().responders.empty());
  reset_programmer_link();
  // A non-loopback address is refused while parsing, with the line number in the message.
  EXPECT_EQ(sim::parse_scenario("[programmer]\naddress = 10.0.0.1\n", ".").error,
            "line 2: a programmer's address is a loopback address");
  const sim::ScenarioResult example =
      sim::load_scenario(std::filesystem::path(VX_EXAMPLE_SCENARIO).parent_path() / "programmers.ini");
  ASSERT_TRUE(example.scenario) << example.error;
  EXPECT_EQ(example.scenario->programmers.size(), 3u);
}

}  // namespace
}  // namespace vx
