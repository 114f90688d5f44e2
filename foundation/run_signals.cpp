#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "foundation/run_control.h"
#include "foundation/run_waits.h"
#include "platform/dialogs.h"
#include "platform/ws/application.h"

namespace vx {
namespace {

constexpr std::uint8_t escape_key = 27;

// The handler only writes the signal's number into a pipe; the message loop
// reads it on the main thread, where the run state may be touched.
struct RunSignals {
  int read_end = -1;
  std::function<void()> close_main_window;
  struct sigaction previous_interrupt {};
  struct sigaction previous_terminate {};
  struct sigaction previous_hang_up {};
};

// What the line names as cut short: the programmer's script, or the updater's window.
std::string_view ended_by_signal(SignalEnding ending) {
  return ending == SignalEnding::script ? ": ended by a signal before the script completed.\n"
                                        : ": ended by a signal; its window was closed.\n";
}

RunSignals signals_state;
// Written by the handler as it is: the program's name and the line, made when the signals are installed.
std::array<char, 160> ending_line{};
std::atomic<std::size_t> ending_line_length{0};
std::atomic<int> signal_write_end{-1};
std::atomic<int> signals_received{0};
std::atomic<int> ending_holds{0};
std::atomic<int> answers_awaited{0};
std::atomic<bool> ending_taken{false};
std::atomic<int> open_log{-1};

// The log's lines end in CR LF; its earlier writes were flushed as they were made.
void write_ending_line_to_log() {
  const int log = open_log.load();
  const std::size_t length = ending_line_length.load();
  if (log < 0 || length == 0) return;
  std::array<char, ending_line.size() + 1> line{};
  std::memcpy(line.data(), ending_line.data(), length - 1);
  line[length - 1] = '\r';
  line[length] = '\n';
  if (write(log, line.data(), length + 1) < 0) {
    // The log cannot take it; stderr has it.
  }
}

[[noreturn]] void end_now() {
  if (write(STDERR_FILENO, ending_line.data(), ending_line_length.load()) < 0) {
    // Nothing is left to tell it to.
  }
  write_ending_line_to_log();
  _exit(result::cancelled.code);
}

void on_alarm(int) {
  // The main thread answered: the run ends through the gate, with its lines.
  if (ending_taken.load()) return;
  if (ending_holds.load() > 0 || answers_awaited.load() > 0) {
    alarm(1);
    return;
  }
  end_now();
}

void on_signal(int number) {
  const int saved_errno = errno;
  // A question on the screen answers the signal as No: the run ends as the signal asks.
  platform::answer_dialogs_unattended();
  // A closed terminal sends two hang-ups: an interface cut mid-update falls back to its old firmware.
  if (signals_received.fetch_add(1) > 0 && ending_holds.load() == 0) end_now();
  const int fd = signal_write_end.load();
  const auto byte = static_cast<unsigned char>(number);
  if (fd >= 0 && write(fd, &byte, 1) < 0) {
    // A full pipe already holds a signal that will be acted on.
  }
  // The message loop may not run for a while (a load, a blocked read): the run ends anyway.
  alarm(1);
  errno = saved_errno;
}

void act_on_signals() {
  unsigned char number = 0;
  while (read(signals_state.read_end, &number, 1) == 1) {
    RunState& run = run_state();
    if (number == SIGINT && run.command_running) {
      run.last_key = escape_key;
      run.abort_flag = true;
    } else if (signals_state.close_main_window) {
      // After the script the close is all that is left: the main thread has answered, however
      // long the close then takes on a busy machine.
      if (run.script_finished) signal_ending_taken();
      signals_state.close_main_window();
    }
  }
}

}  // namespace

void install_run_signals(std::function<void()> close_main_window, SignalEnding ending) {
  remove_run_signals();
  signals_received.store(0);
  ending_taken.store(false);
  platform::attend_dialogs();
  const std::string_view program = program_invocation_short_name;
  const std::string_view ended = ended_by_signal(ending);
  const std::size_t length = std::min(program.size(), ending_line.size() - ended.size());
  std::memcpy(ending_line.data(), program.data(), length);
  std::memcpy(ending_line.data() + length, ended.data(), ended.size());
  ending_line_length.store(length + ended.size());
  int ends[2];
  if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return;
  signals_state.read_end = ends[0];
  signal_write_end.store(ends[1]);
  signals_state.close_main_window = std::move(close_main_window);
  ws::watch_descriptor(signals_state.read_end, act_on_signals);

  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &signals_state.previous_interrupt);
  sigaction(SIGTERM, &action, &signals_state.previous_terminate);
  // A closed terminal or a stopped session: ended as SIGTERM ends the run, never halfway.
  sigaction(SIGHUP, &action, &signals_state.previous_hang_up);
  struct sigaction alarm_action {};
  alarm_action.sa_handler = on_alarm;
  sigemptyset(&alarm_action.sa_mask);
  sigaction(SIGALRM, &alarm_action, nullptr);
}

bool signal_received() { return signals_received.load() > 0; }

void signal_ending_taken() { ending_taken.store(true); }

void note_open_log(int descriptor) { open_log.store(descriptor); }

void settle_signal_ending() {
  RunState& run = run_state();
  // Only a signal after a script's success has nothing left to cut short.
  if (signals_received.load() == 0 || (run.script_finished && run.exit_code == 0 && !run.signalled_before_finish)) {
    return;
  }
  if (run.exit_code == 0) run.exit_code = result::cancelled.code;
  std::fwrite(ending_line.data(), 1, ending_line_length.load(), stderr);
}

SignalEndingHold::SignalEndingHold() { ending_holds.fetch_add(1); }
// The run gets its second from the end of the held work, as if the signal came then.
SignalEndingHold::~SignalEndingHold() {
  if (ending_holds.fetch_sub(1) == 1 && signals_received.load() > 0 && !ending_taken.load()) alarm(1);
}

bool signal_ending_held() { return ending_holds.load() > 0; }

InterfaceAnswerAwaited::InterfaceAnswerAwaited() { answers_awaited.fetch_add(1); }
// As after a hold: the second starts again from the answer.
InterfaceAnswerAwaited::~InterfaceAnswerAwaited() {
  if (answers_awaited.fetch_sub(1) == 1 && signals_received.load() > 0 && !ending_taken.load()) alarm(1);
}

void remove_run_signals() {
  if (signals_state.read_end < 0) return;
  alarm(0);
  signal(SIGALRM, SIG_DFL);
  sigaction(SIGINT, &signals_state.previous_interrupt, nullptr);
  sigaction(SIGTERM, &signals_state.previous_terminate, nullptr);
  sigaction(SIGHUP, &signals_state.previous_hang_up, nullptr);
  ws::unwatch_descriptor(signals_state.read_end);
  close(signal_write_end.exchange(-1));
  close(signals_state.read_end);
  signals_state = RunSignals{};
  signals_received.store(0);
}

}  // namespace vx
