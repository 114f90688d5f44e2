/*
 * Drives the OSBDM firmware update through flash_update_engine() and the updater's reset path
 * against simulated boards, checking progress lines, endings, dialog questions, flash contents and
 * the board log. start() builds the world, installs a JumperResponder and a RecordingProgress,
 * scans ports and opens port 21, then prepares link state and the update decision. choose() must
 * follow to write the firmware file and name it in that decision. The responder plays the user:
 * its scripted answers move the board's jumper, and running out of answers cancels. TearDown
 * undoes start() and is also called by tests that loop.
 */
#include "fwupdate/osbdm_update.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/program_units.h"
#include "foundation/run_state.h"
#include "fwupdate/flash_update.h"
#include "fwupdate/osbdm_binding.h"
#include "fwupdate/update_decision.h"
#include "fwupdate/update_progress.h"
#include "fwupdate/updater_link.h"
#include "fwupdate/updater_units.h"
#include "fwupdate/updater_usb_ports.h"
#include "fwupdate/usb_classification.h"
#include "interface/byte_protocol.h"
#include "interface/drivers/wdusb_devices.h"
#include "interface/drivers/wdusb_library.h"
#include "interface/firmware_request.h"
#include "interface/firmware_update_link.h"
#include "interface/link_state.h"
#include "interface/port_table.h"
#include "interface/programmer_link.h"
#include "loaders/firmware_scrambling.h"
#include "platform/dialogs.h"
#include "platform/dynlib.h"
#include "platform/osbdm.h"
#include "sim/simulated_world.h"
#include "support/pty_pair.h"
#include "support/recording_list_view.h"
#include "support/temp_dir.h"
#include "tests/fwupdate/programmer_images.h"
#include "tests/fwupdate/recording_progress.h"

namespace vx::fwupdate {
namespace {

using test::Bytes;
using test::ImagePiece;
using test::RecordingProgress;

// Each question is recognised by its opening words only, both by the responder and by the checks
// below.
const std::string bootloader_question_start = "The embedded firmware needs to be in bootloader mode";
const std::string run_mode_question_start = "The embedded OSJTAG/OSBDM needs to enter run mode";

// The user at the board: OK at the bootloader question fits the jumper,
// OK at the run-mode question removes it, each with the cable replugged.
class JumperResponder final : public platform::DialogResponder {
 public:
  explicit JumperResponder(sim::SimOsbdmBoards& boards) : boards_(boards) {}
  // Answers are given in order, one per dialog; once the queue is empty every dialog is cancelled.
  std::deque<platform::DialogResult> answers;
  // The full text of every question, in the order asked.
  std::vector<std::string> asked;

  // OK answers to the run-mode question given before the user gets round to removing the jumper.
  int run_mode_oks_with_jumper_left = 0;
  // What the user does before answering Yes to a retry.
  std::function<void()> before_retry;

  platform::DialogResult message_box(const platform::MessageDialog& dialog) override {
    asked.push_back(dialog.text);
    const platform::DialogResult answer = answers.empty() ? platform::result_cancel : answers.front();
    if (!answers.empty()) answers.pop_front();
    // Only an OK to the bootloader question fits the jumper, and only on board 0.
    if (answer == platform::result_ok && dialog.text.starts_with(bootloader_question_start)) boards_.set_jumper(0, true);
    // The counter is checked, then decremented. With 2, the first two OKs leave the jumper (2→1,
    // 1→0) and the third removes it (0 ≤ 0). With 0, the first OK removes it.
    if (answer == platform::result_ok && dialog.text.starts_with(run_mode_question_start) &&
        run_mode_oks_with_jumper_left-- <= 0) {
      boards_.set_jumper(0, false);
    }
    // A Yes is taken as accepting a retry, so before_retry runs before the answer is returned.
    if (answer == platform::result_yes && before_retry) before_retry();
    return answer;
  }
  // File and form dialogs never succeed here.
  std::optional<std::string> open_file(const platform::FileOpenDialog&) override { return std::nullopt; }
  platform::DialogResult modal_form(const platform::FormDialog&) override { return platform::result_cancel; }

 private:
  sim::SimOsbdmBoards& boards_;
};

// New firmware 32.0 for an S08 board: code from the window's start, a table
// higher up, and the version bytes where the board's firmware keeps them.
std::vector<ImagePiece> new_firmware() {
  // These version bytes go to the board's version address; once they are written, the tests expect
  // the name to read 32.0.
  Bytes version{1, 1, 32, 2, 0, 0, 0, 0};
  // 0x350 bytes from 0x10B0 and 0x120 bytes from 0x8000, both inside the update window.
  return {{0x10B0, test::filler(0x350, 3)}, {0x8000, test::filler(0x120, 9)},
          {sim::SimOsbdmBoards::version_address, version}};
}

constexpr const char* debug_board = "[osbdm 1]\nversion = 1,1,31,2,0,2,0,0\n";

class OsbdmUpdateTest : public testing::Test {
 protected:
  // Uninstalls the progress view and restores the earlier responder before responder_ is
  // destroyed, so neither installed pointer is left to a freed object. Ports, units, run state,
  // world and library table follow.
  void TearDown() override {
    install_update_progress_view(nullptr);
    platform::install_dialog_responder(previous_responder_);
    responder_.reset();
    updater::stop_updater_usb_ports();
    reset();
    world_.reset();
    platform::reset_dynlib();
  }

  // Shared by start() and TearDown so each round begins with cleared updater units and run state.
  static void reset() {
    reset_units(updater::updater_units());
    reset_run_state();
  }

  // The board listed as port 21 and opened as the updater opens it.
  void start(const std::string& scenario, bool open_port = true) {
    reset();
    // Cleared so lines and endings from an earlier loop round do not count.
    progress_ = RecordingProgress{};
    const sim::ScenarioResult loaded = sim::parse_scenario(scenario, ".");
    ASSERT_TRUE(loaded.scenario) << loaded.error;
    world_ = std::make_unique<sim::SimulatedWorld>(*loaded.scenario);
    // The responder moves the jumper on this world's boards, so it is rebuilt with each world.
    responder_ = std::make_unique<JumperResponder>(world_->osbdm_boards());
    previous_responder_ = platform::install_dialog_responder(responder_.get());
    install_update_progress_view(&progress_);
    // The temporary directory holds the firmware file and serves as the program directory, where
    // the reset-driven update looks for a newer file.
    run_state().program_directory = dir_.path().string();
    updater::start_updater_usb_ports();
    port_table().ethernet_scan_enabled = false;
    SCAN_PORTS();
    // open_port is false for boards that start in their bootloader, or that should not be opened
    // as debug boards, as in the waiting-bootloader test.
    if (open_port) {
      ASSERT_TRUE(LOAD_PORT_DRIVER(21));
    } else {
      updater::updater_usb_ports().usb_device_family = updater::UpdaterUsbPorts::family_osbdm;
    }
    link_state().interface_class = InterfaceClass::usb_interface;
    // The link starts as a USB interface in reload start; tests later compare its status with 0 to
    // see whether it was dropped.
    link_state().link_status = LinkState::reload_start;
    reset_update_decision(EngineBuild::updater);
    // The decision runs its steps through the flash update engine of the updater's build.
    update_decision().steps = &flash_update_engine();
    firmware_request().update_link_kind = usb_link;
  }

  // Writes the file under the S08 stem with version 3200, scrambled or as plain S3 text, and
  // points the decision at it. The test that needs a missing file sets these two fields itself.
  void choose(const std::string& text, bool scrambled) {
    const std::string name = (dir_.path() / "osbdmens_s08.3200").string();
    std::ofstream out(name, std::ios::binary);
    const Bytes bytes = scrambled ? loaders::scramble_firmware_text(text) : Bytes(text.begin(), text.end());
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    update_decision().update_file_name = ShortText(name);
    update_decision().update_file_version = 3200;
  }

  sim::SimOsbdmBoards::Board& board() { return world_->osbdm_boards().board(0); }
  // Counts log entries by prefix: "erase " counts every erase call, "erase 10B0-11FF" only erases
  // of the first block.
  std::size_t calls_starting(const std::string& start) const {
    const std::vector<std::string>& log = world_->osbdm_boards().log();
    return static_cast<std::size_t>(
        std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.starts_with(start); }));
  }
  bool has_line(const std::string& line) const {
    return std::find(progress_.lines.begin(), progress_.lines.end(), line) != progress_.lines.end();
  }

  // Holds the firmware file and serves as the program directory.
  test::TempDir dir_;
  test::ScopedStatusOutput status_;
  test::ScopedSerialMapping registry_;
  std::unique_ptr<sim::SimulatedWorld> world_;
  std::unique_ptr<JumperResponder> responder_;
  platform::DialogResponder* previous_responder_ = nullptr;
  RecordingProgress progress_;
};

TEST_F(OsbdmUpdateTest, TheWindowKeepsTheBytesInsideItAndCutsRecordsAtItsEdges) {
  struct Case {
    std::uint32_t address;
    std::size_t length;
    std::uint32_t kept_address;  // 0: nothing kept
    std::size_t kept_length;
  };
  // The window is 0x10B0–0xFBFF. A record of 0x100 bytes at 0x1000 keeps 0x10B0–0x10FF, 0x50
  // bytes; 0x10 bytes at 0xFBF8 keep 8. 0xF000 bytes at 0x0F00 end at 0xFEFF and keep 0xFC00 −
  // 0x10B0 = 0xEB50. 0x10 bytes at 0xFFFFFFF8 pass the 32-bit top and keep nothing.
  const Case cases[] = {
      {0x1000, 0x80, 0, 0},          {0x1000, 0x100, 0x10B0, 0x50}, {0x10B0, 0x10, 0x10B0, 0x10},
      {0xFBF8, 0x10, 0xFBF8, 0x08},  {0xFC00, 0x10, 0, 0},          {0xFFFFFFF8, 0x10, 0, 0},
      {0x0F00, 0xF000, 0x10B0, 0xEB50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const FirmwareRecord record{c.address, test::filler(c.length, 1)};
    // One record at a time, passed as a one-element span.
    const std::vector<FirmwareRecord> kept = osbdm_window_records(std::span(&record, 1));
    if (c.kept_address == 0) {
      EXPECT_TRUE(kept.empty());
      continue;
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].address, c.kept_address);
    // The kept bytes must be the slice of the record that starts kept_address − address bytes in.
    const auto from = record.bytes.begin() + (c.kept_address - c.address);
    EXPECT_EQ(kept[0].bytes, Bytes(from, from + static_cast<std::ptrdiff_t>(c.kept_length)));
  }
}

TEST_F(OsbdmUpdateTest, ADebugModeBoardIsUpdatedThroughItsBootloaderFromEitherFileForm) {
  for (const bool scrambled : {true, false}) {
    SCOPED_TRACE(scrambled);
    start(debug_board);
    // Outside the window the board keeps what it has.
    std::fill(board().memory.begin(), board().memory.begin() + 0x10B0, std::uint8_t{0x5A});
    std::fill(board().memory.begin() + 0xFC00, board().memory.end(), std::uint8_t{0xA5});
    // A marked range inside the window must come out erased, since the whole window is cleared,
    // not only where the new image lands.
    std::fill(board().memory.begin() + 0x2000, board().memory.begin() + 0x3000, std::uint8_t{0x11});
    const Bytes before(board().memory.begin(), board().memory.end());
    choose(test::s3_records(new_firmware()), scrambled);
    // OK to both questions: the first fits the jumper, the second removes it.
    responder_->answers = {platform::result_ok, platform::result_ok};

    EXPECT_TRUE(flash_update_engine().update_cable_firmware());

    EXPECT_EQ(progress_.endings, std::vector<std::string>{"Firmware update successful."});
    ASSERT_EQ(responder_->asked.size(), 2u);
    EXPECT_TRUE(responder_->asked[0].starts_with(bootloader_question_start));
    EXPECT_TRUE(responder_->asked[1].starts_with(run_mode_question_start));
    // 118 erases in all. The first covers 10B0–11FF, up to the first 0x200 boundary; then
    // 0x1200–0xFBFF takes 117 blocks of 0x200, the last being FA00–FBFF.
    EXPECT_EQ(calls_starting("erase "), 118u);
    EXPECT_EQ(calls_starting("erase 10B0-11FF"), 1u);
    EXPECT_EQ(calls_starting("erase FA00-FBFF"), 1u);
    EXPECT_TRUE(has_line("Erasing Address $0000FA00"));
    EXPECT_EQ(std::count(progress_.lines.begin(), progress_.lines.end(), "Success."), scrambled ? 2 : 3);
    EXPECT_TRUE(has_line("Programming MCU flash bytes at Address $000010B0 : Success."));
    EXPECT_TRUE(has_line("Verifying MCU flash bytes at Address $0000FBF0 : Success."));
    EXPECT_TRUE(has_line("All steps completed successfully."));

    Bytes expected = before;
    // The expected flash is what was there, with the whole window at 0xFF and the three pieces
    // copied over it.
    std::fill(expected.begin() + osbdm_window_first, expected.begin() + osbdm_window_last + 1, std::uint8_t{0xFF});
    for (const ImagePiece& piece : new_firmware()) std::copy(piece.bytes.begin(), piece.bytes.end(), expected.begin() + piece.address);
    EXPECT_EQ(Bytes(board().memory.begin(), board().memory.end()), expected);

    // Back in debug mode under its new version.
    EXPECT_TRUE(osbdm_binding().osbdm_device_open);
    EXPECT_EQ(osbdm_binding().devices[0].name, "Embedded S08 OSBDM/OSJTAG Device (Firmware Version 32.0)");
    // Resets globals before the other file form's round.
    TearDown();
  }
}

TEST_F(OsbdmUpdateTest, ABoardAlreadyInItsBootloaderIsUpdatedWithoutTheFirstQuestion) {
  // The board starts in its bootloader and port 21 is not opened, so the only question is the
  // run-mode one.
  start("[osbdm 1]\nmode = bootloader\nversion = 1,1,31,2,0,2,0,0\n", false);
  choose(test::s3_records(new_firmware()), true);
  responder_->answers = {platform::result_ok};
  EXPECT_TRUE(flash_update_engine().update_cable_firmware());
  ASSERT_EQ(responder_->asked.size(), 1u);
  EXPECT_TRUE(responder_->asked[0].starts_with(run_mode_question_start));
  // After the update the board is listed once, in debug mode under the new version.
  EXPECT_EQ(osbdm_number_of_devices(), 1);
  EXPECT_EQ(osbdm_binding().devices[0].name, "Embedded S08 OSBDM/OSJTAG Device (Firmware Version 32.0)");
  EXPECT_TRUE(osbdm_binding().osbdm_device_open);
}

// Someone who only answers the questions, as at a desktop: a board whose bench has a user who
// takes its jumper off is back in run mode after the first OK; on a strict bench it stays in its
// bootloader, and the question comes back until it is cancelled.
TEST_F(OsbdmUpdateTest, OnlyABenchWhoseUserRemovesTheJumperFinishesOnTheFirstOk) {
  struct Case {
    const char* setting;
    std::size_t questions;
    bool in_run_mode;
  };
  for (const Case& c : {Case{"user_removes_jumper = yes\n", 1, true}, Case{"", 4, false},
                        Case{"user_removes_jumper = no\n", 4, false}}) {
    SCOPED_TRACE(c.setting);
    start(std::string("[osbdm 1]\nmode = bootloader\nversion = 1,1,31,2,0,2,0,0\n") + c.setting, false);
    choose(test::s3_records(new_firmware()), true);
    // Three OKs and then a cancel, so a bench that never lets the board go asks four times.
    responder_->answers = {platform::result_ok, platform::result_ok, platform::result_ok, platform::result_cancel};
    // Set high so the responder never takes the jumper off; only the bench setting can. With the
    // setting absent, the bench behaves as with no.
    responder_->run_mode_oks_with_jumper_left = 100;
    flash_update_engine().update_cable_firmware();
    EXPECT_EQ(responder_->asked.size(), c.questions);
    for (const std::string& question : responder_->asked) EXPECT_TRUE(question.starts_with(run_mode_question_start));
    EXPECT_EQ(osbdm_binding().osbdm_device_open, c.in_run_mode);
    EXPECT_EQ(world_->osbdm_boards().in_bootloader(board()), !c.in_run_mode);
    // A dropped link shows as status 0.
    EXPECT_EQ(link_state().link_status != 0, c.in_run_mode);
    TearDown();
  }
}

TEST_F(OsbdmUpdateTest, CancelAtEitherQuestionClosesTheBoardAndDropsTheLink) {
  struct Case {
    std::deque<platform::DialogResult> answers;
    bool result;
    std::vector<std::string> lines;  // the first lines
    const char* ending;
  };
  // Cancel at the bootloader question fails the update with the port error. Cancel at the run-mode
  // question comes after a good update, which still counts as successful though the board is left
  // closed.
  const Case cases[] = {
      {{platform::result_cancel}, false, {"Error. Check Port, Power, and Connections."}, "Firmware update failed."},
      {{platform::result_ok, platform::result_cancel}, true, {"", "Booting OSBDM to bootloader (please wait) ... "},
       "Firmware update successful."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers.size());
    start(debug_board);
    choose(test::s3_records(new_firmware()), true);
    responder_->answers = c.answers;
    EXPECT_EQ(flash_update_engine().update_cable_firmware(), c.result);
    ASSERT_GE(progress_.lines.size(), c.lines.size());
    EXPECT_EQ(std::vector<std::string>(progress_.lines.begin(), progress_.lines.begin() + c.lines.size()), c.lines);
    EXPECT_EQ(progress_.endings, std::vector<std::string>{c.ending});
    // Either way the board ends closed and the link dropped.
    EXPECT_FALSE(osbdm_binding().osbdm_device_open);
    EXPECT_EQ(link_state().link_status, 0u);
    TearDown();
  }
}

TEST_F(OsbdmUpdateTest, EachFailureEndsTheAttemptOnceWithItsLine) {
  struct Case {
    const char* what;
    std::string fault;
    std::vector<ImagePiece> firmware;
    bool file_present;
    bool scrambled;
    std::string line;
    bool link_dropped;
  };
  // The nothing-in-the-window image has pieces only at 0xFC00 and at 0x1000–0x10AF, both outside
  // the window, so no bytes remain to program.
  const Case cases[] = {
      {"refused erase", "refuse_erase = yes\n", new_firmware(), true, true, "Flash Erase Failed.", true},
      {"refused program", "refuse_program = yes\n", new_firmware(), true, true,
       "Programming MCU flash bytes at Address $000010B0 : ERROR!!!!", false},
      {"verify mismatch", "verify_mismatch = yes\n", new_firmware(), true, true,
       "Verifying MCU flash bytes at Address $000010B0 : ERROR!!!!", false},
      {"nothing in the window", "", {{0xFC00, test::filler(0x40, 2)}, {0x1000, test::filler(0xB0, 2)}}, true, false,
       "ERROR - No data to program!", true},
      // The step's own line, then what is wrong with the file.
      {"no file", "", {}, false, true, "File error - cannot read " + (dir_.path() / "osbdmens_s08.3300").string(),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(debug_board + c.fault);
    if (c.file_present) {
      choose(test::s3_records(c.firmware), c.scrambled);
    } else {
      // No file is written: the name points at a 3300 file that does not exist while the version
      // says 3200, and the error line names that path.
      update_decision().update_file_name = ShortText((dir_.path() / "osbdmens_s08.3300").string());
      update_decision().update_file_version = 3200;
    }
    // Two OKs are queued, but the second is never used.
    responder_->answers = {platform::result_ok, platform::result_ok};
    EXPECT_FALSE(flash_update_engine().update_cable_firmware());
    ASSERT_FALSE(progress_.lines.empty());
    EXPECT_EQ(progress_.lines.back(), c.line);
    EXPECT_EQ(progress_.endings, std::vector<std::string>{"Firmware update failed."});
    // The failure ending's reset cannot reach a board in its bootloader either.
    if (c.link_dropped) {
      EXPECT_EQ(link_state().link_status, 0u);
    }
    // Each failure comes before the run-mode question, so only the bootloader question is asked.
    EXPECT_EQ(responder_->asked.size(), 1u);
    TearDown();
  }
}

TEST_F(OsbdmUpdateTest, ARecordOverTheWindowsEdgeHasOnlyItsInsideBytesWritten) {
  start(debug_board);
  std::fill(board().memory.begin(), board().memory.begin() + 0x10B0, std::uint8_t{0x5A});
  const Bytes low = test::filler(0x200, 4), high = test::filler(0x20, 6);
  // The low record, 0x200 bytes from 0x1000, crosses the window's start, so its first 0xB0 bytes
  // are dropped. The high record, 0x20 bytes from 0xFBF0, crosses the end, so only 0x10 bytes land
  // before 0xFC00.
  choose(test::s3_records({{0x1000, low}, {0xFBF0, high}}), true);
  responder_->answers = {platform::result_ok, platform::result_ok};
  EXPECT_TRUE(flash_update_engine().update_cable_firmware());
  EXPECT_TRUE(std::all_of(board().memory.begin() + 0x1000, board().memory.begin() + 0x10B0,
                          [](std::uint8_t b) { return b == 0x5A; }));
  EXPECT_TRUE(std::equal(low.begin() + 0xB0, low.end(), board().memory.begin() + 0x10B0));
  EXPECT_TRUE(std::equal(high.begin(), high.begin() + 0x10, board().memory.begin() + 0xFBF0));
  // The bytes past the window stay erased rather than taking the record's values.
  EXPECT_TRUE(std::all_of(board().memory.begin() + 0xFC00, board().memory.begin() + 0xFC10,
                          [](std::uint8_t b) { return b == 0xFF; }));
  // The program line reports the cut record's new start.
  EXPECT_TRUE(has_line("Programming MCU flash bytes at Address $000010B0 : Success."));
}

TEST_F(OsbdmUpdateTest, TheFlashProgrammersBuildNeverReachesTheBootloader) {
  start(debug_board);
  // The programmer's build fails the update before any bootloader open or question.
  update_decision().build = EngineBuild::programmer;
  choose(test::s3_records(new_firmware()), true);
  // Clears the listing's calls so only the update's calls are counted.
  world_->osbdm_boards().clear_log();
  EXPECT_FALSE(flash_update_engine().update_cable_firmware());
  EXPECT_EQ(calls_starting("bootloader_open"), 0u);
  EXPECT_TRUE(responder_->asked.empty());
}

TEST_F(OsbdmUpdateTest, ABoardWithABlankFirmwareAreaIsListedInBootloaderModeOnly) {
  start(debug_board);
  // A window full of 0xFF is taken as no firmware, so the board lists in bootloader mode though it
  // started in debug mode.
  std::fill(board().memory.begin() + osbdm_window_first, board().memory.begin() + osbdm_window_last + 1,
            std::uint8_t{0xFF});
  osbdm_enumerate_usb_devices();
  ASSERT_EQ(osbdm_number_of_devices(), 1);
  EXPECT_EQ(osbdm_binding().devices[0].name, "Embedded OSBDM/OSJTAG Device - Bootloader Mode");
}

// The updater's reset of the open board finds the newer file beside the
// program and runs the update; a failure asks for a retry.
TEST_F(OsbdmUpdateTest, TheUpdatersResetOfTheBoardStartsTheUpdateAndOffersARetryAfterAFailure) {
  struct Case {
    std::string fault;
    std::deque<platform::DialogResult> answers;
    bool done;
    std::size_t questions;
  };
  const Case cases[] = {
      {"", {platform::result_ok, platform::result_ok}, true, 2},
      // OK at the bootloader question, then No to the retry.
      {"refuse_erase = yes\n", {platform::result_ok, platform::result_no}, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    start(debug_board + c.fault);
    // Copies the current services and swaps in the after-reset question, so RESET_CABLE() starts
    // the update through it.
    FirmwareUpdateServices services = firmware_update_link().services;
    services.ask_update_firmware = ask_update_firmware_after_reset;
    register_firmware_update_services(services);
    choose(test::s3_records(new_firmware()), true);
    responder_->answers = c.answers;
    // Resets the open board; success or failure is read back from the decision's flags.
    updater::RESET_CABLE();
    EXPECT_EQ(update_decision().update_done, c.done);
    EXPECT_EQ(update_decision().update_failed, !c.done);
    // The file found beside the program is the one choose() wrote.
    EXPECT_EQ(update_decision().update_file_name, ShortText((dir_.path() / "osbdmens_s08.3200").string()));
    ASSERT_EQ(responder_->asked.size(), c.questions);
    if (!c.done) {
      // The second question is the retry, carrying the failure line and the ending.
      EXPECT_EQ(responder_->asked[1], "Flash Erase Failed. Firmware update failed. Retry?");
    }
    TearDown();
  }
}

// Yes to the retry runs the update again: the board, still in its bootloader, is reached without
// the jumper question and erased a second time; once the fault is gone the retry succeeds.
TEST_F(OsbdmUpdateTest, ARetryAnsweredYesErasesTheBoardAgain) {
  struct Case {
    bool fault_cleared;
    std::deque<platform::DialogResult> answers;
    bool done;
    std::vector<std::string> questions;  // their starts
  };
  const std::string retry = "Flash Erase Failed. Firmware update failed. Retry?";
  const Case cases[] = {
      {true, {platform::result_ok, platform::result_yes, platform::result_ok}, true,
       {bootloader_question_start, retry, run_mode_question_start}},
      {false, {platform::result_ok, platform::result_yes, platform::result_no}, false,
       {bootloader_question_start, retry, retry}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault_cleared);
    start(debug_board + std::string("refuse_erase = yes\n"));
    FirmwareUpdateServices services = firmware_update_link().services;
    services.ask_update_firmware = ask_update_firmware_after_reset;
    register_firmware_update_services(services);
    choose(test::s3_records(new_firmware()), true);
    responder_->answers = c.answers;
    // Clears the erase fault when Yes is answered, so the rerun's erase succeeds.
    if (c.fault_cleared) responder_->before_retry = [this] { board().config.faults.refuse_erase = false; };
    updater::RESET_CABLE();
    // The first block is erased once per attempt, and each case makes two attempts.
    EXPECT_EQ(calls_starting("erase 10B0-11FF"), 2u);
    EXPECT_EQ(update_decision().update_done, c.done);
    EXPECT_EQ(update_decision().update_failed, !c.done);
    ASSERT_EQ(responder_->asked.size(), c.questions.size());
    for (std::size_t i = 0; i < c.questions.size(); ++i) EXPECT_TRUE(responder_->asked[i].starts_with(c.questions[i]));
    if (c.done) {
      // The failed first attempt and the retry each end once.
      EXPECT_EQ(progress_.endings, (std::vector<std::string>{"Firmware update failed.", "Firmware update successful."}));
      const Bytes code = new_firmware()[0].bytes;
      EXPECT_TRUE(std::equal(code.begin(), code.end(), board().memory.begin() + 0x10B0));
      EXPECT_TRUE(osbdm_binding().osbdm_device_open);
    }
    TearDown();
  }
}

// The run-mode question comes again while the board cannot be reopened in debug mode.
TEST_F(OsbdmUpdateTest, TheRunModeQuestionRepeatsUntilTheBoardRunsItsFirmwareAgain) {
  start(debug_board);
  choose(test::s3_records(new_firmware()), true);
  responder_->answers = {platform::result_ok, platform::result_ok, platform::result_ok, platform::result_ok};
  // The jumper stays for two run-mode OKs and comes off on the third, so the questions are the
  // bootloader one plus three run-mode ones.
  responder_->run_mode_oks_with_jumper_left = 2;
  EXPECT_TRUE(flash_update_engine().update_cable_firmware());
  ASSERT_EQ(responder_->asked.size(), 4u);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_TRUE(responder_->asked[i].starts_with(run_mode_question_start));
  EXPECT_TRUE(osbdm_binding().osbdm_device_open);
  EXPECT_NE(link_state().link_status, 0u);
  EXPECT_EQ(osbdm_binding().devices[0].name, "Embedded S08 OSBDM/OSJTAG Device (Firmware Version 32.0)");
}

// The bootloader open reaches whichever board waits first: with another board waiting, the
// chosen board could not be told from it, so the update stops before anything is erased.
TEST_F(OsbdmUpdateTest, ABoardThatAnotherWaitingBootloaderHidesIsRefusedBeforeAnyErase) {
  struct Case {
    const char* what;
    std::string scenario;
    bool open_port;  // the chosen board runs its debug firmware
    bool reopen_refused = false;
  };
  // A second board already waiting in its bootloader.
  const std::string waiting = "[osbdm 2]\nmode = bootloader\nversion = 1,1,31,2,0,2,0,0\n";
  const Case cases[] = {
      {"a debug-mode board chosen", debug_board + waiting, true},
      {"two boards in bootloader mode", "[osbdm 1]\nmode = bootloader\n" + waiting, false},
      {"a debug-mode board that does not open again", debug_board + waiting, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start(c.scenario, c.open_port);
    board().config.faults.refuse_open = c.reopen_refused;
    // Copies of both boards' flash, to show afterwards that neither was touched.
    const auto first = board().memory, second = world_->osbdm_boards().board(1).memory;
    choose(test::s3_records(new_firmware()), true);
    responder_->answers = {platform::result_ok, platform::result_ok};
    // Only calls made by the update are counted below.
    world_->osbdm_boards().clear_log();
    EXPECT_FALSE(flash_update_engine().update_cable_firmware());
    // The check comes before any question, so the user is never asked about the jumper.
    EXPECT_TRUE(responder_->asked.empty());
    EXPECT_EQ(progress_.lines, std::vector<std::string>{
                                   "Another OSBDM/OSJTAG board is already in bootloader mode. Unplug it, then "
                                   "update this board again."});
    EXPECT_EQ(progress_.endings, std::vector<std::string>{"Firmware update failed."});
    EXPECT_EQ(calls_starting("erase"), 0u);
    EXPECT_EQ(calls_starting("program"), 0u);
    EXPECT_EQ(board().memory, first);
    EXPECT_EQ(world_->osbdm_boards().board(1).memory, second);
    // A debug-mode board is open again as the user chose it, so that a retry checks the same;
    // without it no retry is offered.
    EXPECT_EQ(osbdm_binding().osbdm_device_open, c.open_port && !c.reopen_refused);
    // Only a failed reopen marks the update failed.
    EXPECT_EQ(update_decision().update_failed, c.reopen_refused);
    TearDown();
  }
}

// The simulated boards behind a library whose programming call throws.
struct ThrowingLibrary final : platform::OsbdmBackend {
  // Every call except programming forwards to the simulated boards, so the update gets as far as
  // the first write.
  explicit ThrowingLibrary(sim::SimOsbdmBoards& simulated_boards) : boards(simulated_boards) {}
  sim::SimOsbdmBoards& boards;
  std::uint8_t init() override { return boards.init(); }
  std::uint8_t open(std::uint32_t index) override { return boards.open(index); }
  void close() override { boards.close(); }
  std::uint8_t init_hardware() override { return boards.init_hardware(); }
  std::uint8_t exchange(std::uint8_t sub_command, std::uint32_t& size, std::span<std::uint8_t> data) override {
    return boards.exchange(sub_command, size, data);
  }
  std::uint8_t get_version(std::span<std::uint8_t, platform::osbdm_version_buffer_size> buffer) override {
    return boards.get_version(buffer);
  }
  std::uint8_t bootloader_open(std::uint32_t index) override { return boards.bootloader_open(index); }
  std::uint8_t erase_flash_block(std::uint32_t first, std::uint32_t last) override {
    return boards.erase_flash_block(first, last);
  }
  // Throws at the first programming call, which comes after the erase has gone through.
  std::uint8_t program_flash_block(std::uint32_t, std::span<const std::uint8_t>) override {
    throw std::runtime_error("library fault");
  }
  std::uint8_t verify_flash_block(std::uint32_t address, std::span<const std::uint8_t> data) override {
    return boards.verify_flash_block(address, data);
  }
};

TEST_F(OsbdmUpdateTest, AnExceptionDuringTheUpdateEndsItWithErrorAndTheFailureEnding) {
  start(debug_board);
  ThrowingLibrary library(world_->osbdm_boards());
  // Installed after start(); the earlier backend is put back once the update returns.
  platform::OsbdmBackend* previous = platform::install_osbdm_backend(&library);
  choose(test::s3_records(new_firmware()), true);
  // One OK is enough to reach the bootloader and the first write.
  responder_->answers = {platform::result_ok};
  EXPECT_FALSE(flash_update_engine().update_cable_firmware());
  platform::install_osbdm_backend(previous);
  // The thrown exception ends the update with a bare error line and a single failure ending.
  EXPECT_EQ(progress_.lines.back(), "Error.");
  EXPECT_EQ(progress_.endings, std::vector<std::string>{"Firmware update failed."});
}

}  // namespace
}  // namespace vx::fwupdate
