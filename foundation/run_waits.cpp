#include "foundation/run_waits.h"

#include <algorithm>

#include "foundation/microsecond_timer.h"
#include "foundation/run_control.h"
#include "foundation/run_state.h"
#include "platform/clock.h"
#include "platform/file_lock.h"
#include "platform/net.h"
#include "platform/process.h"
#include "platform/wait_key.h"
#include "platform/wake_signal.h"
#include "platform/ws/application.h"

namespace vx {

// The waits module's key to the platform's calls that can block for a time.
class PlatformWaits {
 public:
  static platform::WaitKey key() { return platform::WaitKey(); }
};

namespace {

// The display's pace: a cancel made during a wait is taken within this much of the wait's time.
constexpr std::int64_t wait_look_interval_us = 10'000;
// A real clock's wait_step busy-waits the last 2 ms before the end it is given.
constexpr std::int64_t busy_end_margin_us = 2'000;
// An answer due within this long is polled for busily; later, each idle pass sleeps a step.
constexpr std::int64_t answer_spin_us = 1'000;
constexpr std::uint64_t answer_sleep_us = 250;

bool wait_may_end_run() {
  const RunState& run = run_state();
  return run.waits_take_cancel && !run.script_finished && !run.program_ending && run.cancel_holds == 0 &&
         !signal_ending_held();
}

// A platform call's pause between its looks at another process's lock.
void pause_for_another_process(std::uint32_t milliseconds) { wait_on_another_process(std::int64_t{milliseconds} * 1000); }

RunWaitsState& waits_state() {
  static RunWaitsState instance;
  return instance;
}

}  // namespace

RunWaitsState& run_waits_state() { return waits_state(); }
void reset_run_waits_state() { waits_state() = RunWaitsState{}; }

void look_for_cancel_in_wait() {
  if (wait_may_end_run()) take_every_pending_cancel();
}

PollTakingCancel::PollTakingCancel() : next_look_us_(elapsed_microseconds() + wait_look_interval_us) {}

void PollTakingCancel::pass() {
  const std::int64_t now = elapsed_microseconds();
  if (now < next_look_us_) return;
  next_look_us_ = now + wait_look_interval_us;
  look_for_cancel_in_wait();
}

platform::SlowReader wait_for_slow_reader(int fd) {
  const RunState& run = run_state();
  if (run.cancel_holds > 0 || signal_ending_held()) return platform::SlowReader::keep;
  // A line written by a window's handler while this wait takes input joins the bytes it waits to write.
  bool& waiting = waits_state().slow_reader_waiting;
  if (waiting) return platform::SlowReader::keep;
  waiting = true;
  const struct Done {
    bool& waiting;
    ~Done() { waiting = false; }
  } done{waiting};
  for (;;) {
    if (platform::writable_within(PlatformWaits::key(), fd, wait_look_interval_us)) return platform::SlowReader::writable;
    // The run takes a cancel at its next look, with its line; it never waits on a reader for it.
    if (cancel_or_signal_pending() || ws::terminated()) return platform::SlowReader::give_up;
    if (run.waits_take_cancel && !run.program_ending) ws::process_messages_taking_all_input();
  }
}

AnswerPoll::AnswerPoll() : start_us_(elapsed_microseconds()) {}

void AnswerPoll::pass() {
  if (!awaited_ && elapsed_microseconds() - start_us_ >= wait_look_interval_us) awaited_.emplace();
}

std::int64_t AnswerPoll::idle_pass() {
  pass();
  const std::int64_t before = elapsed_microseconds();
  if (before - start_us_ < answer_spin_us) {
    platform::clock().spin();
    return 0;
  }
  platform::clock().sleep_microseconds(answer_sleep_us);
  return elapsed_microseconds() - before;
}

void AnswerPoll::wait_pass(platform::WakeSignal* signal, std::int64_t limit_us) {
  pass();
  const auto limit = static_cast<std::uint64_t>(std::clamp<std::int64_t>(limit_us, 0, wait_look_interval_us));
  if (signal == nullptr) return platform::clock().sleep_microseconds(limit);
  signal->wait(PlatformWaits::key(), limit);
}

ReplyWaits::ReplyWaits(Cut cut) {
  if (cut == Cut::from_start) looks_.emplace();
}

void ReplyWaits::pass() {
  answer_.pass();
  if (looks_) looks_->pass();
}

std::int64_t ReplyWaits::idle_pass() {
  const std::int64_t slept = answer_.idle_pass();
  if (looks_) looks_->pass();
  return slept;
}

void ReplyWaits::wait_pass(platform::WakeSignal* signal, std::int64_t limit_us) {
  answer_.wait_pass(signal, limit_us);
  if (looks_) looks_->pass();
}

void ReplyWaits::lost() {
  if (!looks_) looks_.emplace();
}

void wait_on_another_process(std::int64_t microseconds) {
  for (std::int64_t left = microseconds; left > 0; left -= wait_look_interval_us) {
    // A block on no descriptors passes in real time on every clock; a signal ends it early.
    platform::clock().wait_readable({}, static_cast<std::uint64_t>(std::min(left, wait_look_interval_us)));
    look_for_cancel_in_wait();
  }
}

platform::ReceivedDatagram receive_taking_cancel(platform::UdpSocket& socket, std::span<std::uint8_t> buffer,
                                                 std::uint32_t timeout_ms) {
  PollTakingCancel looks;
  return socket.receive(PlatformWaits::key(), buffer, timeout_ms, [&looks] { looks.pass(); });
}

platform::ReceivedDatagram receive_reply(platform::UdpSocket& socket, std::span<std::uint8_t> buffer,
                                         std::uint32_t timeout_ms, ReplyWaits& waits) {
  return socket.receive(PlatformWaits::key(), buffer, timeout_ms, [&waits] { waits.pass(); });
}

void wait_for_program(const platform::Process& program, std::int64_t microseconds) {
  for (std::int64_t left = microseconds; left > 0; left -= wait_look_interval_us) {
    const auto slice = static_cast<std::uint64_t>(std::min(left, wait_look_interval_us));
    if (program.wait_until_changed(PlatformWaits::key(), slice)) return;
    look_for_cancel_in_wait();
  }
}

bool wait_for_file_lock(platform::FileLock& lock, const std::string& path, std::uint32_t patience_ms,
                        const std::function<void()>& waiting, const std::function<bool()>& stop) {
  return lock.acquire(PlatformWaits::key(), path, patience_ms, waiting, stop, pause_for_another_process);
}

bool commit_whole_file(platform::FileReplacement& file, platform::FileReplacement::Taking taking) {
  return file.commit(PlatformWaits::key(), taking, pause_for_another_process);
}

void pause_in_exchange(std::int64_t microseconds) {
  // Nothing in the pause looks: one that outlasts the display's pace keeps the watchdog waiting throughout.
  std::optional<InterfaceAnswerAwaited> awaited;
  if (microseconds > wait_look_interval_us) awaited.emplace();
  platform::clock().sleep_microseconds(static_cast<std::uint64_t>(std::max<std::int64_t>(microseconds, 0)));
}

void delay_microseconds(std::int64_t microseconds) {
  if (microseconds == 0) return;
  const std::int64_t start = elapsed_microseconds();
  for (std::int64_t waited = 0; waited <= microseconds; waited = elapsed_microseconds() - start) {
    platform::clock().wait_step(static_cast<std::uint64_t>(microseconds + 1 - waited));
  }
}

void wait_taking_cancel(std::int64_t microseconds, const std::function<void()>& each_pass) {
  if (microseconds == 0) return;
  // Where the run may not end here, nothing can change that before the wait ends: it steps to its end.
  const bool looks = microseconds > wait_look_interval_us && wait_may_end_run();
  const std::int64_t start = elapsed_microseconds();
  std::int64_t next_look = wait_look_interval_us;
  for (std::int64_t waited = 0; waited <= microseconds; waited = elapsed_microseconds() - start) {
    if (looks && waited >= next_look) {
      take_every_pending_cancel();
      next_look = waited + wait_look_interval_us;
    }
    if (each_pass) each_pass();
    // A virtual clock jumps to the end of a step: a long wait steps toward its next look, so that
    // it looks in virtual time too. The margin keeps a real clock from busy-waiting before a look
    // as it does before the wait's own end.
    const std::int64_t to_end = microseconds + 1 - waited;
    const std::int64_t step = looks ? std::min(to_end, next_look - waited + busy_end_margin_us) : to_end;
    platform::clock().wait_step(static_cast<std::uint64_t>(std::max<std::int64_t>(step, 0)));
  }
  // A cancel made in the wait's last stretch is the wait's too.
  if (looks) take_every_pending_cancel();
}

}  // namespace vx
