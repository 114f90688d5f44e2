/*
 * Tests the programmer link against a simulated bench of three programmers. The first is a locked
 * one on loopback UDP with its own channel and command offset, and the other two are USB ones told
 * apart by their identity strings. The fixture clears the state of each link module, loads the
 * scenario into a SimulatedWorld and starts the Ethernet transport on the programmer port. Tests
 * then open the link, send commands and read what the simulated programmer received. Other tests
 * cover answers to the take-over question, retries of a refused query, opening USB devices by list
 * and index, and discovery when no socket can be made.
 */
#include "fwupdate/programmer_link_variants.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "fwupdate/updater_link.h"
#include "fwupdate/usb_classification.h"
#include "interface/byte_protocol.h"
#include "interface/command_stream.h"
#include "interface/drivers/wdusb_devices.h"
#include "interface/drivers/wdusb_library.h"
#include "interface/ethernet_devices.h"
#include "interface/ethernet_transport.h"
#include "interface/link_state.h"
#include "interface/programmer_link.h"
#include "interface/programmer_writes.h"
#include "platform/dialogs.h"
#include "platform/net.h"
#include "sim/simulated_world.h"
#include "support/recording_list_view.h"
#include "support/scoped_platform.h"

namespace vx::updater {
namespace {

// Programmer 0 is the locked UDP one. Its architecture_channel 15 and command_offset 100 show up
// in the frame expected in the shift-speed test: {15, 110, 3}, where 110 is 10 plus the offset.
// The two USB sections differ only in their identities, whose last fields are the identifiers the
// USB test expects.
constexpr const char* variants_bench = R"(
[programmer locked]
medium = udp
address = 127.0.0.3
locked = yes
architecture_channel = 15
command_offset = 100
[programmer pro]
medium = usb
identity = VLX, 0 TAMBERLY PRO,PROUSB
[programmer trace]
medium = usb
identity = VLX, 2 ZEPHLOR,TRUSB
)";

class ProgrammerLinkVariantsTest : public testing::Test {
 protected:
  // The module state is cleared before the scenario is parsed so that nothing left by an earlier
  // test leaks in. A scenario that fails to parse stops the test here with the parser's error.
  void SetUp() override {
    reset();
    const sim::ScenarioResult loaded = sim::parse_scenario(variants_bench, ".");
    ASSERT_TRUE(loaded.scenario) << loaded.error;
    world_ = std::make_unique<sim::SimulatedWorld>(*loaded.scenario);
    start_ethernet_transport(7, "127.0.0.1");
    set_device_udp_port(platform::net_settings().programmer_port);
    reset_updater_link();
  }
  // Closes the link before the transport it runs on is finished, then clears the module state
  // again and drops the world last.
  void TearDown() override {
    sap_close();
    finish_ethernet_transport();
    reset();
    world_.reset();
  }
  // Shared by SetUp and TearDown. It puts the programmer link, USB classification, USB driver and
  // library state, link state and byte protocol back to their start.
  static void reset() {
    reset_programmer_link();
    reset_usb_classification();
    reset_wdusb_state();
    reset_wdusb_library();
    reset_link_state();
    reset_byte_protocol();
  }

  // Index 0 is the first section of the scenario, the locked UDP programmer.
  sim::SimProgrammer& locked() { return world_->programmer(0); }

  test::ScopedStatusOutput status_;
  std::unique_ptr<sim::SimulatedWorld> world_;
};

// The inner block ends the No responder before the Yes one exists, so each open sees one answer.
// After the No, the open fails and the reply length is 3. After the Yes, the same address opens
// and the question is shown once more.
TEST_F(ProgrammerLinkVariantsTest, TakingOverAHeldDeviceIsTheUsersChoice) {
  {
    test::RecordingResponder no(platform::result_no);
    EXPECT_NE(sap_open_ethernet("127.0.0.3"), sap_ok);
    ASSERT_EQ(no.shown.size(), 1u);
    EXPECT_EQ(no.shown[0].text, sap_take_over_question);
    EXPECT_EQ(programmer_link().reply_length, 3);
  }
  test::RecordingResponder yes(platform::result_yes);
  EXPECT_EQ(sap_open_ethernet("127.0.0.3"), sap_ok);
  EXPECT_EQ(yes.shown.size(), 1u);
}

// Speeds 100 and 3 each send a four-byte frame on channel 2 with command 0x1D. The simulator then
// reports speed 3. The SEND macros run with the interface class set to standalone programmer, and
// the frame they produce goes out on channel 15.
TEST_F(ProgrammerLinkVariantsTest, ShiftSpeedAndInterfaceCommandsOnTheArchitecturesChannel) {
  test::RecordingResponder yes(platform::result_yes);
  ASSERT_EQ(sap_open_ethernet("127.0.0.3"), sap_ok);
  EXPECT_EQ(sap_set_shift_speed(100), 1);
  EXPECT_EQ(locked().received().back(), (std::vector<std::uint8_t>{2, 0x1D, 4, 3}));
  EXPECT_EQ(sap_set_shift_speed(3), 1);
  EXPECT_EQ(locked().received().back(), (std::vector<std::uint8_t>{2, 0x1D, 3, 0}));
  EXPECT_EQ(locked().shift_speed(), 3);

  link_state().interface_class = InterfaceClass::standalone_programmer;
  SEND8(7);
  SEND8(10);
  SEND_CMD_SHORT(3);
  EXPECT_EQ(locked().received().back(), (std::vector<std::uint8_t>{15, 110, 3}));
  EXPECT_NE(link_state().link_status, 0);
}

// Four refusals still end in a reply, because the fifth attempt is acknowledged. Five refusals
// make sap_send_receive report false, with a reply length of 3 and a reply status of 0.
TEST_F(ProgrammerLinkVariantsTest, AnAcknowledgementAtTheFifthAttemptStillCounts) {
  test::RecordingResponder yes(platform::result_yes);
  ASSERT_EQ(sap_open_ethernet("127.0.0.3"), sap_ok);
  const std::array<std::uint8_t, 1> version_query{0x1D};
  struct Case {
    std::uint32_t refusals;
    bool replied;
  };
  for (const Case c : {Case{4, true}, Case{5, false}}) {
    SCOPED_TRACE(c.refusals);
    world_->udp_programmer(0).refuse_next(c.refusals);
    EXPECT_EQ(sap_send_receive(version_query, sap_query_channel), c.replied);
    if (!c.replied) {
      EXPECT_EQ(programmer_link().reply_length, 3);
      EXPECT_EQ(sap_reply_status(), 0);
    }
  }
}

// Lists 0 and 1 each hold one device and list 2 holds none. Since list 0 holds only one device,
// indexes 1 and 20 are out of range and open its only device, PROUSB, just as 0 does. Index 1 with
// true opens TRUSB.
TEST_F(ProgrammerLinkVariantsTest, UsbOpensFromEitherListAndOutOfRangeOpensTheFirst) {
  init_usb_driver();
  enumerate_usb_devices();
  EXPECT_EQ(sap_usb_device_count(0), 1);
  EXPECT_EQ(sap_usb_device_count(1), 1);
  EXPECT_EQ(sap_usb_device_count(2), 0);
  for (const std::int32_t n : {0, 1, 20}) {
    EXPECT_EQ(sap_open_usb(n, false), sap_ok) << n;
    EXPECT_EQ(programmer_link().usb_identifier, "PROUSB");
  }
  EXPECT_EQ(sap_open_usb(1, true), sap_ok);
  EXPECT_EQ(programmer_link().usb_identifier, "TRUSB");
  EXPECT_EQ(programmer_link().medium, SapMedium::usb);
}

// The transport is finished first so that the socket error set next is met when discovery tries to
// use it. Both rounds find nothing, the transport marks itself disabled, and no status line is
// written.
TEST_F(ProgrammerLinkVariantsTest, WithoutASocketDiscoveryFindsNothingQuietlyAndStaysOff) {
  finish_ethernet_transport();
  ethernet_transport().socket_error = "no sockets";
  use_updater_link_settings();
  discover_ethernet_devices();
  EXPECT_EQ(collect_ethernet_devices(), 0);
  EXPECT_TRUE(ethernet_transport().disabled);
  discover_ethernet_devices();
  EXPECT_EQ(collect_ethernet_devices(), 0);
  EXPECT_TRUE(status_.lines().empty());
}

}  // namespace
}  // namespace vx::updater
