/*
 * Tests that after an update, whether it succeeded or failed, the rebuilt selection either keeps
 * the chosen device or clears it. Each test runs a table of cases through one fixture, with
 * TearDown and SetUp between cases so every case starts on a fresh simulated bench. update_by_hand
 * picks the hardware, device and architecture, hands one file to the manual file dialog and
 * presses Update. board_file writes an example board image into the test directory, and
 * fits_jumper_of scripts the user's hardware action. The checks read the combo boxes, radio button
 * and Update button, then press Update again or read the board log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "selection_window.h"

// After an update the list is built anew (devices re-enumerate): the updated device stays
// selected with its architecture and file, or, gone, nothing is selected.
namespace vx::updater {
namespace {

using test_support::example_file;
using test_support::SelectionWindowTest;

// Two Universal interfaces that differ only in serial; the second sets refuse_key, so an update to
// device row 1 fails the first time.
const std::string two_universals =
    "[time]\nmode = virtual\n[target]\ndevice = default\nsecured = no\n"
    "[interface 1]\nfamily = windriver\ninformation = VLX,USB-QX-UNIV : Quorvex - Universal - ARM (FS) Rev C,"
    "UNIV00017,,,,\nupdated_firmware = 5.10\noriginal_firmware = 5.00\nuniversal = yes\n"
    "[interface 2]\nfamily = windriver\ninformation = VLX,USB-QX-UNIV : Quorvex - Universal - ARM (FS) Rev C,"
    "UNIV00018,,,,\nupdated_firmware = 5.10\noriginal_firmware = 5.00\nuniversal = yes\nrefuse_key = 1\n";
// An unnumbered board section; the first test numbers these before starting (see the loop over
// "[osbdm]").
const std::string debug_board = "[osbdm]\nmode = debug\nversion = 1,1,31,2,1,2,0,0\n";

class SelectionAfterUpdateTest : public SelectionWindowTest {
 protected:
  // The device, its architecture and a file chosen by hand, then Update.
  void update_by_hand(int hardware, int device, int architecture, const std::string& file) {
    choose_hardware(hardware);
    choose_device(device);
    choose_architecture(architecture);
    // The file list answers the dialog that the manual select button opens, so the file must be
    // set before the click.
    user_.files = {file};
    window_->ManualFirmwareSelectButtonClick();
    ASSERT_EQ(window_->manual_firmware_file(), file);
    press(window_->UpdateFirmwareButton());
  }
  std::string board_file() {
    // The example image is saved as restore.s19, the name the first test expects on the progress
    // label.
    std::ofstream(dir_.file("restore.s19"), std::ios::binary) << example_file("osbdm_s08.s19");
    return dir_.file("restore.s19");
  }
  // The user fits the jumper of board k when asked for the bootloader.
  void fits_jumper_of(std::size_t k) {
    // Only an OK to the bootloader question fits the jumper; any other question or answer leaves
    // the boards untouched.
    user_.at_the_hardware = [this, k](const std::string& question, platform::DialogResult answer) {
      if (answer == platform::result_ok && question.starts_with("The embedded firmware needs to be in bootloader mode")) {
        world_->osbdm_boards().set_jumper(k, true);
      }
    };
  }
};

TEST_F(SelectionAfterUpdateTest, AFailedUpdateKeepsItsDeviceArchitectureAndFile) {
  struct Case {
    const char* what;
    std::string scenario;
    int hardware, device, architecture;
    bool board_file;
    // Checks that the second Update went to the device of the first.
    std::function<void()> went_to_it;
  };
  const Case cases[] = {
      {"the second of two Universals, its key refused once", two_universals, 0, 1, 2, false,
       [this] {
         // The Universal in row 1 now runs 6.20 from the .620 file while row 0 keeps 5.10, so the
         // second Update reached the device chosen first.
         EXPECT_EQ(world_->pod(1).running_version(), (sim::FirmwareVersion{6, 20}));
         EXPECT_EQ(world_->pod(0).running_version(), (sim::FirmwareVersion{5, 10}));
       }},
      {"a board in bootloader mode after one in debug mode, its erase refused",
       "[time]\nmode = virtual\n" + debug_board + "[osbdm]\nmode = bootloader\nrefuse_erase = yes\n", 2, 1, 9, true,
       [this] {
         const std::vector<std::string>& log = world_->osbdm_boards().log();
         // Only close calls may come before the bootloader open, so the second Update did not open
         // the debug-mode board first.
         const auto opened = std::find(log.begin(), log.end(), "bootloader_open 0");
         ASSERT_NE(opened, log.end());
         EXPECT_TRUE(std::all_of(log.begin(), opened, [](const std::string& call) { return call == "close"; }));
       }},
      {"the second of two boards in debug mode, the bootloader question cancelled",
       "[time]\nmode = virtual\n" + debug_board + debug_board, 2, 1, 9, true,
       [] { EXPECT_EQ(osbdm_binding().last_osbdm_device_name, "SER02"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // TearDown and SetUp at the end of each case clear the directory, so the files are written
    // again each pass.
    put_interface_files();
    put_board_file();
    std::string scenario = c.scenario;
    // Numbers the sections in order: debug_board + debug_board becomes "[osbdm 1]" and "[osbdm
    // 2]". A replaced section no longer matches "[osbdm]", so searching again from the same
    // position moves on.
    for (std::size_t at = 0, k = 1; (at = scenario.find("[osbdm]", at)) != std::string::npos; ++k) {
      scenario.replace(at, 7, "[osbdm " + std::to_string(k) + "]");
    }
    start(scenario);
    const std::string file = c.board_file ? board_file() : dir_.file("usbqxfs20armens.620");
    update_by_hand(c.hardware, c.device, c.architecture, file);
    // Each case makes its first update fail (refused key, refused erase or cancelled question);
    // the checks below are about the state after a failure.
    ASSERT_EQ(window_->ResultLabel().caption(), "Last Result = Failure");

    EXPECT_EQ(window_->SelectDeviceCombobox().item_index(), c.device);
    EXPECT_EQ(window_->SelectArchitectureComboBox().item_index(), c.architecture);
    EXPECT_TRUE(window_->ManualFirmwareRadiobutton().checked());
    EXPECT_EQ(window_->manual_firmware_file(), file);
    EXPECT_TRUE(window_->UpdateFirmwareButton().visible());
    EXPECT_TRUE(window_->UpdateFirmwareButton().enabled());

    // Clears the log and the last device name so the checks see only the second Update.
    world_->osbdm_boards().clear_log();
    osbdm_binding().last_osbdm_device_name = ShortText();
    press(window_->UpdateFirmwareButton());
    EXPECT_EQ(progress_->updatefirmwarelabel().caption(), c.board_file ? "restore.s19" : "usbqxfs20armens.620");
    c.went_to_it();
    // Resets the fixture so the next case starts with its own bench and window.
    TearDown();
    SetUp();
  }
}

// A device the list no longer shows for certain leaves no row selected and Update off, until the
// user picks a device.
TEST_F(SelectionAfterUpdateTest, ADeviceGoneAfterTheUpdateLeavesNothingSelected) {
  struct Case {
    const char* what;
    std::string scenario;
    int device;
    std::size_t jumper;
    const char* result;
  };
  const Case cases[] = {
      // Updated, it leaves its bootloader and comes back in debug mode.
      {"the bootloader row", "[osbdm 1]\nmode = debug\nversion = 1,1,31,2,1,2,0,0\n"
                             "[osbdm 2]\nmode = bootloader\nuser_removes_jumper = yes\n",
       1, 1, "Last Result = Success"},
      // Left in its bootloader: the other board now has its serial (a board's place in the list).
      {"the first of two boards in debug mode", "[osbdm 1]\nmode = debug\nversion = 1,1,31,2,1,2,0,0\nrefuse_erase = yes\n"
                                                "[osbdm 2]\nmode = debug\nversion = 1,1,31,2,1,2,0,0\n",
       0, 0, "Last Result = Failure"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_board_file();
    start("[time]\nmode = virtual\n" + c.scenario);
    user_.confirmations = {platform::result_ok, platform::result_ok};
    fits_jumper_of(c.jumper);
    update_by_hand(2, c.device, 7, board_file());
    ASSERT_EQ(window_->ResultLabel().caption(), c.result);

    EXPECT_TRUE(window_->SelectDeviceCombobox().visible());
    EXPECT_EQ(window_->SelectDeviceCombobox().item_index(), -1);
    EXPECT_FALSE(window_->UpdateFirmwareButton().enabled());
    world_->osbdm_boards().clear_log();
    window_->UpdateFirmwareButtonClick();
    EXPECT_TRUE(world_->osbdm_boards().log().empty()) << "no device, no update";

    choose_device(0);
    EXPECT_TRUE(window_->UpdateFirmwareButton().enabled());
    TearDown();
    SetUp();
  }
}

}  // namespace
}  // namespace vx::updater
