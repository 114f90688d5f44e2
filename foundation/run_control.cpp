#include "foundation/run_control.h"

#include <unistd.h>

#include <utility>
#include <vector>

#include "foundation/command_exception.h"
#include "foundation/file_checks.h"
#include "foundation/kstring.h"
#include "foundation/program_trace.h"
#include "foundation/run_files.h"
#include "foundation/run_waits.h"
#include "foundation/status_output.h"
#include "foundation/system_helpers.h"
#include "platform/registry.h"
#include "platform/ws/application.h"
#include "platform/ws/form.h"

namespace vx {
namespace {

constexpr Rgb maroon{128, 0, 0};
constexpr Rgb navy{0, 0, 128};

void trace_if_active(const ShortText& text) {
  if (trace_active()) trace_line(text);
}

// A headless run with nobody at a terminal cannot press "Quit".
bool someone_can_answer() { return !ws::headless() || isatty(STDIN_FILENO) == 1; }

// Asked by an event taken inside the run's work, which must end first.
bool ending_waits_for_work(const RunState& run) {
  return run.work_depth >= 0 && ws::delivery_depth() > run.work_depth && !run.program_ending;
}

void process_pending_messages() {
  trace_if_active("About to call application.processmessages");
  ws::process_messages_while_busy();
  trace_if_active("Done calling application.processmessages");
}

}  // namespace

void set_script_defaults() {
  RunState& run = run_state();
  run.address_limit = 0xFFFFF;
  run.default_directory = run.program_directory;
}

void init_application_state() {
  RunState& run = run_state();
  set_script_defaults();
  run.gui_status = std::make_unique<Tgui_status>();
  const std::uint32_t limit = run.address_limit;
  run.address_digit_count = limit <= 0xFFFF ? 4 : limit <= 0xFFFFF ? 5 : limit <= 0xFFFFFF ? 6 : limit <= 0xFFFFFFF ? 7 : 8;
}

void start_run_control() {
  RunState& run = run_state();
  run.quit_requested = false;
  run.hide_application = false;
  ShortText program;
  GET_EXE_PATH(program);
  run.program_directory = path_part(program);
  init_application_state();
  run.command_running = false;
  run.abort_flag = false;
  run.gui_status->set_log_recording(false);
  run.desktop_file_name = "CQUILLHCS08.DSK";
  check_program_directory();
  platform::install_registry_not_saved_notice(settings_not_saved);
  install_registry_store_writer();
  platform::install_slow_reader_wait(wait_for_slow_reader);
}

namespace {

// A command's own cancel result answers the user's cancel (Esc, Abort, SIGINT); a close, Quit,
// SIGTERM or SIGHUP that a command took as its cancel ends the run as that ending does.
std::int32_t result_of_asked_ending(std::int32_t code) {
  const bool command_cancel = code == result::verify_cancelled.code || code == result::upload_cancelled.code ||
                              code == result::checksum_error.code;
  return run_state().ending_asked && command_cancel ? result::cancelled.code : code;
}

}  // namespace

void internal_prog_halt(std::int32_t code) {
  RunState& run = run_state();
  code = result_of_asked_ending(code);
  run.abort_flag = true;
  trace_if_active("internal_prog_halt(" + long_to_str(code) + ")");
  // A halt inside quiet block programming must still say why the script ended.
  status_output().output_suppressed = false;
  twiddle_stop();
  // Each note is said once, even when it ends the script itself.
  for (std::vector<std::function<void()>> notes = std::exchange(run.halt_notes, {}); const auto& note : notes) note();
  run.last_script_result = code;
  if (!run.script_finished) {
    run.signalled_before_finish = signal_received();
    if (!run.signalled_before_finish) note_script_ended(code);
  }
  run.script_finished = true;
  if (signal_received()) signal_ending_taken();
  if (code != 0) {
    const ShortText text = "ERROR " + long_to_str(code) + " during script!";
    if (run.view != nullptr) {
      run.view->show_result_panel(text, maroon);
      run.view->activate_cancel_button();
    }
    DEBUG_BEEP();
    END_DEBUG_LINE();
    WRITELN_TO_DEBUG(text);
  } else {
    if (run.view != nullptr) run.view->show_result_panel("SUCCESS - All programming steps completed.", navy);
    if (run.quit_requested) exit_application();
  }
  // An ending that was asked (Quit, a close, a signal) is what ended the script: the run ends too.
  const bool ending = run.ending_asked || signal_received();
  const bool stay_open = !ending && (run.never_exit || (run.exit_only_on_success && code != 0));
  if (stay_open && someone_can_answer()) {
    if (run.view != nullptr) run.view->turn_cancel_into_quit();
    throw CommandException(CommandException::halting_script);
  }
  terminate_program(code);
}

void terminate_program(std::int32_t code) {
  run_state().exit_code = code;
  trace_if_active("terminate_program(" + long_to_str(code) + ")");
  exit_application();
}

void halt_cancelled() {
  // Said even inside quiet block programming, on a line of its own: the line left open there is
  // the command's echo, not the progress of what was cancelled.
  const bool quiet = std::exchange(status_output().output_suppressed, false);
  if (quiet) END_DEBUG_LINE();
  twiddle_stop();
  WRITELN_TO_DEBUG("Canceled by user.");
  internal_prog_halt(result::cancelled);
}

void exit_application() {
  trace_if_active("terminate_program");
  RunState& run = run_state();
  run.abort_flag = true;
  if (ending_waits_for_work(run)) {
    run.ending_asked = true;
    throw CommandException(CommandException::exiting_application);
  }
  run.program_ending = true;
  signal_ending_taken();
  if (!ws::terminated()) ws::terminate(ws::LoopEnd());
  throw CommandException(CommandException::exiting_application);
}

void end_run_at_close(ws::CloseAction& action) {
  if (action == ws::CloseAction::none) return;
  action = ws::CloseAction::none;
  try {
    exit_application();
  } catch (const CommandException&) {
    // The loop ends: the close's handler has nothing left to leave.
    if (!run_state().program_ending) throw;
  }
}

void end_with_no_window_to_close() {
  if (!ws::terminated()) ws::terminate(ws::LoopEnd());
}

WorkUnderWay::WorkUnderWay() : outer_depth_(run_state().work_depth) {
  if (outer_depth_ < 0) run_state().work_depth = ws::delivery_depth();
}

WorkUnderWay::~WorkUnderWay() {
  RunState& run = run_state();
  run.work_depth = outer_depth_;
  if (outer_depth_ >= 0 || !run.ending_asked || run.program_ending) return;
  // The work ended without looking for the cancel again: the ending it waited for comes now.
  if (run.exit_code == 0) run.exit_code = result::cancelled.code;
  run.program_ending = true;
  signal_ending_taken();
  ws::terminate(ws::LoopEnd());
}

namespace {

void end_on_pending_cancel() {
  if (!cancel_or_signal_pending()) return;
  // Taken once: whatever its halt says or runs looks for no cancel of its own.
  if (const std::function<void()> command_cancel = std::exchange(run_state().command_cancel, {})) {
    // As between the command's own steps: what is pending is taken first, so that an ending that
    // a signal asked (its close) ends the command as such.
    check_abort();
    command_cancel();
  }
  // A line whose spinner runs is the cancelled step's progress: the cancel completes it.
  if (!status_output().spinner_running) END_DEBUG_LINE();
  halt_cancelled();
}

// A key or click made just before the step counts, however recently the display was looked at.
void take_every_pending_cancel_by(void (*pass)()) {
  if (run_state().cancel_holds > 0) return;
  if (!cancel_or_signal_pending()) {
    pass();
    if (ws::terminated()) exit_application();
  }
  end_on_pending_cancel();
}

}  // namespace

StepPermit may_step_start() {
  if (run_state().cancel_holds > 0) return StepPermit();
  if (run_state().first_write_check != nullptr) {
    // A cancel is not kept waiting behind the check, nor lost during it.
    take_every_pending_cancel();
    run_state().first_write_check();
  }
  // The window shows the step's line before the step: what the user sees is what the run does next.
  take_every_pending_cancel_by(ws::process_messages_before_step);
  return StepPermit();
}

void take_every_pending_cancel() { take_every_pending_cancel_by(ws::process_messages_taking_all_input); }

void take_pending_cancel() {
  if (run_state().cancel_holds > 0) return;
  // A signal is seen at once; what the user does reaches the loop's queues, or the display's
  // events, whose pace is the display's: a pass per line would cost more than the line.
  if (!cancel_or_signal_pending() && ws::busy_pass_due()) check_abort();
  end_on_pending_cancel();
}

bool check_abort() {
  process_pending_messages();
  // Under a hold (an erase's write-back, an interface update) the ending waits, as the cancel does.
  if (ws::terminated() && run_state().cancel_holds == 0) exit_application();
  return cancel_requested();
}

bool check_abort_when_due() {
  if (cancel_or_signal_pending() || ws::busy_pass_due()) return check_abort();
  return false;
}

bool cancel_requested() { return run_state().abort_flag && run_state().cancel_holds == 0; }

bool cancel_or_signal_pending() { return run_state().abort_flag || signal_received(); }

CancelHold::CancelHold() { ++run_state().cancel_holds; }

CancelHold::~CancelHold() { --run_state().cancel_holds; }

HaltNote::HaltNote(std::function<void()> write) { run_state().halt_notes.push_back(std::move(write)); }

HaltNote::~HaltNote() {
  std::vector<std::function<void()>>& notes = run_state().halt_notes;
  if (!notes.empty()) notes.pop_back();
}

CommandCancel::CommandCancel(std::function<void()> halt)
    : outer_(std::exchange(run_state().command_cancel, std::move(halt))) {}

CommandCancel::~CommandCancel() { run_state().command_cancel = std::move(outer_); }

void delay_milliseconds(std::int32_t milliseconds) {
  wait_taking_cancel(static_cast<std::int64_t>(milliseconds) * 1000);
}

}  // namespace vx
