/*
 * Tests the programmer's windows and how their events drive the script run through shared
 * run_state flags: abort_flag, script_finished, last_script_result and exit_code. Tests with the
 * display fixtures show real windows offscreen and click, close and right-click on them, for
 * screenshots, the remarks cancel, the status menu and help. ProgrammerWindowsTest and
 * StartUpWindowsTest work without a display: they call handlers such as FormClose, FormKeyPress
 * and Timer1Timer directly. They check the captions, the exit codes, whether the application
 * ended, and what destroying the status window writes to the desktop file.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/ini_document.h"
#include "foundation/status_output.h"
#include "fwupdate/update_decision.h"
#include "fwupdate/update_progress_form.h"
#include "interface/firmware_update_link.h"
#include "interface/power_dialog_form.h"
#include "platform/clock.h"
#include "platform/ws/registered_messages.h"
#include "platform/ws/timer.h"
#include "programmer/script/command_loop.h"
#include "programmer/script/current_run.h"
#include "programmer/windows/connection_manager.h"
#include "programmer/startup/firmware_update_start.h"
#include "programmer/windows/adapter_form.h"
#include "programmer/startup/main_block.h"
#include "programmer/windows/main_window.h"
#include "programmer/windows/program_windows.h"
#include "programmer/windows/run_view.h"
#include "programmer/startup/single_instance.h"
#include "programmer/windows/status_window.h"
#include "programmer/windows/window_colors.h"
#include "program_windows_fixture.h"
#include "support/display_input.h"
#include "support/display_popup.h"
#include "support/scoped_environment.h"
#include "support/screenshot.h"
#include "support/stand_in_text_viewer.h"

namespace vx::programmer {
namespace {

// A list box whose next item-count change fails, as a window gone astray would.
class FailingOnceView final : public StatusListView {
 public:
  // Every call does nothing except set_num_items, which throws once. The first item-count change
  // after the view is installed therefore fails.
  void begin_update() override {}
  void end_update() override {}
  void repaint_now() override {}
  std::int32_t item_count() const override { return count_; }
  void set_num_items(std::int32_t count) override {
    if (fail_next) {
      fail_next = false;
      throw std::runtime_error("list box gone");
    }
    count_ = count;
  }
  std::int32_t top_index() const override { return 0; }
  void set_top_index(std::int32_t) override {}
  void redraw_item(std::int32_t) override {}
  std::int32_t item_index() const override { return -1; }
  void set_item_index(std::int32_t) override {}
  std::int32_t row_height() const override { return 1; }
  std::int32_t client_height() const override { return 1; }
  void line_finished(const std::string&) override {}
  // True at the start, so the very first change throws.
  bool fail_next = true;

 private:
  std::int32_t count_ = 0;
};

// The same windows on a display: real fonts and pixels.
class ProgrammerWindowsOnDisplayTest : private test::OffscreenDisplay, public ProgrammerWindowsTest {};

TEST_F(ProgrammerWindowsOnDisplayTest, Screenshots) {
  ASSERT_FALSE(ws::headless());
  ProgramWindows& program = program_windows();
  // Three parallel ports found, the second one chosen and its list open.
  startup_settings().interface_selection = 0;
  program.connectiondialog2 = std::make_unique<Tconnectiondialog2>();
  // Three parallel ports at $378, $278 and $3BC go into the port table, which FILL_PORT_LIST
  // reads.
  for (const auto& [port, address] : {std::pair{1, 0x378u}, {2, 0x278u}, {3, 0x3BCu}}) {
    port_table().values[port] = address;
  }
  FILL_PORT_LIST();
  Tconnectiondialog2& manager = *program.connectiondialog2;
  manager.InterfaceType().set_item_index(0);
  manager.BDMSpeed().set_item_index(4);
  manager.PCPort().set_item_index(1);
  manager.PCPort().set_dropped_down(true);
  // All three ports are listed.
  ASSERT_EQ(manager.PCPort().item_count(), 3);
  // The power prompt as the target connection leaves it once the user clicked OK.
  program.bdcpowerdialogform = std::make_unique<Tbdcpowerdialogform>();
  Tbdcpowerdialogform& prompt = *program.bdcpowerdialogform;
  target_connection().power_dialog = &prompt;
  // The timer stands for the user. It disables itself before clicking, so it clicks OK once.
  ws::Timer user(10);
  user.on_timer = [&prompt](ws::Timer& timer) {
    timer.set_enabled(false);
    test::click_on_display(prompt.OkButton(), {5, 5});
  };
  // Returns once the timer's click has answered the prompt.
  show_power_dialog(PowerPrompt::power_cycle);

  const std::pair<ws::Form*, const char*> windows[] = {
      {&status_window(), "programmer_status_window"},
      {&main(), "programmer_main_window"},
      {&manager, "programmer_connection_manager"},
      {program.bdcpowerdialogform.get(), "programmer_power_prompt"},
  };
  // Each window is shown and saved, and a non-empty path means a screenshot was written.
  for (const auto& [window, name] : windows) {
    window->show();
    EXPECT_FALSE(test::save_screenshot(*window, name).empty()) << name;
  }
}

// The user's Abort or close on the display while remarks stream is taken at the next line read:
// acted as remark 500's line ends (while remark 501 is written), remark 502 is never read.
class RemarksOnDisplayTest : public ProgrammerWindowsOnDisplayTest, public testing::WithParamInterface<bool> {};

TEST_P(RemarksOnDisplayTest, AnAbortOrACloseWhileRemarksStreamIsTakenAtTheNextLine) {
  const bool abort = GetParam();
  ASSERT_FALSE(ws::headless());
  main().show();
  ws::process_messages();
  std::string script;
  // 1000 remark lines and then a delay.
  for (int i = 0; i < 1000; ++i) script += "remark " + std::to_string(i) + "\n";
  ASSERT_TRUE(command_loop().command_file.open(ShortText(write("run.cfg", script + "DE 1\n"))));
  bool acted = false;
  // Acts once, when the line that ends in remark 500 is finished.
  status.view.on_line_finished = [&](const std::string& line) {
    if (acted || !line.ends_with("remark 500")) return;
    acted = abort ? test::click_on_display(main().CquillCancelBtn(), {5, 5}) : test::close_on_display(main());
  };
  enable_command_timer();
  // The whole script runs inside this one call.
  main().Timer1Timer();
  ASSERT_TRUE(acted);
  const std::vector<std::string> shown = lines();
  const auto has = [&shown](const char* text) {
    return std::any_of(shown.begin(), shown.end(), [text](const std::string& line) { return line.ends_with(text); });
  };
  EXPECT_TRUE(has("remark 501"));
  EXPECT_FALSE(has("remark 502")) << "a line was read after the cancel";
  ASSERT_GE(shown.size(), 2u);
  // The run's last two lines are the cancel message and the result 1.
  EXPECT_EQ(std::vector<std::string>(shown.end() - 2, shown.end()),
            (std::vector<std::string>{"Canceled by user.", "ERROR 1 during script!"}));
  EXPECT_EQ(run_state().exit_code, 1);
}

INSTANTIATE_TEST_SUITE_P(AbortOrClose, RemarksOnDisplayTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& shown) { return shown.param ? "Abort" : "Close"; });

// A right click anywhere on the status window shows its menu on the desktop; its Help item asks for help.
TEST_F(ProgrammerWindowsOnDisplayTest, ARightClickOnTheStatusListShowsItsMenu) {
  ASSERT_FALSE(ws::headless());
  main().show();
  status_window().show();
  ws::process_messages();
  // The answer chooses Help and takes a screenshot of the menu.
  test::PopupAnswer answer{.choose = "&Help...", .screenshot = "programmer-status-popup", .seen = {}};
  test::answer_next_popup_menu(answer);
  // The third argument makes this a right click on the list at (40, 20).
  ASSERT_TRUE(test::click_on_display(status_window().Listbox1(), {40, 20}, true));
  ws::process_messages();
  // The menu holds no loop of its own: the user answers it while the program's loop goes on.
  ASSERT_TRUE(test::wait_for_popup_answer(answer));
  ws::process_messages();
  EXPECT_EQ(answer.seen, std::vector<std::string>{"&Help..."});
  ASSERT_FALSE(ws::help_requests().empty());
  // Help is asked for under the status window's own context.
  EXPECT_EQ(ws::help_requests().back(), "Status_Window");
}

// Help opens the reference beside the program with the desktop's application for plain text,
// under its own name; only when nothing opens it does the status window say so, naming the file.
TEST_F(ProgrammerWindowsOnDisplayTest, HelpOpensTheReferenceBesideTheProgram) {
  ASSERT_FALSE(ws::headless());
  const std::string reference = write("cquill.doc", "CQUILLHCS08\n");
  const std::string record = dir.file("opened");
  const std::string pid_file = dir.file("viewer.pid");
  test::StandInTextViewer desktop(dir.file("desktop"), "");
  // Gone, not even a zombie: the program collected the viewer's end.
  const auto collected = [](const std::string& pid) { return !pid.empty() && kill(std::stoi(pid), 0) != 0; };
  struct Case {
    const char* viewer;  // the viewer's exit; nullptr: none where its entry says
    bool help_file;
    bool opened;
  };
  // The cases are: a viewer that exits 0 opens the file; a viewer that exits 3, and no viewer at
  // all, do not. Without a help file nothing is opened, even by a viewer that would succeed.
  const Case cases[] = {
      {"exit 0", true, true}, {"exit 3", true, false}, {nullptr, true, false}, {"exit 0", false, false}};
  std::vector<std::unique_ptr<test::ScopedEnvironment>> environment;
  for (const auto& [name, value] : desktop.variables()) {
    // Each variable is restored when the vector is destroyed at the end of the test.
    environment.push_back(std::make_unique<test::ScopedEnvironment>(name.c_str(), value.c_str()));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.viewer != nullptr ? c.viewer : "no viewer") + (c.help_file ? "" : ", no help file"));
    // Leftovers from the previous case are removed, so a stale record or pid cannot pass this
    // case.
    std::filesystem::remove(record);
    std::filesystem::remove(pid_file);
    desktop.write_program("text viewer", c.viewer == nullptr ? std::string()
                                                             : "printf '%s' \"$1\" > '" + record + "'\necho $$ > '" +
                                                                   pid_file + "'\n" + c.viewer + "\n");
    // An empty name stands for no help file.
    ws::set_help_file(c.help_file ? reference : "");
    const std::size_t lines_before = lines().size();
    status_window().PopupMenu1().find("&Help...")->click();
    // The message names the reference only when there is a help file to name.
    const std::string error = c.help_file ? "Error opening Help File " + reference : "Error opening Help File";
    const auto told = [&] { return lines().size() > lines_before && lines().back() == error; };
    // The viewer is not waited for: the loop tells how it ended, once its end is collected.
    platform::MonotonicClock real;
    // Polls in real time, for up to 5000 rounds of 1 ms, until the error is shown or the viewer's
    // process has been collected.
    for (int round = 0; round < 5'000 && !told() && !collected(test::read_file(pid_file)); ++round) {
      ws::process_messages();
      real.sleep_microseconds(1'000);
    }
    // The viewer receives the reference as its argument only when both a viewer and a help file
    // are present.
    EXPECT_EQ(test::read_file(record), c.viewer != nullptr && c.help_file ? reference : "");
    EXPECT_EQ(told(), !c.opened);
  }
}

// Start-up's own order of creation, from a desktop file in the program's directory.
class StartUpWindowsTest : public test::ProgrammerTest {
 protected:
  StartUpWindowsTest() {
    write("CQLLVIDM.DEF", "[DEFAULT]\nDEFAULT=STD.DSK\n");
    write("STD.DSK", "[SCREENTYPE]\nFILENAME=STD.DSK\n");
    // Configuration commands that the base fixture loaded are freed before a test makes the
    // windows.
    FREE_CONFIGURATION_COMMANDS();
  }
  ~StartUpWindowsTest() override {
    destroy_program_windows();
    ws::set_main_form(nullptr);
  }
};

TEST_F(StartUpWindowsTest, TheAdapterWindowFollowsTheProgressWindowWithoutControlsAndHidden) {
  // Makes every window in start-up's own order.
  create_program_windows();
  const ProgramWindows& windows = program_windows();
  ASSERT_NE(windows.askupdate_bdmquorvex1, nullptr);
  ASSERT_NE(windows.adapter_form, nullptr);
  // Handles are handed out in the order the windows are made.
  EXPECT_GT(windows.adapter_form->handle(), windows.askupdate_bdmquorvex1->handle());
  EXPECT_LT(windows.adapter_form->handle(), windows.bdcpowerdialogform->handle());
  // The adapter window has no child controls and is not visible.
  EXPECT_TRUE(windows.adapter_form->children().empty());
  EXPECT_FALSE(windows.adapter_form->visible());
}

TEST_F(StartUpWindowsTest, AProgramAlreadyEndingMakesNoAdapterWindow) {
  // With the program already ending, the main window is still made, but the adapter window is not.
  run_state().program_ending = true;
  create_program_windows();
  EXPECT_NE(program_windows().MainWin1, nullptr);
  EXPECT_EQ(program_windows().adapter_form, nullptr);
}

TEST_F(ProgrammerWindowsTest, CreationPreparesTheDesktopAndTheWindows) {
  EXPECT_EQ(main().caption(), "9S08JM60 Programmer");
  EXPECT_EQ(ws::application_title(), "CQUILLHCS08 Programmer");
  EXPECT_EQ(main().left(), 10);
  EXPECT_EQ(main().width(), 700);
  EXPECT_EQ(main().CquillCancelBtn().kind(), ws::ButtonKind::abort_button);
  EXPECT_FALSE(main().Timer1().enabled());
  EXPECT_TRUE(main().Timer2().enabled());
  EXPECT_EQ(status_window().caption(), " Status Window");
  EXPECT_EQ(status_window().parent(), &main().ClientArea());
  EXPECT_EQ(status_window().Panel2().caption(), "Running programming script ...");
  // Also checks that Panel2's right edge is 3 pixels inside the status window's client area.
  EXPECT_EQ(status_window().Panel2().font().color, ws::color::navy) << "set after the stored colours";
  EXPECT_EQ(status_window().Panel2().bounds().right, status_window().client_rect().right - 3);
  // The default directory comes from DEFAULT_SOURCE_PATH in the desktop's SETTINGS section.
  EXPECT_EQ(run_state().default_directory, "/tmp/sources");
  EXPECT_EQ(configuration_commands().table.rows.size(), 7u);
  ASSERT_EQ(program_windows().ChangeColor1->parts().size(), 6u);
  // The sixth colour part takes 255 as its foreground from the fixture's COLORS entry.
  EXPECT_EQ(program_windows().ChangeColor1->parts()[5].second.applied_foreground, 255u);
}

// Esc is the run's cancel, as Abort is, from start-up until the result is shown, between commands
// too; after the result it changes nothing.
TEST_F(ProgrammerWindowsTest, EscapeCancelsUntilTheResultIsShown) {
  // Once the result is shown, Esc is only recorded as the last key: there is no abort and the
  // button still reads Abort.
  run_state().script_finished = true;
  char key = 27;
  main().FormKeyPress(key);
  EXPECT_EQ(run_state().last_key, 27);
  EXPECT_FALSE(run_state().abort_flag);
  EXPECT_EQ(main().CquillCancelBtn().caption(), "Abort");

  // While the script has not finished, Esc aborts with result 1 and the button becomes Quit. The
  // key is cleared to 0, so the edit control does not handle it further.
  run_state().script_finished = false;
  key = 27;
  status_window().Edit1KeyPress(key);
  EXPECT_TRUE(run_state().abort_flag);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(run_state().last_script_result, 1);
  EXPECT_EQ(main().CquillCancelBtn().caption(), "Quit");

  run_state().abort_flag = false;
  // Any other key is only recorded.
  key = 'a';
  status_window().Edit1KeyPress(key);
  EXPECT_EQ(run_state().last_key, 'a');
  EXPECT_FALSE(run_state().abort_flag);
}

// Esc during the interface update at start-up cancels the run as the button does.
TEST_F(ProgrammerWindowsTest, EscapeDuringTheStartUpUpdateCancelsTheRun) {
  start_firmware_update();
  // While the link is busy, Esc must cancel the run without waiting for the update.
  firmware_update_link().busy = true;
  char key = 27;
  main().FormKeyPress(key);
  // Cleared right after the key, so the busy link does not reach the checks that follow or the
  // teardown.
  firmware_update_link().busy = false;
  EXPECT_EQ(key, 0);
  EXPECT_TRUE(run_state().abort_flag);
  EXPECT_EQ(run_state().last_script_result, 1);
  EXPECT_EQ(main().CquillCancelBtn().caption(), "Quit");
  // What the run waits for before it ends.
  EXPECT_EQ(status_window().Panel2().caption(),
            "Canceled by user: the run ends once the interface firmware update has ended.");
}

// The log controls of the hidden button bar and menu follow log recording; the buttons only stop a
// running command.
TEST_F(ProgrammerWindowsTest, TheLogControlsFollowRecordingAndTheButtonsOnlyStopACommand) {
  ProgrammerRunView view;
  // The run view in place is saved and restored at the end, so the test's local view does not
  // outlive it.
  RunControlView* previous = run_state().view;
  run_state().view = &view;
  EXPECT_FALSE(main().SpeedButton10().visible());
  EXPECT_FALSE(main().OpenLogfile1().visible);
  // In both recording states, Open is enabled only when not recording and Close only when
  // recording.
  for (const bool recording : {true, false}) {
    run_state().gui_status->set_log_recording(recording);
    EXPECT_EQ(main().SpeedButton10().enabled(), !recording);
    EXPECT_EQ(main().OpenLogfile1().enabled, !recording);
    EXPECT_EQ(main().SpeedButton15().enabled(), recording);
    EXPECT_EQ(main().CloseLogfile1().enabled, recording);
  }
  // With no command running, the button sets no abort.
  main().SpeedButton10().click();
  EXPECT_FALSE(run_state().abort_flag);
  run_state().command_running = true;
  main().SpeedButton10().click();
  EXPECT_TRUE(run_state().abort_flag);
  run_state().abort_flag = false;
  // Recording is turned on first because SpeedButton15 is enabled only while recording.
  run_state().gui_status->set_log_recording(true);
  main().SpeedButton15().click();
  EXPECT_TRUE(run_state().abort_flag);
  run_state().command_running = false;
  run_state().gui_status->set_log_recording(false);
  run_state().view = previous;
}

TEST_F(ProgrammerWindowsTest, TheStatusPanelShowsReadyForNothing) {
  // An empty text, one with spaces around it, and one in another case all show as Ready.
  for (const char* text : {"", " ready ", "READY"}) {
    status_window().set_status_text(text);
    EXPECT_EQ(status_window().Panel2().caption(), "Ready") << text;
  }
  status_window().set_status_text("Busy");
  EXPECT_EQ(status_window().Panel2().caption(), "Busy");
}

TEST_F(ProgrammerWindowsTest, HelpWithoutAHelpViewerSaysSo) {
  // This fixture sets no help file, so the menu item ends in the error line.
  status_window().PopupMenu1().find("&Help...")->click();
  EXPECT_EQ(lines().back(), "Error opening Help File");
  EXPECT_EQ(ws::help_requests().back(), "Status_Window");
}

TEST_F(ProgrammerWindowsTest, TheCancelButtonAbortsThenQuits) {
  // The first click aborts: it records Esc, sets result 1, turns the caption to Quit and keeps the
  // focus on the button.
  main().CquillCancelBtn().click();
  EXPECT_TRUE(run_state().abort_flag);
  EXPECT_EQ(run_state().last_key, 27);
  EXPECT_EQ(run_state().last_script_result, 1);
  EXPECT_EQ(main().CquillCancelBtn().caption(), "Quit");
  EXPECT_EQ(main().active_control(), &main().CquillCancelBtn());

  // The second click, as Quit, ends the run by throwing. The exit code is 1 and the application is
  // terminated.
  EXPECT_THROW(main().CquillCancelBtn().click(), CommandException);
  EXPECT_EQ(run_state().exit_code, 1);
  EXPECT_TRUE(ws::terminated());
}

TEST_F(ProgrammerWindowsTest, ClosingDuringAScriptCountsAsACancel) {
  programmer_run().script_running = true;
  ws::CloseAction action = ws::CloseAction::hide;
  // A close while the script runs throws, with exit code 1 and the abort flag set.
  EXPECT_THROW(main().FormClose(action), CommandException);
  EXPECT_EQ(run_state().exit_code, 1);
  EXPECT_TRUE(run_state().abort_flag);

  action = ws::CloseAction::hide;
  // A second close is refused by setting the action to none.
  main().FormClose(action);
  EXPECT_EQ(action, ws::CloseAction::none) << "a second close is refused";
}

TEST_F(ProgrammerWindowsTest, ClosingDuringAnUpdateTakesEffectWhenTheUpdateHasEnded) {
  start_firmware_update();
  programmer_run().script_running = true;
  firmware_update_link().busy = true;
  ws::CloseAction action = ws::CloseAction::hide;
  // While the update is busy, the close is held: the action becomes none and nothing is aborted.
  main().FormClose(action);
  EXPECT_EQ(action, ws::CloseAction::none);
  EXPECT_FALSE(run_state().abort_flag) << "the update goes on";
  firmware_update_link().busy = false;
  // An update check ends (here with no file to update to): the close is asked again.
  ask_update_firmware("4.07");
  EXPECT_FALSE(ws::terminated());
  ws::process_messages();
  EXPECT_EQ(run_state().exit_code, 1);
  EXPECT_TRUE(run_state().abort_flag);
  EXPECT_TRUE(ws::terminated());
  // The link and the update decision are reset, so later tests start without this update.
  reset_firmware_update_link();
  fwupdate::reset_update_decision(fwupdate::EngineBuild::updater);
}

TEST_F(ProgrammerWindowsTest, ClosingAfterTheScriptExitsWithItsResult) {
  // A finished script with result 18 exits with 18.
  run_state().last_script_result = 18;
  run_state().script_finished = true;
  ws::CloseAction action = ws::CloseAction::hide;
  EXPECT_THROW(main().FormClose(action), CommandException);
  EXPECT_EQ(run_state().exit_code, 18);
}

// Before the script has ended nothing has succeeded: a close then ends the run as a cancel does.
TEST_F(ProgrammerWindowsTest, ClosingBeforeTheScriptHasEndedExitsWithOne) {
  ws::CloseAction action = ws::CloseAction::hide;
  EXPECT_THROW(main().FormClose(action), CommandException);
  EXPECT_EQ(run_state().exit_code, 1);
}

TEST_F(ProgrammerWindowsTest, ACancelBeforeTheScriptEndsTheRunWithOneAndRunsNoLine) {
  // The script holds a remark and a delay. The cancel comes before the timer has read either one.
  ASSERT_TRUE(command_loop().command_file.open(ShortText(write("run.cfg", "remark\nDE 1\n"))));
  main().CquillCancelBtnClick();
  EXPECT_EQ(main().CquillCancelBtn().caption(), "Quit");
  enable_command_timer();
  main().Timer1Timer();
  EXPECT_EQ(run_state().exit_code, 1);
  // No remark line was shown, so no line of the script ran.
  for (const std::string& line : lines()) EXPECT_EQ(line.find("REM>"), std::string::npos) << line;
  EXPECT_TRUE(ws::terminated());
}

TEST_F(ProgrammerWindowsTest, TheTimerRunsTheScriptOnce) {
  // A script of a single remark completes: the timer is off, exit code 0, the application ended
  // and no script is marked running.
  ASSERT_TRUE(command_loop().command_file.open(ShortText(write("run.cfg", "remark\n"))));
  enable_command_timer();
  main().Timer1Timer();
  EXPECT_FALSE(main().Timer1().enabled());
  EXPECT_EQ(lines().back(), " All programming steps completed.");
  EXPECT_EQ(run_state().exit_code, 0);
  EXPECT_TRUE(ws::terminated());
  EXPECT_FALSE(programmer_run().script_running);
}

TEST_F(ProgrammerWindowsTest, AnUnexpectedErrorEndsTheScriptWith62) {
  ASSERT_TRUE(command_loop().command_file.open(ShortText(write("run.cfg", "remark\n"))));
  FailingOnceView failing;
  // The first item-count change throws std::runtime_error. The timer's run turns that into result
  // and exit code 62.
  status_output().view = &failing;
  main().Timer1Timer();
  EXPECT_EQ(run_state().last_script_result, 62);
  EXPECT_EQ(run_state().exit_code, 62);
  // The recording view is restored for the rest of the test.
  status_output().view = &status.view;
}

TEST_F(ProgrammerWindowsTest, TheInstanceMessageBringsTheWindowToTheFront) {
  register_programmer_messages();
  ws::Message message{main().handle(), single_instance().messages.instance, 0, 0};
  main().set_window_state(ws::WindowState::minimized);
  // The instance message posted to the minimized main window brings it back to normal.
  ws::post_message(message.window, message.id);
  ws::process_messages();
  EXPECT_EQ(main().window_state(), ws::WindowState::normal);
  // The close-down message's id matches the id registered under its name.
  EXPECT_EQ(ws::find_registered_message("VELMORIX - CLOSE DOWN APPLICATIONS!"),
            single_instance().messages.close_down_applications);
}

TEST_F(ProgrammerWindowsTest, DestroyingTheStatusWindowSavesTheSettings) {
  const std::string log = dir.file("run.log");
  // A log is open and recording, and an object file, an algorithm name and a port are set before
  // the status window is destroyed.
  ASSERT_EQ(status_output().log_file.create(log), LogFile::Opening::created);
  run_state().gui_status->set_log_recording(true);
  programmer_run().object_file_name = "app.s19";
  programmer_run().object_file_specified = true;
  programmer_run().algorithm_file_name = "9S08JM60.S8P";
  startup_settings().saved_port = 23;
  // Destroying the status window writes the desktop file that the checks below read.
  program_windows().status1.reset();

  EXPECT_EQ(desktop("SETTINGS", "DEFAULT_SOURCE_PATH"), "/tmp/sources");
  EXPECT_EQ(desktop("SAVESETTINGS", "S19FILENAME"), "app.s19");
  EXPECT_EQ(desktop("SAVESETTINGS", "PRGFILENAME"), "") << "no CM completed";
  EXPECT_EQ(desktop("SAVESETTINGS", "PRGFILEPATH"), dir.path().string());
  EXPECT_EQ(desktop("STARTUP", "PORT"), "23");
  // The log is closed, the GUI status is gone and the configuration table is emptied.
  EXPECT_FALSE(status_output().log_file.is_open());
  EXPECT_EQ(run_state().gui_status, nullptr);
  EXPECT_TRUE(configuration_commands().table.rows.empty());
  // A line written after the end is not recorded.
  WRITELN_TO_DEBUG("after the end");
  EXPECT_TRUE(status_output().lines.empty());
}

}  // namespace
}  // namespace vx::programmer
