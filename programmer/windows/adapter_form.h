#pragma once

#include "platform/ws/form.h"

namespace vx::programmer {

// The adapter window: made at start-up with the others, with no controls, never shown.
class Tadapter_form final : public ws::Form {
 public:
  Tadapter_form() { hide(); }
};

}  // namespace vx::programmer
