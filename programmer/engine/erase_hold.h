#pragma once

#include <functional>
#include <utility>

#include "foundation/run_control.h"

// From the start of an erase on the part until its preserved ranges are written back, nothing
// but a kill ends the run: signals wait, and an ending asked meanwhile (Quit, a close) waits at the
// run's gate as a cancel of the erase; a script that ends on the way names what was not written
// back.
namespace vx::programmer {

class EraseHold {
 public:
  // `not_written_back` writes a line for each preserved range still to be written back.
  explicit EraseHold(std::function<void()> not_written_back) : note_(std::move(not_written_back)) {}
  EraseHold(const EraseHold&) = delete;
  EraseHold& operator=(const EraseHold&) = delete;

 private:
  SignalEndingHold signals_;
  HaltNote note_;
};

}  // namespace vx::programmer
