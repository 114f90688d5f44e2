/*
 * Gives every control posted after-focus events, mouse-wheel forwarding and an optional caption
 * label kept above it. The label is tracked by its window handle in label_ and looked up again
 * through find_window, so a label that has gone is simply not found; own_label_ owns only the
 * label the control made itself. Label and control keep in step by messages: the label assigns
 * itself on construction, and its moves become offsets through MSG_ATTACH_LABEL. The control's own
 * moves post MSG_POSITION_LABEL. Nothing label-related is created until Loaded() ends loading.
 * TOvcCustomControlEx adds a controller link, taken from the form's first controller or the
 * default one.
 */
#include "controls/custom_control.h"

#include "controls/control_messages.h"
#include "controls/exceptions.h"
#include "controls/helpers.h"
#include "controls/messages.h"
#include "platform/ws/application.h"
#include "platform/ws/form.h"
#include "platform/ws/messages.h"

namespace vx::controls {
namespace {

// Walks the whole window tree depth first, taking the names of custom controls and attached labels
// at every level.
void collect_names(ws::Window& window, std::vector<std::string>& names) {
  for (ws::Window* child : window.children()) {
    if (const auto* control = dynamic_cast<const TOvcCustomControl*>(child)) names.push_back(control->Name);
    if (const auto* label = dynamic_cast<const TOvcAttachedLabel*>(child)) names.push_back(label->Name);
    collect_names(*child, names);
  }
}

// The first form above the window, else the top of its chain.
ws::Window& parent_form(ws::Window& window) {
  ws::Form* form = window.form();
  return form != nullptr ? *form : window.top_level();
}

}  // namespace

std::vector<std::string> ComponentNamesOf(ws::Window& form) {
  std::vector<std::string> names;
  // A window that is not a form contributes only the names of its controls and labels.
  if (auto* owner = dynamic_cast<ws::Form*>(&form)) {
    for (const TOvcComponent* component : ComponentsOf(*owner)) names.push_back(component->Name);
  }
  collect_names(form, names);
  return names;
}

TOvcCustomControl::TOvcCustomControl(ws::Window* parent) : ws::Window(parent) {
  LabelInfo.OnVisibleChange = [this] { LabelVisibleChanged(); };
  LabelInfo.OnOffsetChange = [this] { PositionLabel(); };
}

// The label the control made goes with it, unnoticed.
TOvcCustomControl::~TOvcCustomControl() {
  // Cleared first: the label's destructor may report back through LabelDestroyed, and with label_
  // already 0 that call returns before touching LabelInfo.
  label_ = 0;
  own_label_.reset();
}

void TOvcCustomControl::Loaded() {
  loading_ = false;
  // Loading ends before CreateWnd, because TOvcCustomControlEx::CreateWnd does nothing while
  // Loading() is true.
  CreateWnd();
  if (LabelInfo.Visible() && Label() == nullptr) CreateLabel();
}

TOvcAttachedLabel& TOvcCustomControl::AttachedLabel() const {
  TOvcAttachedLabel* label = Label();
  if (!LabelInfo.Visible() || label == nullptr) {
    throw EOvcException(std::string(MessageText(msg::label_not_attached)));
  }
  return *label;
}

ws::LResult TOvcCustomControl::window_proc(ws::Message& message) {
  switch (message.id) {
    case ws::msg::set_focus: {
      // The base handler runs first, and the event is posted, so AfterEnter and AfterExit run only
      // once the focus change is complete.
      const ws::LResult result = ws::Window::window_proc(message);
      ws::post_message(handle(), MSG_AFTER_ENTER);
      return result;
    }
    case ws::msg::kill_focus: {
      const ws::LResult result = ws::Window::window_proc(message);
      ws::post_message(handle(), MSG_AFTER_EXIT);
      return result;
    }
    case ws::msg::mouse_wheel: {
      const ws::Point at = ws::point_from_lparam(message.lparam);
      // The low word of wParam gives the shift keys and the high word the signed delta, so a high
      // word of 0xFF88 gives -120. The coordinates are cut to 16 bits.
      DoMouseWheel(ws::mouse_shift(ws::low_word(message.wparam)), static_cast<std::int16_t>(ws::high_word(message.wparam)),
                   static_cast<std::uint16_t>(at.x), static_cast<std::uint16_t>(at.y));
      return 0;
    }
    case MSG_AFTER_ENTER:
      if (AfterEnter) AfterEnter(*this);
      return 0;
    case MSG_AFTER_EXIT:
      if (AfterExit) AfterExit(*this);
      return 0;
    case MSG_POSITION_LABEL:
      PositionLabel();
      return 0;
    case MSG_ATTACH_LABEL:
      TakeLabelPlace(static_cast<ws::WindowHandle>(message.lparam));
      return 0;
    case MSG_ASSIGN_LABEL:
      // Whichever label assigned itself last becomes the one used; own_label_ is left as it is.
      label_ = static_cast<ws::WindowHandle>(message.lparam);
      return 0;
    default: return ws::Window::window_proc(message);
  }
}

void TOvcCustomControl::DoMouseWheel(ws::ShiftState shift, std::int16_t delta, std::uint16_t x, std::uint16_t y) {
  if (OnMouseWheel) OnMouseWheel(*this, shift, delta, x, y);
}

TOvcAttachedLabel* TOvcCustomControl::Label() const {
  return label_ != 0 ? dynamic_cast<TOvcAttachedLabel*>(ws::find_window(label_)) : nullptr;
}

void TOvcCustomControl::bounds_changed(const ws::Rect&) {
  // Posted, so the label moves from the message queue after the bounds change has finished.
  if (Label() != nullptr) ws::post_message(handle(), MSG_POSITION_LABEL);
}

void TOvcCustomControl::visibility_changed() {
  if (TOvcAttachedLabel* label = Label()) label->set_visible(visible());
}

void TOvcCustomControl::LabelVisibleChanged() {
  if (!LabelInfo.Visible()) {
    label_ = 0;
    own_label_.reset();
    return;
  }
  // While the control is loading, no label is made here; Loaded() makes it if LabelInfo is still
  // visible then.
  if (!loading_ && form() != nullptr) CreateLabel();
}

void TOvcCustomControl::CreateLabel() {
  // Without clearing label_ first, the old label's destructor would report through LabelDestroyed
  // and make LabelInfo invisible just as a new label is being made.
  label_ = 0;
  own_label_.reset();
  // The name is made unique across the whole parent form. A control named "Edit1" gets
  // "Edit1Label1" when that name is free, because a number is always appended.
  const std::string name = UniqueComponentName(ComponentNamesOf(parent_form(*this)), Name + "Label");
  // The label's constructor sends MSG_ASSIGN_LABEL, which is how label_ comes to name the new
  // label before PositionLabel runs.
  own_label_ = std::make_unique<TOvcAttachedLabel>(parent(), *this);
  own_label_->Name = name;
  own_label_->set_caption(name);
  LabelInfo.offset_x_ = 0;
  LabelInfo.offset_y_ = 0;
  PositionLabel();
  own_label_->set_visible(visible());
}

void TOvcCustomControl::PositionLabel() {
  TOvcAttachedLabel* label = Label();
  if (label == nullptr) return;
  const int label_left = left() + LabelInfo.OffsetX();
  // OffsetY places the label's bottom edge relative to the control's top. With the control at
  // (100, 50), offsets (0, 0) and a label 17 high, the label goes to (100, 33).
  const int label_top = top() + LabelInfo.OffsetY() - label->height();
  // Bounds are set only when they differ, since moving the label makes it send MSG_ATTACH_LABEL
  // back to this control.
  if (label->left() != label_left || label->top() != label_top) {
    label->set_bounds(label_left, label_top, label->width(), label->height());
  }
}

void TOvcCustomControl::LabelDestroyed(ws::WindowHandle label) {
  if (label == 0) return;
  // Someone else freed the label this control made, in use or not: it is no longer ours to free.
  if (own_label_ != nullptr && own_label_->handle() == label) static_cast<void>(own_label_.release());
  if (label != label_) return;
  label_ = 0;
  LabelInfo.visible_ = false;
}

void TOvcCustomControl::TakeLabelPlace(ws::WindowHandle label) {
  TOvcAttachedLabel* attached = Label();
  if (attached == nullptr || attached->handle() != label) return;
  // With the control at (100, 50) and a 17-high label dragged to (120, 30), the offsets become 20
  // and 30 + 17 - 50 = -3.
  LabelInfo.offset_x_ = attached->left() - left();
  LabelInfo.offset_y_ = attached->top() + attached->height() - top();
  LabelInfo.visible_ = true;
}

TOvcCustomControlEx::~TOvcCustomControlEx() {
  if (controller_ != nullptr) controller_->RemoveFreeNotification(*this);
}

TOvcController& TOvcCustomControlEx::GetController() const {
  return controller_ != nullptr ? *controller_ : DefaultController();
}

void TOvcCustomControlEx::SetController(TOvcComponent* value) {
  // dynamic_cast yields null for anything that is not a controller, so such a value clears the
  // link. The free-notification registration moves from the old controller to the new one.
  auto* controller = dynamic_cast<TOvcController*>(value);
  if (controller_ != nullptr) controller_->RemoveFreeNotification(*this);
  controller_ = controller;
  if (controller_ != nullptr) controller_->FreeNotification(*this);
}

void TOvcCustomControlEx::ControllerInserted(TOvcController& controller) {
  if (controller_ == nullptr) SetController(&controller);
}

void TOvcCustomControlEx::ControllerRemoved(TOvcController& controller) {
  if (controller_ == &controller) SetController(nullptr);
}

void TOvcCustomControlEx::CreateWnd() {
  // An existing link is kept, and no search runs while loading.
  if (controller_ != nullptr || Loading()) return;
  TOvcController* found = nullptr;
  if (auto* owner = dynamic_cast<ws::Form*>(&parent_form(*this))) {
    for (TOvcComponent* component : ComponentsOf(*owner)) {
      found = dynamic_cast<TOvcController*>(component);
      if (found != nullptr) break;
    }
  }
  // The first controller among the form's components wins. Even the default controller is linked
  // through SetController, so HasController() is true afterwards.
  SetController(found != nullptr ? found : &DefaultController());
}

}  // namespace vx::controls
