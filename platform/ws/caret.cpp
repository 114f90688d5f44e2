/*
 * Keeps the one caret as shared state and shows every change by invalidating the owner's area, so
 * the next paint draws the caret where the state says. Creating a caret replaces any earlier one
 * and starts it hidden. Calls to show_caret and hide_caret from the owner count down and up, and
 * the caret appears at zero. Blinking flips a flag and repaints, and the blink time survives
 * destroy_caret but not reset_caret.
 */
#include "platform/ws/caret.h"

#include "platform/ws/window.h"

namespace vx::ws {
namespace {

CaretState& caret_state() {
  static CaretState instance;
  return instance;
}

// The caret inverts what is below it, so its place is painted afresh whole.
void invalidate_caret() {
  CaretState& current = caret_state();
  if (Window* owner = find_window(current.owner)) owner->invalidate(current.rect());
}

}  // namespace

const CaretState& caret() { return caret_state(); }

void create_caret(Window& owner, int width, int height, bool grey) {
  destroy_caret();
  CaretState& current = caret_state();
  current.owner = owner.handle();
  current.width = width;
  current.height = height;
  current.grey = grey;
  current.position = {};
  // The caret starts hidden; the owner's first show_caret brings the count to 0 and shows it.
  current.hide_count = 1;
}

void destroy_caret() {
  if (caret_state().drawn()) invalidate_caret();
  const std::uint32_t blink = caret_state().blink_time_ms;
  // Resetting the whole state drops the owner, so later calls from any window are ignored until
  // create_caret.
  caret_state() = CaretState{};
  caret_state().blink_time_ms = blink;
}

void show_caret(Window& owner) {
  CaretState& current = caret_state();
  // Calls from another window, or while the caret is already shown, are ignored, so extra shows
  // never push the count below zero.
  if (current.owner != owner.handle() || current.hide_count == 0) return;
  if (--current.hide_count == 0) {
    current.blinked_off = false;
    invalidate_caret();
  }
}

void hide_caret(Window& owner) {
  CaretState& current = caret_state();
  if (current.owner != owner.handle()) return;
  if (current.hide_count++ == 0) invalidate_caret();
}

void set_caret_position(int x, int y) {
  CaretState& current = caret_state();
  if (current.owner == no_window) return;
  // The old place is repainted before the move and the new one after, so no trace of the caret is
  // left behind.
  if (current.drawn()) invalidate_caret();
  current.position = {x, y};
  // Moving restarts the blink in its shown phase.
  current.blinked_off = false;
  if (current.visible()) invalidate_caret();
}

void blink_caret() {
  CaretState& current = caret_state();
  if (!current.visible()) return;
  current.blinked_off = !current.blinked_off;
  invalidate_caret();
}

void set_caret_blink_time(std::uint32_t milliseconds) { caret_state().blink_time_ms = milliseconds; }

void reset_caret() { caret_state() = CaretState{}; }

}  // namespace vx::ws
