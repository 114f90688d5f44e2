#include "controls/attached_label.h"

#include "controls/control_messages.h"
#include "controls/custom_control.h"
#include "platform/ws/application.h"

namespace vx::controls {

TOvcAttachedLabel::TOvcAttachedLabel(ws::Window* parent, ws::Window& control)
    : ws::Label(parent), control_(control.handle()) {
  ws::send_message(control_, MSG_ASSIGN_LABEL, 0, static_cast<ws::LParam>(handle()));
  set_auto_size(true);
  set_transparent(false);
}

TOvcAttachedLabel::~TOvcAttachedLabel() {
  if (auto* control = dynamic_cast<TOvcCustomControl*>(ws::find_window(control_))) control->LabelDestroyed(handle());
}

// Told at once: offsets taken later could be measured against a control
// that has moved in between.
void TOvcAttachedLabel::bounds_changed(const ws::Rect&) {
  ws::send_message(control_, MSG_ATTACH_LABEL, 0, static_cast<ws::LParam>(handle()));
}

}  // namespace vx::controls
