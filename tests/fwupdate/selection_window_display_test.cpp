// The selection window on Qt's offscreen display, saved as pictures for people to look at.
#include <gtest/gtest.h>

#include "platform/ws/color.h"
#include "selection_window.h"
#include "support/display_input.h"
#include "support/screenshot.h"

namespace vx::updater {
namespace {

// Passes the engine's calls on to the progress window and saves it once, as a
// chosen status line shows: the window as a user sees it in mid-update.
class ScreenshotAtLine final : public fwupdate::UpdateProgressView {
 public:
  // Installs itself as the engine's progress view and the destructor puts the window back, so the
  // interception lasts exactly as long as the object.
  ScreenshotAtLine(fwupdate::Taskupdate_bdmquorvex1& window, std::string line, std::string name)
      : window_(window), line_(std::move(line)), name_(std::move(name)) {
    fwupdate::install_update_progress_view(this);
  }
  ~ScreenshotAtLine() override { fwupdate::install_update_progress_view(&window_); }

  void show_update_window() override { window_.show_update_window(); }
  void show_update_status(const ShortText& text) override {
    window_.show_update_status(text);
    // Saves only at the first matching line; saved stays empty if the line never appears.
    if (saved.empty() && text == line_) saved = vx::test::save_screenshot(window_, name_);
  }
  void close_update_window(const ShortText& message, const ShortText& version) override {
    window_.close_update_window(message, version);
  }

  std::string saved;

 private:
  fwupdate::Taskupdate_bdmquorvex1& window_;
  std::string line_, name_;
};

// The status line both running-picture tests wait for, shown once programming has succeeded.
constexpr const char* programmed_line = "Programming MCU Flash ... Success.";

class SelectionWindowOnDisplayTest : private vx::test::OffscreenDisplay, public test_support::SelectionWindowTest {
 protected:
  // Resets the window system and turns headless off, so windows really paint and can be captured.
  void SetUp() override {
    ws::reset_window_system();
    ws::set_headless(false);
  }
};

TEST_F(SelectionWindowOnDisplayTest, ShowsEachStateOfTheSelection) {
  put_interface_files();
  put_board_file();
  start(test_support::example_file("bench.ini"), false);
  // The window is shown and its messages processed so it is painted before the first picture.
  window_->show();
  ws::process_messages();
  EXPECT_FALSE(vx::test::save_screenshot(*window_, "updater-selection-start").empty());
  EXPECT_TRUE(window_->FirmwareFileSelectionPanel().visible());
  EXPECT_FALSE(vx::test::save_screenshot(*window_, "updater-selection-all-steps").empty());

  std::string progress_shot;
  // The hook captures the progress window as it closes, its final state after the successful
  // update.
  progress_->on_close = [&](ws::Form& form, ws::CloseAction&) {
    progress_shot = vx::test::save_screenshot(form, "updater-progress-fx");
  };
  choose_hardware(1);
  press(window_->UpdateFirmwareButton());
  EXPECT_EQ(window_->color(), ws::color::green);
  EXPECT_FALSE(progress_shot.empty());
  EXPECT_FALSE(vx::test::save_screenshot(*window_, "updater-selection-success").empty());

  // The injected fault on pod 1 makes this second Update fail, and the window turns maroon.
  world_->pod(1).inject(sim::PodFault::no_ack);
  press(window_->UpdateFirmwareButton());
  EXPECT_EQ(window_->color(), ws::color::maroon);
  EXPECT_FALSE(vx::test::save_screenshot(*window_, "updater-selection-failure").empty());

  // Choosing hardware 2 switches the panels to the board list for the last picture.
  choose_hardware(2);
  EXPECT_FALSE(vx::test::save_screenshot(*window_, "updater-selection-boards").empty());
}

TEST_F(SelectionWindowOnDisplayTest, ShowsTheFxPictureDuringAnFxUpdate) {
  put_interface_files();
  start(test_support::example_file("bench.ini"));
  choose_hardware(1);
  // Created after the choices, so only the update's own status lines pass through it.
  ScreenshotAtLine shot(*progress_, programmed_line, "updater-progress-fx-running");
  press(window_->UpdateFirmwareButton());
  EXPECT_FALSE(shot.saved.empty());
  EXPECT_TRUE(progress_->image_fx_quorvex().visible());
  EXPECT_EQ(progress_->updatefirmwarelabel().text(), "usbqxfx20armens.620");
  EXPECT_EQ(window_->color(), ws::color::green);
}

TEST_F(SelectionWindowOnDisplayTest, ShowsTheBoardPictureDuringABoardUpdate) {
  put_board_file();
  start("[time]\nmode = virtual\n[osbdm 1]\nmode = bootloader\n");
  choose_hardware(2);
  choose_architecture(7);
  ScreenshotAtLine shot(*progress_, programmed_line, "updater-progress-board-running");
  press(window_->UpdateFirmwareButton());
  EXPECT_FALSE(shot.saved.empty());
  EXPECT_TRUE(progress_->image_osbdm_cable().visible());
  EXPECT_EQ(progress_->updatefirmwarelabel().text(), "osbdmens_s08.400");
}

// Two boards on the bench, one updated through its bootloader: the run-mode question ends only
// when that board, not the other, runs its firmware again, and that board is the one opened.
TEST_F(SelectionWindowOnDisplayTest, WithTwoBoardsTheUpdatedBoardIsReopenedInRunMode) {
  struct Case {
    const char* what;
    const char* second_mode;
    int chosen_row;
    std::size_t updated;
    // The number of OKs given to the run-mode question before the jumper is removed. With 1, the
    // first answer finds oks_left at 1 (not <= 0) and leaves it at 0; the second finds 0 and
    // removes the jumper.
    int run_mode_oks_with_jumper_left;
    // The total number of questions: case 2 gets two run-mode questions (2); case 3 also gets the
    // bootloader question first (3).
    std::size_t questions;
  };
  const Case cases[] = {
      {"the board in bootloader mode chosen", "bootloader", 1, 1, 0, 1},
      {"the board in bootloader mode, its jumper left at first", "bootloader", 1, 1, 1, 2},
      {"a debug-mode board, its jumper left at first", "debug", 0, 0, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put_board_file();
    start(std::string("[time]\nmode = virtual\n[osbdm 1]\nmode = debug\nversion = 1,1,31,2,1,2,0,0\n"
                      "[osbdm 2]\nversion = 1,1,31,2,1,2,0,0\nmode = ") +
          c.second_mode + "\n");
    sim::SimOsbdmBoards& boards = world_->osbdm_boards();
    int oks_left = c.run_mode_oks_with_jumper_left;
    std::size_t log_at_last_answer = 0;
    user_.messages.clear();
    user_.confirmations.assign(c.questions, platform::result_ok);
    user_.at_the_hardware = [&](const std::string& question, platform::DialogResult) {
      if (question.starts_with("The embedded firmware needs to be in bootloader mode")) boards.set_jumper(c.updated, true);
      if (question.starts_with("The embedded OSJTAG/OSBDM needs to enter run mode") && oks_left-- <= 0) {
        boards.set_jumper(c.updated, false);
      }
      // The log size after each answer, so the search below looks only past the last one.
      log_at_last_answer = boards.log().size();
    };
    choose_hardware(2);
    choose_device(c.chosen_row);
    choose_architecture(7);
    press(window_->UpdateFirmwareButton());
    EXPECT_EQ(user_.messages.size(), c.questions);
    EXPECT_EQ(window_->ResultLabel().caption(), "Last Result = Success");
    EXPECT_FALSE(boards.in_bootloader(boards.board(c.updated)));
    // The board opened after the last answer (listing opens a board without its hardware start).
    const std::vector<std::string>& log = boards.log();
    std::string reopened;
    // An open immediately followed by init_hardware marks a real reopen, as opposed to the opens
    // made while listing.
    for (std::size_t i = log_at_last_answer; i + 1 < log.size() && reopened.empty(); ++i) {
      if (log[i].starts_with("open ") && log[i + 1] == "init_hardware") reopened = log[i];
    }
    EXPECT_EQ(reopened, "open " + std::to_string(c.updated));
    ASSERT_EQ(window_->device_rows().size(), 2u);
    // After re-listing, the updated board's row shows the newly written firmware version.
    EXPECT_NE(window_->device_rows()[c.updated].text.view().find("(Firmware Version 32.0)"), std::string::npos)
        << window_->device_rows()[c.updated].text;
    EXPECT_FALSE(vx::test::save_screenshot(*window_, std::string("updater-two-boards-") +
                                                       std::to_string(&c - cases)).empty());
    TearDown();
    SetUp();
  }
}

// The user's mouse on the hardware type: a click drops its list over the panels below, a click on
// an entry takes it.
TEST_F(SelectionWindowOnDisplayTest, AClickOpensTheHardwareTypeListAndAnotherChoosesAnEntry) {
  put_interface_files();
  put_board_file();
  start(test_support::example_file("bench.ini"), false);
  window_->show();
  ws::process_messages();
  ws::ComboBox& hardware = window_->HarwareTypeComboBox();
  // The point is relative to the combo box, inside its text area.
  ASSERT_TRUE(vx::test::click_on_display(hardware, {40, 8}));
  ws::process_messages();
  ASSERT_TRUE(hardware.dropped_down());
  EXPECT_FALSE(vx::test::save_screenshot(*window_, "updater-combo-open").empty());
  const int row = ws::font_metrics(hardware.font()).height;
  // The y is one and a half font rows down, the middle of the second entry; with a height of 16 it
  // is 24, which lies between 16 and 32, so index 1.
  ASSERT_TRUE(vx::test::click_on_display(*hardware.drop_down_list(), {40, row + row / 2}));
  ws::process_messages();
  EXPECT_FALSE(hardware.dropped_down());
  EXPECT_EQ(hardware.item_index(), 1);
  EXPECT_EQ(hardware.text(), "Quorvex Universal FX - High Speed Debug Interface");
  EXPECT_FALSE(vx::test::save_screenshot(*window_, "updater-combo-chosen").empty());
  ASSERT_TRUE(hardware.focused());
  const ws::Point in_box{200, 4};
  // While the box has focus, the point inside it is painted in the highlight colour; after Tab it
  // must be the window colour.
  EXPECT_EQ(ws::pixel_on_display(hardware, in_box), ws::resolve(ws::color::highlight)) << "the focus shows";
  ASSERT_TRUE(vx::test::press_key_on_display(*window_, "Tab"));
  ws::process_messages();
  EXPECT_FALSE(hardware.focused()) << "Tab moves on";
  EXPECT_EQ(ws::pixel_on_display(hardware, in_box), ws::resolve(ws::color::window)) << "and its highlight goes";
}

TEST_F(SelectionWindowOnDisplayTest, ShowsTheHintWhenNothingIsConnected) {
  // A bench with only the time section, so no device is found and the hint label must show.
  start("[time]\nmode = virtual\n", false);
  window_->show();
  ws::process_messages();
  EXPECT_TRUE(window_->PortValueInterfaceLabel().visible());
  EXPECT_FALSE(vx::test::save_screenshot(*window_, "updater-selection-undetected").empty());
}

}  // namespace
}  // namespace vx::updater
