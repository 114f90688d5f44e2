#pragma once

#include <functional>

#include "platform/ws/form.h"

namespace vx::ws {

// A form whose long step (an update, a program it waits for) handles the window's messages:
// a close asked meanwhile must not end the program under the step. It is held, and the step's
// end decides what becomes of it.
class CloseWhileBusy {
 public:
  // Told when a close is held, so the form can say what it waits for.
  std::function<void()> on_held;

  // From the form's on_close: while busy the close does nothing and is held.
  void ask(CloseAction& action) {
    if (!busy_) return;
    held_ = true;
    action = CloseAction::none;
    if (on_held) on_held();
  }
  void begin() {
    busy_ = true;
    held_ = false;
  }
  // The step ended: true when a close was held meanwhile.
  bool end() {
    busy_ = false;
    const bool held = held_;
    held_ = false;
    return held;
  }
  bool busy() const { return busy_; }

 private:
  bool busy_ = false;
  bool held_ = false;
};

}  // namespace vx::ws
