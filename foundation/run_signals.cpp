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
#include <vector>

#include "foundation/exit_code.h"
#include "foundation/run_control.h"
#include "foundation/run_waits.h"
#include "platform/dialogs.h"
#include "platform/undo_at_once.h"
#include "platform/ws/application.h"
#include "platform/ws/form.h"
#include "platform/ws/messages.h"

namespace vx {
namespace {

constexpr std::uint8_t escape_key = 27;

// The handler only writes the signal's number into a pipe; the message loop
// reads it on the main thread, where the run state may be touched.
struct RunSignals {
  int read_end = -1;
  std::function<void()> close_main_window;
  // What each signal the run changed did before, by number.
  std::array<struct sigaction, NSIG> previous{};
  std::array<bool, NSIG> changed{};
};

// Every signal whose default ends the process is a request to end the run, sent from outside:
// SIGALRM is the watchdog's own, and the faults the program raises itself (SIGSEGV, SIGBUS,
// SIGILL, SIGFPE, SIGABRT) keep their default.
std::vector<int> requests_to_end() {
  std::vector<int> numbers{SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGPWR, SIGXCPU, SIGVTALRM, SIGPROF};
  for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) numbers.push_back(number);
  return numbers;
}

// A reader that went away and a file at its size limit fail their write, which the run reports
// as its own error, instead of ending the run without a word.
constexpr std::array<int, 2> ignored_signals{SIGPIPE, SIGXFSZ};

// What the line names as cut short: the programmer's script, or the updater's window.
std::string_view ended_by_signal(SignalEnding ending) {
  return ending == SignalEnding::script ? ": ended by a signal before the script completed.\n"
                                        : ": ended by a signal; its window was closed.\n";
}

constexpr std::string_view ended_after_script = ": ended by a signal after its script ended.\n";

// Written by the handler as it is: the program's name and the line, made when the signals are installed.
struct EndingLine {
  std::array<char, 160> text{};
  std::atomic<std::size_t> length{0};

  void make(std::string_view program, std::string_view ended) {
    const std::size_t kept = std::min(program.size(), text.size() - ended.size());
    std::memcpy(text.data(), program.data(), kept);
    std::memcpy(text.data() + kept, ended.data(), ended.size());
    length.store(kept + ended.size());
  }
};

RunSignals signals_state;
EndingLine ending_line, after_script_line;
// What the process exits with once its script has ended unsignalled; -1 before.
std::atomic<int> script_exit_status{-1};
std::atomic<int> signal_write_end{-1};
std::atomic<int> signals_received{0};
std::atomic<int> ending_holds{0};
std::atomic<int> answers_awaited{0};
std::atomic<bool> ending_taken{false};
std::atomic<int> open_log{-1};
std::atomic<bool> log_line_open{false};

// The log's lines end in CR LF; its earlier writes were flushed as they were made. A line the run
// left open ("Erasing ... ") is ended first: the ending's line stands on its own.
void write_ending_line_to_log(const EndingLine& ending) {
  const int log = open_log.load();
  const std::size_t length = ending.length.load();
  if (log < 0 || length == 0) return;
  std::array<char, std::tuple_size_v<decltype(ending.text)> + 3> line{};
  std::size_t start = 0;
  if (log_line_open.load()) {
    line[start++] = '\r';
    line[start++] = '\n';
  }
  std::memcpy(line.data() + start, ending.text.data(), length - 1);
  line[start + length - 1] = '\r';
  line[start + length] = '\n';
  if (write(log, line.data(), start + length + 1) < 0) {
    // The log cannot take it; stderr has it.
  }
}

// An ending that cannot wait for the run: what the run made and did not finish is undone first
// (a new file beside the one it would replace, a serial number reserved and not yet written).
// A script that has ended keeps its result.
[[noreturn]] void end_now() {
  platform::undo_at_once();
  const int script_status = script_exit_status.load();
  const EndingLine& ending = script_status < 0 ? ending_line : after_script_line;
  if (write(STDERR_FILENO, ending.text.data(), ending.length.load()) < 0) {
    // Nothing is left to tell it to.
  }
  write_ending_line_to_log(ending);
  _exit(script_status < 0 ? result::cancelled.code : script_status);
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

void change_signal(int number, const struct sigaction& action) {
  const auto at = static_cast<std::size_t>(number);
  signals_state.changed[at] = sigaction(number, &action, &signals_state.previous[at]) == 0;
}

}  // namespace

void install_run_signals(std::function<void()> close_main_window, SignalEnding ending) {
  remove_run_signals();
  signals_received.store(0);
  ending_taken.store(false);
  script_exit_status.store(-1);
  platform::attend_dialogs();
  const std::string_view program = program_invocation_short_name;
  ending_line.make(program, ended_by_signal(ending));
  after_script_line.make(program, ended_after_script);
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
  // A closed terminal, a stopped session, Ctrl-\ or a kill: each ends the run as SIGTERM does, never halfway.
  for (const int number : requests_to_end()) change_signal(number, action);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (const int number : ignored_signals) change_signal(number, ignore);
  struct sigaction alarm_action {};
  alarm_action.sa_handler = on_alarm;
  sigemptyset(&alarm_action.sa_mask);
  sigaction(SIGALRM, &alarm_action, nullptr);
}

void close_main_form() {
  if (ws::Form* main = ws::main_form()) {
    ws::post_message(main->handle(), ws::msg::close);
  } else {
    end_with_no_window_to_close();
  }
}

bool signal_received() { return signals_received.load() > 0; }

void signal_ending_taken() { ending_taken.store(true); }

void note_open_log(int descriptor) {
  open_log.store(descriptor);
  log_line_open.store(false);
}

void note_log_line_open(bool open) { log_line_open.store(open); }

void note_script_ended(std::int32_t result) { script_exit_status.store(process_exit_code(result)); }

void settle_signal_ending() {
  RunState& run = run_state();
  if (signals_received.load() == 0) return;
  // A signal after the script's end has nothing left to cut short: the script's result stands.
  if (run.script_finished && !run.signalled_before_finish) {
    std::fwrite(after_script_line.text.data(), 1, after_script_line.length.load(), stderr);
    return;
  }
  if (run.exit_code == 0) run.exit_code = result::cancelled.code;
  std::fwrite(ending_line.text.data(), 1, ending_line.length.load(), stderr);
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

bool interface_answer_awaited() { return answers_awaited.load() > 0; }

void remove_run_signals() {
  if (signals_state.read_end < 0) return;
  alarm(0);
  signal(SIGALRM, SIG_DFL);
  for (int number = 1; number < NSIG; ++number) {
    if (signals_state.changed[static_cast<std::size_t>(number)]) {
      sigaction(number, &signals_state.previous[static_cast<std::size_t>(number)], nullptr);
    }
  }
  ws::unwatch_descriptor(signals_state.read_end);
  close(signal_write_end.exchange(-1));
  close(signals_state.read_end);
  signals_state = RunSignals{};
  signals_received.store(0);
}

}  // namespace vx
