/*
 * Implements a form's focus handling, modal showing, closing and message routing. Focus choices
 * come from tab_sequence, a depth-first walk of tab lists, filtered by tab_stop and can_focus.
 * Remembered controls are kept as handles and looked up again with find_window, so a destroyed
 * control is simply not found. show_modal disables the other top-level forms and runs messages
 * until modal_result_ is set. With no display started, it asks the dialog responder, describing
 * the form through modal_question.
 */
#include "platform/ws/form.h"

#include <algorithm>

#include "platform/ws/application.h"
#include "platform/ws/buttons.h"
#include "platform/ws/controls.h"
#include "platform/ws/dispatch.h"
#include "platform/ws/display.h"
#include "platform/ws/messages.h"

namespace vx::ws {
namespace {

// True when window is ancestor itself or lies anywhere below it; a null window is held by nothing.
bool holds(const Window& ancestor, const Window* window) {
  for (; window != nullptr; window = window->parent()) {
    if (window == &ancestor) return true;
  }
  return false;
}

// The controls of a form in tab order, depth first, the controls of a form inside the form
// among them in that form's own order.
void tab_sequence(const Window& window, std::vector<Window*>& sequence) {
  for (Window* child : window.tab_list()) {
    sequence.push_back(child);
    tab_sequence(*child, sequence);
  }
}

// Collects every descendant of the given type, depth first and in child order, including those
// inside nested forms.
template <typename Control>
void find_all(const Window& window, std::vector<Control*>& found) {
  for (Window* child : window.children()) {
    if (auto* control = dynamic_cast<Control*>(child)) found.push_back(control);
    find_all(*child, found);
  }
}

}  // namespace

Form::Form(Window* parent) : Window(parent) {
  hide();
  set_bounds(0, 0, 320, 240);
}

Form::~Form() {
  if (Display* shown = started_display()) shown->forget_form(handle());
}

Window* Form::active_control() const { return find_window(active_control_); }

void Form::set_active_control(Window* control) {
  // Kept as a handle, so a control destroyed later reads back as null. The focus moves now only
  // while this form is the active form and the control can take it.
  active_control_ = control != nullptr ? control->handle() : no_window;
  if (control != nullptr && active_form() == this && control->can_focus()) control->set_focus();
}

void Form::activate() {
  Window* target = active_control();
  // The stored control counts only if it still exists, is inside this form and can focus.
  // Otherwise the first tab stop in tab order that can focus is used, and with none the form
  // itself takes the focus.
  if (target == nullptr || !holds(*this, target) || !target->can_focus()) {
    target = nullptr;
    std::vector<Window*> sequence;
    tab_sequence(*this, sequence);
    for (Window* candidate : sequence) {
      if (candidate->tab_stop() && candidate->can_focus()) {
        target = candidate;
        break;
      }
    }
  }
  (target != nullptr ? target : this)->set_focus();
}

void Form::reactivate() {
  Window* left_behind = find_window(focus_left_behind_);
  // A remembered window that is gone, has left the form or cannot focus falls back to activate().
  if (left_behind != nullptr && holds(*this, left_behind) && left_behind->can_focus()) {
    left_behind->set_focus();
  } else {
    activate();
  }
}

bool Form::select_next(Window* current, bool forward) {
  std::vector<Window*> sequence;
  tab_sequence(*this, sequence);
  const int count = static_cast<int>(sequence.size());
  if (count == 0) return false;
  const auto at = std::find(sequence.begin(), sequence.end(), current);
  // An unknown current starts the search at one end: just before the first control going forward
  // (-1), or just past the last going back (count).
  const int start = at != sequence.end() ? static_cast<int>(at - sequence.begin()) : (forward ? -1 : count);
  for (int step = 1; step <= count; ++step) {
    // The double modulo keeps negative indices in range. E.g. count 4, start 0, going back one
    // step gives (-1 % 4 + 4) % 4 = 3, the last control. At most count candidates are tried, so
    // current itself comes last.
    const int index = ((forward ? start + step : start - step) % count + count) % count;
    Window* candidate = sequence[static_cast<std::size_t>(index)];
    if (candidate->tab_stop() && candidate->can_focus()) {
      candidate->set_focus();
      return true;
    }
  }
  return false;
}

void Form::set_window_state(WindowState state) {
  // Setting the current state again does nothing, not even a repaint.
  if (state == window_state_) return;
  const WindowState from = window_state_;
  window_state_ = state;
  if (framed()) {
    place_in_frame(from);
    // The frame changes with the state, and the client area with it.
    realign();
  } else if (parent() != nullptr) {
    // A child form maximised fills what its parent leaves free.
    set_align(state == WindowState::maximized ? Align::client : Align::none);
  }
  // The display is told only once it has started and the form is showing.
  if (Display* shown = started_display(); shown != nullptr && showing()) shown->set_form_state(handle(), state);
  invalidate();
}

void Form::bring_to_front() { bring_to_foreground(*this); }

// Describes the form for the dialog responder. Its text is the captions of the visible labels
// joined by spaces, and its button set ORs the results of the showing, enabled buttons.
platform::FormDialog Form::modal_question() const {
  platform::FormDialog question;
  question.caption = caption();
  question.unattended_answer = unattended_result;
  std::vector<Label*> labels;
  find_all(*this, labels);
  for (const Label* label : labels) {
    if (!label->visible() || label->caption().empty()) continue;
    if (!question.text.empty()) question.text += ' ';
    question.text += label->caption();
  }
  std::vector<Button*> buttons;
  find_all(*this, buttons);
  for (const Button* button : buttons) {
    if (button->showing() && button->enabled_with_parents()) {
      question.buttons |= platform::button_of_result(button->modal_result);
    }
  }
  return question;
}

int Form::show_modal() {
  modal_ = true;
  modal_result_ = 0;
  // Other forms take no input while this one is up.
  std::vector<WindowHandle> disabled;
  // Only forms disabled here are recorded, so forms that were already disabled stay disabled
  // afterwards.
  for (Window* window : top_level_windows()) {
    if (window != this && dynamic_cast<Form*>(window) != nullptr && window->enabled()) {
      window->set_enabled(false);
      disabled.push_back(window->handle());
    }
  }
  const Window* focus_before = focused_window();
  const WindowHandle previous = focus_before != nullptr ? focus_before->handle() : no_window;
  if (visible()) {
    activate();
  } else {
    show();
  }
  bring_to_foreground(*this);
  // Queued messages are handled first on each pass, so a click or set_modal_result ends the loop
  // before any waiting.
  while (modal_result_ == 0 && !terminated()) {
    process_messages();
    if (modal_result_ != 0 || terminated()) break;
    // On a desktop the user answers through the form itself.
    if (started_display() != nullptr) {
      detail::wait_for_work();
      continue;
    }
    // No input is left: nobody but the responder can answer.
    const int answer = platform::dialog_responder().modal_form(modal_question());
    std::vector<Button*> buttons;
    find_all(*this, buttons);
    for (Button* button : buttons) {
      if (button->modal_result == answer && button->enabled_with_parents()) {
        button->click();
        break;
      }
    }
    // If no button set a result, the answer itself is used, and result_none becomes Cancel so the
    // loop always ends.
    if (modal_result_ == 0) modal_result_ = answer != platform::result_none ? answer : platform::result_cancel;
  }
  // Reached when terminated() ended the loop with no result: the form returns Cancel.
  if (modal_result_ == 0) modal_result_ = platform::result_cancel;
  hide();
  for (const WindowHandle handle : disabled) {
    if (Window* window = find_window(handle)) window->set_enabled(true);
  }
  // The focus goes back to the window that had it before, if that window still exists.
  if (Window* window = find_window(previous)) change_focus(window);
  modal_ = false;
  return modal_result_;
}

void Form::close() {
  // A modal form only takes Cancel as its result; show_modal then hides it and returns.
  if (modal_) {
    modal_result_ = platform::result_cancel;
    return;
  }
  CloseAction action = CloseAction::hide;
  if (on_close) on_close(*this, action);
  // The main form's close is the program's ending, which its on_close takes to the run's gate.
  if (action == CloseAction::none || main_form() == this) return;
  if (action == CloseAction::minimize) {
    set_window_state(WindowState::minimized);
  } else {
    hide();
  }
}

LResult Form::window_proc(Message& message) {
  // Presses on the child frame are consumed here, so the caption, edges and icons never reach the
  // client handling.
  if (framed() && frame_mouse(message)) return 0;
  switch (message.id) {
    case msg::close:
      close();
      return 0;
    case msg::size:
      if (scrolls() && !fitting_scroll_) fit_scrolling();
      return Window::window_proc(message);
    case msg::hscroll:
    case msg::vscroll:
      if (!scrolls()) return Window::window_proc(message);
      scroll_request(message.id == msg::vscroll ? ScrollBarKind::vertical : ScrollBarKind::horizontal,
                     low_word(message.wparam), high_word(message.wparam));
      return 0;
    case msg::next_dialog_control:
      // With lparam non-zero, wparam is the handle to focus, honoured only inside this form. With
      // lparam zero, a wparam of 0 means next and any other value means previous.
      if (message.lparam != 0) {
        Window* target = find_window(static_cast<WindowHandle>(message.wparam));
        if (target != nullptr && holds(*this, target)) target->set_focus();
      } else {
        select_next(focused_window(), message.wparam == 0);
      }
      return 0;
    default: return Window::window_proc(message);
  }
}

void Form::visibility_changed() {
  if (!visible()) {
    if (Display* shown = started_display()) shown->hide_form(handle());
    return;
  }
  if (on_show) on_show(*this);
  // on_show runs before the focus is placed, so a control it enables can receive it.
  if (showing()) activate();
}

}  // namespace vx::ws
