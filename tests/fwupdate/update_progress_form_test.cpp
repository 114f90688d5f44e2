/*
 * Checks the update progress window `Taskupdate_bdmquorvex1` as `show_update_window`,
 * `update_status` and `close_update_window` drive it from global state: the update decision, the
 * firmware request, the updater link and the USB port family. Each test writes that state through
 * `prepare` and then reads back which interface pictures and version labels are visible and what
 * text they hold. The fixture puts the decision into the programmer build before it constructs the
 * form, and back into the updater build afterwards, so every test starts from the same globals.
 * One subclass rebuilds the form under the updater build, and another rebuilds it on an offscreen
 * display so that real fonts lay out the labels and screenshots can be saved.
 */
#include "fwupdate/update_progress_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fwupdate/fx_logic.h"
#include "fwupdate/update_decision.h"
#include "fwupdate/updater_link.h"
#include "fwupdate/updater_usb_ports.h"
#include "platform/ws/color.h"
#include "platform/ws/drawing.h"
#include "platform/ws/font.h"
#include "support/screenshot.h"
#include "tests/platform/ws_test_support.h"

namespace vx::fwupdate {
namespace {

class UpdateProgressFormTest : public ws::testing_support::WindowSystemTest {
 protected:
  void SetUp() override {
    WindowSystemTest::SetUp();
    // The decision is reset before the form is constructed. The updater subclass repeats both
    // steps in the same order to get a form built under the other build.
    reset_update_decision(EngineBuild::programmer);
    form_ = std::make_unique<Taskupdate_bdmquorvex1>();
  }
  void TearDown() override {
    // The form is destroyed first, while the window system it was created in still exists.
    form_.reset();
    reset_update_decision(EngineBuild::updater);
    WindowSystemTest::TearDown();
  }

  // An update of the given picture and link kind about to start.
  void prepare(std::uint8_t picture, std::uint8_t link_kind, bool windriver) {
    // Only the decision and the firmware request are written here. The shown versions are 5.02
    // current, 5.60 update and 5.35 original, which are the texts the cases expect on the labels.
    UpdateDecision& decision = update_decision();
    decision.picture = picture;
    firmware_request().update_link_kind = link_kind;
    decision.windriver_interface = windriver;
    decision.current_version_text = "5.02";
    decision.update_version_text = "5.60";
    decision.original_version_text = "5.35";
  }

  // Subclasses replace this form after they change the build or the display. Tests reuse one form
  // across their cases, so each case calls `show_update_window` again after `prepare`.
  std::unique_ptr<Taskupdate_bdmquorvex1> form_;
};

TEST_F(UpdateProgressFormTest, ShowsThePictureAndVersionsOfTheInterface) {
  struct Case {
    const char* what;
    std::uint8_t picture, link_kind;
    bool windriver;
    bool cable, usb, programmer, original;
  };
  // Each row gives a picture and link kind and the expected visibility of the cable, USB and
  // programmer pictures and of the original-version labels. Only the windriver USB row shows the
  // original version, and pictures 2 and 4 both show the programmer picture under this build.
  const Case cases[] = {
      {"cable", 1, cable_link, false, true, false, false, false},
      {"FTDI interface", 0, usb_link, false, false, true, false, false},
      {"WinDriver interface", 0, usb_link, true, false, true, false, true},
      {"programmer", 2, programmer_link, false, false, false, true, false},
      {"trace interface", 4, programmer_link, false, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prepare(c.picture, c.link_kind, c.windriver);
    show_update_window();
    EXPECT_TRUE(form_->visible());
    EXPECT_EQ(form_->currentfirmwarelabel().text(), "5.02");
    EXPECT_EQ(form_->updatefirmwarelabel().text(), "5.60");
    EXPECT_EQ(form_->Image_parallel_cable().visible(), c.cable);
    EXPECT_EQ(form_->image_usb_cable().visible(), c.usb);
    EXPECT_EQ(form_->image_tamberlypro().visible(), c.programmer);
    // The Max picture stays hidden in every row, including picture 4.
    EXPECT_FALSE(form_->Image_TamberlyMax().visible());
    EXPECT_EQ(form_->Label1().visible(), c.original);
    EXPECT_EQ(form_->Label4().visible(), c.original);
    // Label4 holds 5.35 even when it is hidden, so only its visibility tells the rows apart.
    EXPECT_EQ(form_->Label4().text(), "5.35");
  }
}

class UpdaterProgressFormTest : public UpdateProgressFormTest {
 protected:
  void SetUp() override {
    UpdateProgressFormTest::SetUp();
    // The base SetUp built a form under the programmer build; it is replaced by one constructed
    // after switching to the updater build.
    reset_update_decision(EngineBuild::updater);
    form_ = std::make_unique<Taskupdate_bdmquorvex1>();
  }
  void TearDown() override {
    // The port family is global and would leak into later tests, so it is cleared before the base
    // TearDown resets the decision.
    updater::updater_usb_ports().usb_device_family = updater::UpdaterUsbPorts::family_none;
    UpdateProgressFormTest::TearDown();
  }
};

TEST_F(UpdaterProgressFormTest, TellsBoardsAndFxInterfacesApart) {
  using Ports = updater::UpdaterUsbPorts;
  struct Case {
    const char* what;
    std::uint8_t picture, family, universal_kind;
    bool usb, board, fx, programmer;
  };
  // A windriver Universal shows the USB cable unless its kind is `universal_fx`, which shows the
  // FX picture instead. The board family shows the board picture whatever the kind, so a kind left
  // over from an FX has no effect. With no family, picture 2 shows the programmer and picture 4
  // shows nothing, unlike under the programmer build.
  const Case cases[] = {
      {"Universal", 0, Ports::family_windriver, 1, true, false, false, false},
      {"Universal FX", 0, Ports::family_windriver, universal_fx, false, false, true, false},
      {"board", 0, Ports::family_osbdm, 0, false, true, false, false},
      {"board after an FX", 0, Ports::family_osbdm, universal_fx, false, true, false, false},
      {"programmer", 2, Ports::family_none, 0, false, false, false, true},
      {"trace interface", 4, Ports::family_none, 0, false, false, false, false},
  };
  EXPECT_EQ(form_->width(), 694);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Picture 0 pairs with the USB link and every other picture with the programmer link. The
    // windriver flag follows the family.
    prepare(c.picture, c.picture == 0 ? usb_link : programmer_link, c.family == Ports::family_windriver);
    updater::updater_usb_ports().usb_device_family = c.family;
    update_decision().universal_kind = c.universal_kind;
    show_update_window();
    EXPECT_EQ(form_->image_usb_cable().visible(), c.usb);
    EXPECT_EQ(form_->image_osbdm_cable().visible(), c.board);
    EXPECT_EQ(form_->image_fx_quorvex().visible(), c.fx);
    EXPECT_EQ(form_->image_tamberlypro().visible(), c.programmer);
    EXPECT_FALSE(form_->Image_TamberlyMax().visible());
    EXPECT_FALSE(form_->Image_parallel_cable().visible());
  }
}

// An interface whose flash version the updater's link reads as 0.0 shows no current or original version.
TEST_F(UpdateProgressFormTest, AFlashVersionOfZeroClearsTheVersionTextsInTheUpdatersBuildOnly) {
  struct Case {
    EngineBuild build;
    std::uint8_t major, minor;
    const char* current;
    const char* original;
  };
  // Only a 0.0 flash version in the updater build blanks both labels. A major of 0 with a minor of
  // 10, or the programmer build with 0.0, keeps the prepared 5.02 and 5.35, and the update version
  // 5.60 is kept in every row.
  const Case cases[] = {
      {EngineBuild::updater, 0, 0, "", ""},
      {EngineBuild::updater, 5, 10, "5.02", "5.35"},
      {EngineBuild::updater, 0, 10, "5.02", "5.35"},
      {EngineBuild::programmer, 0, 0, "5.02", "5.35"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.build) << " " << int(c.major) << "." << int(c.minor));
    // Each case switches to its own build before `prepare`, because `prepare` leaves the build as
    // it is.
    reset_update_decision(c.build);
    prepare(0, usb_link, true);
    updater::updater_link().flash_version_major = c.major;
    updater::updater_link().flash_version_minor = c.minor;
    show_update_window();
    EXPECT_EQ(form_->currentfirmwarelabel().text(), c.current);
    EXPECT_EQ(form_->Label4().text(), c.original);
    EXPECT_EQ(form_->updatefirmwarelabel().text(), "5.60");
  }
  // The flash version set by this test lives in the global link, so it is reset here for the tests
  // that follow.
  updater::reset_updater_link();
}

TEST_F(UpdaterProgressFormTest, AnExplicitFileKeepsItsNameAsTheUpdateVersion) {
  prepare(0, usb_link, true);
  firmware_request().use_explicit_file = true;
  update_decision().update_version_text = "99.99";
  // The caption stands for a file name that was picked explicitly. With `use_explicit_file` set,
  // showing the window keeps this caption and ignores the decision's 99.99.
  form_->updatefirmwarelabel().set_caption("usbqxfx20armens.620");
  show_update_window();
  EXPECT_EQ(form_->updatefirmwarelabel().text(), "usbqxfx20armens.620");
  firmware_request().use_explicit_file = false;
  // Once the flag is cleared, the next show overwrites the caption with the decision's update
  // version.
  show_update_window();
  EXPECT_EQ(form_->updatefirmwarelabel().text(), "99.99");
}

TEST_F(UpdateProgressFormTest, AFailureClosesItMaroonAndTheNextUpdateStartsPlain) {
  prepare(1, cable_link, false);
  // The window has not been shown yet. `update_status` alone makes it visible and records the line
  // in `update_progress`.
  update_status("Erasing MCU Firmware \"update\" block ... ");
  EXPECT_TRUE(form_->visible()) << "a status line shows the hidden window";
  EXPECT_EQ(form_->StatusLabel().text(), "Erasing MCU Firmware \"update\" block ... ");
  EXPECT_EQ(update_progress().last_update_status, "Erasing MCU Firmware \"update\" block ... ");
  // The failed result mode must be set before closing, since it is what leaves the form maroon.
  // The message goes to the detected label and the version to the current-version label.
  update_progress().result_mode = update_failed_mode;
  form_->close_update_window("Firmware update failed.", "5.02");
  EXPECT_FALSE(form_->visible());
  EXPECT_EQ(form_->color(), ws::color::maroon);
  EXPECT_EQ(form_->interfacedetectedlabel().text(), "Firmware update failed.");
  EXPECT_EQ(form_->currentfirmwarelabel().text(), "5.02");
  // Showing again restores the button-face colour and the detecting message and empties the
  // recorded status, so a failure does not carry into the next update.
  show_update_window();
  EXPECT_EQ(form_->color(), ws::color::button_face);
  EXPECT_EQ(form_->interfacedetectedlabel().text(),
            "Interface hardware detected with old firmware. Updating...      (Please Wait)");
  EXPECT_EQ(update_progress().last_update_status, "");
}

// `OffscreenDisplay` is listed first among the bases, so it is constructed before the
// window-system fixture and the form, and destroyed after them.
class UpdateProgressFormOnDisplayTest : private test::OffscreenDisplay, public UpdateProgressFormTest {
 protected:
  void SetUp() override {
    UpdateProgressFormTest::SetUp();
    // Headless mode is turned off so the display's fonts are used; the assert stops the test if no
    // display is available.
    ws::set_headless(false);
    ASSERT_NE(ws::display(), nullptr);
    // Laid out again with the display's fonts.
    form_.reset();
    form_ = std::make_unique<Taskupdate_bdmquorvex1>();
  }
};

// The longest lines the update engines show there fit the status label in the display's font.
TEST_F(UpdateProgressFormOnDisplayTest, TheLongestStatusLinesShowWhole) {
  ws::Label& label = form_->StatusLabel();
  for (const char* line : {"Programming MCU flash bytes at Address $000F8C40 : Success.",
                           "Programming MCU flash bytes at Address $000F8C40 : ERROR!!!",
                           "Booting Quorvex to original firmware (please wait) ... ",
                           "Failed Updating FPGA design, resetting device.  Please try again.",
                           "Unable to locate upgrade firmware files or upgrade firmware files support different format."}) {
    // Each line is wrapped to the label's width. The line passes when no wrapped part is wider
    // than the label and all parts together, at the font's line height, fit its height; for
    // example, three parts at height 13 need a label at least 39 high.
    const std::vector<std::string> lines = ws::wrap_text(label.font(), line, label.width());
    int widest = 0;
    for (const std::string& part : lines) widest = std::max(widest, ws::text_extent(label.font(), part).width);
    EXPECT_LE(widest, label.width()) << line;
    EXPECT_LE(static_cast<int>(lines.size()) * ws::font_metrics(label.font()).height, label.height()) << line;
  }
  prepare(0, usb_link, false);
  show_update_window();
  for (const char* line : {"Programming MCU flash bytes at Address $000F8C40 : ERROR!!!",
                           "Unable to locate upgrade firmware files or upgrade firmware files support different format."}) {
    // Two of the lines are then put on the shown window and saved. The screenshot name ends in row
    // or files, chosen by the line's first letter.
    update_status(line);
    // An empty result from `save_screenshot` counts as a failed save.
    EXPECT_FALSE(test::save_screenshot(*form_, std::string("fwupdate_progress_longest_status_") +
                                                   (line[0] == 'P' ? "row" : "files")).empty());
  }
}

TEST_F(UpdateProgressFormOnDisplayTest, Screenshots) {
  struct Case {
    const char* name;
    std::uint8_t picture, link_kind;
    bool windriver;
  };
  const Case cases[] = {{"fwupdate_progress_cable", 1, cable_link, false},
                        {"fwupdate_progress_usb_windriver", 0, usb_link, true},
                        {"fwupdate_progress_programmer", 2, programmer_link, false}};
  for (const Case& c : cases) {
    prepare(c.picture, c.link_kind, c.windriver);
    show_update_window();
    // The status is set after showing, because showing clears the last status.
    update_status("Programming MCU flash bytes at Address $8040 : Success.");
    EXPECT_FALSE(test::save_screenshot(*form_, c.name).empty());
  }
  // A stand-alone programmer in the middle of its staged update, with its own versions.
  prepare(2, programmer_link, false);
  update_decision().current_version_text = "8.16";
  update_decision().update_version_text = "8.20";
  update_decision().original_version_text = "";
  show_update_window();
  // Only the last of these lines is on the label when the screenshot is taken.
  for (const char* line : {"Transmitting firmware to target ... ", "Programming $00090400", "Programming $0010FF00"}) {
    update_status(line);
  }
  EXPECT_FALSE(test::save_screenshot(*form_, "fwupdate_progress_programmer_staged").empty());
  // The endings as they show just before the window closes.
  struct Ending {
    const char* name;
    std::uint8_t mode;
    const char* message;
    const char* version;
  };
  for (const Ending& e : {Ending{"fwupdate_progress_succeeded", update_succeeded, "Firmware update successful.", "5.60"},
                          Ending{"fwupdate_progress_failed", update_failed_mode, "Firmware update failed.", "5.02"}}) {
    prepare(0, usb_link, false);
    show_update_window();
    update_status(e.mode == update_succeeded ? "All steps completed successfully." : "Failure.");
    std::string saved;
    // The screenshot is taken inside the form's `on_close` handler because the form is hidden once
    // `close_update_window` returns. `saved` stays empty if the handler never runs.
    form_->on_close = [&](ws::Form& form, ws::CloseAction&) { saved = test::save_screenshot(form, e.name); };
    // The mode set here decides the colour in the screenshot: maroon for the failed mode.
    update_progress().result_mode = e.mode;
    form_->close_update_window(e.message, e.version);
    EXPECT_FALSE(saved.empty());
  }
}

}  // namespace
}  // namespace vx::fwupdate
