/*
 * Exercises the updater's link layer against a simulated world of USB interfaces and a board, and
 * against a silent serial programmer on a virtual clock. `UpdaterLinkTest` loads a scenario of
 * five ports and scans them; then, for each port, it loads the driver and resets the cable. It
 * checks the detected text, the chosen firmware search pattern, the offered version, the
 * subcommand offset and which commands went over the wire. Units and run state are reset around
 * every test, and the USB port watcher is started in SetUp and stopped in TearDown before the
 * world is destroyed. The serial tests measure, in virtual time, how long programmer resets wait.
 */
#include "fwupdate/updater_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/command_exception.h"
#include "foundation/program_units.h"
#include "foundation/run_state.h"
#include "fwupdate/osbdm_binding.h"
#include "fwupdate/updater_units.h"
#include "fwupdate/updater_usb_ports.h"
#include "fwupdate/usb_classification.h"
#include "interface/byte_protocol.h"
#include "interface/command_stream.h"
#include "interface/drivers/wdusb_devices.h"
#include "interface/drivers/wdusb_library.h"
#include "interface/firmware_request.h"
#include "interface/firmware_update_link.h"
#include "interface/link_state.h"
#include "interface/port_table.h"
#include "interface/programmer_link.h"
#include "foundation/microsecond_timer.h"
#include "interface/interface_reset.h"
#include "interface/serial_transport.h"
#include "platform/clock.h"
#include "platform/dynlib.h"
#include "sim/simulated_world.h"
#include "support/pty_pair.h"
#include "support/new_usb_model.h"
#include "support/recording_list_view.h"
#include "tests/interface/serial_test_support.h"

namespace vx::updater {
namespace {

// Ports 21 UA (Universal), 22 UC (Universal FX), 23 UD (a Universal of another
// architecture), 24 UE (a plain interface), 25 the board.
constexpr const char* link_bench = R"(
[interface a]
family = windriver
information = VLX,USB-QX-12 (FS) Universal,UA
updated_firmware = 5.30
universal = yes
[interface fx]
family = windriver
information = VLX,USB-QX-12 FX Universal,UC
updated_firmware = 5.30
universal = yes
[interface arm]
family = windriver
information = VLX,USB-QX-ARM (FS) Universal,UD
updated_firmware = 5.30
universal = yes
[interface plain]
family = windriver
information = VLX,USB-QX-12 : USB Quorvex,UE
updated_firmware = 5.30
[osbdm 1]
version = 1,1,31,2,1,2,0,0
)";

class UpdaterLinkTest : public testing::Test {
 protected:
  void SetUp() override {
    // State is reset before the scenario is loaded, so nothing from an earlier test reaches the
    // new world.
    reset();
    const sim::ScenarioResult loaded = sim::parse_scenario(bench(), ".");
    ASSERT_TRUE(loaded.scenario) << loaded.error;
    world_ = std::make_unique<sim::SimulatedWorld>(*loaded.scenario);
    // Wire logs are kept for the four interface pods, indices 0 to 3, so that `sent` can search
    // them; the board is checked through its own log instead.
    for (std::size_t k = 0; k < 4; ++k) world_->pod(k).keep_wire_log(true);
    // This directory prefixes every search pattern, giving the /opt/vx/ seen in the expected
    // patterns.
    run_state().program_directory = "/opt/vx/";
    start_updater_usb_ports();
    // With Ethernet scanning off, the scan finds only the scenario's ports.
    port_table().ethernet_scan_enabled = false;
    SCAN_PORTS();
  }
  void TearDown() override {
    // The port watcher is stopped before the world it watches is destroyed, and dynamic-library
    // state is reset last.
    stop_updater_usb_ports();
    reset();
    world_.reset();
    platform::reset_dynlib();
  }

  static void reset() {
    reset_units(updater::updater_units());
    reset_run_state();
  }

  // SetUp calls this, so an override loads its changed scenario from the first scan on.
  virtual std::string bench() const { return link_bench; }

  // True when any recorded exchange on the pod carried exactly this byte sequence. A prefix of it,
  // or a longer command, does not match.
  bool sent(std::size_t pod, const std::vector<std::uint8_t>& command) {
    const std::vector<sim::WireRecord>& log = world_->pod(pod).wire_log();
    return std::any_of(log.begin(), log.end(), [&](const sim::WireRecord& r) { return r.command == command; });
  }

  test::ScopedStatusOutput status_;
  test::ScopedSerialMapping registry_;
  std::unique_ptr<sim::SimulatedWorld> world_;
};

TEST_F(UpdaterLinkTest, ResetRecognisesEachInterfaceAndChoosesItsFiles) {
  struct Case {
    std::uint16_t port;
    std::size_t pod;  // none for the board
    const char* detected;
    const char* pattern;
    const char* offered;
    // The speed command expected on the wire. Its last byte is the speed the pod should end at.
    std::vector<std::uint8_t> shift_speed;
    std::uint8_t subcommand_base;
  };
  // Port 23, a Universal of another architecture, gets the same pattern as port 21 but is offered
  // 0.00. The plain interface on 24 has its own pattern and subcommand base 0, while the
  // Universals use 128. The FX on 22 ends at shift speed 4 and the others at 0.
  const Case cases[] = {
      {21, 0, "USB-QX-ARM detected - Flash Version 5.30", "/opt/vx/usbqxfs20armens.???", "5.30", {7, 10, 0}, 128},
      {22, 1, "USB-QX-ARM detected - Flash Version 5.30", "/opt/vx/usbqxfx20armens.???", "5.30", {7, 10, 4}, 128},
      {23, 2, "USB-QX-ARM detected - Flash Version 5.30", "/opt/vx/usbqxfs20armens.???", "0.00", {7, 10, 0}, 128},
      {24, 3, "USB-QX-ARM detected - Flash Version 5.30", "/opt/vx/usbqxarm20_ens.???", "5.30", {7, 10, 0}, 0},
      {25, 9, "VLX Interface detected - Flash Version 31.02", "/opt/vx/osbdmens_s08.*", "31.02", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    reset_updater_link();
    // The offered versions are cleared for each case, because each case expects exactly one entry.
    firmware_update_link().update_requests.clear();
    ASSERT_TRUE(LOAD_PORT_DRIVER(c.port));
    // The board log is cleared so the check below sees only this reset.
    world_->osbdm_boards().clear_log();
    RESET_CABLE();
    ASSERT_NE(link_state().link_status, 0);
    EXPECT_EQ(updater_link().detected_text, c.detected);
    EXPECT_EQ(fwupdate::firmware_request().update_search_pattern, c.pattern);
    EXPECT_EQ(firmware_update_link().update_requests, std::vector<ShortText>{ShortText(c.offered)});
    EXPECT_EQ(byte_protocol().command_offset, c.subcommand_base);
    if (c.pod < 4) {
      EXPECT_TRUE(sent(c.pod, c.shift_speed));
      EXPECT_FALSE(sent(c.pod, {7, 0x90}));
      // The plain interface takes the bare 10 for its flash work and says so.
      if (c.pod < 3) {
        EXPECT_TRUE(world_->pod(c.pod).violations().empty());
        EXPECT_EQ(world_->pod(c.pod).shift_speed(), c.shift_speed[2]);
      }
    } else {
      // The board answers from its version bytes: nothing crosses the bridge.
      const std::vector<std::string>& log = world_->osbdm_boards().log();
      EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("exchange"); }));
    }
  }
}

// The bench with a new model of the USB Quorvex's kind, one row in the model table, in place of
// each USB-QX-12: every interface is recognised, offered its files and keeps its version as before.
class NewModelLinkTest : public UpdaterLinkTest {
 protected:
  // The scenario text is rewritten so that each USB-QX-12 becomes the new model.
  std::string bench() const override { return test::as_new_model(link_bench); }

  test::ScopedNewQuorvexModel new_model_;
};

TEST_F(NewModelLinkTest, ANewModelRowIsUpdatedAsItsFamilysFirstModel) {
  struct Case {
    std::uint16_t port;
    const char* pattern;
    const char* offered;
  };
  const Case cases[] = {
      {21, "/opt/vx/usbqxfs20armens.???", "5.30"},
      {22, "/opt/vx/usbqxfx20armens.???", "5.30"},
      {23, "/opt/vx/usbqxfs20armens.???", "0.00"},
      {24, "/opt/vx/usbqxarm20_ens.???", "5.30"},
  };
  // Four interfaces are classified with the new model in place.
  EXPECT_EQ(usb_classification().interfaces.count, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.port);
    reset_updater_link();
    firmware_update_link().update_requests.clear();
    ASSERT_TRUE(LOAD_PORT_DRIVER(c.port));
    RESET_CABLE();
    ASSERT_NE(link_state().link_status, 0);
    EXPECT_EQ(fwupdate::firmware_request().update_search_pattern, c.pattern);
    EXPECT_EQ(firmware_update_link().update_requests, std::vector<ShortText>{ShortText(c.offered)});
  }
}

TEST_F(UpdaterLinkTest, VersionTextAndItsChecksum) {
  ASSERT_TRUE(LOAD_PORT_DRIVER(24));
  // The protocol is restarted after the driver loads, so the version check starts a fresh
  // exchange.
  restart_byte_protocol();
  Check_firmware_version(0x4058);
  // With this argument the check yields 5.30, the `updated_firmware` of port 24 in the bench.
  EXPECT_EQ(updater_link().flash_version_major, 5);
  EXPECT_EQ(updater_link().flash_version_minor, 30);
}

TEST_F(UpdaterLinkTest, MissingOrWrongAcknowledgementFailsTheLink) {
  // Each fault is injected into pod 3, the plain interface on port 24, ahead of three byte sends
  // and a short command. Both faults leave the link status at 0 and make `HS_GOOD` throw
  // `CommandException`.
  for (const sim::PodFault fault : {sim::PodFault::no_ack, sim::PodFault::wrong_ack}) {
    SCOPED_TRACE(static_cast<int>(fault));
    ASSERT_TRUE(LOAD_PORT_DRIVER(24));
    restart_byte_protocol();
    world_->pod(3).inject(fault);
    SEND8(4);
    SEND8(0x40);
    SEND8(0x58);
    SEND_CMD_SHORT(4);
    EXPECT_EQ(link_state().link_status, 0);
    EXPECT_THROW(HS_GOOD(), CommandException);
  }
}

TEST_F(UpdaterLinkTest, ResetThatCannotReachTheInterfaceStopsBeforeTheUpdateCheck) {
  ASSERT_TRUE(LOAD_PORT_DRIVER(21));
  // With the link lost, the reset fails: `check_firmware_once` is still set, yet no update version
  // is offered.
  world_->pod(0).set_link_lost(true);
  RESET_CABLE();
  EXPECT_EQ(link_state().link_status, 0);
  EXPECT_TRUE(updater_link().check_firmware_once);
  EXPECT_TRUE(firmware_update_link().update_requests.empty());
}

TEST(UpdaterShiftSpeeds, ScoutsBuildStartsTheUniversalFxAt10) {
  // This test uses no fixture. The scout listing starts the first shift speed at 10,
  // `set_universal_fx_shift_speed` changes only that entry, and the default reset puts 4 back with
  // the other five entries unchanged.
  reset_updater_link(UsbListing::scout);
  EXPECT_EQ(updater_link().shift_speeds, (std::array<std::uint32_t, 6>{10, 0, 0, 3, 3, 1}));
  set_universal_fx_shift_speed(7);
  EXPECT_EQ(updater_link().shift_speeds[0], 7u);
  reset_updater_link();
  EXPECT_EQ(updater_link().shift_speeds, (std::array<std::uint32_t, 6>{4, 0, 0, 3, 3, 1}));
}

// A programmer on COM3 that never answers, in virtual time: it fails every
// identity check after the link's time-out of 3000 ms.
class SilentSerialProgrammerTest : public serial::testing_support::SerialTest {
 protected:
  // How long each identity check waits before it fails.
  static constexpr std::uint64_t identity_check_ms = 3000;

  void SetUp() override {
    SerialTest::SetUp();
    // The virtual clock is installed before the timer is reset; TearDown restores the previous
    // clock last.
    previous_clock_ = platform::install_clock(&clock_);
    reset_microsecond_timer();
    reset_units(updater::updater_units());
    start_serial_transport(false);
    ASSERT_EQ(sap_open_serial(3), sap_ok);
    // The link is marked as a stand-alone programmer before any reset runs.
    link_state().interface_class = InterfaceClass::standalone_programmer;
  }
  void TearDown() override {
    sap_close();
    finish_serial_transport();
    reset_units(updater::updater_units());
    reset_microsecond_timer();
    platform::install_clock(previous_clock_);
    SerialTest::TearDown();
  }
  // Virtual nanoseconds converted to whole milliseconds.
  std::uint64_t now_ms() { return clock_.now_nanoseconds() / 1'000'000; }

  platform::VirtualClock clock_;
  // Port 3 of the test bus, the COM3 opened in SetUp.
  platform::SimulatedSerialPort& port_ = bus_.port(3);

 private:
  platform::Clock* previous_clock_ = nullptr;
};

// The port's threads share the virtual clock and move it on too: bounds, not exact times.
TEST_F(SilentSerialProgrammerTest, EachBuildResetsAProgrammerThatDoesNotIdentifyItselfWithItsOwnWait) {
  struct Case {
    const char* build;
    ProgrammerReset reset;
    std::uint64_t wait_ms;
  };
  // The flash programmer's reset waits 1500 ms after the failed check and the updater's reset
  // waits 5500 ms. Each is allowed up to 1000 ms more; for example, the flash programmer must take
  // from 3000 + 1500 = 4500 ms up to, but not including, 5500 ms.
  for (const Case& c : {Case{"flash programmer", flash_programmer_reset, 1500},
                        Case{"firmware updater", updater_programmer_reset, 5500}}) {
    SCOPED_TRACE(c.build);
    // As the resets leave it once the identity check has failed.
    link_state().link_status = 0;
    const std::uint64_t start = now_ms();
    RESET_TAMBERLYPRO(c.reset);
    const std::uint64_t spent = now_ms() - start;
    EXPECT_GE(spent, identity_check_ms + c.wait_ms);
    EXPECT_LT(spent, identity_check_ms + c.wait_ms + 1000);
  }
  // The updater's reset checks the identity once more before it, and stays without contact.
  const std::uint64_t start = now_ms();
  // `RESET_CABLE` runs one identity check before the updater's programmer reset, which checks
  // again. Two 3000 ms checks plus the 5500 ms wait give a range from 11500 ms up to, but not
  // including, 12500 ms.
  RESET_CABLE();
  EXPECT_GE(now_ms() - start, 2 * identity_check_ms + 5500);
  EXPECT_LT(now_ms() - start, 2 * identity_check_ms + 6500);
  EXPECT_EQ(link_state().link_status, 0);
}

TEST_F(SilentSerialProgrammerTest, OnlyTheFlashProgrammersBuildInitialisesTheProgrammer) {
  // The unanswered initialisation would halt the script: only what goes out counts here.
  const bool halts = byte_protocol().halt_on_failure;
  // The previous halt setting is saved here and put back after the loop, so later tests keep it.
  byte_protocol().halt_on_failure = false;
  for (const bool initialises : {false, true}) {
    SCOPED_TRACE(initialises);
    // A nonzero status is set before each call, and only the count of bytes written to the port is
    // compared. Initialisation with true must write something, and with false must write nothing.
    link_state().link_status = 0xFFFF;
    const std::size_t before = port_.written_count();
    TAMBERLYPRO_INITIALIZATION(initialises);
    EXPECT_EQ(port_.written_count() > before, initialises);
  }
  byte_protocol().halt_on_failure = halts;
}

}  // namespace
}  // namespace vx::updater
