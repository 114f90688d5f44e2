/*
 * Tests the status output. Lines are kept in a queue capped at 2000 and shown in a list view;
 * while log recording is on, they are also written to a log file with their colour marks taken
 * out. WRITE_TO_DEBUG leaves a line open until WRITELN_TO_DEBUG or END_DEBUG_LINE completes it.
 * Output is dropped while quiet, after the window is gone, while the program is ending, and when
 * there is no status object. With no view yet, lines go to stderr. The fixture's recorder supplies
 * the view, and it is held in an optional so that a test can rebuild it.
 */
#include "foundation/status_output.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/error_messages.h"
#include "foundation/headless_status_sink.h"
#include "foundation/run_state.h"
#include "platform/ws/shell.h"
#include "support/recording_list_view.h"
#include "support/temp_dir.h"

namespace vx {
namespace {

class StatusOutputTest : public testing::Test {
 protected:

  // A failing ASSERT here returns only from this helper, not from the calling test.
  void record_log_to(const std::string& path) {
    ASSERT_EQ(status_output().log_file.create(path), LogFile::Opening::created);
    run_state().gui_status->set_log_recording(true);
  }
  // The log is closed first, so the read sees all that was written.
  std::string log_text() {
    status_output().log_file.close();
    return test::read_file(log_path_);
  }
  const std::deque<std::string>& lines() { return status_output().lines; }

  std::optional<test::ScopedStatusOutput> status_{std::in_place};
  // Starts after status_, whose view it refers to, because members start in declaration order.
  test::RecordingListView& view_ = status_->view;
  test::TempDir dir_;
  std::string log_path_ = dir_.file("run.log");
};

TEST_F(StatusOutputTest, KeepsTheNewest2000LinesAndShowsTheLastAtTheBottom) {
  // After 2001 lines, "1" is dropped and the front is "2". The view's top row is 1999, the index
  // of the last of 2000 rows, and update_depth 0 shows each begin-update was matched.
  for (int i = 1; i <= 2001; ++i) WRITELN_TO_DEBUG(std::to_string(i));
  ASSERT_EQ(lines().size(), 2000u);
  EXPECT_EQ(lines().front(), "2");
  EXPECT_EQ(lines().back(), "2001");
  EXPECT_EQ(view_.count, 2000);
  EXPECT_EQ(view_.top, 1999);
  EXPECT_EQ(view_.redrawn.back(), 1999);
  EXPECT_EQ(view_.update_depth, 0);
}

TEST_F(StatusOutputTest, AnOpenLineIsCompletedOnceInWindowAndLog) {
  record_log_to(log_path_);
  // The open "Erasing" takes "Done" as the same line. The log gets each line once, ending in CR
  // LF.
  WRITE_TO_DEBUG("Erasing");
  WRITELN_TO_DEBUG("Done");
  WRITELN_TO_DEBUG("Next");
  EXPECT_EQ(std::vector<std::string>(lines().begin(), lines().end()), (std::vector<std::string>{"ErasingDone", "Next"}));
  EXPECT_EQ(view_.finished, (std::vector<std::string>{"ErasingDone", "Next"}));
  EXPECT_EQ(log_text(), "ErasingDone\r\nNext\r\n");
}

TEST_F(StatusOutputTest, SpinnerLeavesTwoBlanksAndLogsOnlyItsStart) {
  record_log_to(log_path_);
  WRITE_TO_DEBUG("Erasing");
  // After three ticks the spinner leaves two blanks in the window, and the tick after stop changes
  // nothing. The log keeps only "Erasing -".
  twiddle_start();
  for (int i = 0; i < 3; ++i) twiddle_tick();
  twiddle_stop();
  twiddle_tick();
  EXPECT_EQ(lines().back(), "Erasing  ");
  END_DEBUG_LINE();
  EXPECT_EQ(view_.finished, std::vector<std::string>{"Erasing  "});
  EXPECT_EQ(log_text(), "Erasing -\r\n");
}

TEST_F(StatusOutputTest, BackspacesEraseAndBellsBeepOnlyOnAnOpenLine) {
  const unsigned beeps = ws::beep_count();
  // "AB\b\bC" gives "C". A backspace on an empty line does nothing. A bell in a finished line is
  // silent, but the two on the open line beep twice; the four backspaces turn "Verify" into "Ve",
  // which becomes "Veied".
  WRITELN_TO_DEBUG("AB\b\bC");
  WRITELN_TO_DEBUG("\bX");
  WRITELN_TO_DEBUG("ring\a");
  EXPECT_EQ(ws::beep_count(), beeps);
  WRITE_TO_DEBUG("Verify");
  WRITE_TO_DEBUG("\b\b\b\bied\a\a");
  EXPECT_EQ(ws::beep_count(), beeps + 2);
  EXPECT_EQ(std::vector<std::string>(lines().begin(), lines().end()),
            (std::vector<std::string>{"C", "X", "ring", "Veied"}));
}

TEST_F(StatusOutputTest, ColourMarkersStayInTheWindowButNotInTheLog) {
  record_log_to(log_path_);
  WRITELN_TO_DEBUG("CM\x01 ok\x02\x03");
  EXPECT_EQ(lines().back(), "CM\x01 ok\x02\x03");
  EXPECT_EQ(log_text(), "CM ok\r\n");
}

TEST_F(StatusOutputTest, NothingIsWrittenWhileQuietGoneOrEnding) {
  struct Case {
    const char* name;
    void (*make_silent)();
  };
  // Each case silences output in one way. The status output is rebuilt per case so that no case
  // inherits the previous flag.
  const Case cases[] = {
      {"quiet", [] { status_output().output_suppressed = true; }},
      {"window destroyed", [] { status_output().window_destroyed = true; }},
      {"no window", [] { status_output().view = nullptr; }},
      {"ending", [] { run_state().program_ending = true; }},
      {"no status object", [] { run_state().gui_status.reset(); }},
  };
  for (const Case& c : cases) {
    status_.reset();
    status_.emplace();
    c.make_silent();
    WRITELN_TO_DEBUG("dropped");
    WRITE_TO_DEBUG("dropped");
    ERROR_MESSAGE(5);
    EXPECT_TRUE(lines().empty()) << c.name;
  }
}

// A quiet stretch inside another (a check run while a value is programmed) leaves the outer one quiet.
TEST_F(StatusOutputTest, AQuietStretchGivesBackTheQuietItFound) {
  {
    // Leaving the inner stretch restores the quiet it found, so "dropped" stays unshown until the
    // outer one ends.
    const QuietStatus outer;
    {
      const QuietStatus inner;
    }
    WRITELN_TO_DEBUG("dropped");
  }
  WRITELN_TO_DEBUG("shown");
  EXPECT_EQ(lines(), std::deque<std::string>{"shown"});
}

TEST_F(StatusOutputTest, BeforeTheStatusWindowExistsLinesGoToStderr) {
  // With no view, the two writes join on one stderr line with the mark removed. After the window
  // is gone, not even stderr gets the line.
  status_output().view = nullptr;
  testing::internal::CaptureStderr();
  WRITE_TO_DEBUG("Error in desktop file.");
  WRITELN_TO_DEBUG("\x01" "ERROR 97 during script!");
  status_output().window_destroyed = true;
  WRITELN_TO_DEBUG("after the window is gone");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error in desktop file.ERROR 97 during script!\n");
  EXPECT_TRUE(lines().empty());
}

TEST_F(StatusOutputTest, ErrorMessagesByNumber) {
  ERROR_MESSAGE(40);
  ERROR_MESSAGE(35);
  // Numbers 0 and 67 both give the same fallback text.
  ERROR_MESSAGE(0);
  ERROR_MESSAGE(67);
  EXPECT_EQ(std::vector<std::string>(lines().begin(), lines().end()),
            (std::vector<std::string>{"Ignoring extra parameters.", "Command invalid while in \"running\" mode.",
                                      "Invalid error call - consult system programmer.",
                                      "Invalid error call - consult system programmer."}));
}

TEST_F(StatusOutputTest, LocationMessagesLeaveTheLineOpenWithTheAddressDigits) {
  // Message 98 pads the location to five digits, "00000", and leaves the line open for "Verify
  // failed.". Message 99 prints 0x12345678 with eight digits.
  run_state().address_digit_count = 5;
  ERROR_MESSAGE(98);
  EXPECT_TRUE(status_output().line_open);
  WRITELN_TO_DEBUG("Verify failed.");
  status_output().current_location = 0x12345678;
  run_state().address_digit_count = 8;
  ERROR_MESSAGE(99);
  END_DEBUG_LINE();
  EXPECT_EQ(lines()[0], "At location 00000 - Verify failed.");
  EXPECT_EQ(lines()[1], "At location 12345678 - ");
}

TEST_F(StatusOutputTest, AFailingLogClosesOnceAndTheRunGoesOn) {
  // Writing to /dev/full fails, so the first write closes the log and stops recording. The closing
  // notice comes before "Programming Done", and the window still gets every line.
  record_log_to("/dev/full");
  WRITE_TO_DEBUG("Programming");
  WRITELN_TO_DEBUG(" Done");
  WRITELN_TO_DEBUG("Verifying");
  EXPECT_FALSE(run_state().gui_status->log_recording());
  EXPECT_FALSE(status_output().log_file.is_open());
  EXPECT_EQ(std::vector<std::string>(lines().begin(), lines().end()),
            (std::vector<std::string>{"Error in Logfile - Closing", "Programming Done", "Verifying"}));
}

TEST_F(StatusOutputTest, AThrowingListBoxLeavesUpdatesBalanced) {
  // Even though the view throws out of WRITELN_TO_DEBUG, the update depth and in_output come back
  // balanced.
  view_.throw_on_set_num_items = true;
  EXPECT_THROW(WRITELN_TO_DEBUG("x"), std::runtime_error);
  EXPECT_EQ(view_.update_depth, 0);
  EXPECT_FALSE(status_output().in_output);
}

TEST_F(StatusOutputTest, KeysGoToTheCommandBoxOrBeep) {
  std::vector<char> seen;
  status_output().command_key_press = [&](char& key) { seen.push_back(key); };
  // Escape (27) is handed to the command box and cleared to 0. While the program is ending, the
  // key is kept and one beep sounds instead.
  char key = 27;
  STATUS_KEY_PRESS(key);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(seen, std::vector<char>{27});

  const unsigned beeps = ws::beep_count();
  run_state().program_ending = true;
  key = 'a';
  STATUS_KEY_PRESS(key);
  EXPECT_EQ(key, 'a');
  EXPECT_EQ(ws::beep_count(), beeps + 1);
}

// One rule takes the colour marks out of a line for the log, stderr and the headless output.
TEST(StatusMarks, OnlyTheThreeColourMarksLeaveTheLine) {
  // Only \x01, \x02 and \x03 are removed; \x04, tab and \x1F stay.
  EXPECT_EQ(without_status_marks("CMD>\x01PM ; all\x02\x03"), "CMD>PM ; all");
  EXPECT_EQ(without_status_marks("\x03\x04\ta\x1F"), "\x04\ta\x1F");
  EXPECT_EQ(without_status_marks(""), "");
}

TEST(HeadlessStatusSink, PrintsFinishedLinesWithoutMarkers) {
  // Without a fixture, this test resets the shared state on both ends.
  reset_status_output();
  reset_run_state();
  run_state().gui_status = std::make_unique<Tgui_status>();
  test::TempDir dir;
  std::FILE* out = std::fopen(dir.file("out.txt").c_str(), "w+");
  HeadlessStatusSink sink(out);
  status_output().view = &sink;
  WRITELN_TO_DEBUG("CM\x01 ok");
  WRITE_TO_DEBUG("Erasing");
  twiddle_start();
  twiddle_tick();
  twiddle_stop();
  WRITE_TO_DEBUG(" Done");
  finish_open_status_line();
  std::fclose(out);
  // The two blanks the spinner leaves and the leading space of " Done" give three spaces.
  // finish_open_status_line prints the line that was still open.
  EXPECT_EQ(test::read_file(dir.file("out.txt")), "CM ok\nErasing   Done\n");
  reset_status_output();
  reset_run_state();
}

}  // namespace
}  // namespace vx
