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
#include "platform/ws/display_server.h"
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

// A reader that went away and a file at its size limit fail their write, which the run reports
// as its own error, instead of ending the run without a word.
constexpr std::array<int, 2> ignored_signals{SIGPIPE, SIGXFSZ};

// The signals whose default action neither ends nor dumps the process: it ignores them, stops or
// goes on.
bool default_keeps_process(int number) {
  switch (number) {
    case SIGCHLD:
    case SIGCONT:
    case SIGSTOP:
    case SIGTSTP:
    case SIGTTIN:
    case SIGTTOU:
    case SIGURG:
    case SIGWINCH:
      return true;
    default:
      return false;
  }
}

// What a fault raises: the processor's (a bad access, an illegal instruction, a division, a trap,
// a refused system call) or the program's own abort. Sent by another process, each is a request.
bool raised_by_a_fault(int number) {
  switch (number) {
    case SIGSEGV:
    case SIGBUS:
    case SIGILL:
    case SIGFPE:
    case SIGTRAP:
    case SIGSYS:
    case SIGABRT:
      return true;
    default:
      return false;
  }
}

bool sent_by_another_process(const siginfo_t& info) {
  const bool sent = info.si_code == SI_USER || info.si_code == SI_QUEUE || info.si_code == SI_TKILL;
  return sent && info.si_pid != getpid();
}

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

// The program's own fault goes on to the action it had before (a core dump, a checker's report): a
// fault of the processor happens again as the faulting instruction runs again, an abort or a
// signal the program sent itself is sent again, both once this handler has returned.
void let_fault_go_on(int number, const siginfo_t& info) {
  sigaction(number, &signals_state.previous[static_cast<std::size_t>(number)], nullptr);
  if (info.si_code <= 0) raise(number);
}

void on_signal(int number, siginfo_t* info, void*) {
  if (raised_by_a_fault(number) && !sent_by_another_process(*info)) {
    let_fault_go_on(number, *info);
    return;
  }
  const int saved_errno = errno;
  // Past the gate the run is ending its own way: a further signal is only counted.
  if (ending_taken.load()) {
    signals_received.fetch_add(1);
    errno = saved_errno;
    return;
  }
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
  if (signals_state.changed[at]) {
    sigaction(number, &action, nullptr);
    return;
  }
  signals_state.changed[at] = sigaction(number, &action, &signals_state.previous[at]) == 0;
}

// The pipe from the handler to the message loop; made once, as the handlers stay until the process exits.
bool open_signal_pipe() {
  if (signals_state.read_end >= 0) return true;
  int ends[2];
  if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return false;
  signals_state.read_end = ends[0];
  signal_write_end.store(ends[1]);
  ws::watch_descriptor(signals_state.read_end, act_on_signals);
  return true;
}

}  // namespace

std::vector<int> requests_to_end() {
  std::vector<int> numbers;
  for (int number = 1; number <= SIGRTMAX; ++number) {
    struct sigaction current {};
    // Nothing catches SIGKILL; the C library keeps a few numbers below SIGRTMIN for itself.
    if (number == SIGKILL || sigaction(number, nullptr, &current) != 0) continue;
    if (default_keeps_process(number) || number == SIGALRM) continue;
    if (std::find(ignored_signals.begin(), ignored_signals.end(), number) != ignored_signals.end()) continue;
    numbers.push_back(number);
  }
  return numbers;
}

void ignore_failed_write_signals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (const int number : ignored_signals) sigaction(number, &ignore, nullptr);
}

void install_run_signals(std::function<void()> close_main_window, SignalEnding ending) {
  signals_received.store(0);
  ending_taken.store(false);
  script_exit_status.store(-1);
  platform::attend_dialogs();
  const std::string_view program = program_invocation_short_name;
  ending_line.make(program, ended_by_signal(ending));
  after_script_line.make(program, ended_after_script);
  if (!open_signal_pipe()) return;
  signals_state.close_main_window = std::move(close_main_window);
  // A signal during the start-up's look for a display makes the run headless and ends it at its gate.
  ws::install_connect_wait_stop(signal_received);

  struct sigaction action {};
  action.sa_sigaction = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART | SA_SIGINFO;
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
  signal_ending_taken();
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

}  // namespace vx
