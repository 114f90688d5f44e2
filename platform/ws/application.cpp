/*
 * Runs a message loop on the main thread. Other threads push posted messages, input and sent
 * messages into locked queues, then write to an eventfd. Each pass runs next-pass work and handles
 * the started display's events. It then takes sent, posted and input items one at a time, paints
 * and fires due timers. Between passes, wait_for_work blocks on the eventfd, the watched
 * descriptors and the display until work arrives or the next timer falls due. A sender off the
 * main thread polls its message's stage until the main thread answers it.
 */
#include "platform/ws/application.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/ws/dispatch.h"
#include "platform/ws/display.h"
#include "platform/ws/display_backend.h"
#include "platform/ws/display_server.h"
#include "platform/ws/form.h"
#include "platform/ws/messages.h"
#include "platform/ws/window.h"

namespace vx::ws {
namespace {

using detail::deliver;
using detail::dispatch_taken;
using detail::next_timer_due;
using detail::QueuedInput;
using detail::route_input;

// How often a thread waiting for its sent message looks for the answer.
constexpr std::uint64_t answer_poll_us = 1'000;
// How often work that passes only when due (`busy_pass_due`) lets a pass look at the watched
// descriptors: a shell's end or another instance's record waits no longer than a display's events.
constexpr std::uint64_t watched_pace_us = 10'000;

struct SentMessage {
  // queued until a pass takes it and running while delivered. It ends answered, or failed when its
  // window is gone, the sender timed out or the application was reset.
  enum class Stage { queued, running, answered, failed };
  Message message;
  Stage stage = Stage::queued;
  LResult result = 0;
};

struct ApplicationState {
  // The thread that first reaches application_state is the main thread until reset_application
  // records another.
  ApplicationState() : wake_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), main_thread(std::this_thread::get_id()) {}

  // Guards the three queues and the stage of every sent message.
  std::mutex mutex;
  std::deque<Message> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::deque<QueuedInput> input;
  std::atomic<bool> terminated{false};
  // Set by every wake; a pass clears it when it leaves the queues empty.
  std::atomic<bool> woken{false};
  // Nonblocking, so drain_wake never blocks; the descriptor stays readable for wait_for_work until
  // it is drained.
  const int wake_fd;
  std::atomic<std::thread::id> main_thread;

  // Main thread only.
  MessageHook hook;
  ExceptionHandler exception_handler;
  WindowHandle main_form = no_window;
  bool show_main_form = true;
  std::map<int, std::function<void()>> watched;
  // When poll_watched last ran; busy_pass_due paces its checks from this time.
  std::uint64_t watched_looked_at_us = 0;
  std::vector<std::function<void()>> next_pass;
  int headless = -1;  // -1: not decided yet
  // Messages being handled, one inside another's wait.
  int delivering = 0;
};

ApplicationState& application_state() {
  static ApplicationState instance;
  return instance;
}

bool on_main_thread() { return std::this_thread::get_id() == application_state().main_thread; }

std::uint64_t now_us() { return platform::clock().monotonic_microseconds(); }

void wake() {
  application_state().woken = true;
  // The write makes the eventfd readable, which ends the poll in wait_for_work.
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(application_state().wake_fd, &one, sizeof one);
}

void drain_wake() {
  std::uint64_t count = 0;
  // Reading resets the counter, so every wake since the last drain is taken at once.
  [[maybe_unused]] const ssize_t got = read(application_state().wake_fd, &count, sizeof count);
}

bool take_sent() {
  ApplicationState& s = application_state();
  std::shared_ptr<SentMessage> sent;
  {
    std::lock_guard lock(s.mutex);
    if (s.sent.empty()) return false;
    sent = s.sent.front();
    s.sent.pop_front();
    // Marked running before delivery, under the lock, so a timed-out sender no longer finds it in
    // the queue.
    sent->stage = SentMessage::Stage::running;
  }
  // Delivered without the lock, so the handler may post or send in turn.
  Message message = sent->message;
  const bool exists = is_window(message.window);
  // A window destroyed after the send was queued makes the send fail instead of answering 0.
  const LResult result = exists ? deliver(message) : 0;
  std::lock_guard lock(s.mutex);
  sent->result = result;
  sent->stage = exists ? SentMessage::Stage::answered : SentMessage::Stage::failed;
  return true;
}

bool take_posted() {
  ApplicationState& s = application_state();
  Message message;
  {
    std::lock_guard lock(s.mutex);
    if (s.posted.empty()) return false;
    message = s.posted.front();
    s.posted.pop_front();
  }
  dispatch_taken(message);
  return true;
}

bool take_input() {
  ApplicationState& s = application_state();
  QueuedInput input;
  {
    std::lock_guard lock(s.mutex);
    if (s.input.empty()) return false;
    input = s.input.front();
    s.input.pop_front();
  }
  route_input(input);
  return true;
}

// Runs the handlers of the watched descriptors that are readable now.
void poll_watched() {
  ApplicationState& s = application_state();
  if (s.watched.empty()) return;
  s.watched_looked_at_us = now_us();
  std::vector<pollfd> fds;
  for (const auto& [fd, handler] : s.watched) fds.push_back({fd, POLLIN, 0});
  // A zero timeout only checks and never blocks.
  if (poll(fds.data(), fds.size(), 0) <= 0) return;
  for (const pollfd& ready : fds) {
    // Hangups and errors also run the handler, so it can notice that a descriptor has ended.
    if ((ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    const auto found = s.watched.find(ready.fd);
    // Looked up again because an earlier handler in this loop may have unwatched this descriptor.
    if (found == s.watched.end()) continue;
    // Copied so the handler keeps running if it unwatches or replaces itself.
    const std::function<void()> handler = found->second;
    handler();
  }
}

bool paint_next() {
  Window* window = next_window_to_paint();
  if (window == nullptr) return false;
  paint_window(*window);
  return true;
}

bool nothing_queued() {
  ApplicationState& s = application_state();
  std::lock_guard lock(s.mutex);
  return s.posted.empty() && s.sent.empty() && s.input.empty();
}

std::optional<LResult> send_from_other_thread(const Message& message, std::optional<std::uint64_t> timeout_us) {
  ApplicationState& s = application_state();
  auto sent = std::make_shared<SentMessage>();
  sent->message = message;
  {
    std::lock_guard lock(s.mutex);
    s.sent.push_back(sent);
  }
  wake();
  const std::uint64_t start = now_us();
  // Polls every millisecond; with no timeout it waits until the main thread answers or the message
  // fails.
  while (true) {
    {
      std::lock_guard lock(s.mutex);
      if (sent->stage == SentMessage::Stage::answered) return sent->result;
      if (sent->stage == SentMessage::Stage::failed) return std::nullopt;
    }
    const std::uint64_t waited = now_us() - start;
    if (timeout_us && waited >= *timeout_us) {
      std::lock_guard lock(s.mutex);
      if (sent->stage == SentMessage::Stage::answered) return sent->result;
      // Never delivered late: the sender may have moved on from what the message points at.
      std::erase(s.sent, sent);
      sent->stage = SentMessage::Stage::failed;
      return std::nullopt;
    }
    // Example: a 2500 us limit sleeps 1000, then 1000, then 500 us before the last check.
    const std::uint64_t left = timeout_us ? *timeout_us - waited : answer_poll_us;
    platform::clock().sleep_microseconds(std::min(left, answer_poll_us));
  }
}

bool decide_headless() {
  // VX_HEADLESS=1 forces headless. The other tests follow in order: a missing backend means
  // headless, a non-empty QT_QPA_PLATFORM means a display, and otherwise the answer depends on
  // whether a display server answers.
  const char* forced = std::getenv("VX_HEADLESS");
  if (forced != nullptr && std::string_view(forced) == "1") return true;
  // Without a backend there is nothing to show a window on.
  if (installed_display_backend() == nullptr) return true;
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && *platform != '\0') return false;
  return !answering_display_server();
}

}  // namespace

namespace detail {

LResult deliver(Message& message) {
  Window* target = find_window(message.window);
  if (target == nullptr) return 0;
  ApplicationState& s = application_state();
  struct Delivering {
    // The depth is restored on every exit, exceptions included.
    explicit Delivering(int& depth) : depth_(depth) { ++depth_; }
    ~Delivering() { --depth_; }
    Delivering(const Delivering&) = delete;
    Delivering& operator=(const Delivering&) = delete;
    int& depth_;
  } delivering(s.delivering);
  try {
    // Only std::exception is caught; it goes to handle_exception and the message answers 0.
    return target->window_proc(message);
  } catch (const std::exception& error) {
    handle_exception(error);
    return 0;
  }
}

bool hook_takes(Message& message) {
  ApplicationState& s = application_state();
  if (!s.hook) return false;
  try {
    // true means the hook consumed the message, so it is not delivered; a hook that throws also
    // counts as consuming it.
    return s.hook(message);
  } catch (const std::exception& error) {
    handle_exception(error);
    return true;
  }
}

void dispatch_taken(Message message) {
  if (!hook_takes(message)) deliver(message);
}

// Blocks until there may be work: a post, a watched descriptor or the
// display's input wakes the loop, or the next timer falls due on the
// installed clock.
void wait_for_work() {
  ApplicationState& s = application_state();
  // Pending messages, windows to paint, next-pass work or termination return at once, so the next
  // pass handles them.
  if (!nothing_queued() || next_window_to_paint() != nullptr || !s.next_pass.empty() || s.terminated) return;
  std::optional<std::uint64_t> until_timer;
  if (const std::optional<std::uint64_t> next = next_timer_due()) {
    const std::uint64_t now = now_us();
    // A timer that is already due also returns without waiting.
    if (*next <= now) return;
    until_timer = *next - now;
  }
  // The eventfd is always in the set, so wake ends the wait.
  std::vector<pollfd> fds{{s.wake_fd, POLLIN, 0}};
  for (const auto& [fd, handler] : s.watched) fds.push_back({fd, POLLIN, 0});
  Display* shown = started_display();
  if (shown == nullptr) return platform::clock().wait_readable(fds, until_timer);
  const platform::DescriptorWaiter waiter = [shown](std::span<pollfd> ready, std::optional<std::uint64_t> limit) {
    return shown->wait_for_events(ready, limit);
  };
  // With a started display, the scope installs the display's wait_for_events as the descriptor
  // waiter for this one wait.
  const platform::ThreadWaiterScope scope(waiter);
  platform::clock().wait_readable(fds, until_timer);
}

}  // namespace detail

bool post_message(WindowHandle window, MessageId id, WParam wparam, LParam lparam) {
  // Callable from other threads: the queue is locked, and wake ends the loop's wait.
  if (!is_window(window)) return false;
  ApplicationState& s = application_state();
  {
    std::lock_guard lock(s.mutex);
    s.posted.push_back({window, id, wparam, lparam});
  }
  wake();
  return true;
}

void post_to_top_level_windows(MessageId id, WParam wparam, LParam lparam) {
  for (const Window* window : top_level_windows()) post_message(window->handle(), id, wparam, lparam);
}

LResult send_message(WindowHandle window, MessageId id, WParam wparam, LParam lparam) {
  Message message{window, id, wparam, lparam};
  // On the main thread the message goes straight to the window and skips the hook. Elsewhere the
  // caller blocks without limit and gets 0 if the window is gone.
  if (on_main_thread()) return deliver(message);
  return send_from_other_thread(message, std::nullopt).value_or(0);
}

std::optional<LResult> send_message_timeout(WindowHandle window, MessageId id, WParam wparam, LParam lparam,
                                            std::uint32_t timeout_ms) {
  if (!is_window(window)) return std::nullopt;
  Message message{window, id, wparam, lparam};
  if (on_main_thread()) return deliver(message);
  // Milliseconds become microseconds, so 5 ms gives 5000 us.
  return send_from_other_thread(message, std::uint64_t{timeout_ms} * 1000);
}

void post_input(const Message& message, bool character_of_key) {
  ApplicationState& s = application_state();
  {
    std::lock_guard lock(s.mutex);
    s.input.push_back({message, character_of_key});
  }
  wake();
}

bool input_pending() {
  ApplicationState& s = application_state();
  std::lock_guard lock(s.mutex);
  return !s.input.empty();
}

void at_next_pass(std::function<void()> work) { application_state().next_pass.push_back(std::move(work)); }

namespace {

void run_next_pass_work() {
  std::vector<std::function<void()>> work;
  // Swapped out first, so work added by an item waits for the next pass instead of running in this
  // one.
  work.swap(application_state().next_pass);
  for (const std::function<void()>& item : work) item();
}

}  // namespace

// Runs pending next-pass work and paints every waiting window, whatever the display's pace.
void settle_before_modal() {
  run_next_pass_work();
  while (paint_next()) {
  }
}

bool display_frame_due() {
  const Display* shown = started_display();
  return shown != nullptr && shown->frame_due();
}

void present_on_display() {
  while (paint_next()) {
  }
  // Painting comes before present, so the frame holds every pending window.
  if (Display* shown = started_display()) shown->present();
}

namespace {

// One pass of the loop. A busy pass on a display leaves the display's events and painting to
// the first pass after they are due: the caller asks far more often than a user can see.
// `painted`: all input, and every window painted whatever the display's pace.
enum class Input { paced, all, painted };

void pass(bool busy, Input input = Input::paced) {
  ApplicationState& s = application_state();
  run_next_pass_work();
  detail::FiredTimers fired;
  Display* shown = started_display();
  // A display started before the run turned headless shows nothing more; its events are still taken.
  const bool paced = busy && shown != nullptr && !headless();
  // all and painted take all input at once; otherwise events are processed when the pass is not
  // paced or they are due.
  if (shown != nullptr && input != Input::paced) {
    shown->take_all_input();
  } else if (shown != nullptr && (!paced || shown->events_due())) {
    shown->process_events();
  }
  // Example: process_messages_while_busy with a started display paints only when frame_due is
  // true, while process_messages always paints.
  const bool paint = !paced || input == Input::painted || shown->frame_due();
  poll_watched();
  bool painted = false;
  while (!s.terminated) {
    // Each take handles one item and restarts the loop. Sent messages therefore go before posted
    // ones, posted before input, all of them before painting, and painting before timers.
    if (take_sent() || take_posted() || take_input()) continue;
    if (paint && paint_next()) {
      painted = true;
      continue;
    }
    if (detail::fire_due_timer(fired)) continue;
    break;
  }
  // What the pass painted reaches the screen now, not when the loop next waits.
  if (painted && shown != nullptr) shown->present();
  drain_wake();
  // Cleared before the queues are looked at: a post from another thread meanwhile wakes again.
  s.woken = false;
  // A post that lands after the loop but before the drain leaves no eventfd count. Setting woken
  // here, together with the queue check in wait_for_work, keeps the loop from sleeping on it.
  if (!nothing_queued()) s.woken = true;
}

}  // namespace

void process_messages() { pass(false); }

void process_messages_while_busy() { pass(true); }

void process_messages_taking_all_input() { pass(true, Input::all); }

void process_messages_before_step() { pass(true, Input::painted); }

// A pass is due on a wake, on termination, when display events are due, when watched descriptors
// went unchecked for 10 ms or more, or when a timer is due.
bool busy_pass_due() {
  const ApplicationState& s = application_state();
  if (s.woken || s.terminated) return true;
  // A headless run's display, if one was started, waits for a pass that comes for other reasons.
  if (const Display* shown = started_display(); shown != nullptr && !headless() && shown->events_due()) return true;
  if (!s.watched.empty() && now_us() - s.watched_looked_at_us >= watched_pace_us) return true;
  const std::optional<std::uint64_t> timer = next_timer_due();
  return timer && *timer <= now_us();
}

void run() {
  ApplicationState& s = application_state();
  Form* form = main_form();
  // The main form is shown once before the loop, unless set_show_main_form(false) was called.
  if (form != nullptr && s.show_main_form) form->show();
  while (!s.terminated) {
    process_messages();
    detail::wait_for_work();
  }
}

void terminate(LoopEnd) {
  // The flag ends the pass loop and run, and wake ends any wait in progress.
  application_state().terminated = true;
  wake();
}

bool terminated() { return application_state().terminated; }

int delivery_depth() { return application_state().delivering; }

void wake_message_loop() { wake(); }

void set_message_hook(MessageHook hook) { application_state().hook = std::move(hook); }

void set_exception_handler(ExceptionHandler handler) { application_state().exception_handler = std::move(handler); }

void handle_exception(const std::exception& error) {
  const ExceptionHandler& handler = application_state().exception_handler;
  // Without a handler the error is shown; an exception from the handler itself is shown instead of
  // propagating.
  if (!handler) {
    show_exception(error);
    return;
  }
  try {
    handler(error);
  } catch (const std::exception& raised) {
    show_exception(raised);
  }
}

void show_exception(const std::exception& error) {
  platform::dialog_responder().message_box({error.what(), platform::DialogKind::error, platform::button_ok, 0});
}

void set_main_form(Form* form) { application_state().main_form = form != nullptr ? form->handle() : no_window; }

// Stored as a handle, so a destroyed form reads as nullptr; dynamic_cast also gives nullptr when
// the handle names a window that is not a Form.
Form* main_form() { return dynamic_cast<Form*>(find_window(application_state().main_form)); }

void set_show_main_form(bool show) { application_state().show_main_form = show; }

void restore_application() {
  Form* form = main_form();
  if (form != nullptr && form->window_state() == WindowState::minimized) form->set_window_state(WindowState::normal);
}

// A second watch on the same descriptor replaces its handler.
void watch_descriptor(int fd, std::function<void()> on_ready) { application_state().watched[fd] = std::move(on_ready); }

void unwatch_descriptor(int fd) { application_state().watched.erase(fd); }

bool headless() {
  ApplicationState& s = application_state();
  // Decided on the first call and cached; set_headless overrides it, and reset_application returns
  // it to undecided.
  if (s.headless < 0) s.headless = decide_headless() ? 1 : 0;
  return s.headless == 1;
}

void set_headless(bool headless) { application_state().headless = headless ? 1 : 0; }

void reset_application() {
  ApplicationState& s = application_state();
  {
    std::lock_guard lock(s.mutex);
    // Pending senders see failed and return nullopt instead of waiting on a cleared queue.
    for (const auto& sent : s.sent) sent->stage = SentMessage::Stage::failed;
    s.sent.clear();
    s.posted.clear();
    s.input.clear();
  }
  detail::reset_timers();
  detail::reset_input_routing();
  s.hook = {};
  s.exception_handler = {};
  s.main_form = no_window;
  s.show_main_form = true;
  s.watched.clear();
  s.next_pass.clear();
  s.headless = -1;
  s.delivering = 0;
  s.terminated = false;
  s.woken = false;
  // The calling thread becomes the main thread.
  s.main_thread = std::this_thread::get_id();
  // Wakes left from before the reset are discarded.
  drain_wake();
}

}  // namespace vx::ws
