#pragma once

#include "foundation/run_control.h"

namespace vx::fwupdate {

// From an interface's first erase until it runs a whole image again: a signal and a cancel wait,
// so that the interface is never left without firmware, and the erases and writes inside take
// the permit that the question gives under a hold, whatever is pending.
class UpdateHold {
 public:
  UpdateHold() = default;
  UpdateHold(const UpdateHold&) = delete;
  UpdateHold& operator=(const UpdateHold&) = delete;
  const StepPermit& permit() const { return permit_; }

 private:
  SignalEndingHold signals_;
  CancelHold cancels_;
  StepPermit permit_ = may_step_start();
};

}  // namespace vx::fwupdate
