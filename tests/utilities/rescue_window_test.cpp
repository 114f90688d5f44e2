/*
 * Drives the firmware-update window TForm1 through its handlers against real files in a temporary
 * program folder whose name contains blanks. The fixture writes a firmware file there and routes
 * every dialog through a scripted responder. A shell script placed beside the program stands in
 * for the programmer, so tests can compare its arguments and the command file, then check
 * captions, colours and which buttons are enabled. Tests that must look at the window mid-run use
 * ws::Timer callbacks, which fire while UpdateButtonClick is still waiting for the script. Each
 * callback ends the script by creating a file the script polls for.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/scripted_dialogs.h"
#include "platform/ws/application.h"
#include "platform/ws/color.h"
#include "platform/ws/timer.h"
#include "support/temp_dir.h"
#include "tests/utilities/outside_records.h"
#include "tests/utilities/rescue_command_file.h"
#include "tests/platform/ws_test_support.h"
#include "utilities/kexec.h"
#include "utilities/osbdm_update_firmware_form.h"

namespace vx::utilities {
namespace {

namespace fs = std::filesystem;

// A file that does not exist gives an empty vector because the first getline fails, so tests use
// emptiness to tell whether a script has written its output yet.
std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The recovery window over a program directory with blanks in its name, a
// programmer stand-in that records its arguments, and a scripted file dialog.
class RescueWindow : public ws::testing_support::WindowSystemTest {
 protected:
  // The order matters: the scripted responder must be installed before TForm1 is built, so that
  // every dialog the window opens is answered from `dialogs` and recorded in its log.
  void SetUp() override {
    WindowSystemTest::SetUp();
    // Clears the state that kexec_state() reports, so a test that checks exec_result sees only its
    // own launch.
    reset_kexec_state();
    fs::create_directories(dir.path() / "rescue kit" / "firmware files");
    // dir.file gives the folder without a trailing separator. The added "/" lets later paths be
    // built by plain concatenation, as in firmware just below.
    program_dir = dir.file("rescue kit") + "/";
    firmware = program_dir + "firmware files/osbdm 1.2.s19";
    std::ofstream(firmware) << "S1050000AABB95\r\nS9030000FC\r\n";
    // Keeps the responder being replaced, so TearDown can put it back.
    previous_dialogs = platform::install_dialog_responder(&dialogs);
    window = std::make_unique<TForm1>(program_dir);
  }
  // This undoes SetUp in reverse order: the window goes while the scripted responder is still
  // installed, and only then is the earlier responder restored.
  void TearDown() override {
    window.reset();
    platform::install_dialog_responder(previous_dialogs);
    WindowSystemTest::TearDown();
  }

  // The programmer's stand-in: records its arguments one a line, then runs `body`.
  void install_programmer(const std::string& body) const {
    // The quoted "$@" keeps each argument whole even when it contains blanks, as every path under
    // program_dir does. The output goes to program_dir + "arguments" before `body` runs, so the
    // arguments are recorded even when the body fails or waits.
    const std::string path = program_dir + programmer_file_name;
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << program_dir
                        << "arguments\"\n" << body << "\n";
    // The mode makes the script executable. Without it, starting the programmer fails the same way
    // as having no programmer at all.
    chmod(path.c_str(), 0755);
  }
  // The answer is queued before the click because Button1Click opens the file dialog and consumes
  // it. std::nullopt plays a cancelled dialog.
  void pick(const std::optional<std::string>& file) {
    dialogs.answer_open_file(file);
    window->Button1Click();
  }

  // The programmer stand-in's body that leaves a log.
  const std::string writes_log = "echo 'CMD>QU' > \"$6\"; exit 0";

  // dir owns the temporary tree. program_dir ends in "/", and firmware is a path inside a
  // subfolder whose name also has blanks.
  test::TempDir dir;
  std::string program_dir, firmware;
  // Records every dialog shown (log()) and hands out the queued answers.
  platform::ScriptedResponder dialogs;
  platform::DialogResponder* previous_dialogs = nullptr;
  std::unique_ptr<TForm1> window;
};

TEST_F(RescueWindow, StartsIdleWithItsControls) {
  window->FormCreate();
  EXPECT_EQ(window->caption(), "OSBDM Firmware Update Utility - Version 1.03 - www.velmorix.example");
  EXPECT_EQ(window->width(), 646);
  EXPECT_EQ(window->height(), 473);
  EXPECT_EQ(window->FirmwareNameLabel().caption(), "Unselected ");
  EXPECT_TRUE(window->FirmwareNameLabel().font().bold);
  EXPECT_FALSE(window->UpdateButton().enabled());
  EXPECT_FALSE(window->showlogfilebutton().enabled());
  EXPECT_EQ(window->Label6().caption(), "Not Running.");
  EXPECT_EQ(window->Label6().font().color, ws::color::navy);
  EXPECT_EQ(window->Label5().caption(), "None.");
  EXPECT_TRUE(window->RadioButton1().checked());
  EXPECT_EQ(window->GroupBox1().caption(), "Update Methodology");
  EXPECT_EQ(window->default_directory(), dir.file("rescue kit")) << "the program's directory without its separator";
}

// Each pick opens the dialog exactly once, so the dialog log grows by one per Select, and its
// first entry is the dialog's title.
TEST_F(RescueWindow, AChosenFileEnablesUpdateAndACancelClearsTheChoice) {
  window->FormCreate();
  pick(firmware);
  EXPECT_EQ(window->FirmwareNameLabel().caption(), "osbdm 1.2.s19");
  EXPECT_TRUE(window->UpdateButton().enabled());
  EXPECT_EQ(window->firmware_file_name(), firmware);
  EXPECT_EQ(window->default_directory(), program_dir + "firmware files") << "the dialog moved to the file's folder";
  ASSERT_EQ(dialogs.log().size(), 1u);
  EXPECT_EQ(dialogs.log()[0].text, "Choose OSBDM Firmware Version");

  // A cancel does more than leave the choice alone: it clears the file name and disables Update
  // again.
  pick(std::nullopt);
  ASSERT_EQ(dialogs.log().size(), 2u) << "a second Select opens the dialog again";
  EXPECT_EQ(window->FirmwareNameLabel().caption(), "Unselected");
  EXPECT_FALSE(window->UpdateButton().enabled());
  EXPECT_EQ(window->firmware_file_name(), "");
}

// The script is "exit 0", so this checks only what is handed to the programmer and how a zero exit
// is shown.
TEST_F(RescueWindow, UpdateWritesTheCommandFileAndRunsTheProgrammerBesideIt) {
  install_programmer("exit 0");
  window->FormCreate();
  pick(firmware);
  window->UpdateButtonClick();
  const std::string d = program_dir;
  // rescue_command_file builds the expected content from the program folder and the firmware path.
  // The blanks in both paths must survive into the file unchanged.
  EXPECT_EQ(test::read_file(d + "OSBDMUPDATECMDLINE.CFG"),
            test::rescue_command_file(d, d + "firmware files/osbdm 1.2.s19"));
  // With the 0-based argument order shown here, the log path is the sixth argument. That is why
  // writes_log writes to "$6".
  EXPECT_EQ(lines_of(d + "arguments"),
            (std::vector<std::string>{"!", d + "OSBDMUPDATECMDLINE.CFG", "PORT=USB1", "INTERFACE=USBQUORVEX", "/logfile",
                                      d + "firmwareupdate.log"}));
  EXPECT_EQ(window->Label5().caption(), "Success.");
  EXPECT_EQ(window->GroupBox3().color(), ws::color::green);
  EXPECT_EQ(window->Label5().font().color, ws::color::white);
  EXPECT_EQ(window->Label6().caption(), "Not Running.");
  EXPECT_EQ(window->Label6().font().color, ws::color::black);
  EXPECT_EQ(window->GroupBox2().color(), ws::color::button_face);
  EXPECT_TRUE(window->UpdateButton().enabled());
  EXPECT_TRUE(window->showlogfilebutton().enabled());
}

// All cases share one window and one chosen file, so each case also shows that a result box
// recolours correctly after the previous run.
TEST_F(RescueWindow, TheResultShowsTheProgrammersExitCodeOrTheStartError) {
  struct Case {
    const char* what;
    std::optional<std::string> programmer;
    const char* text;
    ws::Color colour;
  };
  const Case cases[] = {
      {"success", "exit 0", "Success.", ws::color::green},
      {"a failed script", "exit 33", "Error 33 occured.", ws::color::maroon},
      {"no interface", "exit 32", "Error 32 occured.", ws::color::maroon},
      {"no programmer beside the program", std::nullopt, "Error 2 occured.", ws::color::maroon},
  };
  window->FormCreate();
  pick(firmware);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing the script first means the std::nullopt case runs with no programmer at all. Its
    // expected text is then "Error 2 occured.", the start failure rather than a script exit code.
    fs::remove(program_dir + programmer_file_name);
    if (c.programmer) install_programmer(*c.programmer);
    window->UpdateButtonClick();
    EXPECT_EQ(window->Label5().caption(), c.text);
    EXPECT_EQ(window->GroupBox3().color(), c.colour);
    EXPECT_EQ(window->GroupBox3().font().color, ws::color::white);
    EXPECT_TRUE(window->UpdateButton().enabled()) << "a second run can follow";
  }
}

// The script loops until the release file appears. The timer is the only thing that creates it, so
// if the timer never fired, UpdateButtonClick would never return.
TEST_F(RescueWindow, WhileTheProgrammerRunsTheWindowShowsItAndKeepsUpdateOut) {
  const std::string release = program_dir + "release";
  install_programmer("while [ ! -e \"" + release + "\" ]; do sleep 0.01; done\nexit 0");
  window->FormCreate();
  pick(firmware);
  bool seen = false;
  ws::Timer look(20);
  look.on_timer = [&](ws::Timer& self) {
    // Disabling the timer first makes the check run once, even though the window keeps handling
    // messages until the script ends.
    self.set_enabled(false);
    seen = window->Label6().caption() == "Running..." && window->GroupBox2().color() == ws::color::navy &&
           window->Label6().font().color == ws::color::white && !window->UpdateButton().enabled() &&
           window->Label5().caption() == "None.";
    std::ofstream(release) << "";
  };
  window->UpdateButtonClick();
  EXPECT_TRUE(seen);
  EXPECT_EQ(window->Label5().caption(), "Success.");
}

// The window handles messages while the programmer runs. Before, a file chosen then relabelled the
// run, and a second Update rewrote the command file, deleted the log the programmer was writing and
// started another programmer. Now both do nothing, and the run ends under the file it programmed.
TEST_F(RescueWindow, WhileTheProgrammerRunsSelectAndUpdateChangeNothing) {
  const std::string release = program_dir + "release", log = program_dir + "firmwareupdate.log";
  const std::string starts = program_dir + "starts";
  // As the programmer, a second copy is refused (94) and writes no log.
  install_programmer("[ -e \"" + starts + "\" ] && { echo refused >> \"" + starts + "\"; exit 94; }\necho started > \"" +
                     starts + "\"\necho 'CMD>CM' > \"$6\"\nwhile [ ! -e \"" + release +
                     "\" ]; do sleep 0.01; done\necho 'CMD>QU' >> \"$6\"\nexit 0");
  const std::string other = program_dir + "firmware files/other.s19";
  std::ofstream(other) << "S1050000AABB95\r\nS9030000FC\r\n";
  window->FormCreate();
  pick(firmware);
  bool select_enabled = true, update_enabled = true;
  std::size_t dialogs_before = 0;
  ws::Timer act(10);
  // Once the programmer writes its log: another file chosen and Update, then the programmer ends.
  act.on_timer = [&](ws::Timer& self) {
    // The log's existence shows the first programmer has started and written its first line, so
    // the clicks below land mid-run.
    if (!fs::exists(log)) return;
    self.set_enabled(false);
    select_enabled = window->Button1().enabled();
    update_enabled = window->UpdateButton().enabled();
    dialogs_before = dialogs.log().size();
    // If the dialog stays closed, the answer queued here is left unused in the responder. The
    // dialog count below is what shows that no dialog opened.
    pick(other);
    window->UpdateButtonClick();
    std::ofstream(release) << "";
  };
  window->UpdateButtonClick();
  EXPECT_FALSE(select_enabled);
  EXPECT_FALSE(update_enabled);
  EXPECT_EQ(dialogs.log().size(), dialogs_before) << "no file dialog opened";
  EXPECT_EQ(window->firmware_file_name(), firmware);
  EXPECT_EQ(window->FirmwareNameLabel().caption(), "osbdm 1.2.s19");
  EXPECT_EQ(window->Label5().caption(), "Success.");
  EXPECT_EQ(lines_of(starts), std::vector<std::string>{"started"}) << "no second programmer";
  EXPECT_EQ(test::read_file(program_dir + "OSBDMUPDATECMDLINE.CFG"), test::rescue_command_file(program_dir, firmware));
  EXPECT_EQ(lines_of(log), (std::vector<std::string>{"CMD>CM", "CMD>QU"})) << "the run's whole log";
  EXPECT_TRUE(window->Button1().enabled());
  EXPECT_TRUE(window->UpdateButton().enabled());
}

// Closed while the programmer runs, the window stays and says it waits for the programmer, then
// shows how the programmer ended; before, it went at once and the result with it. A close once
// the programmer has ended closes it.
TEST_F(RescueWindow, AClosedWindowWaitsForTheProgrammerAndShowsTheResult) {
  // With the window as main form, closing it would end the application (ws::terminated). This is
  // what lets the test tell closing from waiting.
  ws::set_main_form(window.get());
  window->show();
  const std::string release = program_dir + "release";
  for (const char* programmer : {"exit 0", "exit 33"}) {
    SCOPED_TRACE(programmer);
    install_programmer("while [ ! -e \"" + release + "\" ]; do sleep 0.01; done\n" + programmer);
    // The release file from the previous pass must go, or the next script would end at once and
    // the timer would find nothing running.
    fs::remove(release);
    window->FormCreate();
    pick(firmware);
    std::string waiting;
    ws::Timer look(20);
    look.on_timer = [&](ws::Timer& self) {
      self.set_enabled(false);
      // The close happens mid-run. The Label6 caption is captured only if the window stayed up and
      // the application did not end.
      window->close();
      if (window->visible() && !ws::terminated()) waiting = window->Label6().caption();
      std::ofstream(release) << "";
    };
    window->UpdateButtonClick();
    EXPECT_EQ(waiting, "Waiting for the programmer to end.");
    EXPECT_TRUE(window->visible());
    ASSERT_FALSE(ws::terminated());
    EXPECT_EQ(window->Label6().caption(), "Not Running.");
    EXPECT_EQ(window->Label5().caption(), std::string(programmer) == "exit 0" ? "Success." : "Error 33 occured.");
    EXPECT_TRUE(window->showlogfilebutton().enabled());
  }
  // This close comes after both runs have ended, so this time it must end the application.
  // Clearing the main form afterwards keeps later tests from inheriting it.
  window->close();
  EXPECT_TRUE(ws::terminated()) << "closed once the programmer has ended";
  ws::set_main_form(nullptr);
}

// FormDestroy writes Settings.Ini into the program folder. Each new TForm1 built on the same
// folder reads it back in FormCreate.
TEST_F(RescueWindow, TheChoiceAndTheDialogFolderSurviveInTheSettingsFile) {
  window->FormCreate();
  window->FormDestroy();
  // The expected value is program_dir minus its trailing "/". For a folder ".../rescue kit/" this
  // gives PATH=.../rescue kit.
  const std::string folder = program_dir.substr(0, program_dir.size() - 1);
  EXPECT_NE(test::read_file(program_dir + "Settings.Ini").find("PATH=" + folder + "\n"), std::string::npos)
      << "before any choice, the program's directory without its separator";

  window = std::make_unique<TForm1>(program_dir);
  window->FormCreate();
  pick(firmware);
  window->FormDestroy();
  const std::string settings = test::read_file(program_dir + "Settings.Ini");
  EXPECT_NE(settings.find("FIRMWAREFILENAME=" + firmware), std::string::npos) << settings;
  EXPECT_NE(settings.find("PATH=" + program_dir + "firmware files"), std::string::npos) << settings;

  window = std::make_unique<TForm1>(program_dir);
  window->FormCreate();
  EXPECT_EQ(window->FirmwareNameLabel().caption(), "osbdm 1.2.s19");
  EXPECT_TRUE(window->UpdateButton().enabled());

  // Once the stored file is gone, a fresh window falls back to the idle state, down to the
  // trailing blank in "Unselected ".
  fs::remove(firmware);
  window = std::make_unique<TForm1>(program_dir);
  window->FormCreate();
  EXPECT_EQ(window->FirmwareNameLabel().caption(), "Unselected ") << "a vanished file leaves the window idle";
  EXPECT_FALSE(window->UpdateButton().enabled());
}

// The command file already exists with mode 0444, so the window's write fails. Its original
// content must stay as it was.
TEST_F(RescueWindow, ACommandFileThatCannotBeWrittenStartsNothing) {
  install_programmer("exit 0");
  const std::string command_file = program_dir + "OSBDMUPDATECMDLINE.CFG";
  std::ofstream(command_file) << "QU\r\n";
  chmod(command_file.c_str(), 0444);
  window->FormCreate();
  pick(firmware);
  dialogs.answer_message(platform::result_ok);
  window->UpdateButtonClick();
  // The two dialogs are the file dialog from pick and the error message, which must name the
  // command file.
  ASSERT_EQ(dialogs.log().size(), 2u);
  EXPECT_NE(dialogs.log()[1].text.find(command_file), std::string::npos) << dialogs.log()[1].text;
  EXPECT_FALSE(fs::exists(program_dir + "arguments")) << "the programmer was not started";
  EXPECT_EQ(test::read_file(command_file), "QU\r\n");
  EXPECT_EQ(window->Label6().caption(), "Not Running.");
  EXPECT_EQ(window->Label5().caption(), "None.");
  EXPECT_TRUE(window->UpdateButton().enabled());
  EXPECT_FALSE(window->showlogfilebutton().enabled());
}

TEST_F(RescueWindow, ShowLogfileOpensTheLogByItsFullName) {
  const std::string tools = program_dir + "tools";
  fs::create_directory(tools);
  const std::string viewer = tools + "/xdg-open";
  // The fake viewer records its arguments into "opened". Placing `tools` first on PATH makes it
  // the xdg-open that gets found.
  std::ofstream(viewer) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << program_dir
                        << "opened\"\n";
  chmod(viewer.c_str(), 0755);
  const std::string path = std::getenv("PATH");
  setenv("PATH", (tools + ":" + path).c_str(), 1);
  install_programmer(writes_log);
  window->FormCreate();
  pick(firmware);
  window->UpdateButtonClick();
  window->showlogfilebuttonClick();
  // PATH is restored right after the click, before any expectation, so a failing check cannot
  // leave the fake viewer on PATH for other tests.
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(kexec_state().exec_result, 0);
  EXPECT_TRUE(window->showlogfilebutton().enabled());
  // The viewer may still be running after the click returns, so this polls up to 1000 times at
  // 5000 µs each, about 5 s in all, for its output.
  for (int pass = 0; pass < 1000 && lines_of(program_dir + "opened").empty(); ++pass) usleep(5000);
  EXPECT_EQ(lines_of(program_dir + "opened"), std::vector<std::string>{program_dir + "firmwareupdate.log"});
}

TEST_F(RescueWindow, ShowLogfileWithoutAViewerSaysSoAndNamesTheLog) {
  install_programmer(writes_log);
  window->FormCreate();
  pick(firmware);
  window->UpdateButtonClick();
  const std::string path = std::getenv("PATH");
  // PATH points at a folder that does not exist, so no viewer can be found at all.
  setenv("PATH", dir.file("no viewer here").c_str(), 1);
  dialogs.answer_message(platform::result_ok);
  window->showlogfilebuttonClick();
  setenv("PATH", path.c_str(), 1);
  ASSERT_FALSE(dialogs.log().empty());
  EXPECT_NE(dialogs.log().back().text.find(program_dir + "firmwareupdate.log"), std::string::npos)
      << dialogs.log().back().text;
  EXPECT_TRUE(window->showlogfilebutton().enabled());
}

// A viewer that starts but finds nothing to show the log with is told as well.
TEST_F(RescueWindow, ShowLogfileWithAViewerThatFailsSaysSo) {
  const std::string tools = program_dir + "tools";
  fs::create_directory(tools);
  const std::string viewer = tools + "/xdg-open";
  // This viewer starts but exits 3. The message must report that exit code, not a missing viewer.
  std::ofstream(viewer) << "#!/bin/sh\nexit 3\n";
  chmod(viewer.c_str(), 0755);
  install_programmer(writes_log);
  window->FormCreate();
  pick(firmware);
  window->UpdateButtonClick();
  const std::string path = std::getenv("PATH");
  setenv("PATH", (tools + ":" + path).c_str(), 1);
  dialogs.answer_message(platform::result_ok);
  window->showlogfilebuttonClick();
  setenv("PATH", path.c_str(), 1);
  ASSERT_EQ(dialogs.log().size(), 2u);
  EXPECT_EQ(dialogs.log()[1].text, "Cannot open the log file " + program_dir +
                                       "firmwareupdate.log: no text viewer could show it (xdg-open gave 3).");
  EXPECT_TRUE(window->showlogfilebutton().enabled());
}

// After a programmer that could not be started, the button has no log to show: the earlier run's
// is gone.
TEST_F(RescueWindow, AfterAFailedStartTheLogButtonShowsNoEarlierLog) {
  install_programmer(writes_log);
  window->FormCreate();
  pick(firmware);
  window->UpdateButtonClick();
  ASSERT_TRUE(fs::exists(program_dir + "firmwareupdate.log"));
  fs::remove(program_dir + programmer_file_name);
  window->UpdateButtonClick();
  EXPECT_EQ(window->Label5().caption(), "Error 2 occured.");
  dialogs.answer_message(platform::result_ok);
  window->showlogfilebuttonClick();
  ASSERT_EQ(dialogs.log().size(), 2u);
  EXPECT_EQ(dialogs.log()[1].text, "No log file " + program_dir +
                                       "firmwareupdate.log: the programmer did not write one in the last run.");
  EXPECT_TRUE(window->showlogfilebutton().enabled());
}

// A file the updater refuses is refused here before the command file or the programmer, by its
// first bad line.
TEST_F(RescueWindow, AFirmwareFileWithABadRecordStartsNothing) {
  struct Case {
    const char* what;
    const char* text;
    const char* check;
  };
  const Case cases[] = {
      {"a data digit changed", "S1050000AABB95\r\nS1050002AABC95\r\nS9030000FC\r\n",
       "checksum does not match on line 2"},
      {"a line that is no record", "S1050000AABB95\r\nS1zz\r\nS9030000FC\r\n", "record cannot be read on line 2"},
      {"no data", "S9030000FC\r\n", ""},
      // A file cut at a line's end looks like one whose writer left the end record out.
      {"no end record", "S1050000AABB95\r\nS5030001FB\r\n", "no end record after the data on line 1"},
  };
  install_programmer(writes_log);
  window->FormCreate();
  pick(firmware);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is rewritten after pick without choosing it again. This shows the content is read
    // and checked at Update time, not at selection.
    std::ofstream(firmware, std::ios::trunc) << c.text;
    dialogs.answer_message(platform::result_ok);
    const std::size_t shown = dialogs.log().size();
    window->UpdateButtonClick();
    ASSERT_EQ(dialogs.log().size(), shown + 1);
    const std::string expected = *c.check != 0 ? "File error - " + std::string(c.check) + " of " + firmware + "."
                                               : "File error - not a firmware file, no data record in " + firmware + ".";
    EXPECT_EQ(dialogs.log().back().text, expected);
    EXPECT_FALSE(fs::exists(program_dir + "arguments")) << "the programmer was not started";
    EXPECT_FALSE(fs::exists(program_dir + "OSBDMUPDATECMDLINE.CFG"));
    EXPECT_EQ(window->Label6().caption(), "Not Running.");
    EXPECT_EQ(window->Label5().caption(), "None.");
    EXPECT_TRUE(window->UpdateButton().enabled());
  }
}

// A record outside the board's flash (by the algorithm file beside fwrescue) is refused before
// the command file or the programmer: its command file would erase the board before PM refused it.
TEST_F(RescueWindow, AFileWithARecordOutsideTheBoardsFlashStartsNothing) {
  // VX_ALGORITHMS and VX_EXAMPLE_BOARD_FIRMWARE are paths supplied to the build. The algorithm
  // file is copied beside the program, where the flash check looks for it.
  fs::copy_file(fs::path(VX_ALGORITHMS) / "9S08JM60.S8p", program_dir + "9S08JM60.S8p");
  install_programmer(writes_log);
  window->FormCreate();
  const std::string board_firmware = test::read_file(VX_EXAMPLE_BOARD_FIRMWARE);
  // with_line_before_end inserts a one-byte record at 0x0800 before the end record and returns the
  // text with that line's number. A single byte makes the reported range start and end at
  // $00000800.
  const test::TextWithLine in_ram = test::with_line_before_end(board_firmware, test::srecord_line(0x0800, {0xAA}));
  std::ofstream(firmware, std::ios::trunc) << in_ram.text;
  pick(firmware);
  dialogs.answer_message(platform::result_ok);
  window->UpdateButtonClick();
  ASSERT_FALSE(dialogs.log().empty());
  EXPECT_EQ(dialogs.log().back().text, "File error - addresses $00000800 to $00000800 outside the flash of 9S08JM60.S8p on line " +
                                           std::to_string(in_ram.line) + " of " + firmware + ".");
  EXPECT_FALSE(fs::exists(program_dir + "arguments")) << "the programmer was not started";
  EXPECT_FALSE(fs::exists(program_dir + "OSBDMUPDATECMDLINE.CFG"));
  EXPECT_EQ(window->Label5().caption(), "None.");

  // Putting back the unmodified board firmware and running again shows that the refusal came from
  // the inserted line alone.
  std::ofstream(firmware, std::ios::trunc) << board_firmware;
  window->UpdateButtonClick();
  EXPECT_TRUE(fs::exists(program_dir + "arguments")) << "the board's own firmware runs the programmer";
  EXPECT_EQ(window->Label5().caption(), "Success.");
}

// The example board firmware cut after 120 of its lines, after a run that succeeded: refused
// before anything starts, and the window shows neither that run's result nor its log.
TEST_F(RescueWindow, ACutFirmwareFileIsRefusedAndNoEarlierResultStaysShown) {
  install_programmer(writes_log);
  window->FormCreate();
  std::ifstream whole(VX_EXAMPLE_BOARD_FIRMWARE);
  std::string cut;
  std::string line;
  for (int n = 0; n < 120 && std::getline(whole, line); ++n) cut += line + "\n";
  std::ofstream(firmware, std::ios::trunc) << std::ifstream(VX_EXAMPLE_BOARD_FIRMWARE).rdbuf();
  pick(firmware);
  window->UpdateButtonClick();
  ASSERT_EQ(window->Label5().caption(), "Success.");
  ASSERT_TRUE(window->showlogfilebutton().enabled());
  // Removing the recorded arguments from the successful run means their absence later shows that
  // the refused run started nothing.
  fs::remove(program_dir + "arguments");

  std::ofstream(firmware, std::ios::trunc) << cut;
  dialogs.answer_message(platform::result_ok);
  window->UpdateButtonClick();
  ASSERT_FALSE(dialogs.log().empty());
  EXPECT_EQ(dialogs.log().back().text, "File error - no end record after the data on line 120 of " + firmware + ".");
  EXPECT_FALSE(fs::exists(program_dir + "arguments")) << "the programmer was not started";
  EXPECT_EQ(window->Label5().caption(), "None.");
  // The refusal resets the result box and disables the log button, rather than leaving the earlier
  // success on display.
  EXPECT_EQ(window->GroupBox3().color(), ws::color::button_face);
  EXPECT_FALSE(window->showlogfilebutton().enabled());
  EXPECT_TRUE(window->UpdateButton().enabled());
}

// The result box's white font is the box's and its label's; the log button keeps a button's.
TEST_F(RescueWindow, TheLogButtonKeepsTheButtonFontColour) {
  install_programmer("exit 0");
  window->FormCreate();
  pick(firmware);
  window->UpdateButtonClick();
  EXPECT_EQ(window->Label5().font().color, ws::color::white);
  // Comparing with the Update button's font checks that the white text set on the result box did
  // not reach this button.
  EXPECT_EQ(window->showlogfilebutton().font(), window->UpdateButton().font());
}

}  // namespace
}  // namespace vx::utilities
