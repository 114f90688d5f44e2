/*
 * Keeps one registry of the live windows along with the handles of the focused, captured, hovered,
 * active and foreground windows, and moves those handles as the focus and the mouse move. Only the
 * handle map is read under the mutex; the focus, hover and activation handles are read and written
 * without it. change_focus first redirects a form to its active control and records the focus a
 * form leaves behind. It then sends kill-focus, updates the form's active control and activation,
 * and only then sends set-focus. Handles are checked again after each message or event, because a
 * handler can destroy windows or move the focus.
 */
#include "platform/ws/window_registry.h"

#include "platform/ws/application.h"
#include "platform/ws/display.h"
#include "platform/ws/form.h"
#include "platform/ws/messages.h"
#include "platform/ws/window.h"

namespace vx::ws {
namespace detail {

// A function-local static, built on the first call and shared by every caller.
WindowRegistry& registry() {
  static WindowRegistry instance;
  return instance;
}

}  // namespace detail

using detail::registry;
using detail::WindowRegistry;

Window* find_window(WindowHandle handle) {
  WindowRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  const auto found = r.windows.find(handle);
  return found != r.windows.end() ? found->second : nullptr;
}

// no_window is refused before any lookup, so it never matches a registered window.
bool is_window(WindowHandle handle) { return handle != no_window && find_window(handle) != nullptr; }

std::vector<Window*> top_level_windows() {
  WindowRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<Window*> result;
  for (const auto& [handle, window] : r.windows) {
    if (window->parent() == nullptr) result.push_back(window);
  }
  return result;
}

// The window that had the focus when it went to another top-level form, so that activating
// that form again gives it back.
void remember_focus_left_behind(Window* old_focus, Window* target) {
  if (old_focus == nullptr) return;
  auto* top = dynamic_cast<Form*>(&old_focus->top_level());
  // Recorded only when the old focus sits under a form, and the new target is null or lies under a
  // different top level.
  if (top != nullptr && (target == nullptr || &target->top_level() != top)) top->focus_left_behind_ = old_focus->handle();
}

// A form given the focus passes it on to its active control, as a dialog does.
Window* focus_target(Window* target) {
  auto* form = dynamic_cast<Form*>(target);
  Window* control = form != nullptr ? form->active_control() : nullptr;
  // The form keeps the focus itself if it has no active control, if that control is the form
  // itself, or if the control cannot take the focus.
  if (control == nullptr || control == form || !control->can_focus()) return target;
  // The active control must still lie under this form; a control since moved to another parent
  // leaves the focus with the form.
  for (const Window* above = control->parent(); above != nullptr; above = above->parent()) {
    if (above == form) return control;
  }
  return target;
}

void change_focus(Window* target) {
  target = focus_target(target);
  WindowRegistry& r = registry();
  const WindowHandle old_handle = r.focus;
  const WindowHandle new_handle = target != nullptr ? target->handle() : no_window;
  // Moving the focus to the window that already holds it sends no message.
  if (old_handle == new_handle) return;
  // The new handle is stored before kill-focus goes out, so the old window's handler already sees
  // the focus gone.
  r.focus = new_handle;
  remember_focus_left_behind(find_window(old_handle), target);
  if (is_window(old_handle)) send_message(old_handle, msg::kill_focus, new_handle);
  // A kill-focus handler that moved the focus elsewhere has the last word.
  if (r.focus != new_handle) return;
  if (target == nullptr) {
    r.active_form = no_window;
    return;
  }
  Form* form = target->form();
  if (form != nullptr && form != target) form->active_control_ = new_handle;
  const WindowHandle form_handle = form != nullptr ? form->handle() : no_window;
  if (form_handle != r.active_form) {
    r.active_form = form_handle;
    if (form != nullptr && form->on_activate) form->on_activate(*form);
  }
  // Both tests are repeated because on_activate may have destroyed the target or moved the focus.
  if (is_window(new_handle) && r.focus == new_handle) send_message(new_handle, msg::set_focus, old_handle);
}

Window* focused_window() { return find_window(registry().focus); }

Window* capture_window() { return find_window(registry().capture); }

Form* active_form() { return dynamic_cast<Form*>(find_window(registry().active_form)); }

Form* foreground_form() { return dynamic_cast<Form*>(find_window(registry().foreground)); }

void bring_to_foreground(Form& form) {
  registry().foreground = form.handle();
  raise_on_display(form);
}

void track_mouse_over(Window* target) {
  WindowRegistry& r = registry();
  const WindowHandle target_handle = target != nullptr ? target->handle() : no_window;
  // Leave and enter fire only on a change of window, not on every mouse move.
  if (target_handle == r.hover) return;
  Window* previous = find_window(r.hover);
  r.hover = target_handle;
  // hover already names the new window when the leave handler runs, and leave always runs before
  // enter.
  if (previous != nullptr && previous->on_mouse_leave) previous->on_mouse_leave(*previous);
  if (target != nullptr && target->on_mouse_enter) target->on_mouse_enter(*target);
}

void reset_windows() {
  WindowRegistry& r = registry();
  r.invalid.clear();
  // Windows stay in the handle map and last_handle is untouched, so no handle is given out twice.
  r.focus = r.capture = r.hover = r.active_form = r.foreground = no_window;
}

}  // namespace vx::ws
