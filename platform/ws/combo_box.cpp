#include <algorithm>
#include <cctype>
#include <string>

#include "platform/ws/drawing.h"
#include "platform/ws/item_rows.h"
#include "platform/ws/keyboard.h"
#include "platform/ws/lists.h"
#include "platform/ws/messages.h"

namespace vx::ws {
namespace {

constexpr std::uint16_t f4_key = vk::f1 + 3;

}  // namespace

// The dropped list: a list box that is a child of the combo box's top-level
// window, put last among its children so it lies over every other control of
// the form. It never takes the focus: the keys stay with the combo box.
class DropDownList : public ListBox {
 public:
  explicit DropDownList(ComboBox& box) : ListBox(&box.top_level()), box_(box) {
    set_tab_stop(false);
    set_font(box.font());
    const int height = box.list_rows() * item_height() + 2 * single_border_size;
    const Window& form = top_level();
    const Point below = form.screen_to_client(box.parent()->client_to_screen({box.left(), box.top() + box.height()}));
    const Point above = form.screen_to_client(box.parent()->client_to_screen({box.left(), box.top()}));
    // Above the box when the form has no room for it below.
    const bool fits_below = below.y + height <= form.client_rect().bottom || above.y - height < 0;
    set_bounds(below.x, fits_below ? below.y : above.y - height, box.width(), height);
    set_items(box.items());
    set_item_index(box.item_index());
  }

  ComboBox& box() const { return box_; }

  LResult window_proc(Message& message) override {
    if (message.id == msg::left_button_down || message.id == msg::left_button_double_click) {
      const int row = top_index() + point_from_lparam(message.lparam).y / item_height();
      ComboBox& owner = box_;
      owner.set_dropped_down(false);
      owner.choose(row);
      return 0;
    }
    if (message.id == msg::mouse_activate) return mouse_activation::no_activate;
    return ListBox::window_proc(message);
  }

 private:
  ComboBox& box_;
};

ComboBox::ComboBox(Window* parent) : Window(parent) {
  click_on_release_ = false;
  set_tab_stop(true);
  set_border_style(BorderStyle::single);
  set_color(color::window);
  set_bounds(0, 0, 145, 21);
}

ComboBox::~ComboBox() = default;

bool ComboBox::dropped_down() const { return list_ != nullptr && list_->visible(); }

Window* ComboBox::drop_down_list() const { return dropped_down() ? list_.get() : nullptr; }

// A closed list is only hidden: it may be closing from inside its own click.
void ComboBox::set_dropped_down(bool dropped_down) {
  if (dropped_down == this->dropped_down()) return;
  if (dropped_down) {
    // One list is open at a time, on any form.
    close_drop_down_lists();
    // Made anew each time, so it is the newest window and is painted after the controls below it.
    list_ = std::make_unique<DropDownList>(*this);
  } else {
    list_->hide();
  }
  invalidate();
}

void ComboBox::visibility_changed() {
  if (!visible()) set_dropped_down(false);
}

void ComboBox::selection_changed() {
  set_text(item_index() >= 0 ? items()[static_cast<std::size_t>(item_index())] : std::string());
  if (dropped_down()) list_->set_item_index(item_index());
}

void ComboBox::choose(int index) {
  if (index < 0 || index >= item_count() || index == item_index()) return;
  set_item_index(index);
  if (on_change) on_change(*this);
}

int ComboBox::list_rows() const { return std::clamp(item_count(), 1, std::max(1, drop_down_count)); }

// The next item after the selected one whose text starts with `letter`, in either case, from the
// first again after the last; the selected one when no other does.
int ComboBox::item_by_letter(char letter) const {
  const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  for (int step = 1; step <= item_count(); ++step) {
    const int index = (std::max(-1, item_index()) + step) % item_count();
    const std::string& item = items()[static_cast<std::size_t>(index)];
    if (!item.empty() && lower(item.front()) == lower(letter)) return index;
  }
  return item_index();
}

// Keys of the box itself; true when the key was one of them.
bool ComboBox::drop_down_key(std::uint16_t key) {
  const bool alt_down = key == vk::down && key_is_down(vk::alt);
  if (key == f4_key || alt_down || (key == vk::up && key_is_down(vk::alt))) {
    set_dropped_down(!dropped_down());
    return true;
  }
  if (dropped_down() && (key == vk::enter || key == vk::escape)) {
    set_dropped_down(false);
    return true;
  }
  return false;
}

LResult ComboBox::window_proc(Message& message) {
  // Two quick clicks come as a press and a double-click: each opens or closes the list.
  if (message.id == msg::left_button_down || message.id == msg::left_button_double_click) {
    if (can_focus() && !focused()) set_focus();
    set_dropped_down(!dropped_down());
  }
  if (message.id == msg::kill_focus) set_dropped_down(false);
  // The chosen text shows the focus.
  if (message.id == msg::set_focus || message.id == msg::kill_focus) invalidate();
  if (message.id == msg::get_dialog_code) {
    // While open, Enter and Esc close the list instead of pressing the form's buttons; Tab still
    // moves on, and the list closes as the box loses the focus.
    const bool wanted = dropped_down() && message.wparam != vk::tab;
    return dialog_code::want_arrows | (wanted ? dialog_code::want_all_keys : 0);
  }
  const bool key = message.id == msg::key_down || message.id == msg::sys_key_down;
  const LResult result = Window::window_proc(message);
  if (key && drop_down_key(static_cast<std::uint16_t>(message.wparam))) return result;
  if (message.id == msg::key_down && item_count() > 0) {
    choose(detail::key_target(*this, message.wparam, list_rows() - 1));
  }
  const bool printable = static_cast<unsigned char>(message.wparam) > ' ';
  if (message.id == msg::character && printable && item_count() > 0) {
    choose(item_by_letter(static_cast<char>(message.wparam)));
  }
  return result;
}

void ComboBox::paint(Canvas& canvas) {
  const Rect client = client_rect();
  const Rect button{client.right - scroll_bar_size, client.top, client.right, client.bottom};
  // The chosen text shows selected while the box has the focus.
  const Rect selection{client.left + 1, client.top + 1, button.left - 1, client.bottom - 1};
  // Disabled, itself or in a disabled window, it is greyed, as the labels beside it are.
  const bool enabled = enabled_with_parents();
  if (!enabled) {
    canvas.brush.color = color::button_face;
    canvas.fill_rect(client);
    canvas.font.color = color::gray_text;
  } else if (focused()) {
    canvas.brush.color = color::highlight;
    canvas.fill_rect(selection);
    canvas.font.color = color::highlight_text;
  }
  canvas.background_mode = BackgroundMode::transparent;
  canvas.text_rect({client.left, client.top, button.left, client.bottom}, detail::item_text_margin,
                   (client.bottom - canvas.metrics().height) / 2, text());
  canvas.font = font();
  canvas.brush.color = color::button_face;
  canvas.fill_rect(button);
  draw_button_border(canvas, button);
  draw_arrow(canvas, button, ArrowDirection::down, enabled ? color::button_text : color::gray_text);
  if (focused() && enabled) canvas.draw_focus_rect(selection);
}


namespace {

DropDownList* open_list_in(Window& window) {
  for (Window* child : window.children()) {
    auto* list = dynamic_cast<DropDownList*>(child);
    if (list != nullptr && list->visible()) return list;
  }
  return nullptr;
}

}  // namespace

void close_drop_down_lists() {
  for (Window* form : top_level_windows()) {
    if (DropDownList* list = open_list_in(*form)) list->box().set_dropped_down(false);
  }
}

bool close_drop_down_list_outside(Window& target) {
  bool closed_here = false;
  Window& here = target.top_level();
  for (Window* form : top_level_windows()) {
    DropDownList* list = open_list_in(*form);
    if (list == nullptr || &target == list || &target == &list->box()) continue;
    list->box().set_dropped_down(false);
    closed_here = closed_here || form == &here;
  }
  return closed_here;
}

}  // namespace vx::ws
