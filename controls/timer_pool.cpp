/*
 * Runs any number of timed callbacks off one system timer owned by a hidden message window. Add
 * and Remove edit the trigger list, and each change goes through TriggersChanged. That recounts
 * the enabled triggers, picks a shared tick period and restarts the system timer. On each timer
 * message DoTimer fires every enabled trigger whose interval has, near enough, passed. It then
 * drops the ones that do not repeat.
 */
#include "controls/timer_pool.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <string>

#include "controls/exceptions.h"
#include "controls/messages.h"
#include "platform/clock_readings.h"
#include "platform/ws/application.h"
#include "platform/ws/messages.h"

namespace vx::controls {
namespace {

// The only system timer the window uses; RestartTimer kills and sets it by this id.
constexpr std::uintptr_t timer_id = 1;
// The pool never ticks faster than this.
constexpr std::int64_t resolution_ms = 55;
// A trigger fires this much early rather than a whole period late.
constexpr std::int64_t early_ms = 27;
// Cap for a trigger's running total, so the sum in DoTimer saturates instead of wrapping the int32
// field.
constexpr std::int64_t largest_total = std::numeric_limits<std::int32_t>::max();

// The system tick count: milliseconds, wrapping at 2^32.
std::uint32_t tick_count() { return static_cast<std::uint32_t>(platform::monotonic_microseconds() / 1000); }

// Time since `then`, right across a wrap of the tick count.
std::int64_t elapsed_since(std::uint32_t now, std::uint32_t then) { return static_cast<std::uint32_t>(now - then); }

}  // namespace

TOvcTimerPool::TOvcTimerPool()
    : Window_([this](ws::MessageWindow& window, ws::Message& message) -> ws::LResult {
        // Only timer messages run the pool; everything else gets the window's default handling.
        if (message.id != ws::msg::timer) return window.default_proc(message);
        try {
          DoTimer();
        } catch (const std::exception& error) {
          // A handler's exception is reported here rather than unwinding through the message
          // dispatch.
          ws::handle_exception(error);
        }
        return 0;
      }) {}

TOvcTimerPool::~TOvcTimerPool() {
  // A period of zero makes RestartTimer only kill the timer, so no tick reaches a destroyed pool.
  Period_ = 0;
  RestartTimer();
}

std::int32_t TOvcTimerPool::Add(TTriggerEvent on_trigger, std::int32_t interval, bool repeating, bool enabled) {
  // An interval below 1 ms is refused with an exception before any state changes.
  if (interval < 1) throw EOvcException(std::string(MessageText(msg::invalid_parameter)));
  const std::int32_t handle = NextHandle_++;
  // The new record takes the current tick, so its first firing comes about one interval after Add.
  Triggers_.push_back({handle, 0, interval, tick_count(), std::move(on_trigger), enabled, repeating});
  TriggersChanged();
  return handle;
}

void TOvcTimerPool::Remove(std::int32_t handle) {
  const auto found =
      std::find_if(Triggers_.begin(), Triggers_.end(), [handle](const TriggerRecord& t) { return t.Handle == handle; });
  if (found == Triggers_.end()) return;
  Triggers_.erase(found);
  TriggersChanged();
}

void TOvcTimerPool::DoTimer() {
  const std::uint32_t now = tick_count();
  // Handlers may add and remove triggers: nothing is held across a call.
  for (std::ptrdiff_t i = 0; i < std::ssize(Triggers_); ++i) {
    TriggerRecord& trigger = Triggers_[i];
    if (!trigger.Enabled) continue;
    // A trigger that is due within early_ms of its interval fires now. With 55 ms ticks, a 100 ms
    // trigger fires at 110 ms (elapsed 110 is not below 73), not at 165.
    const std::int64_t elapsed = elapsed_since(now, trigger.LastTime);
    if (elapsed < trigger.Interval - early_ms) continue;
    trigger.LastTime = now;
    trigger.ElapsedTotal = static_cast<std::int32_t>(std::min(trigger.ElapsedTotal + elapsed, largest_total));
    // Copied out first: the handlers may add or remove triggers, which can move the vector and
    // leave `trigger` dangling.
    const std::int32_t handle = trigger.Handle;
    const std::int32_t interval = trigger.Interval;
    const std::int32_t total = trigger.ElapsedTotal;
    const bool repeating = trigger.Repeating;
    if (trigger.OnTrigger) {
      const TTriggerEvent on_trigger = trigger.OnTrigger;
      on_trigger(*this, handle, interval, total);
    }
    if (OnAllTriggers) OnAllTriggers(*this, handle, interval, total);
    if (!repeating) {
      Remove(handle);
      // The erase shifted the next record into slot i, so the index steps back to visit it.
      --i;
    }
  }
}

void TOvcTimerPool::TriggersChanged() {
  EnabledCount_ = static_cast<std::int32_t>(std::ranges::count_if(Triggers_, &TriggerRecord::Enabled));
  ComputePeriod(tick_count());
  RestartTimer();
}

void TOvcTimerPool::ComputePeriod(std::uint32_t now) {
  if (EnabledCount_ == 0) {
    Period_ = 0;
    return;
  }
  // The earliest due time; an overdue trigger is due now.
  std::int64_t period = std::numeric_limits<std::int64_t>::max();
  for (const TriggerRecord& trigger : Triggers_) {
    if (!trigger.Enabled) continue;
    // An overdue trigger gives 0 here, which makes the step fall to the resolution.
    const std::int64_t due = std::max<std::int64_t>(trigger.Interval - elapsed_since(now, trigger.LastTime), 0);
    period = std::min({period, std::int64_t{trigger.Interval}, due});
  }
  // The largest step not above it that divides every interval, stopping at the resolution.
  std::int64_t step = std::max(period, resolution_ms);
  bool divides_all = false;
  // Each pass subtracts the first remainder and tries again. Intervals 200 and 300 give step 200,
  // then 300 % 200 = 100, so step 100, which divides both. Intervals 100 and 150 fall to 50, below
  // the 55 ms floor.
  while (!divides_all && step > resolution_ms) {
    divides_all = true;
    for (const TriggerRecord& trigger : Triggers_) {
      if (const std::int64_t rest = trigger.Interval % step; rest != 0) {
        step -= rest;
        divides_all = false;
        break;
      }
    }
  }
  Period_ = static_cast<std::uint32_t>(std::max(step, resolution_ms));
}

void TOvcTimerPool::RestartTimer() {
  ws::kill_timer(Window_.handle(), timer_id);
  if (Period_ == 0 || EnabledCount_ == 0) return;
  // A refused timer is reported as ENoTimersAvailable after the old timer is already gone.
  if (!ws::set_timer(Window_.handle(), timer_id, Period_)) throw ENoTimersAvailable();
}

}  // namespace vx::controls
