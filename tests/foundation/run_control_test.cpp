/*
 * Tests run control: how a script's halt ends or holds the run, how a cancel is held and taken,
 * how a close becomes the script's cancel, the exit code a result maps to, long delays, and the
 * file and path checks. RecordingRunView takes the place of the window so the panel, colour and
 * buttons a halt sets can be read back, and RunControlTest binds it into the shared run state
 * before each test. Because that run state and the application are global, tests reset the fields
 * they change at their end, and looping tests reset them per case.
 */
#include "foundation/run_control.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <type_traits>

#include "foundation/command_exception.h"
#include "foundation/exit_code.h"
#include "foundation/file_checks.h"
#include "foundation/microsecond_timer.h"
#include "foundation/system_helpers.h"
#include "platform/ws/application.h"
#include "platform/ws/form.h"
#include "platform/ws/messages.h"
#include "support/recording_list_view.h"
#include "support/scoped_platform.h"
#include "support/screenshot.h"
#include "support/temp_dir.h"
#include "support/test_loop_end.h"

namespace vx {
namespace {

// Each override only stores what it was given, so a test reads back exactly what the halt path
// asked the window to show.
class RecordingRunView final : public RunControlView {
 public:
  void show_result_panel(const ShortText& text, Rgb colour) override {
    panel = text.str();
    panel_colour = colour;
  }
  void activate_cancel_button() override { cancel_active = true; }
  void turn_cancel_into_quit() override { quit_button = true; }
  void show_log_recording(bool recording) override { log_controls_recording = recording; }

  std::string panel;
  Rgb panel_colour;
  bool cancel_active = false;
  bool quit_button = false;
  // Empty until the log controls are told anything, so "never told" differs from "told false".
  std::optional<bool> log_controls_recording;
};

// Not headless needs a display the backend can start: a halt beeps on it.
class RunControlTest : private test::OffscreenDisplay, public testing::Test {
 protected:
  // Not headless, so the halt path meets a display; the view is bound before any halt can reach
  // it.
  void SetUp() override {
    ws::reset_application();
    ws::set_headless(false);
    run_state().view = &view_;
  }
  void TearDown() override { ws::reset_application(); }

  // Runs the halt and returns the message of the exception that ended it.
  std::string halt(std::int32_t code) {
    // A halt is expected to end in an exception whose message names how it ended; "returned" marks
    // a halt that went on.
    try {
      internal_prog_halt(code);
    } catch (const CommandException& ended) {
      return ended.what();
    }
    return "returned";
  }

  // Held in an optional so each case can destroy it and emplace a fresh one, starting with no
  // lines.
  std::optional<test::ScopedStatusOutput> status_{std::in_place};
  RecordingRunView view_;
};

constexpr Rgb maroon{128, 0, 0};
constexpr Rgb navy{0, 0, 128};

TEST_F(RunControlTest, HaltMatrix) {
  struct Case {
    std::int32_t code;
    bool never_exit;
    bool exit_only_on_success;
    bool quit_requested;
    const char* ended_with;
    bool quit_button;
    std::int32_t exit_code;
  };
  const char* halting = CommandException::halting_script;
  const char* exiting = CommandException::exiting_application;
  // One case traced: code 0 with `?` (never_exit) halts the script, turns Cancel into Quit and
  // leaves the exit code at -1; the same with a quit requested exits, yet the exit code still
  // stays -1.
  const Case cases[] = {
      {0, false, false, false, exiting, false, 0},   {18, false, false, false, exiting, false, 18},
      {0, true, false, false, halting, true, -1},    {18, true, false, false, halting, true, -1},
      {0, false, true, false, exiting, false, 0},    {18, false, true, false, halting, true, -1},
      {0, true, false, true, exiting, false, -1},    {18, false, false, true, exiting, false, 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << (c.never_exit ? " ?" : "")
                                    << (c.exit_only_on_success ? " !" : "") << (c.quit_requested ? " quit" : ""));
    ws::reset_application();
    ws::set_headless(false);
    view_ = RecordingRunView{};
    status_.reset();
    status_.emplace();
    RunState& run = run_state();
    run.view = &view_;
    // -1 marks an exit code the halt never set.
    run.exit_code = -1;
    run.never_exit = c.never_exit;
    run.exit_only_on_success = c.exit_only_on_success;
    run.quit_requested = c.quit_requested;

    EXPECT_EQ(halt(c.code), c.ended_with);
    EXPECT_EQ(run.last_script_result, c.code);
    EXPECT_TRUE(run.abort_flag);
    EXPECT_EQ(view_.quit_button, c.quit_button);
    EXPECT_EQ(run.exit_code, c.exit_code);
    // The application is terminated exactly when the halt ends in the exiting message.
    EXPECT_EQ(ws::terminated(), c.ended_with == exiting);
    // Success is shown in navy with no status line; a failure in maroon with Cancel activated and
    // its line written once.
    if (c.code == 0) {
      EXPECT_EQ(view_.panel, "SUCCESS - All programming steps completed.");
      EXPECT_EQ(view_.panel_colour, navy);
      EXPECT_TRUE(status_->lines().empty());
    } else {
      EXPECT_EQ(view_.panel, "ERROR 18 during script!");
      EXPECT_EQ(view_.panel_colour, maroon);
      EXPECT_TRUE(view_.cancel_active);
      EXPECT_EQ(status_->lines(), std::vector<std::string>{"ERROR 18 during script!"});
    }
  }
}

TEST_F(RunControlTest, AHaltDuringQuietProgrammingStillSaysWhy) {
  // The spinner and suppressed output stand for quiet programming; the halt must end both and
  // still write its error line after the text already begun.
  WRITE_TO_DEBUG("Programming");
  twiddle_start();
  status_output().output_suppressed = true;
  halt(7);
  EXPECT_FALSE(status_output().output_suppressed);
  EXPECT_FALSE(status_output().spinner_running);
  EXPECT_EQ(status_->lines(), (std::vector<std::string>{"Programming  ", "ERROR 7 during script!"}));
}

TEST_F(RunControlTest, HeadlessStayOpenEndsAtOnceWithoutATerminal) {
  // Without a terminal on stdin, a headless run cannot stay open, so a failed script exits with
  // its own code even under `!`.
  if (isatty(STDIN_FILENO) == 1) GTEST_SKIP() << "stdin is a terminal";
  ws::set_headless(true);
  run_state().exit_only_on_success = true;
  EXPECT_EQ(halt(18), CommandException::exiting_application);
  EXPECT_EQ(run_state().exit_code, 18);
}

TEST_F(RunControlTest, ACancelStaysPendingAndWaitsWhileHeld) {
  RunState& run = run_state();
  run.abort_flag = true;
  // Asking twice returns true twice: checking does not consume the cancel.
  EXPECT_TRUE(check_abort());
  EXPECT_TRUE(check_abort());
  {
    const CancelHold hold;
    // A hold hides the cancel from both questions, yet it is still seen as pending and returns
    // once the hold ends.
    EXPECT_FALSE(check_abort());
    EXPECT_FALSE(cancel_requested());
    EXPECT_TRUE(cancel_or_signal_pending());
  }
  EXPECT_TRUE(check_abort());
  EXPECT_TRUE(cancel_requested());
  run.abort_flag = false;
}

// Held at compile time: only may_step_start makes a permit and a step keeps the one it was given;
// only the gate makes the key that ends the loop.
static_assert(!std::is_default_constructible_v<StepPermit> && !std::is_copy_constructible_v<StepPermit> &&
              !std::is_move_constructible_v<StepPermit>);
// The permit comes back by value with no copy or move, so only a returned temporary can initialise
// it.
static_assert(std::is_same_v<decltype(may_step_start()), StepPermit>);
static_assert(!std::is_default_constructible_v<ws::LoopEnd> && !std::is_invocable_v<decltype(&ws::terminate)>);

TEST_F(RunControlTest, UnderAHoldTheQuestionGivesThePermitWhateverIsPending) {
  RunState& run = run_state();
  // A captureless lambda counts through a static, so the callback needs no capture.
  static int checks = 0;
  checks = 0;
  run.first_write_check = [] { ++checks; };
  run.abort_flag = true;
  {
    const CancelHold write_back;
    [[maybe_unused]] const StepPermit permit = may_step_start();
    EXPECT_EQ(checks, 0) << "a hold asks nothing";
  }
  std::string ended;
  try {
    [[maybe_unused]] const StepPermit permit = may_step_start();
  } catch (const CommandException& halted) {
    ended = halted.what();
  }
  // Outside the hold the pending cancel wins before the first-write check, recording the cancelled
  // result.
  EXPECT_EQ(ended, CommandException::exiting_application) << "outside the hold the cancel ends the run first";
  EXPECT_EQ(run.last_script_result, result::cancelled.code);
  // The run state outlives the test, so the callback and flag are cleared for the next one.
  run.first_write_check = nullptr;
  run.abort_flag = false;
}

TEST_F(RunControlTest, AHaltSaysWhatAStepUnderWayLeftUndoneOnceBeforeItsEndLine) {
  // The script halts and the program stays open: each halt's lines are shown.
  run_state().never_exit = true;
  int said = 0;
  {
    // Notes are said outer first, once only: the second halt repeats no note, and a note whose
    // scope ended says nothing.
    const HaltNote outer([&said] {
      ++said;
      WRITELN_TO_DEBUG("outer undone");
    });
    const HaltNote inner([] { WRITELN_TO_DEBUG("inner undone"); });
    halt(46);
  }
  EXPECT_EQ(said, 1);
  EXPECT_EQ(status_->lines(), (std::vector<std::string>{"outer undone", "inner undone", "ERROR 46 during script!"}));
  halt(46);
  EXPECT_EQ(said, 1);
  {
    const HaltNote done([] { WRITELN_TO_DEBUG("not said"); });
  }
  halt(3);
  EXPECT_EQ(status_->lines().back(), "ERROR 3 during script!");
  // 3 lines from the first halt, then one error line each from halt(46) and halt(3), gives 5.
  EXPECT_EQ(status_->lines().size(), 5u);
  run_state().never_exit = false;
}

TEST_F(RunControlTest, CheckAbortEndsTheProgramOnceTheApplicationTerminates) {
  // Ends the application's loop as a close would, without a real window.
  ws::TestLoopEnd::end();
  EXPECT_THROW(
      {
        try {
          check_abort();
        } catch (const CommandException& ended) {
          // The exception must mark itself as ending the program, not only the script.
          EXPECT_TRUE(ended.ends_program());
          throw;
        }
      },
      CommandException);
  EXPECT_TRUE(run_state().program_ending);
}

// An erase's write-back asks check_abort at its own depth, where the gate does not wait: inside a
// hold the ending waits as the cancel does, at every look, and comes at the first look after it.
TEST_F(RunControlTest, NothingInsideAHoldEndsTheProgram) {
  // A script must be under way; inside the hold every look returns quietly, and the first look
  // after it throws.
  const WorkUnderWay script;
  ws::TestLoopEnd::end();
  {
    const CancelHold hold;
    EXPECT_NO_THROW({
      EXPECT_FALSE(check_abort());
      take_pending_cancel();
      take_every_pending_cancel();
      [[maybe_unused]] const StepPermit permit = may_step_start();
      EXPECT_FALSE(check_abort());
    });
    EXPECT_FALSE(run_state().program_ending);
  }
  EXPECT_THROW(check_abort(), CommandException);
  EXPECT_TRUE(run_state().program_ending);
}

// A close (Quit, a signal's close) is an event taken while the script waits inside a step: asked
// there, the ending becomes the script's cancel and the step goes on; the script's halt then ends
// the program, stay-open or not. Asked where nothing runs, it ends the program at once.
TEST_F(RunControlTest, AnEndingAskedInsideTheScriptWaitsForItAsItsCancel) {
  // A swallowing handler keeps an exception thrown from the close handler from ending the test.
  ws::set_exception_handler([](const std::exception&) {});
  RunState& run = run_state();
  for (const bool inside_script : {true, false}) {
    SCOPED_TRACE(inside_script ? "inside the script" : "no script");
    {
      ws::Form window;
      window.on_close = [](ws::Form&, ws::CloseAction&) { terminate_program(5); };
      std::optional<WorkUnderWay> script;
      if (inside_script) script.emplace();
      // The close calls terminate_program(5); inside a script this only sets the cancel, outside
      // it terminates at once.
      ws::send_message(window.handle(), ws::msg::close);
      EXPECT_TRUE(run.abort_flag);
      EXPECT_EQ(ws::terminated(), !inside_script);
      EXPECT_EQ(run.program_ending, !inside_script);
      if (inside_script) {
        run.never_exit = true;
        // The halt then exits even with `?` set, and with the script's result 1, not the 5 given
        // at close.
        EXPECT_EQ(halt(1), CommandException::exiting_application);
        EXPECT_TRUE(ws::terminated());
        EXPECT_EQ(run.exit_code, 1);
      }
    }
    // Each pass leaves the run and application as a fresh test would find them.
    reset_run_state();
    run.view = &view_;
    ws::reset_application();
    ws::set_exception_handler([](const std::exception&) {});
  }
}

// Line after line the loop passes only when something reached it, not once a line; a close asked
// while the lines stream is taken at the next line as the run's cancel.
TEST_F(RunControlTest, LinesPassOnlyWhenSomethingArrivedAndTakeACancelAtTheNextLine) {
  ws::set_headless(true);
  ws::set_exception_handler([](const std::exception&) {});
  ws::Form window;
  window.on_close = [](ws::Form&, ws::CloseAction&) { terminate_program(5); };
  const WorkUnderWay script;
  int passes = 0;
  // Counts message-loop passes, to show a line with nothing waiting skips the loop.
  ws::at_next_pass([&passes] { ++passes; });
  for (int line = 0; line < 1000; ++line) take_pending_cancel();
  EXPECT_EQ(passes, 0) << "the loop passed for lines that had nothing to take";
  // Posted, not sent, so it waits in the queue until the next line's look takes it in one pass.
  ws::post_message(window.handle(), ws::msg::close);
  try {
    take_pending_cancel();
    ADD_FAILURE() << "the line after the close went on";
  } catch (const CommandException&) {
  }
  EXPECT_EQ(passes, 1);
  EXPECT_EQ(run_state().exit_code, 1);
  EXPECT_EQ(status_->lines(), (std::vector<std::string>{"Canceled by user.", "ERROR 1 during script!"}));
}

TEST(ExitCode, NeverReadsAFailureAsSuccess) {
  // Codes 0 to 255 pass as they are, others keep their low byte (300 gives 44) unless that byte is
  // 0, as for 256 and 512, or the code is negative; those give 255 so no failure reads as success.
  const std::pair<std::int32_t, int> cases[] = {{0, 0},     {18, 18},     {255, 255}, {256, 255},
                                                {300, 44},  {512, 255},   {-1, 255},  {INT32_MIN, 255}};
  for (auto [result, exit_code] : cases) EXPECT_EQ(process_exit_code(result), exit_code) << result;
}

TEST(DelayMilliseconds, LongDelaysStayPositive) {
  reset_microsecond_timer();
  test::ScopedVirtualClock clock(1'000'000'000, 10'000'000);
  delay_milliseconds(0);
  // A zero delay advances the clock not at all.
  EXPECT_EQ(clock->now_nanoseconds(), 0u);
  delay_milliseconds(2'200'000);  // 2.2e9 microseconds: past 32 bits
  // 2,200,000 ms must land at or past 2.2e15 ns but within 100 ms of it.
  EXPECT_GE(clock->now_nanoseconds(), 2'200'000ull * 1'000'000);
  EXPECT_LT(clock->now_nanoseconds(), 2'200'100ull * 1'000'000);
  reset_microsecond_timer();
}

class FileChecksTest : public testing::Test {
 protected:
  void SetUp() override {
    // Run control is started before the program's own path is read, and the program's directory is
    // kept to place a file beside it.
    start_run_control();
    ShortText program;
    GET_EXE_PATH(program);
    program_dir_ = std::filesystem::path(program.str()).parent_path();
  }
  void TearDown() override { std::filesystem::remove(beside_); }

  test::ScopedStatusOutput status_;
  test::TempDir dir_;
  std::filesystem::path program_dir_;
  // The process id keeps the name beside the program from clashing between test runs.
  std::string bare_ = "resolve-test-" + std::to_string(getpid()) + ".cfg";
  std::filesystem::path beside_;
};

TEST_F(FileChecksTest, WildcardsNeverPassAsFiles) {
  // A name holding `?` fails even though a file by that exact name exists; a directory and a
  // missing file fail as well.
  const std::string name = dir_.file("a?.s19");
  std::ofstream(name) << "S9030000FC\n";
  EXPECT_FALSE(valid_file_exists(name));
  std::ofstream(dir_.file("plain.s19")) << "";
  EXPECT_TRUE(check_file_exists(dir_.file("plain.s19")));
  EXPECT_FALSE(valid_file_exists(dir_.path().string()));
  EXPECT_FALSE(valid_file_exists(dir_.file("absent.s19")));
}

TEST_F(FileChecksTest, DriveFormsAndMissingDirectoriesAreReportedWhenAsked) {
  // With the second argument false nothing is written, so only the two reported failures appear in
  // the lines.
  EXPECT_TRUE(check_drive_ready("/home/x.s19", true));
  EXPECT_FALSE(check_drive_ready("c:\\x.s19", false));
  EXPECT_FALSE(check_drive_ready("C:\\x.s19", true));
  EXPECT_TRUE(check_path_valid("x.s19", true));
  EXPECT_TRUE(check_path_valid(dir_.file("x.s19"), true));
  EXPECT_FALSE(check_path_valid("/no/such/dir/x.s19", true));
  EXPECT_EQ(status_.lines(), (std::vector<std::string>{"Error : Invalid or Not Ready Drive.",
                                                       "Error : Invalid Path.(/no/such/dir/x.s19)"}));
  // With path checks off, both drive and path checks pass whatever the text.
  run_state().path_checks_on = false;
  EXPECT_TRUE(check_drive_ready("C:\\x.s19", true));
  EXPECT_TRUE(check_path_valid("/no/such/dir/x.s19", true));
}

TEST_F(FileChecksTest, ABareNameIsFoundInTheDefaultDirectoryThenBesideTheProgram) {
  // Started from the program's directory, the bare name alone would be found in the working directory.
  test::TempDir elsewhere;
  // Moving the working directory away keeps the bare name from being found there by accident.
  test::ScopedCurrentPath working_directory(elsewhere.path());
  beside_ = program_dir_ / bare_;
  std::ofstream(beside_) << "QU\n";
  RunState& run = run_state();
  run.default_directory = dir_.path().string();

  ShortText name = bare_;
  // With the file only beside the program, that path is the one taken.
  EXPECT_TRUE(resolve_file_name(name, 255));
  EXPECT_EQ(name, beside_.string());

  // Once the default directory also holds it, the default directory is searched first and wins.
  std::ofstream(dir_.file(bare_)) << "QU\n";
  name = bare_;
  EXPECT_TRUE(resolve_file_name(name, 255));
  EXPECT_EQ(name, dir_.file(bare_));

  name = bare_;
  // A limit one past the bare name leaves no room for any directory, so resolving fails and leaves
  // the name untouched.
  EXPECT_FALSE(resolve_file_name(name, static_cast<std::uint8_t>(bare_.size() + 1)));
  EXPECT_EQ(name, bare_);

  // A default directory that does not exist is replaced by the program's directory.
  run.default_directory = "/no/such/directory";
  name = bare_;
  EXPECT_TRUE(resolve_file_name(name, 255));
  EXPECT_EQ(run.default_directory, run.program_directory);
}

}  // namespace
}  // namespace vx
