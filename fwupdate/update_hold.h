#pragma once

#include "foundation/run_control.h"

namespace vx::fwupdate {

// From an interface's first erase until it runs a whole image again: a signal and a cancel wait,
// so that the interface is never left without firmware. The question is asked before the holds:
// a cancel or a signal already made ends the run there, with the interface as it was; the erases
// and writes inside take its permit.
class UpdateHold {
 public:
  UpdateHold() = default;
  UpdateHold(const UpdateHold&) = delete;
  UpdateHold& operator=(const UpdateHold&) = delete;
  const StepPermit& permit() const { return permit_; }

 private:
  StepPermit permit_ = may_step_start();
  SignalEndingHold signals_;
  CancelHold cancels_;
};

}  // namespace vx::fwupdate
