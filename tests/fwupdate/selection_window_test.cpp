/*
 * These tests drive the firmware update selection window against a simulated bench. The fixture's
 * start() builds the window from a bench text, put_interface_files and put_board_file place
 * firmware files beside the program, and choose_hardware, choose_device, choose_architecture and
 * press act in place of the user. Each test then reads the window's controls, the scripted user's
 * recorded messages, confirmations and file dialogs, and the simulated pods' or boards' flash,
 * version and call log. Looping tests call TearDown then SetUp between cases so each case gets
 * fresh files and a fresh window. ws::at_next_pass queues work into the message loop that the
 * update runs, which is how a test samples or disturbs the window mid-update.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fwupdate/flash_update.h"
#include "loaders/firmware_scrambling.h"
#include "platform/ws/color.h"
#include "platform/ws/shell.h"
#include "selection_window.h"

namespace vx::updater {
namespace {

using test_support::example_file;
using test_support::SelectionWindowTest;

// Device rows exactly as the device list shows them; the two spaces before the parenthesis are
// part of the compared text.
constexpr const char* universal_row = "Quorvex Universal Rev C  (Kinetis Configuration)";
constexpr const char* fx_row = "Quorvex Universal FX Rev B  (Kinetis Configuration)";

TEST_F(SelectionWindowTest, OffersTheBoardsOnlyWithABoardFileBesideTheProgram) {
  start();
  EXPECT_EQ(window_->caption(), "Universal Quorvex Firmware Update and Architecture Selection Utility - Version 1.09");
  EXPECT_EQ(window_->HarwareTypeComboBox().item_count(), 2);
  // TearDown and SetUp restart the fixture inside one test, so the board file placed next is
  // present when the second start builds the window; the first start, without it, lists only two
  // hardware types.
  TearDown();
  SetUp();
  put_board_file("OSBDMENS_S12.x");
  start();
  EXPECT_EQ(window_->caption(), "Quorvex/Osbdm Firmware Update and Architecture Selection Utility - Version 1.09");
  ASSERT_EQ(window_->HarwareTypeComboBox().item_count(), 3);
  EXPECT_EQ(window_->HarwareTypeComboBox().items()[2],
            "OSBDM/OSJTAG - Embedded debug circuitry in Freescale Tower boards");
}

// At its smallest size the window holds every step's box and button and Update Firmware.
TEST_F(SelectionWindowTest, AtItsSmallestSizeEveryStepAndUpdateFirmwareShow) {
  start();
  const ws::Size smallest = window_->minimum_size;
  // Asserting that the client height equals the minimum first makes sure the resize took effect,
  // so the edge checks below compare against the size actually shown.
  window_->set_bounds(0, 0, smallest.width, smallest.height);
  ASSERT_EQ(window_->client_rect().height(), smallest.height);
  const ws::Point origin = window_->client_to_screen({0, 0});
  for (ws::Window* control : {static_cast<ws::Window*>(&window_->HarwareTypeComboBox()),
                              static_cast<ws::Window*>(&window_->SelectDeviceCombobox()),
                              static_cast<ws::Window*>(&window_->SelectArchitectureComboBox()),
                              static_cast<ws::Window*>(&window_->ManualFirmwareSelectButton()),
                              static_cast<ws::Window*>(&window_->UpdateFirmwareButton())}) {
    // Controls sit inside nested panels, so each one's top-left is mapped through its own parent
    // to screen coordinates; its right and bottom edges must then lie within the client area's
    // screen extent.
    const ws::Point at = control->parent()->client_to_screen({control->left(), control->top()});
    // The control's text is streamed only on failure, to name the control that overflowed.
    EXPECT_LE(at.x + control->width(), origin.x + smallest.width) << control->text();
    EXPECT_LE(at.y + control->height(), origin.y + smallest.height) << control->text();
  }
}

TEST_F(SelectionWindowTest, ListsTheUniversalAndPreselectsItsConfiguration) {
  put_interface_files();
  start();
  // Only one simulated pod counts as a Universal under hardware type 0; the FX pod and the FTDI
  // interface are left out of the list.
  ASSERT_EQ(window_->device_rows().size(), 1u) << "the FX and the FTDI interface are not Universals";
  EXPECT_EQ(window_->SelectDeviceCombobox().items(), std::vector<std::string>{universal_row});
  // Each row carries the port of the pod it stands for, so the row can be checked against the
  // bench's pods.
  EXPECT_EQ(window_->device_rows()[0].port, 21);
  EXPECT_TRUE(window_->QuorvexUniversalImage().visible());
  EXPECT_FALSE(window_->QuorvexUniversalFxImage().visible());
  EXPECT_EQ(window_->SelectArchitectureComboBox().text(), "Kinetis");
  EXPECT_TRUE(window_->FirmwareFileSelectionPanel().visible());
  // The automatic name is the matching file found beside the program; the window shows only its
  // name, not the full path.
  EXPECT_EQ(window_->AutomaticFirmwareNameLabel().caption(), "usbqxfs20armens.620");
  EXPECT_EQ(window_->ResultLabel().caption(), "Ready");
  EXPECT_FALSE(window_->LTimer().enabled());

  // Switching to hardware type 1 rebuilds the list with only the FX row, and the automatic file
  // follows the type: usbqxfs20armens.620 becomes usbqxfx20armens.620.
  choose_hardware(1);
  EXPECT_EQ(window_->SelectDeviceCombobox().items(), std::vector<std::string>{fx_row});
  EXPECT_EQ(window_->device_rows()[0].port, 22);
  EXPECT_EQ(window_->AutomaticFirmwareNameLabel().caption(), "usbqxfx20armens.620");
}

TEST_F(SelectionWindowTest, UpdatesTheUniversalAndTheFxEndToEnd) {
  put_interface_files();
  start();
  struct Case {
    int hardware;
    std::size_t pod;
    const char* file;
  };
  // Each case pairs a hardware type with the pod it should update: type 0 updates pod 0, type 1
  // updates pod 1.
  for (const Case& c : {Case{0, 0, "universal.s19"}, Case{1, 1, "universal-fx.s19"}}) {
    SCOPED_TRACE(c.file);
    choose_hardware(c.hardware);
    press(window_->UpdateFirmwareButton());
    EXPECT_EQ(window_->ResultLabel().caption(), "Last Result = Success");
    EXPECT_EQ(window_->color(), ws::color::green);
    EXPECT_TRUE(window_->UpdateFirmwareButton().enabled());
    // gtest evaluates the streamed front() only when the check fails, so it is never called on an
    // empty list.
    EXPECT_TRUE(user_.messages.empty()) << user_.messages.front();
    sim::Pod& pod = world_->pod(c.pod);
    // The expected 6.20 is the one written in both the file's extension .620 and the four text
    // bytes at offsets 0x58 to 0x5B of the flash image.
    EXPECT_EQ(pod.running_version(), (sim::FirmwareVersion{6, 20}));
    const std::vector<std::uint8_t> block = pod.flash_image();
    EXPECT_EQ(block.at(0x3FFE), 0x88);
    EXPECT_TRUE(pod.memory().key_and_checksum_hold(pod.memory().update_block()));
    EXPECT_EQ(std::string(block.begin() + 0x58, block.begin() + 0x5C), "6.20");
    EXPECT_TRUE(pod.violations().empty()) << pod.violations().front();
    // The list is built anew: the first device step preselected again, the file steps shown for it.
    EXPECT_EQ(window_->SelectDeviceCombobox().item_index(), 0);
    // After a successful update the shared request no longer asks for an explicit file, so the
    // next update chooses its file automatically.
    EXPECT_FALSE(fwupdate::firmware_request().use_explicit_file);
  }
  // The FX's logic arrays came from its file: byte n of the logic data is n x 11 + 1.
  EXPECT_EQ(world_->pod(1).fx_logic().main_array().at(0), 0x010C);
  // Applying the rule above, bytes 0 to 3 are 1, 12, 23 and 34, that is 0x01, 0x0C, 0x17 and 0x22;
  // read as 16-bit words with the first byte high, they give 0x010C and 0x1722.
  EXPECT_EQ(world_->pod(1).fx_logic().main_array().at(1), 0x1722);
  // Pod 0, the Universal, received no FX logic packets, so the logic arrays go only to the FX.
  EXPECT_TRUE(world_->pod(0).fx_logic().packets().empty());
  EXPECT_FALSE(progress_->currentfirmwarelabel().visible());
}

TEST_F(SelectionWindowTest, AfterAnUpdateTheLaterStepsWaitForTheNextDeviceStep) {
  put_interface_files();
  start();
  // start() already made one device step that preselected the architecture; this second step
  // leaves it unselected (index -1) while the architecture panel stays visible.
  choose_device(0);  // a second device step after the rebuild preselects nothing
  EXPECT_EQ(window_->SelectArchitectureComboBox().item_index(), -1);
  EXPECT_TRUE(window_->SelectArchitecturePanel().visible());
  // Refresh rebuilds the list as at start, which preselects Kinetis again.
  window_->RefreshButtonClick();
  EXPECT_EQ(window_->SelectArchitectureComboBox().text(), "Kinetis");
}

// The engine handles window messages while it works. What the user does meanwhile in the selection
// window (by mouse and keys, or however the window's events come) changes neither the device nor
// the file: the update ends its own way.
TEST_F(SelectionWindowTest, DuringAnUpdateTheSelectionWindowChangesNothing) {
  // Opens a combo box by clicking its middle, then moves down one item and confirms with Enter,
  // the way a user picks the next entry.
  const auto choose_below = [](ws::ComboBox& list) {
    ws::input::click(list, {list.width() / 2, list.height() / 2});
    ws::input::press_key(ws::vk::down);
    ws::input::press_key(ws::vk::enter);
  };
  struct Case {
    const char* what;
    std::function<void(Tupdatefirmwareselectionform&)> meanwhile;
  };
  // Three kinds of interference: the Refresh button, a new choice in two lists, and a click on the
  // file-select button followed by each of the window's event handlers called directly.
  const Case cases[] = {
      {"refresh", [](Tupdatefirmwareselectionform& w) {
         ws::input::click(w.RefreshButton(), {w.RefreshButton().width() / 2, w.RefreshButton().height() / 2});
       }},
      {"the hardware type and the architecture lists", [&](Tupdatefirmwareselectionform& w) {
         choose_below(w.HarwareTypeComboBox());
         choose_below(w.SelectArchitectureComboBox());
       }},
      {"the file choice and the window's events", [](Tupdatefirmwareselectionform& w) {
         ws::Button& select = w.ManualFirmwareSelectButton();
         ws::input::click(select, {select.width() / 2, select.height() / 2});
         w.RefreshButtonClick();
         w.HarwareTypeComboBoxChange();
         w.SelectDeviceComboboxChange();
         w.SelectArchitectureComboBoxChange();
         w.ManualFirmwareSelectButtonClick();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_interface_files();
    start();
    // A file is offered to any file dialog, so the empty file_dialogs list afterwards shows that
    // the select button opened none during the update.
    user_.files = {dir_.file("usbqxfs20armens.620")};
    // acted proves the interference really ran inside the update's message loop, before press
    // returned.
    bool acted = false;
    // Queued now, done in the first pass of the message loop that the update makes.
    ws::at_next_pass([&] {
      // The nesting defers the interference by one more pass, so it lands while the update is
      // running rather than as it starts.
      ws::at_next_pass([&] {
        acted = true;
        c.meanwhile(*window_);
      });
    });
    press(window_->UpdateFirmwareButton());
    EXPECT_TRUE(acted);
    EXPECT_EQ(window_->ResultLabel().caption(), "Last Result = Success");
    EXPECT_TRUE(user_.messages.empty()) << user_.messages.front();
    EXPECT_TRUE(user_.file_dialogs.empty());
    EXPECT_EQ(world_->pod(0).running_version(), (sim::FirmwareVersion{6, 20}));
    // Every selection is the one from before the update: hardware type 0, the Universal row,
    // Kinetis, the automatic file and no manual file.
    EXPECT_EQ(window_->HarwareTypeComboBox().item_index(), 0);
    EXPECT_EQ(window_->SelectDeviceCombobox().items(), std::vector<std::string>{universal_row});
    EXPECT_EQ(window_->SelectArchitectureComboBox().text(), "Kinetis");
    EXPECT_TRUE(window_->AutomaticFirmwareRadiobutton().checked());
    EXPECT_EQ(window_->ManualFirmwareNameLabel().caption(), "Unselected");
    // enabled_with_parents also checks the panels that contain the button, so the whole path to
    // Refresh was enabled again after the update.
    EXPECT_TRUE(window_->RefreshButton().enabled_with_parents());
    // Restarting the fixture gives the next case fresh files, pods and window, since this case's
    // update changed the pod's firmware.
    TearDown();
    SetUp();
  }
}

TEST_F(SelectionWindowTest, FailuresSayWhatWentWrong) {
  put_interface_files();
  start();
  // The HC16/683xx row has no Universal file.
  choose_architecture(5);
  EXPECT_EQ(window_->AutomaticFirmwareNameLabel().caption(), "Not Found");
  press(window_->UpdateFirmwareButton());
  EXPECT_EQ(user_.messages, std::vector<std::string>{"Error - no firmware file selected."});
  EXPECT_EQ(window_->ResultLabel().caption(), "Ready") << "nothing ran";
  EXPECT_EQ(window_->color(), ws::color::button_face);
  EXPECT_TRUE(window_->UpdateFirmwareButton().enabled());

  // The file went away after it was chosen.
  user_.messages.clear();
  // Row 2 finds the automatic file; removing it after the choice makes the update fail while
  // running, and the pod keeps its old version 5.10.
  choose_architecture(2);
  std::filesystem::remove(dir_.file("usbqxfs20armens.620"));
  press(window_->UpdateFirmwareButton());
  EXPECT_EQ(window_->ResultLabel().caption(), "Last Result = Failure");
  EXPECT_EQ(window_->color(), ws::color::maroon);
  EXPECT_EQ(world_->pod(0).running_version(), (sim::FirmwareVersion{5, 10}));
}

TEST_F(SelectionWindowTest, AnUpdateThatFailsEndsInFailureAfterTheRetryIsDeclined) {
  put_interface_files();
  std::string bench = test_support::example_file("bench.ini");
  // The bench text is edited in place: the new key is inserted right after the "universal = yes"
  // line, whose 16 characters, newline included, are skipped by the offset.
  bench.insert(bench.find("universal = yes\n") + 16, "refuse_key = 1\n");
  start(bench);
  press(window_->UpdateFirmwareButton());
  // No confirmation is scripted, so the only recorded message is the retry question, and the
  // window still ends in failure.
  ASSERT_EQ(user_.messages.size(), 1u);
  EXPECT_TRUE(user_.messages[0].ends_with(" Firmware update failed. Retry?")) << user_.messages[0];
  EXPECT_EQ(window_->ResultLabel().caption(), "Last Result = Failure");
  EXPECT_EQ(window_->color(), ws::color::maroon);
  EXPECT_TRUE(window_->UpdateFirmwareButton().enabled());
}

TEST_F(SelectionWindowTest, AnInterfaceThatDoesNotAnswerCannotBeConnected) {
  put_interface_files();
  start();
  // With the no_ack fault the pod does not answer, so the update stops at the connection step with
  // the connect error, and the explicit-file flag is off afterwards.
  world_->pod(0).inject(sim::PodFault::no_ack);
  press(window_->UpdateFirmwareButton());
  EXPECT_EQ(user_.messages, std::vector<std::string>{"Error connecting to hardware."});
  EXPECT_EQ(window_->ResultLabel().caption(), "Last Result = Failure");
  EXPECT_EQ(window_->color(), ws::color::maroon);
  EXPECT_TRUE(window_->UpdateFirmwareButton().enabled());
  EXPECT_FALSE(fwupdate::firmware_request().use_explicit_file);
}

TEST_F(SelectionWindowTest, WithoutDevicesTheWindowSaysHowToFindThem) {
  // The bench text has only a time section, so no pod or board is found and the device steps stay
  // hidden.
  start("[time]\nmode = virtual\n");
  EXPECT_FALSE(window_->SelectDeviceCombobox().visible());
  EXPECT_TRUE(window_->PortValueInterfaceLabel().visible());
  EXPECT_EQ(window_->PortValueInterfaceLabel().caption(),
            "Undetected. Disconnect/Connect USB cable. Click Refresh List.");
  EXPECT_FALSE(window_->SelectArchitecturePanel().visible());
  EXPECT_FALSE(window_->UpdateFirmwareButton().visible());
  // Calling the click handler directly, past the hidden button, still starts nothing and shows no
  // message.
  window_->UpdateFirmwareButtonClick();
  EXPECT_TRUE(user_.messages.empty()) << "no device, no update";
}

TEST_F(SelectionWindowTest, AManualFileMustSuitTheHardwareAndStaysWhileItsPatternDoes) {
  put_interface_files();
  // other.620 holds only an S9 end record and its name does not fit the hardware's pattern, which
  // the file dialog's filter shows.
  std::ofstream(dir_.file("other.620")) << "S9030000FC\r\n";
  start();
  user_.files = {dir_.file("other.620")};
  window_->ManualFirmwareSelectButtonClick();
  EXPECT_EQ(user_.messages, std::vector<std::string>{"The firmware file selected is not valid for this hardware."});
  EXPECT_TRUE(window_->manual_firmware_file().empty());
  ASSERT_EQ(user_.file_dialogs.size(), 1u);
  EXPECT_EQ(user_.file_dialogs[0].title, "Specify Quorvex Kinetis Firmware File");
  EXPECT_EQ(user_.file_dialogs[0].filter, "VLX Quorvex Firmware (usbqxfs20armens.??" "?) | usbqxfs20armens.???");

  user_.files = {dir_.file("usbqxfs20armens.620")};
  window_->ManualFirmwareSelectButtonClick();
  EXPECT_EQ(window_->manual_firmware_file(), dir_.file("usbqxfs20armens.620"));
  EXPECT_TRUE(window_->ManualFirmwareRadiobutton().checked());
  EXPECT_EQ(window_->ManualFirmwareNameLabel().caption(), "usbqxfs20armens.620");
  // Row 2 uses the same file pattern, so the manual choice is kept; row 1 uses another pattern and
  // discards it, returning to the automatic file and "Unselected".
  choose_architecture(2);  // the same pattern keeps the choice
  EXPECT_TRUE(window_->ManualFirmwareRadiobutton().checked());
  EXPECT_FALSE(window_->manual_firmware_file().empty());
  choose_architecture(1);  // another discards it
  EXPECT_TRUE(window_->manual_firmware_file().empty());
  EXPECT_TRUE(window_->AutomaticFirmwareRadiobutton().checked());
  EXPECT_EQ(window_->ManualFirmwareNameLabel().caption(), "Unselected");
}

// A plain S-record file picked by hand where a scrambled one belongs reads as no firmware at all:
// the update says so before it boots or erases anything.
TEST_F(SelectionWindowTest, APlainFilePickedByHandIsSaidToBeNoFirmwareFile) {
  put_interface_files();
  // The .630 file is plain S-record text with one S1 data record; its name fits the pattern, so it
  // is accepted as the manual file.
  std::ofstream(dir_.file("usbqxfs20armens.630")) << "S1130400000102030405060708090A0B0C0D0E0FD5\r\nS9030000FC\r\n";
  start();
  user_.files = {dir_.file("usbqxfs20armens.630")};
  window_->ManualFirmwareSelectButtonClick();
  ASSERT_EQ(window_->manual_firmware_file(), dir_.file("usbqxfs20armens.630"));
  sim::Pod& pod = world_->pod(0);
  // The flash image taken before the update is compared afterwards to show nothing was erased or
  // written.
  const std::vector<std::uint8_t> before = pod.flash_image();
  // Messages are cleared so only the update's own message is compared.
  user_.messages.clear();
  press(window_->UpdateFirmwareButton());
  EXPECT_EQ(user_.messages, std::vector<std::string>{"File error - not a firmware file, no data record in " +
                                                     dir_.file("usbqxfs20armens.630") +
                                                     ". Firmware update failed."});
  EXPECT_EQ(pod.flash_image(), before);
  EXPECT_EQ(pod.running_version(), (sim::FirmwareVersion{5, 10}));
}

TEST_F(SelectionWindowTest, TheHc16RowFindsFilesOnlyForTheFx) {
  put_interface_files();
  // An FX file for row 5 exists: under the Universal type row 5 still reads Not Found, and only
  // the FX type finds it.
  std::ofstream(dir_.file("usbqxfx201632ens.610")) << "S9030000FC\r\n";
  start();
  choose_architecture(5);
  EXPECT_EQ(window_->AutomaticFirmwareNameLabel().caption(), "Not Found");
  choose_hardware(1);
  choose_architecture(5);
  EXPECT_EQ(window_->AutomaticFirmwareNameLabel().caption(), "usbqxfx201632ens.610");
}

TEST_F(SelectionWindowTest, BoardsAreListedWithTheirArchitecture) {
  put_board_file();
  start();
  choose_hardware(2);
  ASSERT_EQ(window_->device_rows().size(), 2u);
  EXPECT_EQ(window_->device_rows()[1].text, "Embedded OSBDM/OSJTAG Device - Bootloader Mode");
  // Row 0 suggests architecture 7, which the list of 10 architectures shows as S08, and the
  // automatic file follows it.
  EXPECT_EQ(window_->device_rows()[0].suggested_architecture, 7);
  EXPECT_EQ(window_->SelectArchitectureComboBox().item_count(), 10);
  EXPECT_EQ(window_->SelectArchitectureComboBox().text(), "S08");
  EXPECT_EQ(window_->AutomaticFirmwareNameLabel().caption(), "osbdmens_s08.400");
  EXPECT_EQ(window_->ManualFirmwareRadiobutton().caption(), "Choose Firmware Update File or S-Record");
  // The board's longer manual caption pushes the Select button to the left offset 270.
  EXPECT_EQ(window_->ManualFirmwareSelectButton().left(), 270);
  EXPECT_TRUE(window_->OSBDMMemo().visible());
}

TEST_F(SelectionWindowTest, LinksOpenTheirPages) {
  put_board_file();
  start();
  // reset_shell clears the recorded URLs so only this test's clicks are compared.
  ws::reset_shell();
  // Label6 opens a page for the current hardware type, clicked once for each of types 0, 1 and 2;
  // Label7 and Image1 both open the home page.
  window_->Label6().click();
  choose_hardware(1);
  window_->Label6().click();
  choose_hardware(2);
  window_->Label6().click();
  window_->Label7().click();
  window_->Image1().click();
  EXPECT_EQ(ws::opened_urls(), (std::vector<std::string>{universal_page, universal_fx_page, osbdm_page, home_page,
                                                         home_page}));
  for (const std::string& url : ws::opened_urls()) EXPECT_NE(url.find(".example/"), std::string::npos);
  // Under the pointer a link shows its white background.
  for (ws::Label* link : {&window_->Label6(), &window_->Label7()}) {
    EXPECT_TRUE(link->transparent());
    // The mouse handlers are called directly, with the label as its own sender.
    link->on_mouse_enter(*link);
    EXPECT_FALSE(link->transparent());
    EXPECT_EQ(link->color(), ws::color::white);
    link->on_mouse_leave(*link);
    EXPECT_TRUE(link->transparent());
  }
}

TEST_F(SelectionWindowTest, ThePanelsTakeTheFormsWidth) {
  start();
  // After a resize to 900 by 620, each of the four panels spans the whole client width.
  window_->set_bounds(window_->left(), window_->top(), 900, 620);
  const int width = window_->client_rect().width();
  for (ws::Panel* panel : {&window_->Panel1(), &window_->DetectAndSelectDevicePanel(),
                           &window_->SelectArchitecturePanel(), &window_->FirmwareFileSelectionPanel()}) {
    EXPECT_EQ(panel->width(), width);
  }
}

// The result line reads on every colour of the form: the window's text on the grey of "Ready" and
// "Updating ...", white on the result's green and maroon. The last result is the hardware's it was
// for: choosing another type shows "Ready" on grey again.
TEST_F(SelectionWindowTest, TheResultLineReadsOnItsColourAndAnotherHardwareTypeClearsIt) {
  put_interface_files();
  start();
  struct Seen {
    std::string caption;
    ws::Color text, form;
  };
  // Captures the result caption, its text colour and the form's colour at one moment.
  const auto seen = [&] {
    return Seen{window_->ResultLabel().caption(), window_->ResultLabel().font().color, window_->color()};
  };
  const auto expect_seen = [](const Seen& got, const Seen& expected) {
    EXPECT_EQ(got.caption, expected.caption);
    EXPECT_EQ(got.text, expected.text) << got.caption;
    EXPECT_EQ(got.form, expected.form) << got.caption;
  };
  const Seen ready{"Ready", ws::color::window_text, ws::color::button_face};
  expect_seen(seen(), ready);
  Seen during;
  // Two nested passes put the sample inside the update, where the caption reads "Updating ..." on
  // grey.
  ws::at_next_pass([&] { ws::at_next_pass([&] { during = seen(); }); });
  press(window_->UpdateFirmwareButton());
  expect_seen(during, {"Updating ...", ws::color::window_text, ws::color::button_face});
  expect_seen(seen(), {"Last Result = Success", ws::color::white, ws::color::green});
  // Choosing another hardware type clears the last result back to Ready on grey.
  choose_hardware(1);
  expect_seen(seen(), ready);

  // The FX's file went away after it was chosen.
  std::filesystem::remove(dir_.file("usbqxfx20armens.620"));
  press(window_->UpdateFirmwareButton());
  expect_seen(seen(), {"Last Result = Failure", ws::color::white, ws::color::maroon});
  // Refresh keeps the failure result; only a hardware type change clears it.
  window_->RefreshButtonClick();
  expect_seen(seen(), {"Last Result = Failure", ws::color::white, ws::color::maroon});
  choose_hardware(0);
  expect_seen(seen(), ready);
}

// Maximised, the window's controls stand in its middle, the panels still spanning it; at the
// form's own width again they are back in their places.
TEST_F(SelectionWindowTest, InAWiderWindowTheControlsStandInItsMiddle) {
  put_interface_files();
  put_board_file();
  start();
  // The normal bounds and client width are kept so the window can be restored and the shift
  // measured.
  const ws::Rect normal = window_->bounds();
  const int normal_width = window_->client_rect().width();
  // Maps a control's top-left through its parent into the form's client coordinates, so positions
  // compare across nested panels.
  const auto at = [&](const ws::Window& control) {
    return window_->screen_to_client(control.parent()->client_to_screen({control.left(), control.top()}));
  };
  std::vector<std::pair<ws::Window*, ws::Point>> places;
  for (ws::Window* control : std::initializer_list<ws::Window*>{
           &window_->Image1(), &window_->HarwareTypeComboBox(), &window_->QuorvexUniversalMemo(),
           &window_->SelectDeviceCombobox(), &window_->SelectArchitectureComboBox(),
           &window_->ManualFirmwareSelectButton(), &window_->UpdateFirmwareButton(), &window_->ResultLabel()}) {
    places.emplace_back(control, at(*control));
  }
  window_->set_bounds(0, 0, 1024, 740);
  // The controls shift right by half the extra client width: if the client grows from 600 to 1000,
  // each control moves 200 to the right and stays at the same height.
  const int right = (window_->client_rect().width() - normal_width) / 2;
  // A shift above 100 makes sure the resize really widened the window.
  ASSERT_GT(right, 100);
  for (const auto& [control, place] : places) {
    EXPECT_EQ(at(*control), (ws::Point{place.x + right, place.y})) << control->text();
  }
  EXPECT_EQ(window_->Panel1().width(), window_->client_rect().width());
  // A board's Select button moves with its longer caption, from where the controls stand now.
  choose_hardware(2);
  // The board's Select button keeps its own offset of 270, plus the same centring shift.
  EXPECT_EQ(at(window_->ManualFirmwareSelectButton()).x, 270 + right);
  choose_hardware(0);
  // Restoring the normal bounds must return every recorded control to its exact place.
  window_->set_bounds(normal.left, normal.top, normal.width(), normal.height());
  for (const auto& [control, place] : places) EXPECT_EQ(at(*control), place) << control->text();
}

TEST_F(SelectionWindowTest, TheMemosCarryTheirTextsWithTheSingleByteApostrophe) {
  start();
  EXPECT_EQ(window_->QuorvexUniversalMemo().lines().front(),
            "VLX\x92s Quorvex Universal is an all-in-one development interface which");
  EXPECT_EQ(window_->OSBDMMemo().lines().size(), 7u);
  EXPECT_EQ(window_->OSBDMMemo().lines()[4], "");
}

// The example's board image as its S1 records give it.
std::map<std::uint32_t, std::uint8_t> board_file_bytes() {
  std::map<std::uint32_t, std::uint8_t> bytes;
  std::istringstream lines(example_file("osbdm_s08.s19"));
  for (std::string line; std::getline(lines, line);) {
    // Only S1 records carry data here; S0, S9 and any other lines are skipped.
    if (!line.starts_with("S1")) continue;
    const auto byte_at = [&line](std::size_t k) {
      return static_cast<std::uint8_t>(std::stoul(line.substr(2 + 2 * k, 2), nullptr, 16));
    };
    // An S1 record's count covers the two address bytes, the data and the checksum, so data sits
    // at indices 3 to count-1 and the checksum at index count is left out; for S105FC00AA55FF the
    // count is 5, the address FC00, the data AA and 55, and FF is the checksum.
    const std::size_t count = byte_at(0);
    // The two address bytes are big-endian.
    const std::uint32_t address = static_cast<std::uint32_t>(byte_at(1) << 8 | byte_at(2));
    for (std::size_t k = 3; k < count; ++k) bytes[address + static_cast<std::uint32_t>(k - 3)] = byte_at(k);
  }
  return bytes;
}

// A board in either mode, updated from the window: the user fits the jumper at the bootloader
// question (a board already in its bootloader is not asked) and removes it at the run-mode
// question; the board then holds the file in its window and lists the file's version.
TEST_F(SelectionWindowTest, ABoardIsUpdatedThroughItsBootloaderAndListsItsNewVersion) {
  struct Case {
    const char* mode;
    std::deque<platform::DialogResult> answers;
    std::size_t questions;
  };
  // A board already in its bootloader is asked one question, the run-mode one; a board in debug
  // mode is asked two.
  const Case cases[] = {{"bootloader", {platform::result_ok}, 1},
                        {"debug", {platform::result_ok, platform::result_ok}, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    put_board_file();
    // The bench text sets one board in the case's mode with its version list; the queued
    // confirmations answer its questions in order.
    start(std::string("[time]\nmode = virtual\n[osbdm 1]\nmode = ") + c.mode + "\nversion = 1,1,31,2,1,2,0,0\n");
    sim::SimOsbdmBoards& boards = world_->osbdm_boards();
    const auto before = boards.board(0).memory;
    user_.messages.clear();
    user_.confirmations = c.answers;
    // Acts as the user at the board: an OK to the bootloader question fits the jumper and an OK to
    // the run-mode question removes it; other answers change nothing.
    user_.at_the_hardware = [&boards](const std::string& question, platform::DialogResult answer) {
      if (answer != platform::result_ok) return;
      if (question.starts_with("The embedded firmware needs to be in bootloader mode")) boards.set_jumper(0, true);
      if (question.starts_with("The embedded OSJTAG/OSBDM needs to enter run mode")) boards.set_jumper(0, false);
    };
    choose_hardware(2);
    choose_architecture(7);
    // The log is cleared after the choices so only the update's own calls are counted.
    boards.clear_log();
    press(window_->UpdateFirmwareButton());
    EXPECT_EQ(window_->ResultLabel().caption(), "Last Result = Success");
    EXPECT_EQ(window_->color(), ws::color::green);
    EXPECT_EQ(user_.messages.size(), c.questions);
    const std::vector<std::string>& log = boards.log();
    // The update makes 118 erase calls, including the ranges at both ends of the board's window,
    // 10B0-11FF and FA00-FBFF.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& call) { return call.starts_with("erase "); }),
              118);
    EXPECT_NE(std::find(log.begin(), log.end(), "erase 10B0-11FF"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "erase FA00-FBFF"), log.end());

    const std::map<std::uint32_t, std::uint8_t> file = board_file_bytes();
    const auto& memory = boards.board(0).memory;
    for (std::uint32_t address = 0; address < sim::SimOsbdmBoards::memory_size; ++address) {
      // Outside the window 0x10B0 to 0xFBFF memory must be unchanged; inside, each byte is the
      // file's byte, or 0xFF where the file gives none.
      const bool inside = address >= 0x10B0 && address <= 0xFBFF;
      const auto in_file = file.find(address);
      const std::uint8_t expected = !inside ? before[address] : in_file != file.end() ? in_file->second : 0xFF;
      ASSERT_EQ(memory[address], expected) << std::hex << address;
    }
    ASSERT_FALSE(window_->device_rows().empty());
    // The list rebuilt after the update shows the file's version in the first row.
    EXPECT_NE(window_->device_rows()[0].text.view().find("(Firmware Version 32.0)"), std::string::npos)
        << window_->device_rows()[0].text;
    TearDown();
    SetUp();
  }
}

// A board update that fails names its step in the retry question; declined, the window ends maroon.
// A file with nothing for the board is no step that a retry mends: its line is shown, with no question.
TEST_F(SelectionWindowTest, AFailedBoardUpdateNamesItsStepAndEndsInFailure) {
  struct Case {
    const char* knob;
    std::string file;
    const char* last_line;
    const char* question;
  };
  // Two bytes at 0xFC00, outside the board's window, in the engine's scrambled form: read
  // either way, nothing lies inside the window.
  const std::vector<std::uint8_t> scrambled = loaders::scramble_firmware_text("S105FC00AA55FF\r\nS9030000FC\r\n");
  // The scrambled bytes become a string so they can be written unchanged as a case's file.
  const std::string outside_the_window(scrambled.begin(), scrambled.end());
  // The first two cases set a bench knob that makes the board fail its erase or its verify, which
  // ends in a retry question; the third has no knob and a file with nothing to program, so no
  // question is added.
  const Case cases[] = {
      {"refuse_erase = yes\n", example_file("osbdm_s08.s19"), "Flash Erase Failed.", " Retry?"},
      {"verify_mismatch = yes\n", example_file("osbdm_s08.s19"),
       "Verifying MCU flash bytes at Address $000010B0 : ERROR!!!!", " Retry?"},
      {"", outside_the_window, "ERROR - No data to program!", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last_line);
    // Each case overwrites the automatic file name in binary mode, so scrambled bytes are written
    // without newline translation.
    std::ofstream(dir_.file("osbdmens_s08.400"), std::ios::binary) << c.file;
    start(std::string("[time]\nmode = virtual\n[osbdm 1]\nmode = bootloader\n") + c.knob);
    user_.messages.clear();
    choose_hardware(2);
    choose_architecture(7);
    press(window_->UpdateFirmwareButton());
    EXPECT_EQ(user_.messages,
              std::vector<std::string>{std::string(c.last_line) + " Firmware update failed." + c.question});
    EXPECT_EQ(window_->ResultLabel().caption(), "Last Result = Failure");
    EXPECT_EQ(window_->color(), ws::color::maroon);
    TearDown();
    SetUp();
  }
}

// Cancel at the bootloader question: nothing is erased, the board is closed, the update failed.
TEST_F(SelectionWindowTest, CancellingTheBootloaderQuestionEndsInFailure) {
  put_board_file();
  start("[time]\nmode = virtual\n[osbdm 1]\nmode = debug\nversion = 1,1,31,2,1,2,0,0\n");
  // Cancel is the only confirmation, answering the first question the board asks.
  user_.confirmations = {platform::result_cancel};
  choose_hardware(2);
  choose_architecture(7);
  world_->osbdm_boards().clear_log();
  press(window_->UpdateFirmwareButton());
  EXPECT_EQ(window_->ResultLabel().caption(), "Last Result = Failure");
  EXPECT_EQ(window_->color(), ws::color::maroon);
  const std::vector<std::string>& log = world_->osbdm_boards().log();
  // No erase appears in the log, and the last call closes the board.
  EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const std::string& call) { return call.starts_with("erase"); }));
  EXPECT_EQ(log.back(), "close");
}

TEST_F(SelectionWindowTest, ABoardInBootloaderModeIsOpenedThroughItsBootloader) {
  put_board_file();
  start("[time]\nmode = virtual\n[osbdm 1]\nmode = bootloader\n");
  choose_hardware(2);
  ASSERT_EQ(window_->SelectDeviceCombobox().text(), "Embedded OSBDM/OSJTAG Device - Bootloader Mode");
  choose_architecture(7);
  world_->osbdm_boards().clear_log();
  press(window_->UpdateFirmwareButton());
  const std::vector<std::string>& log = world_->osbdm_boards().log();
  // Nothing before the bootloader's open but the close of whatever was open: no port load, no reset.
  const auto opened = std::find(log.begin(), log.end(), "bootloader_open 0");
  ASSERT_NE(opened, log.end());
  // all_of is also true when nothing precedes the open; anything other than a close there fails
  // the check.
  EXPECT_TRUE(std::all_of(log.begin(), opened, [](const std::string& call) { return call == "close"; }));
  // The update has ended, whatever its result: the caption no longer reads "Updating ...".
  EXPECT_NE(window_->ResultLabel().caption(), "Updating ...");
}

}  // namespace
}  // namespace vx::updater
