#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "foundation/run_state.h"
#include "foundation/script_results.h"

namespace vx::ws {
enum class CloseAction;
}  // namespace vx::ws

// How a script ends and how the program ends. Both unwind the caller with
// CommandException; the exit code is run_state().exit_code.
namespace vx {

// Start-up defaults: the program's directory, the status object, the path checks, and the
// status line for a registry store that cannot be written.
void start_run_control();
void set_script_defaults();
void init_application_state();

// Ends the script with a result code; never returns.
[[noreturn]] void internal_prog_halt(std::int32_t code);
// Ends the script with "Canceled by user." and the cancel's result; never returns.
[[noreturn]] void halt_cancelled();
// Ends the program with the code as its exit code; never returns.
[[noreturn]] void terminate_program(std::int32_t code);
[[noreturn]] inline void internal_prog_halt(const ScriptResult& result) { internal_prog_halt(result.code); }
[[noreturn]] inline void terminate_program(const ScriptResult& result) { terminate_program(result.code); }
// Ends the program with the exit code already set; never returns.
[[noreturn]] void exit_application();
// A main form's on_close, after whatever holds the close (an update under way) had its say: the
// window never closes by itself, a close left to go on ends the run here, at the gate, with the
// exit code already set.
void end_run_at_close(ws::CloseAction& action);
// A request to end (a signal) that finds no main window to close yet: the loop ends, and the
// start-up's next look for a cancel ends the run through exit_application.
void end_with_no_window_to_close();

// The one gate of every ending: every halt, Quit, close and signal reaches exit_application. An
// ending asked by an event taken while the run's work waits inside it (a click, a key, a close, a
// signal's close) does not cut that work short: it becomes the run's cancel, the handler that
// asked is left, and the work ends at its next look for a cancel with the cancel's line and
// result; the run then ends, whatever the stay-open switches say. While one lives, that work (the
// script) is under way; when it ends with an ending still waiting, the program ends.
class WorkUnderWay {
 public:
  WorkUnderWay();
  ~WorkUnderWay();
  WorkUnderWay(const WorkUnderWay&) = delete;
  WorkUnderWay& operator=(const WorkUnderWay&) = delete;

 private:
  int outer_depth_;
};

class StepPermit;
// The one question that every step which erases or writes the target asks before it starts: the
// program's check before a run's first write is made (RunState::first_write_check), every input
// the user made so far is taken, and a pending cancel or signal ends the script here, before the
// step, with "Canceled by user." and the cancel's result. Under a CancelHold (an erase's
// write-back, an interface rewriting its firmware) it takes nothing: whatever is pending, the
// hold finishes. Its answer is the permit that every erase, write and routine call takes.
[[nodiscard]] StepPermit may_step_start();
// What a call that erases or writes the target, or runs a routine there, takes as its first
// argument: only may_step_start makes one, so no such call is reached without the question. It is
// neither copied nor moved: a step holds the one it was given.
class StepPermit {
 public:
  StepPermit(const StepPermit&) = delete;
  StepPermit& operator=(const StepPermit&) = delete;
  ~StepPermit() = default;

 private:
  StepPermit() = default;
  friend StepPermit may_step_start();
};
// The same without the check before the first write: between commands and at the script's end.
void take_every_pending_cancel();
// The same for the lines of the command file and each turn of a loop that can last: the display's
// input is taken at its usual pace, so that a long run of lines pays no round trip per line, and
// the loop passes only when it has something to take (`ws::busy_pass_due`), not once a line.
void take_pending_cancel();

// Handles pending window messages, then reports whether the user cancelled. The cancel stays
// pending until the script ends: every step after it sees it too, and the command loop ends the
// script with it when the command did not.
bool check_abort();
// The same for a loop that asks once a byte (an upload) or once an exchange (a routine's wait):
// it passes only when something is due, a signal, a cancel or what `ws::busy_pass_due` finds, as a
// pass costs far more than the byte.
bool check_abort_when_due();
// The cancel as check_abort reports it, without handling messages.
bool cancel_requested();
// A cancel or a signal came and was not yet acted on by ending the script.
bool cancel_or_signal_pending();
// While one is alive, check_abort reports no cancel: it waits, pending, until the hold ends.
class CancelHold {
 public:
  CancelHold();
  ~CancelHold();
  CancelHold(const CancelHold&) = delete;
  CancelHold& operator=(const CancelHold&) = delete;
};
// While one is alive, a script that ends first writes its lines before the script's end line:
// what a step under way leaves undone.
class HaltNote {
 public:
  explicit HaltNote(std::function<void()> write);
  ~HaltNote();
  HaltNote(const HaltNote&) = delete;
  HaltNote& operator=(const HaltNote&) = delete;
};
// While one is alive, a cancel or signal that a look inside the command's work takes (a wait, a
// read's retries) ends the script as the command's own cancel does: `halt` says the command's line
// and halts with its result, as the command does between its own steps.
class CommandCancel {
 public:
  explicit CommandCancel(std::function<void()> halt);
  ~CommandCancel();
  CommandCancel(const CommandCancel&) = delete;
  CommandCancel& operator=(const CommandCancel&) = delete;

 private:
  std::function<void()> outer_;
};
// The design's delay, which took no window messages while it waited, takes a cancel as every
// wait of the run does (`wait_taking_cancel`, `foundation/run_waits.h`).
void delay_milliseconds(std::int32_t milliseconds);

// What a run that a signal ended says it cut short: the script, or (the updater) its window.
enum class SignalEnding : std::uint8_t { script, window };

// With or without a display: SIGINT is Esc while a command runs and closes the main window
// otherwise; every other request to end closes the main window (a program holds that close while
// an interface rewrites its firmware); SIGPIPE and SIGXFSZ are ignored. A run whose main thread
// does not answer within a second of the signal (a load that pumps no messages) ends with 1 then,
// and at once on a second signal: either ending undoes what the run made and did not finish
// (`platform::UndoAtOnce`) before the process goes. The handlers stay until the process exits:
// once the run has reached its gate (`exit_application`, `settle_signal_ending`) a signal is only
// counted.
void install_run_signals(std::function<void()> close_main_window, SignalEnding ending);
// From the program's first lines, before the run's signals: SIGPIPE and SIGXFSZ ignored, so a failed
// write is reported as its own error and a reader that goes away ends nothing.
void ignore_failed_write_signals();
// The requests to end: every signal whose default action ends or dumps the process, less SIGKILL,
// which nothing catches, SIGPIPE and SIGXFSZ (ignored), and the watchdog's SIGALRM. A fault's
// signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS, SIGABRT) is one only when another
// process sends it; the program's own fault keeps the action it had.
std::vector<int> requests_to_end();
// The signals' close for a program whose window is its main form: posted as its close box does;
// before the window exists there is nothing to close and the loop ends.
void close_main_form();
// While one is alive, that second waits and so does every further signal: work that must not be
// cut off halfway (an interface rewriting its own firmware) finishes first. Only SIGKILL cuts it.
class SignalEndingHold {
 public:
  SignalEndingHold();
  ~SignalEndingHold();
  SignalEndingHold(const SignalEndingHold&) = delete;
  SignalEndingHold& operator=(const SignalEndingHold&) = delete;
};
// A SignalEndingHold is alive.
bool signal_ending_held();
// A signal that asks the run to end came since the signals were installed.
bool signal_received();
// The script ended after a signal, or a window takes the close it held: the run is ending through
// the gate, so the watchdog, which is there for a main thread that cannot answer, no longer ends it.
void signal_ending_taken();
// The open log, to which the watchdog writes its line as it writes it to stderr; -1 when none.
void note_open_log(int descriptor);
// The open log's last line is not ended yet: the watchdog's line starts on a line of its own.
void note_log_line_open(bool open);
// The script ended with `result` before any signal came: a signal from now on ends the program
// with it.
void note_script_ended(std::int32_t result);
// After a signal that came before the script completed, the run exits with the
// cancel result (or the failure the script ended with) and says so on stderr; one that came
// before a success was written is never dropped. After one that came once the script had ended,
// the run keeps the script's result and says the signal came after it.
void settle_signal_ending();

}  // namespace vx
