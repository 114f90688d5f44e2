/*
 * Exercises the updater's USB listing and its ports against a simulated bench of WinDriver
 * interfaces, an FTDI interface and an OSBDM board. The fixture's start builds the world from a
 * scenario, starts the updater's USB ports, turns off the Ethernet scan and scans, so only USB
 * devices fill ports 21 upward, one per listed device in listing order. Tests open ports with
 * LOAD_PORT_DRIVER, send bytes through the link and check the board's log or a pod's wire log. The
 * two UpdaterUsbListing tests build their own world and reset the shared units themselves.
 */
#include "fwupdate/updater_usb_ports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/program_units.h"
#include "fwupdate/osbdm_binding.h"
#include "fwupdate/updater_units.h"
#include "fwupdate/usb_classification.h"
#include "interface/byte_protocol.h"
#include "interface/command_stream.h"
#include "interface/drivers/wdusb_devices.h"
#include "interface/drivers/wdusb_library.h"
#include "interface/link_state.h"
#include "interface/port_state.h"
#include "interface/port_table.h"
#include "interface/programmer_link.h"
#include "interface/usb_routing.h"
#include "platform/dynlib.h"
#include "sim/simulated_world.h"
#include "support/pty_pair.h"
#include "support/recording_list_view.h"

namespace vx::updater {
namespace {

// Two Universals, a Universal FX, an FTDI-based interface and a board.
constexpr const char* usb_ports_bench = R"(
[interface b]
family = windriver
information = VLX,USB-QX-12 (FS) Universal,UB,four
[interface fx]
family = windriver
information = VLX,USB-QX-12 FX Universal,UC
[interface a]
family = windriver
information = VLX,USB-QX-12 (FS) Universal,UA
[interface ftdi]
family = ftdi
serial = VX3000001
description = VLX USB BDM
[osbdm 1]
version = 1,1,31,2,0,2,0,0
)";

class UpdaterUsbPortsTest : public testing::Test {
 protected:
  void SetUp() override { start(usb_ports_bench); }
  // Kept apart from SetUp so a test can tear down and start again with a longer scenario.
  void start(const std::string& scenario) {
    reset();
    const sim::ScenarioResult loaded = sim::parse_scenario(scenario, ".");
    ASSERT_TRUE(loaded.scenario) << loaded.error;
    world_ = std::make_unique<sim::SimulatedWorld>(*loaded.scenario);
    start_updater_usb_ports();
    // Set after start_updater_usb_ports and before the scan, so SCAN_PORTS lists USB devices only.
    port_table().ethernet_scan_enabled = false;
    SCAN_PORTS();
  }
  void TearDown() override {
    stop_updater_usb_ports();
    reset();
    world_.reset();
    platform::reset_dynlib();
  }

  static void reset() {
    reset_units(updater::updater_units());
  }

  const std::vector<std::string>& board_log() { return world_->osbdm_boards().log(); }
  // Counts exact matches of a line in the simulated boards' log, which keeps growing for the whole
  // test.
  std::size_t board_log_count(const std::string& line) {
    return static_cast<std::size_t>(std::count(board_log().begin(), board_log().end(), line));
  }

  test::ScopedStatusOutput status_;
  test::ScopedSerialMapping registry_;
  std::unique_ptr<sim::SimulatedWorld> world_;
};

TEST_F(UpdaterUsbPortsTest, InterfacesByNameThenTheBoardAndNoFtdiInterface) {
  // Ports 21 to 24 are devices 1 to 4 of the listing; the FTDI interface takes no port, so port 25
  // stays empty.
  for (std::int32_t port = 21; port <= 24; ++port) EXPECT_EQ(port_table().values[port], PortTable::present) << port;
  EXPECT_EQ(port_table().values[25], 0u);
  struct Case {
    std::int32_t n;
    std::int32_t field;
    const char* text;
  };
  // Worked from UB's line "VLX,USB-QX-12 (FS) Universal,UB,four": field 2 is its second comma
  // field, fields 1 and 3 give the serial UB, field 4 gives four, field 99 gives the whole line,
  // and field 8, past the end, gives an empty text. The interfaces sort by serial as UA, UB, UC,
  // ahead of the board. The board's fields 1 and 3 give its serial and fields 2 and 99 its
  // description. Devices 0 and 5 lie outside the list.
  const Case cases[] = {
      {1, 1, "UA"},
      {2, 1, "UB"},
      {2, 2, "USB-QX-12 (FS) Universal"},
      {2, 4, "four"},
      {2, 99, "VLX,USB-QX-12 (FS) Universal,UB,four"},
      {2, 8, ""},
      {3, 3, "UC"},
      {4, 1, "SER01"},
      {4, 3, "SER01"},
      {4, 2, "Embedded S08 OSBDM/OSJTAG Device (Firmware Version 31.2)"},
      {4, 99, "Embedded S08 OSBDM/OSJTAG Device (Firmware Version 31.2)"},
      {4, 4, ""},
      {5, 1, ""},
      {0, 1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vx::GET_USB_DEVICE_FIELD(c.n, c.field), c.text) << c.n << "/" << c.field;
  }
}

// A board plugged in after the scan gets an open port at the next listing. The scan's listing
// asks the library to enumerate twice (before and after looking for a bootloader).
TEST_F(UpdaterUsbPortsTest, ABoardPluggedInAfterTheScanOpensAfterTheNextListing) {
  // Undoes SetUp's start so the fixture can start again; gtest still calls TearDown once more at
  // the end.
  TearDown();
  // Because the scan enumerates twice, a board set to appear after two enumerations shows up only
  // at the next one, the explicit enumerate_devices call below.
  start(std::string(usb_ports_bench) + "[osbdm 2]\nversion = 1,1,31,2,0,2,0,0\nplugged_in_after = 2\n");
  EXPECT_EQ(port_table().values[25], 0u);
  EXPECT_FALSE(LOAD_PORT_DRIVER(25));
  // Five devices now, the three interfaces and both boards, which makes port 25 present.
  ASSERT_EQ(enumerate_devices(), 5);
  EXPECT_EQ(port_table().values[25], PortTable::present);
  ASSERT_TRUE(LOAD_PORT_DRIVER(25));
  EXPECT_TRUE(open_device_is_osbdm());
  EXPECT_EQ(board_log().back(), "get_version");
}

TEST_F(UpdaterUsbPortsTest, BoardPortSpeaksThroughThePacketBridgeAndSaysGoodbyeOnClose) {
  ASSERT_TRUE(LOAD_PORT_DRIVER(24));
  EXPECT_TRUE(open_device_is_osbdm());
  EXPECT_EQ(link_state().interface_class, InterfaceClass::usb_interface);
  SEND8(7);
  // Command 0x34 is expected to reach the board exactly once, as an exchange.
  SEND_CMD_SHORT(0x34);
  EXPECT_NE(link_state().link_status, 0);
  EXPECT_EQ(board_log_count("exchange 34 0"), 1u);

  // The open port again: nothing is reopened.
  const std::size_t opens = board_log_count("open 0");
  // Loading the already open port succeeds again but adds no open to the log.
  EXPECT_TRUE(LOAD_PORT_DRIVER(24));
  EXPECT_EQ(board_log_count("open 0"), opens);

  // Closing sends the board one exchange, 0x33, directly before the close itself, and clears the
  // binding's open flag.
  close_usb_devices();
  const auto notice = std::find(board_log().begin(), board_log().end(), "exchange 33 0");
  ASSERT_NE(notice, board_log().end());
  EXPECT_EQ(*(notice + 1), "close");
  EXPECT_FALSE(osbdm_binding().osbdm_device_open);
}

TEST_F(UpdaterUsbPortsTest, RefusedBoardCommandFailsTheLink) {
  ASSERT_TRUE(LOAD_PORT_DRIVER(24));
  SEND8(7);
  // 0x35 is refused before any exchange reaches the board, and the refusal drops link_status to 0.
  SEND_CMD_SHORT(0x35);
  EXPECT_EQ(link_state().link_status, 0);
  EXPECT_EQ(board_log_count("exchange 35 0"), 0u);
}

TEST_F(UpdaterUsbPortsTest, UniversalKindsFollowTheDescription) {
  // Port 21 is UA, an (FS) Universal, which gives kind 1; port 23 is the FX unit UC, which gives
  // kind 2.
  ASSERT_TRUE(LOAD_PORT_DRIVER(21));
  EXPECT_EQ(updater_usb_ports().universal_kind, 1);
  EXPECT_EQ(updater_usb_ports().usb_device_family, UpdaterUsbPorts::family_windriver);
  ASSERT_TRUE(LOAD_PORT_DRIVER(23));
  EXPECT_EQ(updater_usb_ports().universal_kind, 2);
  EXPECT_EQ(usb_classification().selected_serial, "UC");
}

TEST_F(UpdaterUsbPortsTest, PortBeyondTheTableFailsWithCurrentPort21) {
  // The test expects current_port to read 21 after the failed load; port 25 fails because only
  // four devices were listed.
  EXPECT_FALSE(LOAD_PORT_DRIVER(180));
  EXPECT_EQ(port_state().current_port, 21);
  EXPECT_FALSE(LOAD_PORT_DRIVER(25));
}

TEST_F(UpdaterUsbPortsTest, LostWinDriverReplyIsFollowedByTheResynchronisation) {
  ASSERT_TRUE(LOAD_PORT_DRIVER(21));
  // Pods are numbered from 0 in scenario order, so UA is pod 2 even though it sits on port 21.
  sim::Pod& pod = world_->pod(2);  // UA, third in the scenario
  // The log is switched on before the fault is injected, so the lost exchange and everything after
  // it are recorded.
  pod.keep_wire_log(true);
  pod.inject(sim::PodFault::no_ack);
  SEND8(4);
  SEND8(0x40);
  SEND8(0x58);
  SEND_CMD_SHORT(4);
  EXPECT_EQ(link_state().link_status, 0);
  ASSERT_GE(pod.wire_log().size(), 2u);
  // After the missing acknowledgement, the last thing on the wire is expected to be these two
  // bytes.
  EXPECT_EQ(pod.wire_log().back().command, (std::vector<std::uint8_t>{7, 0xFF}));
}

// Worked: the scenario has one board and nineteen interfaces, U10 to U28, so twenty devices. Only
// nineteen are listed. The interfaces sort first, so device 19 is U28, and the board, which would
// be device 20, gets no port and cannot be opened.
TEST(UpdaterUsbListing, NineteenDevicesAtMostGetPorts) {
  std::string scenario = "[osbdm 1]\nversion = 1,1,31,2,0,2,0,0\n";
  for (int k = 10; k < 29; ++k) {
    scenario += "[interface]\nfamily = windriver\ninformation = VLX,USB-QX-12,U" + std::to_string(k) + "\n";
  }
  const sim::ScenarioResult loaded = sim::parse_scenario(scenario, ".");
  ASSERT_TRUE(loaded.scenario) << loaded.error;
  test::ScopedStatusOutput status;
  {
    sim::SimulatedWorld world(*loaded.scenario);
    reset_updater_usb_ports();
    EXPECT_EQ(enumerate_devices(), 19);
    EXPECT_EQ(GET_USB_DEVICE_FIELD(19, 1), "U28");
    EXPECT_EQ(GET_USB_DEVICE_FIELD(20, 1), "");
    EXPECT_FALSE(open_usb_port(20));
  }
  reset_units(updater_units());
  platform::reset_dynlib();
}

TEST(UpdaterUsbListing, ScoutsBuildListsTheInterfacesAsTheFlashProgrammerDoes) {
  constexpr const char* scenario = R"(
[interface fx]
family = windriver
information = VLX,Universal FX,F1
[interface a]
family = windriver
information = VLX,USB-QX-12 (FS) Universal,UA
[osbdm 1]
version = 1,1,31,2,0,2,0,0
)";
  const sim::ScenarioResult loaded = sim::parse_scenario(scenario, ".");
  ASSERT_TRUE(loaded.scenario) << loaded.error;
  test::ScopedStatusOutput status;
  // Each listing gets a fresh world and the matching OSBDM build. Worked: the updater lists F1, UA
  // and the board, 3 devices. The scout leaves out the FX, so UA comes first and the board is
  // device 2. In both listings the board comes last.
  for (const UsbListing listing : {UsbListing::updater, UsbListing::scout}) {
    sim::SimulatedWorld world(*loaded.scenario);
    reset_updater_usb_ports(listing);
    reset_osbdm_binding(listing == UsbListing::updater ? updater_osbdm_build : scout_osbdm_build);
    const std::int32_t count = enumerate_devices();
    const bool updater = listing == UsbListing::updater;
    EXPECT_EQ(count, updater ? 3 : 2);
    EXPECT_EQ(GET_USB_DEVICE_FIELD(1, 1), updater ? "F1" : "UA");
    EXPECT_EQ(GET_USB_DEVICE_FIELD(count, 1), "SER01");
    reset_units(updater_units());
    platform::reset_dynlib();
  }
}

}  // namespace
}  // namespace vx::updater
