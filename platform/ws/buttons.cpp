/*
 * Implements push buttons, check boxes and radio buttons on top of Window. All three pass their
 * messages through button_proc, which gives them the focus on a mouse press, turns a released
 * Space into click(), and repaints them when the focus changes. A button's kind fills in its
 * caption and modal result from a fixed table. CheckControl keeps the checked state and draws a
 * mark beside a caption that may wrap, while subclasses supply the mark and react to state
 * changes; radio buttons react by unchecking their siblings.
 */
#include "platform/ws/buttons.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/ws/drawing.h"
#include "platform/ws/form.h"
#include "platform/ws/messages.h"

namespace vx::ws {
namespace {

struct KindDefaults {
  const char* caption;
  int modal_result;
};

// The custom kind has no defaults, and its null caption tells set_kind to leave the caption and
// modal result alone. Help and Close give result_none, so clicking them never sets the form's
// modal result.
KindDefaults defaults_of(ButtonKind kind) {
  using namespace platform;
  switch (kind) {
    case ButtonKind::ok: return {"OK", result_ok};
    case ButtonKind::cancel: return {"Cancel", result_cancel};
    case ButtonKind::help: return {"&Help", result_none};
    case ButtonKind::yes: return {"&Yes", result_yes};
    case ButtonKind::no: return {"&No", result_no};
    case ButtonKind::close: return {"&Close", result_none};
    case ButtonKind::abort_button: return {"Abort", result_abort};
    case ButtonKind::retry: return {"&Retry", result_retry};
    case ButtonKind::ignore: return {"&Ignore", result_ignore};
    case ButtonKind::all: return {"&All", result_all};
    case ButtonKind::custom: break;
  }
  return {nullptr, result_none};
}

// What every button-like control does: takes the focus when pressed, shows
// the focus, and takes a released Space that no event swallowed as a click.
LResult button_proc(Window& control, Message& message) {
  // The focus is taken before the base procedure sees the press, so the control's own mouse
  // handling already runs focused. A control that is already focused or cannot take the focus is
  // left as it is.
  if (message.id == msg::left_button_down && control.can_focus() && !control.focused()) control.set_focus();
  const LResult result = control.Window::window_proc(message);
  // The click comes on key-up, after the base procedure has handled the key.
  if (message.id == msg::key_up && message.wparam == vk::space) control.click();
  // Gaining or losing the focus repaints the control, because paint draws the focus rectangle only
  // while the control is focused.
  if (message.id == msg::set_focus || message.id == msg::kill_focus) control.invalidate();
  return result;
}

}  // namespace

Button::Button(Window* parent, std::string_view caption) : Window(parent) {
  set_tab_stop(true);
  set_bounds(0, 0, 75, 25);
  set_text(caption);
}

void Button::set_kind(ButtonKind kind) {
  kind_ = kind;
  const KindDefaults defaults = defaults_of(kind);
  // For a custom kind only kind_ changes; the current caption and modal_result stay.
  if (defaults.caption == nullptr) return;
  set_text(defaults.caption);
  modal_result = defaults.modal_result;
}

void Button::click() {
  Form* owner = form();
  // The form's result is set before the base click, so on_click handlers already see it; a
  // modal_result of 0 leaves the form's result untouched.
  if (owner != nullptr && modal_result != 0) owner->set_modal_result(modal_result);
  Window::click();
  // The form closes only after every handler of the click has run.
  if (kind_ == ButtonKind::close && owner != nullptr) owner->close();
}

// Enter presses a focused push button, as the dialog manager makes it the default one.
LResult Button::window_proc(Message& message) {
  const LResult result = button_proc(*this, message);
  // A focused button therefore clicks both on Enter key-down and on Space key-up.
  if (message.id == msg::key_down && message.wparam == vk::enter) click();
  return result;
}

void Button::paint(Canvas& canvas) {
  const Rect client = client_rect();
  draw_button_border(canvas, client);
  canvas.font.color = enabled_with_parents() ? canvas.font.color : color::gray_text;
  draw_centered_text(canvas, client, display_caption(caption()));
  // The focus rectangle sits 4 pixels inside the client; on the default 75x25 button it runs from
  // 4,4 to 71,21.
  if (focused()) canvas.draw_focus_rect({client.left + 4, client.top + 4, client.right - 4, client.bottom - 4});
}

// The search is depth-first: a child's subtree is searched before that child's later siblings, and
// the first button that is default and can take the focus wins.
Button* default_button(Window& form) {
  for (Window* child : form.children()) {
    auto* button = dynamic_cast<Button*>(child);
    if (button != nullptr && button->is_default && button->can_focus()) return button;
    if (Button* found = default_button(*child)) return found;
  }
  return nullptr;
}

CheckControl::CheckControl(Window* parent, std::string_view caption) : Window(parent) {
  parent_color = true;
  set_tab_stop(true);
  set_bounds(0, 0, 97, 17);
  set_text(caption);
}

void CheckControl::set_checked(bool checked) {
  // An unchanged state returns early, so checked_changed fires only on a real change. This also
  // ends a radio button's unchecking of its siblings.
  if (checked == checked_) return;
  checked_ = checked;
  invalidate();
  checked_changed();
}

void CheckControl::set_word_wrap(bool word_wrap) {
  if (word_wrap == word_wrap_) return;
  word_wrap_ = word_wrap;
  invalidate();
}

LResult CheckControl::window_proc(Message& message) { return button_proc(*this, message); }

void CheckControl::paint(Canvas& canvas) {
  constexpr int box = 13;
  constexpr int text_left = box + 4;
  const Rect client = client_rect();
  // The 13-pixel mark is centred vertically; in the default 17-pixel client its top is (17-13)/2 =
  // 2.
  const Rect mark{0, (client.height() - box) / 2, box, (client.height() - box) / 2 + box};
  draw_mark(canvas, mark);
  canvas.background_mode = BackgroundMode::transparent;
  canvas.font.color = enabled_with_parents() ? canvas.font.color : color::gray_text;
  const std::string shown = display_caption(caption());
  const std::vector<std::string> lines =
      word_wrap_ ? wrap_text(canvas.font, shown, client.right - text_left) : std::vector<std::string>{shown};
  const int line_height = canvas.metrics().height;
  const int top = (client.height() - line_height * static_cast<int>(lines.size())) / 2;
  int widest = 0;
  for (std::size_t line = 0; line < lines.size(); ++line) {
    canvas.text_out(text_left, top + static_cast<int>(line) * line_height, lines[line]);
    widest = std::max(widest, canvas.text_extent(lines[line]).width);
  }
  // The focus goes round the caption, a pixel clear of it.
  const Rect around{text_left - 1, top - 1, text_left + widest + 1, top + line_height * static_cast<int>(lines.size()) + 1};
  // Clipping to the client keeps the focus rectangle inside the control when the text overflows
  // it.
  if (focused()) canvas.draw_focus_rect(intersect(around, client));
}

void CheckControl::draw_mark(Canvas& canvas, const Rect& mark) const {
  canvas.brush.color = color::window;
  canvas.fill_rect(mark);
  draw_edge(canvas, mark, false);
  if (!checked_) return;
  canvas.pen = Pen{color::window_text, 2, PenStyle::solid};
  // The tick is two strokes, from 3,6 down to 5,9 and then up to 10,3, measured from the mark's
  // corner.
  canvas.move_to(mark.left + 3, mark.top + 6);
  canvas.line_to(mark.left + 5, mark.top + 9);
  canvas.line_to(mark.left + 10, mark.top + 3);
}

void CheckBox::click() {
  // The state flips before the base click, so on_click sees the new value.
  set_checked(!checked());
  Window::click();
}

void RadioButton::click() {
  set_checked(true);
  Window::click();
}

void RadioButton::draw_mark(Canvas& canvas, const Rect& mark) const {
  constexpr int diameter = 12;
  constexpr int dot = 4;
  draw_disc(canvas, mark.left, mark.top, diameter, color::button_shadow);
  // The inner disc is inset one pixel, which leaves a one-pixel shadow ring.
  draw_disc(canvas, mark.left + 1, mark.top + 1, diameter - 2, color::window);
  // (12-4)/2 = 4 centres the 4-pixel dot in the 12-pixel circle.
  const int dot_offset = (diameter - dot) / 2;
  if (checked()) draw_disc(canvas, mark.left + dot_offset, mark.top + dot_offset, dot, color::window_text);
}

void RadioButton::checked_changed() {
  // Only a check acts. Siblings unchecked here run this method again but return at once, and only
  // radio buttons of the same parent are touched.
  if (!checked() || parent() == nullptr) return;
  for (Window* sibling : parent()->children()) {
    auto* radio = dynamic_cast<RadioButton*>(sibling);
    if (radio != nullptr && radio != this) radio->set_checked(false);
  }
}

}  // namespace vx::ws
