/*
 * Checks the OSBDM binding against simulated boards. Each test parses a scenario into a
 * SimulatedWorld, loads the library and enumerates USB devices, then reads the global
 * osbdm_binding() state or the boards' call log. A second fixture puts a RecordingBackend in place
 * of the simulated library to check how packets are forwarded and answered. Bootloader tests open
 * the board in bootloader mode before they erase, program or verify, and two tests rebuild the
 * world from a state file to show the flash persists. Tests that loop call TearDown themselves
 * between rounds.
 */
#include "fwupdate/osbdm_binding.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/program_trace.h"
#include "fwupdate/osbdm_bootloader.h"
#include "interface/link_state.h"
#include "interface/port_state.h"
#include "platform/dynlib.h"
#include "platform/osinfo.h"
#include "sim/simulated_world.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

// Held at compile time: the board is erased and written only with the question's permit.
static_assert(!std::is_invocable_v<decltype(&osbdm_bootloader_erase_flash_block), std::uint32_t, std::uint32_t>);
// The program call likewise cannot be made without that leading argument; the tests below pass
// may_step_start() to both.
static_assert(!std::is_invocable_v<decltype(&osbdm_bootloader_program_flash_block), std::uint32_t,
                                   std::span<const std::uint8_t>>);

// A single board in debug mode; scenarios with several boards repeat this text.
constexpr const char* one_debug_board = "[osbdm 1]\nversion = 1,1,31,2,0,2,0,0\n";
// The same board and version, but starting in its bootloader.
constexpr const char* bootloader_board = "[osbdm 1]\nmode = bootloader\nversion = 1,1,31,2,0,2,0,0\n";

class OsbdmBindingTest : public ::testing::Test {
 protected:
  // Resets the binding before destroying the world, then the library table, port and link state,
  // so the next test or loop round starts from defaults.
  void TearDown() override {
    reset_osbdm_binding();
    world_.reset();
    platform::reset_dynlib();
    reset_port_state();
    reset_link_state();
  }

  // A failed parse stops only this helper, since ASSERT_TRUE returns from the function it is in.
  // The build chosen here decides which library entries the later load requires, as the scout test
  // shows.
  void start(const std::string& scenario, const OsbdmBuild& build = updater_osbdm_build) {
    const sim::ScenarioResult loaded = sim::parse_scenario(scenario, ".");
    ASSERT_TRUE(loaded.scenario) << loaded.error;
    world_ = std::make_unique<sim::SimulatedWorld>(*loaded.scenario);
    reset_osbdm_binding(build);
  }

  // Loading must come before enumeration; with the library unloaded the list stays empty.
  void load_and_list() {
    external_load_osbdm_library();
    osbdm_enumerate_usb_devices();
  }

  // Gives tests the simulated boards' call log, whose last entry shows how a listing ended.
  std::vector<std::string>& log() { return const_cast<std::vector<std::string>&>(world_->osbdm_boards().log()); }

  std::unique_ptr<sim::SimulatedWorld> world_;
};

TEST_F(OsbdmBindingTest, DebugBoardIsListedWithItsTargetAndFirmwareAndOpensByAnEmptyName) {
  start(one_debug_board);
  load_and_list();
  ASSERT_TRUE(osbdm_binding().osbdm_library_loaded);
  ASSERT_EQ(osbdm_number_of_devices(), 1);
  // The expected name carries the build number 31 checked below, and the description repeats the
  // name.
  const OsbdmDevice& device = osbdm_binding().devices[0];
  EXPECT_EQ(device.name, "Embedded S08 OSBDM/OSJTAG Device (Firmware Version 31.2)");
  EXPECT_EQ(device.description, device.name);
  EXPECT_EQ(device.serial, "SER01");
  EXPECT_EQ(device.version[osbdm_version::BUILD_VER], 31);

  // An empty name opens the one listed board and is stored as the last device name.
  EXPECT_TRUE(osbdm_open_device(""));
  EXPECT_TRUE(osbdm_binding().osbdm_device_open);
  EXPECT_EQ(osbdm_binding().last_osbdm_device_name, "");
}

TEST_F(OsbdmBindingTest, BoardInBootloaderModeIsTheOnlyEntry) {
  start(bootloader_board);
  load_and_list();
  ASSERT_EQ(osbdm_number_of_devices(), 1);
  // A bootloader-mode board gets a fixed name, no serial and empty version bytes.
  EXPECT_EQ(osbdm_binding().devices[0].name, "Embedded OSBDM/OSJTAG Device - Bootloader Mode");
  EXPECT_EQ(osbdm_binding().devices[0].serial, "");
  EXPECT_EQ(osbdm_binding().devices[0].version, OsbdmVersionBytes{});
  // The listing closes the board after reading it.
  EXPECT_EQ(log().back(), "close");
}

TEST_F(OsbdmBindingTest, BoardWhoseVersionCannotBeReadKeepsTheShortNameAndNoVersion) {
  start(std::string(one_debug_board) + "refuse_version = yes\n");
  load_and_list();
  ASSERT_EQ(osbdm_number_of_devices(), 1);
  // Without readable version bytes the name has no target or firmware part.
  EXPECT_EQ(osbdm_binding().devices[0].name, "Embedded OSBDM/OSJTAG Device");
  EXPECT_EQ(osbdm_binding().devices[0].version, OsbdmVersionBytes{});
  // Opening by serial then reports failure, while the binding still marks a device open.
  EXPECT_FALSE(osbdm_open_device("SER01"));
  EXPECT_TRUE(osbdm_binding().osbdm_device_open);
}

TEST_F(OsbdmBindingTest, MoreThanNineteenBoardsListNone) {
  std::string scenario;
  for (int i = 0; i < 20; ++i) scenario += one_debug_board;
  start(scenario);
  load_and_list();
  // Twenty debug boards pass the limit, and the whole list comes back empty rather than cut to
  // nineteen.
  EXPECT_EQ(osbdm_number_of_devices(), 0);
}

TEST_F(OsbdmBindingTest, NineteenBoardsAndABootloaderTakeNoTwentiethEntry) {
  std::string scenario;
  for (int i = 0; i < 19; ++i) scenario += one_debug_board;
  start(scenario + bootloader_board);
  load_and_list();
  // Nineteen debug boards fill the list. The bootloader board after them gets no slot, so slot 18
  // holds the nineteenth debug board.
  EXPECT_EQ(osbdm_number_of_devices(), 19);
  EXPECT_EQ(osbdm_binding().devices[18].serial, "SER13");
}

TEST_F(OsbdmBindingTest, AnEnumerationForgetsTheVersionOfABoardThatNoLongerAnswers) {
  start(one_debug_board);
  load_and_list();
  // The fault is set after the first listing, so only the second enumeration meets it, and the old
  // version is not kept.
  world_->osbdm_boards().board(0).config.faults.refuse_version = true;
  osbdm_enumerate_usb_devices();
  EXPECT_EQ(osbdm_binding().devices[0].version, OsbdmVersionBytes{});
}

TEST_F(OsbdmBindingTest, MissingUsbLibraryOrEntryLeavesTheUpdatersBuildUnloaded) {
  // The empty entry stands for hiding the USB library itself; the other case hides one entry of
  // the board library.
  for (const char* hidden_entry : {"", "osbdm_write_fill"}) {
    SCOPED_TRACE(hidden_entry);
    start(one_debug_board);
    if (*hidden_entry == '\0') {
      platform::hide_builtin_library("libusb0.dll");
    } else {
      platform::hide_builtin_entry("VXOSBDMV1.DLL", hidden_entry);
    }
    load_and_list();
    EXPECT_FALSE(osbdm_binding().osbdm_library_loaded);
    // The load counts as attempted even though it failed. Every call after it fails without
    // reaching a board, as the empty log shows.
    EXPECT_TRUE(osbdm_binding().osbdm_load_attempted);
    EXPECT_EQ(osbdm_number_of_devices(), 0);
    EXPECT_FALSE(osbdm_open_device(""));
    EXPECT_FALSE(osbdm_get_version());
    EXPECT_FALSE(osbdm_sendpacket(std::vector<std::uint8_t>{7, 0x34}));
    EXPECT_TRUE(log().empty());
    // Called here so the next round's start() meets a clean binding and library table; the fixture
    // calls it once more at the end.
    TearDown();
  }
}

TEST_F(OsbdmBindingTest, BoardLeftInItsBootloaderIsReopenedInDebugModeByItsName) {
  start(one_debug_board);
  load_and_list();
  ASSERT_TRUE(osbdm_open_device(ShortText("SER01")));
  // With the board switched to bootloader mode the bootloader open succeeds. Switching back lets
  // the reopen find the board by its last name.
  world_->osbdm_boards().board(0).config.bootloader = true;
  ASSERT_TRUE(osbdm_bootloader_open_device_in_bootloader_mode());
  world_->osbdm_boards().board(0).config.bootloader = false;
  EXPECT_TRUE(osbdm_bootloader_reopen_last_osbdm_device_in_debug_mode());
  EXPECT_TRUE(osbdm_binding().osbdm_device_open);
  EXPECT_EQ(osbdm_binding().last_osbdm_device_name, "SER01");
}

TEST_F(OsbdmBindingTest, OldSystemsLoadNoLibrary) {
  start(one_debug_board);
  // An NT 4.0 version stops the load before any board is reached. The version is reset straight
  // after, so later calls see the default.
  platform::set_os_version({platform::OsPlatform::windows_nt, 4, 0, 0, {}});
  load_and_list();
  platform::reset_os_version();
  EXPECT_TRUE(osbdm_binding().osbdm_load_attempted);
  EXPECT_FALSE(osbdm_binding().osbdm_library_loaded);
  EXPECT_TRUE(log().empty());
}

TEST_F(OsbdmBindingTest, ScoutsBuildLoadsWithoutWriteFillAndReadsSevenVersionBytes) {
  start("[osbdm 1]\nversion = 1,1,4,9,0,3,0,6\n", scout_osbdm_build);
  // Hiding this entry leaves the updater's build unloaded in the test above, but the scout's build
  // loads without it.
  platform::hide_builtin_entry("VXOSBDMV1.DLL", "osbdm_write_fill");
  load_and_list();
  ASSERT_TRUE(osbdm_binding().osbdm_library_loaded);
  ASSERT_EQ(osbdm_number_of_devices(), 1);
  // Target 9 is beyond the scout's names; OSBDM_ID is not read.
  EXPECT_EQ(osbdm_binding().devices[0].name, "Embedded OSBDM/OSJTAG Device");
  EXPECT_EQ(osbdm_binding().osbdm_version_info[osbdm_version::OSBDM_ID], 0);
  EXPECT_EQ(osbdm_binding().osbdm_version_info[osbdm_version::BUILD_VER_REV], 3);
}

// A library of its own that records the exchanges it is given.
struct RecordingBackend : platform::OsbdmBackend {
  // One entry per exchange, in call order: the sub command, the size passed in, and the first data
  // byte.
  std::vector<std::uint8_t> sub_commands;
  std::vector<std::uint32_t> sizes;
  std::vector<std::uint8_t> first_data;
  // Copied over the caller's buffer as every exchange's answer, and its length is returned as the
  // new size.
  std::vector<std::uint8_t> answer{0x11, 0x22, 0x33};
  // Returned from each exchange; a nonzero value fails it.
  std::uint8_t status = 0;

  std::uint8_t init() override { return 1; }
  std::uint8_t open(std::uint32_t) override { return 0; }
  void close() override {}
  std::uint8_t init_hardware() override { return 0; }
  // Reads data[0] before overwriting it, so each call needs a buffer of at least one byte, with
  // room for the three answer bytes.
  std::uint8_t exchange(std::uint8_t sub_command, std::uint32_t& size, std::span<std::uint8_t> data) override {
    sub_commands.push_back(sub_command);
    sizes.push_back(size);
    first_data.push_back(data[0]);
    std::copy(answer.begin(), answer.end(), data.begin());
    size = static_cast<std::uint32_t>(answer.size());
    return status;
  }
  std::uint8_t get_version(std::span<std::uint8_t, platform::osbdm_version_buffer_size>) override { return 0; }
  std::uint8_t bootloader_open(std::uint32_t) override { return 1; }
  std::uint8_t erase_flash_block(std::uint32_t, std::uint32_t) override { return 0; }
  std::uint8_t program_flash_block(std::uint32_t, std::span<const std::uint8_t>) override { return 0; }
  std::uint8_t verify_flash_block(std::uint32_t, std::span<const std::uint8_t>) override { return 0; }
};

class OsbdmBridgeTest : public OsbdmBindingTest {
 protected:
  // The backend is installed before the load, so the binding loads this recorder, and the open
  // below must succeed on it.
  void SetUp() override {
    start("");
    // The backend displaced here is put back in TearDown before the base reset runs.
    previous_ = platform::install_osbdm_backend(&backend_);
    load_and_list();
    ASSERT_TRUE(osbdm_open_device(""));
  }
  void TearDown() override {
    platform::install_osbdm_backend(previous_);
    OsbdmBindingTest::TearDown();
  }

  // Asks for up to 64 bytes with a 1000 timeout and keeps only the reported length. A refused or
  // failed exchange leaves nothing to read, so this returns empty.
  std::vector<std::uint8_t> receive() {
    std::array<std::uint8_t, 64> reply{};
    std::uint32_t length = 0;
    EXPECT_TRUE(osbdm_receivepacket(reply, length, 1000));
    return {reply.begin(), reply.begin() + length};
  }

  RecordingBackend backend_;
  platform::OsbdmBackend* previous_ = nullptr;
};

TEST_F(OsbdmBridgeTest, ForwardedPacketReachesTheLibraryWithoutItsFirstTwoBytes) {
  // Ten bytes go in. The library sees sub command 0x34 from byte 1, a size of 10 − 2 = 8, and data
  // starting at 0xA0. The reply is 0xEE followed by the three answer bytes.
  const std::vector<std::uint8_t> packet{7, 0x34, 0xA0, 1, 2, 3, 4, 5, 6, 7};
  EXPECT_TRUE(osbdm_sendpacket(packet));
  ASSERT_EQ(backend_.sub_commands, std::vector<std::uint8_t>{0x34});
  EXPECT_EQ(backend_.sizes, std::vector<std::uint32_t>{8});
  EXPECT_EQ(backend_.first_data, std::vector<std::uint8_t>{0xA0});
  EXPECT_EQ(receive(), (std::vector<std::uint8_t>{0xEE, 0x11, 0x22, 0x33}));
}

TEST_F(OsbdmBridgeTest, RefusedPacketsNeverReachTheLibraryNorAnswerWithAnEarlierAcknowledgement) {
  // The refused packets are sub command 0x35, a one-byte packet, a packet led by 4 instead of 7,
  // and 57 bytes.
  const std::vector<std::vector<std::uint8_t>> refused{
      {7, 0x35}, {7}, {4, 0x40, 0x58, 4}, std::vector<std::uint8_t>(57, 7)};
  for (const std::vector<std::uint8_t>& packet : refused) {
    SCOPED_TRACE(packet.size());
    // An accepted exchange first leaves a reply waiting. A refused send must discard it, so
    // receive() comes back empty instead of returning that older answer.
    ASSERT_TRUE(osbdm_sendpacket(std::vector<std::uint8_t>{7, 0xAA}));
    backend_.sub_commands.clear();
    EXPECT_FALSE(osbdm_sendpacket(packet));
    EXPECT_TRUE(backend_.sub_commands.empty());
    EXPECT_TRUE(receive().empty());
  }
}

TEST_F(OsbdmBridgeTest, LibraryStatusFailsTheExchangeWithoutAReply) {
  // Any nonzero status fails the send; the status is kept as the last error and no reply is
  // queued.
  backend_.status = 5;
  EXPECT_FALSE(osbdm_sendpacket(std::vector<std::uint8_t>{7, 0x34, 1}));
  EXPECT_EQ(osbdm_binding().osbdm_last_error_status, 5);
  EXPECT_TRUE(receive().empty());
}

TEST_F(OsbdmBridgeTest, ClosingAnOpenPortsBoardSendsTheCloseNoticeFirst) {
  // The notice is a captureless lambda, so it reaches this test's vector through a static pointer.
  static std::vector<std::string>* events = nullptr;
  std::vector<std::string> seen;
  events = &seen;
  set_osbdm_close_notice([] { events->push_back("notice"); });
  // With a port marked open, closing the board sends the notice exactly once.
  port_state().port_open = true;
  osbdm_close_device();
  EXPECT_EQ(seen, std::vector<std::string>{"notice"});
  EXPECT_FALSE(osbdm_binding().osbdm_device_open);
  // Closed already: no second notice.
  osbdm_close_device();
  EXPECT_EQ(seen.size(), 1u);
}

// One row of the stem table: the three version bytes to set and the file stem expected from them.
struct StemCase {
  std::uint8_t target;
  std::uint8_t firmware_type;
  std::uint8_t osbdm_id;
  const char* stem;
};

TEST(OsbdmFirmwareStem, FollowsTargetFirmwareTypeAndId) {
  // Target 0 picks generic or embedded by firmware type. Target 2 gives s08 with id 0 but is
  // unsupported with id 6, and target 3 gives rs08 with id 5 but not with id 6.
  const StemCase cases[] = {
      {0, 0, 0, "osbdmens_generic_cfv234.*"}, {0, 1, 0, "osbdmens_embedded_cfv234.*"},
      {1, 1, 0, "osbdmens_cfv1.*"},           {2, 1, 0, "osbdmens_s08.*"},
      {2, 1, 6, "Architecture_Not_Supported.*"}, {3, 1, 6, "Architecture_Not_Supported.*"},
      {3, 1, 5, "osbdmens_rs08.*"},          {4, 1, 6, "osbdmens_s12.*"},
      {5, 0, 0, "osbdmens_dsc.*"},           {6, 1, 0, "Architecture_Not_Supported.*"},
      {7, 1, 0, "osbdmens_arm.*"},           {8, 1, 0, "osbdmens_eppc.*"},
      {9, 1, 0, "osbdmens_s12z.*"},          {10, 1, 0, "Architecture_Not_Supported.*"},
  };
  for (const StemCase& c : cases) {
    // Reset for each row so no earlier row's bytes carry over.
    reset_osbdm_binding();
    OsbdmVersionBytes& version = osbdm_binding().osbdm_version_info;
    version[osbdm_version::TARGET_TYPE] = c.target;
    version[osbdm_version::FIRMWARE_TYPE] = c.firmware_type;
    version[osbdm_version::OSBDM_ID] = c.osbdm_id;
    EXPECT_EQ(osbdm_firmware_stem(), c.stem) << int{c.target} << "/" << int{c.firmware_type} << "/" << int{c.osbdm_id};
  }
}

TEST_F(OsbdmBindingTest, BootloaderCallsReachTheBoardsFlash) {
  start(bootloader_board);
  load_and_list();
  ASSERT_TRUE(osbdm_bootloader_open_device_in_bootloader_mode());
  const std::vector<std::uint8_t> data{1, 2, 3};
  EXPECT_TRUE(osbdm_bootloader_erase_flash_block(may_step_start(), 0x8000, 0xFFFF));
  EXPECT_TRUE(osbdm_bootloader_program_flash_block(may_step_start(), 0x8000, data));
  EXPECT_TRUE(osbdm_bootloader_verify_flash_block(0x8000, data));
  // Verify compares from the given address. At 0x8001 it meets 2, 3 and the next byte rather than
  // 1, 2, 3, so it fails.
  EXPECT_FALSE(osbdm_bootloader_verify_flash_block(0x8001, data));
  // Once the board refuses erases, the same erase reports failure.
  world_->osbdm_boards().board(0).config.faults.refuse_erase = true;
  EXPECT_FALSE(osbdm_bootloader_erase_flash_block(may_step_start(), 0x8000, 0xFFFF));
  osbdm_bootloader_close_device();
}

TEST_F(OsbdmBindingTest, BoardsFlashOutlivesTheWorldInItsStateFile) {
  const test::TempDir dir;
  // Both worlds read and write the same state file in a temporary directory.
  const std::string scenario = std::string(bootloader_board) + "state_file = " + dir.file("board.state") + "\n";
  const std::vector<std::uint8_t> data{0xA5, 0x5A};
  start(scenario);
  load_and_list();
  ASSERT_TRUE(osbdm_bootloader_open_device_in_bootloader_mode());
  EXPECT_TRUE(osbdm_bootloader_program_flash_block(may_step_start(), 0xC000, data));
  // A write starting at 0xFFFF is refused, so only the 0xC000 bytes reach the file.
  EXPECT_FALSE(osbdm_bootloader_program_flash_block(may_step_start(), 0xFFFF, data));
  // Destroys the first world; the second start reads the board's flash back from the file.
  TearDown();

  start(scenario);
  load_and_list();
  ASSERT_TRUE(osbdm_bootloader_open_device_in_bootloader_mode());
  EXPECT_TRUE(osbdm_bootloader_verify_flash_block(0xC000, data));
  TearDown();
}

TEST_F(OsbdmBindingTest, ABoardAnswersTheVersionItsImageCarriesAfterTheJumperAndInItsStateFile) {
  const test::TempDir dir;
  const std::string scenario = std::string(one_debug_board) + "state_file = " + dir.file("board.state") + "\n";
  const std::vector<std::uint8_t> version{1, 1, 40, 2, 0, 1, 0, 0};
  start(scenario);
  load_and_list();
  ASSERT_EQ(osbdm_binding().devices[0].name, "Embedded S08 OSBDM/OSJTAG Device (Firmware Version 31.2)");
  // Without the jumper the board runs its firmware: no bootloader answers.
  EXPECT_FALSE(osbdm_bootloader_open_device_in_bootloader_mode());
  // Fitting the jumper lets the bootloader open succeed.
  world_->osbdm_boards().set_jumper(0, true);
  ASSERT_TRUE(osbdm_bootloader_open_device_in_bootloader_mode());
  // FA00–FBFF is erased, then the new version bytes are written at the board's version address.
  ASSERT_TRUE(osbdm_bootloader_erase_flash_block(may_step_start(), 0xFA00, 0xFBFF));
  ASSERT_TRUE(osbdm_bootloader_program_flash_block(may_step_start(), sim::SimOsbdmBoards::version_address, version));
  world_->osbdm_boards().set_jumper(0, false);
  // Replugged, the board dropped the bootloader's handle.
  EXPECT_FALSE(osbdm_bootloader_verify_flash_block(sim::SimOsbdmBoards::version_address, version));
  // A fresh enumeration reads the written bytes back, so the name now reports 40.1.
  osbdm_enumerate_usb_devices();
  EXPECT_EQ(osbdm_binding().devices[0].name, "Embedded S08 OSBDM/OSJTAG Device (Firmware Version 40.1)");
  TearDown();

  // A new world built from the same state file lists the board under the written version.
  start(scenario);
  load_and_list();
  ASSERT_EQ(osbdm_number_of_devices(), 1);
  EXPECT_EQ(osbdm_binding().devices[0].name, "Embedded S08 OSBDM/OSJTAG Device (Firmware Version 40.1)");
  TearDown();
}

}  // namespace
}  // namespace vx
