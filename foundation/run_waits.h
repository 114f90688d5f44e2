#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "platform/atomic_file.h"
#include "platform/slow_reader_writes.h"

namespace vx::platform {
class FileLock;
class Process;
class UdpSocket;
class WakeSignal;
struct ReceivedDatagram;
}  // namespace vx::platform

// The run's waits that can outlast the display's pace: delays, resets, power cycles. Each takes
// the user's cancel and a signal as the command loops do.
namespace vx {

// A wait of `microseconds` that looks for a cancel (`look_for_cancel_in_wait`) every slice of its
// own time; one no longer than a slice does not look: the loop it is part of does. `each_pass`
// keeps serviced what the wait must keep going (a serial port's events): a real clock sleeps
// between looks, so it runs at each look and through the wait's last 2 ms.
void wait_taking_cancel(std::int64_t microseconds, const std::function<void()>& each_pass = {});

// A poll that can outlast the display's pace (a target that is to stop, a line that is to drain):
// each pass looks for a cancel (`look_for_cancel_in_wait`) once a slice of its own time has passed
// since it started or last looked. The exchange a pass makes is never cut.
class PollTakingCancel {
 public:
  PollTakingCancel();
  void pass();

 private:
  std::int64_t next_look_us_;
};

// A pipe or a device named as the log or an upload that takes no more now. Inside a step that
// must end whole (an erase's write-back) nothing waits: the bytes are kept for the next write.
// Elsewhere the write waits for the reader, taking the user's input where the run has a window to
// take it from; a cancel, a signal or a close gives the write up (the file's failure), so that the
// run takes the cancel at its next look and a stopped reader never holds its ending. Installed at
// the run's start.
platform::SlowReader wait_for_slow_reader(int fd);

// What the waits module keeps between its calls; a test starts from `reset_run_waits_state`.
struct RunWaitsState {
  // A write that waits for its reader takes input; a line a window's handler writes meanwhile
  // joins the bytes it waits to write rather than waiting again inside it.
  bool slow_reader_waiting = false;
};
RunWaitsState& run_waits_state();
void reset_run_waits_state();

// One look of a wait or a poll. Where the run may end there (a run with a script, before the
// script has finished, outside a hold: an erase's write-back, an interface update), every input
// made so far is taken and a pending cancel or signal ends the script with "Canceled by user."
// and 1. Elsewhere it does nothing.
void look_for_cancel_in_wait();

// While one is alive, the main thread waits for an interface that works on its own (a reset it
// times itself) or for a step that must end whole (a power cycle): the signal watchdog's second
// waits for its end, after which the run takes the signal with its line
// (`look_for_cancel_in_wait`). A second signal still ends the run at once.
class InterfaceAnswerAwaited {
 public:
  InterfaceAnswerAwaited();
  ~InterfaceAnswerAwaited();
  InterfaceAnswerAwaited(const InterfaceAnswerAwaited&) = delete;
  InterfaceAnswerAwaited& operator=(const InterfaceAnswerAwaited&) = delete;
};

// A poll for an interface's answer in the midst of an exchange (a reply, a line that drains, a
// device that comes back): it is never cut and takes no cancel. Once it has outlasted the
// display's pace the watchdog waits for the answer (InterfaceAnswerAwaited); the run takes a signal
// at its next look, its second starting again from the answer.
class AnswerPoll {
 public:
  AnswerPoll();
  // A pass whose own exchange takes the time (a port read, a register read over the link).
  void pass();
  // A pass that only looks at what has come in (a buffer, a count): it waits a step, spinning
  // while the answer is due within microseconds and sleeping once the poll has lasted. The
  // microseconds it slept, 0 when it spun: a poll bounded by a count counts them.
  std::int64_t idle_pass();
  // A pass that waits for what a port's own threads tell (bytes come in, the output sent): it
  // sleeps until `signal` is given or `limit_us` has passed, never longer than the display's pace;
  // without a signal (no port) it sleeps its time.
  void wait_pass(platform::WakeSignal* signal, std::int64_t limit_us = std::numeric_limits<std::int64_t>::max());

 private:
  std::int64_t start_us_;
  std::optional<InterfaceAnswerAwaited> awaited_;
};

// An InterfaceAnswerAwaited is alive: the watchdog waits.
bool interface_answer_awaited();

// The waits for a reply that may be lost, and for the retries after it (a request sent again, a
// transfer tried again, a reply waited for once more): each pass keeps the watchdog waiting as an
// AnswerPoll does; once a reply was lost (`lost`), each pass also looks for a cancel at the
// display's pace where the run may end, as a PollTakingCancel does. A link that leaves a cut
// reply unable to pass for another's (a block number, stale bytes waited out) looks from its
// first wait (`Cut::from_start`).
class ReplyWaits {
 public:
  enum class Cut : bool { once_lost, from_start };
  explicit ReplyWaits(Cut cut = Cut::once_lost);
  void pass();
  std::int64_t idle_pass();
  void wait_pass(platform::WakeSignal* signal, std::int64_t limit_us = std::numeric_limits<std::int64_t>::max());
  void lost();

 private:
  AnswerPoll answer_;
  std::optional<PollTakingCancel> looks_;
};

// A wait for what another process does (a lock it holds): it passes in real time whatever clock
// the run uses and, where the run may end, looks for a cancel at the display's pace.
void wait_on_another_process(std::int64_t microseconds);

// The platform's calls that can block for a time take a key only this module makes
// (platform/wait_key.h); these are the run's ways to them.

// A datagram awaited for `timeout_ms` outside an exchange (the replies to a broadcast): the wait
// looks for a cancel as a PollTakingCancel does.
platform::ReceivedDatagram receive_taking_cancel(platform::UdpSocket& socket, std::span<std::uint8_t> buffer,
                                                 std::uint32_t timeout_ms);
// An exchange's reply awaited for `timeout_ms`: each slice of the wait is a pass of `waits`, which
// cuts it as `waits` was told (from its start, or only once a reply was lost).
platform::ReceivedDatagram receive_reply(platform::UdpSocket& socket, std::span<std::uint8_t> buffer,
                                         std::uint32_t timeout_ms, ReplyWaits& waits);
// Waits at most `microseconds` for another program to end (it may have when this returns), looking
// for a cancel at the display's pace.
void wait_for_program(const platform::Process& program, std::int64_t microseconds);
// Locks the file another run may hold (`platform::FileLock::acquire`), trying for `patience_ms` of
// real time: between tries it waits on the other process (`wait_on_another_process`).
bool wait_for_file_lock(platform::FileLock& lock, const std::string& path, std::uint32_t patience_ms,
                        const std::function<void()>& waiting, const std::function<bool()>& stop);

// Commits a file written whole (`platform::FileReplacement::commit`): a copy over a file that
// another writer is copying over waits on that writer (`wait_on_another_process`).
bool commit_whole_file(platform::FileReplacement& file,
                       platform::FileReplacement::Taking taking = platform::FileReplacement::Taking::any_file);

// A pause in the midst of an exchange (a device that leaves the bus and comes back, a line that
// settles): it sleeps, is never cut and, when it outlasts the display's pace, the watchdog waits
// for its end. A pause of 0 gives the processor away once (a port's worker threads run).
void pause_in_exchange(std::int64_t microseconds);

// A wait of a few microseconds that paces an exchange (a strobe, a command's start): it spins.
void delay_microseconds(std::int64_t microseconds);

}  // namespace vx
